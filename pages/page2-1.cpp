// The vicious circle of panic: a narration with the diagram drawn piece by piece beside it.
// Everything runs on one fixed schedule counted from the moment the page is built; nothing
// follows the sound, so the voice (recorded to the same marks) and the pictures stay in step
// only through these delays.
#include "../app/app.h"
#include "../platform/channels.h"
#include "../platform/services.h"
#include "../platform/timers.h"
#include "../platform/transitions.h"

namespace app {

// The narration's handle and the channel it plays on.
plat::SoundHandle zamknutykrug;
int zamknutykrug01 = 0;

namespace {

const char* const kParent = "menu2-1";
const char* const kTitle = "Замкнутый круг ПА";
const char* const kNarration = "zamknutykrug.mp3";
const char* const kArrowDown = "arrow02.png";
const char* const kArrowSide = "arrow01.png";
const int kBalloons[] = {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16};
constexpr double kNarrationDelay = 500;

std::string boxFile(int k) { return "diagramm0" + std::to_string(k) + ".png"; }
std::string balloonId(int n) { return std::string("balloon") + (n < 10 ? "0" : "") + std::to_string(n); }
constexpr double kAnimationTime = 1000;
constexpr float kHidden = 0.001f;  // "invisible" scale: zero would leave no direction to grow in
constexpr float kArrowScale = 0.5f;
constexpr float kArrowAlpha = 0.5f;

int g_startTimer = 0;

enum class Kind { Grow, GrowHalf, PopUp, Shrink };

struct Step {
    double start;
    const char* object;  // "box1".."box6", "arrow1".."arrow6", "balloon01".. (by file number)
    Kind kind;
};

// The schedule, in the order the steps start. A balloon's pop-up is registered before its
// shrink, so where one begins as the other ends the shrink starts from the full size.
// clang-format off
const Step kSchedule[] = {
    {1000, "balloon13", Kind::PopUp},   {4000, "balloon13", Kind::Shrink},
    {5000, "balloon14", Kind::PopUp},   {10000, "balloon14", Kind::Shrink},
    {12000, "balloon15", Kind::PopUp},  {14000, "balloon15", Kind::Shrink},
    {15000, "balloon16", Kind::PopUp},  {18000, "balloon16", Kind::Shrink},
    {19510, "box1", Kind::Grow},
    {27000, "balloon01", Kind::PopUp},  {29000, "balloon01", Kind::Shrink},
    {31000, "balloon02", Kind::PopUp},  {32000, "balloon02", Kind::Shrink},
    {33000, "balloon03", Kind::PopUp},  {34000, "balloon03", Kind::Shrink},
    {35000, "balloon04", Kind::PopUp},  {36000, "balloon04", Kind::Shrink},
    {37000, "balloon05", Kind::PopUp},  {38000, "balloon05", Kind::Shrink},
    {39000, "balloon06", Kind::PopUp},  {40000, "balloon06", Kind::Shrink},
    {53790, "arrow1", Kind::GrowHalf},
    {56890, "box2", Kind::Grow},
    {72430, "arrow2", Kind::GrowHalf},
    {74100, "box3", Kind::Grow},
    {78180, "arrow3", Kind::GrowHalf},
    {79180, "box4", Kind::Grow},
    {86320, "balloon11", Kind::PopUp},  {87320, "balloon11", Kind::Shrink},
    {95680, "balloon12", Kind::PopUp},  {96680, "balloon12", Kind::Shrink},
    {97680, "arrow4", Kind::GrowHalf},
    {98030, "box5", Kind::Grow},
    {99350, "arrow5", Kind::GrowHalf},
    {101310, "box6", Kind::Grow},
    {107380, "arrow6", Kind::GrowHalf},
};
// clang-format on

void startNarration() {
    g_startTimer = 0;
    zamknutykrug = plat::rt().audio().loadStream(kNarration);
    zamknutykrug01 = plat::rt().audio().play(zamknutykrug, 3, 0);
}

void stopNarration() {
    if (zamknutykrug01 > 0) plat::rt().audio().stop(zamknutykrug01);
}

bool back(const plat::TouchEvent&) {
    auto& r = plat::rt();
    // Before 500 ms this keeps the narration from ever starting.
    r.timers().cancelAll();
    g_startTimer = 0;
    r.system().setIdleTimer(true);
    stopNarration();
    openScene(kParent, "crossFade", 250);
    return true;
}

void create(plat::Scene& sc) {
    Group* view = sc.view;
    auto& r = plat::rt();
    const float w = W(), h = H(), ws = Ws(), hs = Hs(), t = T();

    buildFrame(view);
    g_startTimer = r.timers().performWithDelay(kNarrationDelay, startNarration);

    // The diagram scrolls; the balloons stay put in the middle of the screen above it.
    plat::ScrollViewOptions so;
    so.left = 0;
    so.top = hs * 0.055f + t;
    so.width = ws;
    so.height = hs - 60;
    so.topPadding = 40;
    so.bottomPadding = 200;
    so.horizontalScrollDisabled = true;
    // The complete diagram's extent, so the scroll range does not change as the boxes grow.
    so.scrollHeight = hs / 1.25f + ws / 3;
    plat::ScrollView* scroller = plat::newScrollView(view, so);
    scroller->name = "diagram";

    std::map<std::string, Object*> objects;

    struct Box {
        std::string file;
        float w, h, x, top;
    };
    const Box boxes[] = {
        {boxFile(1), ws / 1.3f, ws / 5, w / 2, 0},
        {boxFile(2), ws / 1.3f, ws / 5, w / 2, hs / 6},
        {boxFile(3), ws / 3, ws / 3, w / 2, hs / 3},
        {boxFile(4), ws / 3, ws / 3, w / 2 + ws / 3.3f, hs / 1.75f},
        {boxFile(5), ws / 3, ws / 3, w / 2, hs / 1.25f},
        {boxFile(6), ws / 3, ws / 3, w / 2 - ws / 3.3f, hs / 1.75f},
    };
    // What a screen reader says of each box: its words, and where the circle goes from it.
    const char* const spoken[] = {
        "Триггер: ситуация, мысль или ощущение. С него всё начинается.",
        "Восприятие угрозы: «Со мной что-то не так!» Оно вызывает тревогу.",
        "Тревога, страх. От них усиливаются телесные ощущения.",
        "Телесные ощущения. Их принимают за признак опасности.",
        "Катастрофическая интерпретация: ощущения кажутся угрозой жизни.",
        "Усиление угрозы. Тревога растёт ещё сильнее, и круг замыкается.",
    };
    for (int k = 0; k < 6; ++k) {
        const Box& b = boxes[k];
        Object* o = plat::newImage(nullptr, b.file, b.w, b.h);
        o->anchorY = 0;  // grows downward from its top edge
        o->x = b.x;
        o->y = b.top;
        o->xScale = o->yScale = kHidden;
        o->name = "box" + std::to_string(k + 1);
        o->role = plat::Role::Picture;
        o->label = spoken[k];
        scroller->insert(plat::own(o));
        objects[o->name] = o;
    }

    struct Arrow {
        const char* file;
        float x, y, rotation;
    };
    const Arrow arrows[] = {
        {kArrowDown, w / 2, hs / 7, 0},
        {kArrowDown, w / 2, hs / 3.1f, 0},
        {kArrowSide, w / 2 + ws / 3.3f, hs / 2.2f, 0},
        {kArrowSide, w / 2 + ws / 3.3f, hs / 1.1f, 90},
        {kArrowSide, w / 2 - ws / 3.3f, hs / 1.1f, 180},
        {kArrowSide, w / 2 - ws / 3.3f, hs / 2.2f, 270},
    };
    for (int k = 0; k < 6; ++k) {
        const Arrow& a = arrows[k];
        Object* o = plat::newImage(nullptr, a.file, ws / 3, ws / 3);
        o->x = a.x;
        o->y = a.y;
        o->rotation = a.rotation;
        o->alpha = kArrowAlpha;
        o->xScale = o->yScale = kHidden;
        o->name = "arrow" + std::to_string(k + 1);
        scroller->insert(plat::own(o));
        objects[o->name] = o;
    }

    // The balloons' words, for a screen reader.
    const std::map<int, const char*> said = {
        {1, "Душный вагон метро"},
        {2, "Толпа людей"},
        {3, "А вдруг мне станет плохо?"},
        {4, "Крепкий кофе"},
        {5, "Подъём по лестнице"},
        {6, "Сердце сбилось с ритма"},
        {11, "Это инфаркт!"},
        {12, "Я схожу с ума!"},
        {13, "Внезапный страх"},
        {14, "Сердце колотится, не хватает воздуха"},
        {15, "Что со мной?!"},
        {16, "Замкнутый круг"},
    };
    for (int n : kBalloons) {
        const std::string id = balloonId(n);
        Object* o = plat::newImage(view, id + ".png", ws / 2, ws / 2);
        o->x = w / 2;
        o->y = h / 2;
        o->xScale = o->yScale = kHidden;
        o->alpha = 0;
        o->name = id;
        o->role = plat::Role::Picture;
        o->label = said.at(n);
        objects[id] = o;
    }

    for (const Step& s : kSchedule) {
        plat::TweenProps p;
        switch (s.kind) {
            case Kind::Grow: p.xScale = p.yScale = 1.0f; break;
            case Kind::GrowHalf: p.xScale = p.yScale = kArrowScale; break;
            case Kind::PopUp: p.xScale = p.yScale = p.alpha = 1.0f; break;
            case Kind::Shrink:
                p.xScale = p.yScale = kHidden;
                p.alpha = 0.0f;
                break;
        }
        plat::TweenOptions o;
        o.time = kAnimationTime;
        o.delay = s.start;
        o.easing = plat::Easing::OutBack;
        if (r.lessMotion()) {
            // Less motion: each part appears and goes at its full size, fading in and out only.
            Object* obj = objects.at(s.object);
            if (s.kind != Kind::Shrink) {
                obj->xScale = obj->yScale = *p.xScale;
                if (!p.alpha) {  // a box or arrow: from nothing to its opacity
                    p.alpha = obj->alpha;
                    obj->alpha = 0;
                }
            }
            p.xScale.reset();
            p.yScale.reset();
            o.easing = plat::Easing::Linear;
        }
        r.transitions().to(objects.at(s.object), p, o);
    }

    standardBar(view, kTitle, colors::section2, back);
}

void hide(plat::Scene&) {
    // However the page is left, no narration may start or go on behind the next screen.
    if (g_startTimer) plat::rt().timers().cancel(g_startTimer);
    g_startTimer = 0;
    stopNarration();
}

void destroy(plat::Scene&) {
    zamknutykrug.reset();
    zamknutykrug01 = 0;
}

// At each visit, before the screen is built.
void visit() {
    // Opening: the screen must not dim or lock while the narration runs.
    plat::rt().system().setIdleTimer(false);
    plat::setTheme(myapp.theme);
    zamknutykrug.reset();
    zamknutykrug01 = 0;
    g_startTimer = 0;
}

ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    n.pictures.insert(n.pictures.end(), {kArrowSide, kArrowDown});
    for (int k = 1; k <= 6; ++k) n.pictures.push_back(boxFile(k));
    for (int b : kBalloons) n.pictures.push_back(balloonId(b) + ".png");
    n.streams = {kNarration};
    return n;
}

ScreenRegistrar reg({.id = "page2-1",
                     .parent = kParent,
                     .effect = "none",
                     .visit = visit,
                     .create = create,
                     .hide = hide,
                     .destroy = destroy,
                     .needs = needs});

}  // namespace
}  // namespace app
