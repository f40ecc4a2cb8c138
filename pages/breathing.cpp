#include "breathing.h"

#include <algorithm>

#include "../platform/channels.h"
#include "../platform/services.h"
#include "../platform/text_layout.h"
#include "../platform/transitions.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace app {

int voiceplay = 0;
int countplay = 0;

namespace breathing {
namespace {

// What one visit of a page builds and changes.
struct Visit {
    const Technique* technique = nullptr;
    plat::Object* lungs = nullptr;    // the Lungs02.png layer, the only one that moves
    plat::Object* outline = nullptr;  // the picture that names the phase
    plat::Object* cardRect = nullptr;
    plat::Object* cardIcon = nullptr;
    plat::Object* cardLabel = nullptr;
    plat::Object* toggleLabel = nullptr;
    bool cardClosed = false;
    bool pulses = false;  // vibrate at the breaths' boundaries
    std::weak_ptr<Visit> self;
};

const char* const kOutline = "Lungs01.png";
const char* const kFill = "Lungs02.png";
const char* const kDetail = "Lungs03.png";
const char* const kCardIcon = "images/dynamic.png";
const char* const kClose = "Закрыть";
float instructionSize() { return sizeNormal1 / 1.3f; }
float rhythmSize() { return sizeNormal1; }
float textWrap(float w) { return 0.8f * w; }

const char* toggleText(bool on) { return on ? "Вибрация: вкл." : "Вибрация: выкл."; }

std::function<void(bool)> pulses(const Visit& v) {
    std::weak_ptr<Visit> weak = v.self;
    return [weak](bool in) {
        auto visit = weak.lock();
        if (visit && visit->pulses) plat::rt().system().vibrate(in ? kInPulse : kOutPulse);
    };
}

// True when the screen is built again while its exercise is under way.
bool g_goOn = false;

void closeCard(Visit& v) {
    // Only the first tap counts: once transparent the card takes no taps anyway, and the flag
    // keeps a second count track or a second animation from ever starting.
    if (v.cardClosed) return;
    v.cardClosed = true;
    auto& r = plat::rt();
    playClick();
    for (plat::Object* o : {v.cardRect, v.cardIcon, v.cardLabel}) o->alpha = 0;
    r.audio().stop(voiceplay);
    countplay = r.audio().play(*v.technique->count, 3, -1);
    animateLungs(v.lungs, *v.technique, pulses(v), v.outline);
}

// The exercise under way when the screen was built again at another size: the count plays on
// where it was, and the lungs take up its place in the cycle.
void goOn(Visit& v) {
    v.cardClosed = true;
    auto& r = plat::rt();
    for (plat::Object* o : {v.cardRect, v.cardIcon, v.cardLabel}) o->alpha = 0;
    countplay = r.audio().play(*v.technique->count, 3, -1);
    const auto& c = v.technique->cycle;
    const double cycle = c.empty() ? 0 : c.back().delay + c.back().time;
    const double since = r.clock().now() - r.audio().startedAt(countplay);
    animateLungs(v.lungs, *v.technique, pulses(v), v.outline,
                 cycle > 0 ? std::fmod(std::max(0.0, since), cycle) : 0);
}

void create(plat::Scene& sc, const std::shared_ptr<Visit>& visit) {
    const Technique& t = *visit->technique;
    auto& r = plat::rt();
    // Before anything is built: the screen stays awake for the whole exercise, and the
    // explanation starts at once.
    r.system().setIdleTimer(false);
    *t.count = r.audio().loadSound(t.countFile);
    *t.narration = r.audio().loadSound(t.narrationFile);
    const bool goingOn = layingOut() && g_goOn;
    g_goOn = false;
    if (!goingOn) voiceplay = r.audio().play(*t.narration, 2, 0);

    Group* view = sc.view;
    const float w = W(), h = H();
    buildFrame(view, {0, 0, 0, 1});

    // The lungs: outline, the fill that rises from its bottom edge, the front detail, and the
    // outline once more at half strength so the fill reads as inside the lungs.
    float lw = w, lh = w / 1.7f;
    std::vector<Object*> layers;
    auto layer = [&](const char* file, const char* name) {
        Object* o = plat::newImage(view, file, lw, lh);
        o->x = w / 2;
        o->name = name;
        layers.push_back(o);
        return o;
    };
    // The lungs say the phase to a screen reader (animateLungs names each one as it begins).
    Object* outline = layer(kOutline, "lungsOutline");
    outline->role = plat::Role::Picture;
    outline->label = "Лёгкие";
    visit->outline = outline;
    Object* fill = layer(kFill, "lungsFill");
    fill->anchorY = 1;
    fill->yScale = 0.001f;
    visit->lungs = fill;
    layer(kDetail, "lungsDetail");
    layer(kOutline, "lungsOutlineOver")->alpha = 0.5f;

    Object* sentence = plat::newText(view, t.instruction, w / 2, 0, fonts::light, instructionSize(), textWrap(w),
                                     plat::Align::Center);
    sentence->anchorY = 0;
    sentence->name = "instruction";
    Object* rhythm = plat::newText(view, t.rhythm, w / 2, 0, fonts::light, rhythmSize(), textWrap(w),
                                   plat::Align::Center);
    rhythm->anchorY = 0;
    rhythm->name = "rhythm";

    // Sentence, lungs and rhythm lines as one block a little below the middle, so that the
    // card, which is centred, covers them on tall and on short screens alike.
    const float gap = 0.02f * h;
    const float sh = sentence->layout().height, rh = rhythm->layout().height;
    // Sentences grown at a large text size take room from the lungs where the screen is short,
    // and the block stays between the bar and the screen's foot.
    // Above the vibration switch at the foot, where there is one.
    const float foot = r.system().canVibrate() ? T() + Hs() - 0.06f * h - 0.8f * sizeNormal1 : h;
    const float room = foot - barBottom() - 2 * gap;
    if (sh + gap + lh + gap + rh > room) {
        const float k = std::max(0.5f, (room - sh - rh - 2 * gap) / lh);
        lw *= k;
        lh *= k;
        for (Object* o : layers) o->width = lw, o->height = lh;
    }
    const float blockH = sh + gap + lh + gap + rh;
    const float blockTop = std::clamp(h / 2 - blockH / 2 + 0.025f * h, barBottom() + gap,
                                      std::max(barBottom() + gap, foot - gap - blockH));
    const float lungsTop = blockTop + sh + gap;
    sentence->y = blockTop;
    for (Object* o : layers) o->y = lungsTop + lh / 2;
    fill->y = lungsTop + lh;
    rhythm->y = lungsTop + lh + gap;

    // The instruction card over the middle of the screen.
    // It covers the whole block, however many lines a large text size gives the sentences.
    const float blockBottom = lungsTop + lh + gap + rh;
    const bool larger = plat::textScale() > 1;  // at the usual size the card keeps its place
    const float cardTop = larger ? std::max(barBottom(), std::min(h / 2 - h / 3.2f, blockTop - gap))
                                 : h / 2 - h / 3.2f;
    const float cardBottom = larger ? std::min(h, std::max(h / 2 + h / 3.2f, blockBottom + gap)) : h / 2 + h / 3.2f;
    Object* rect = plat::newRect(view, w / 2, (cardTop + cardBottom) / 2, w / 1.1f, cardBottom - cardTop);
    rect->fill = colors::light;
    rect->alpha = 0.96f;
    rect->name = "card";
    Object* icon = plat::newImage(view, kCardIcon, 0.5f * w, 0.5f * w);
    icon->x = w / 2;
    icon->y = h / 2;
    icon->fill = colors::base;
    icon->alpha = 0.6f;
    icon->name = "cardIcon";
    // The label sits halfway between the icon and the card's lower edge.
    const float labelY = (h / 2 + w / 4 + cardBottom) / 2;
    Object* label = plat::newText(view, kClose, w / 2, labelY, fonts::thin, t.closeLabelSize * sizeHeader1, 0,
                                  plat::Align::Center);
    label->fill = {0, 0, 0, 1};
    label->name = "cardLabel";
    visit->cardRect = rect;
    visit->cardIcon = icon;
    visit->cardLabel = label;
    std::weak_ptr<Visit> weak = visit;
    for (Object* o : {rect, icon, label}) {
        o->onTap = [weak](const plat::TapEvent&) {
            if (auto v = weak.lock()) closeCard(*v);
            return true;
        };
    }

    // With the eyes closed the pulses tell the breaths apart; where the device can vibrate, a
    // small switch at the foot of the screen turns them off and on, and the choice is kept.
    if (r.system().canVibrate()) {
        visit->pulses = vibrationOn();
        plat::ShapeButtonOptions so;
        so.shape = plat::Shape::RoundedRect;
        so.width = 0.5f * w;
        so.height = 1.6f * sizeNormal1;
        so.cornerRadius = so.height / 2;
        so.fillDefault = {1, 1, 1, 0.12f};
        so.fillOver = {1, 1, 1, 0.3f};
        so.strokeDefault = so.strokeOver = {1, 1, 1, 0.5f};
        so.strokeWidth = 2;
        so.label = toggleText(visit->pulses);
        so.fontSize = sizeNormal1 / 1.3f;
        so.labelDefault = {1, 1, 1, 1};
        so.labelOver = {1, 1, 1, 0.6f};
        so.onRelease = [weak](const plat::TouchEvent&) {
            auto v = weak.lock();
            if (!v) return true;
            playClick();
            if (!setVibrationOn(!v->pulses))
                plat::rt().system().alert(
                    "Настройка не сохранена",
                    "Не удалось запомнить выбор, поэтому вибрация осталась такой, как была.", {"Понятно"}, nullptr);
            // What is really kept, so the switch never shows a choice that is not there.
            v->pulses = vibrationOn();
            v->toggleLabel->setText(toggleText(v->pulses));
            return true;
        };
        Group* toggle = plat::newShapeButton(view, so);
        toggle->x = w / 2;
        toggle->y = T() + Hs() - 0.06f * h;
        toggle->name = "vibrationToggle";
        visit->toggleLabel = plat::buttonLabel(toggle);
    }

    standardBar(view, t.title, colors::section3, [](const plat::TouchEvent& e) {
        plat::rt().system().setIdleTimer(true);
        return backTo("menu3-2", 250)(e);
    });
    if (goingOn) goOn(*visit);
}

constexpr float kEmptyFill = 0.15f;  // less motion: how faint the fill of empty lungs is

// How full the lungs look at once: by their height, or with less motion by their colour.
void showFill(plat::Object* lungs, float scale) {
    if (plat::rt().lessMotion()) {
        lungs->yScale = 1;
        lungs->alpha = kEmptyFill + (1 - kEmptyFill) * std::clamp(scale, 0.0f, 1.0f);
    } else {
        lungs->yScale = scale;
    }
}

}  // namespace

void animateLungs(plat::Object* lungs, const Technique& t, const std::function<void(bool in)>& pulse,
                  plat::Object* names, double from) {
    auto& r = plat::rt();
    const Technique* tp = &t;
    float before = 0.001f;  // every cycle starts from empty lungs
    if (from > 0) showFill(lungs, before);
    for (size_t k = 0; k < t.cycle.size(); ++k) {
        const LungsPhase& p = t.cycle[k];
        const bool last = k + 1 == t.cycle.size();
        double delay = p.delay - from, time = p.time;
        if (delay < 0 && !last && p.delay + p.time <= from) {  // over before `from`
            before = p.yScale;
            showFill(lungs, before);
            continue;
        }
        if (delay < 0) {  // under way at `from`: from where it stands then
            const double done = std::min(1.0, -delay / std::max(1.0, p.time));
            showFill(lungs, before + (p.yScale - before) * float(done));
            time = std::max(0.0, p.time + delay);
            delay = 0;
        }
        if (names) {
            auto say = [&](double when, const char* word) {
                plat::TweenOptions at;
                at.time = 0;
                at.delay = std::max(0.0, when);
                at.onComplete = [names, word] { names->label = word; };
                r.transitions().to(lungs, plat::TweenProps{}, std::move(at));
            };
            const char* kHold = "Задержка дыхания";
            say(delay, p.yScale > before ? "Вдох" : p.yScale < before ? "Выдох" : kHold);
            // A pause before the next phase is a hold too.
            const double end = p.delay + p.time;
            if (k + 1 < t.cycle.size() && t.cycle[k + 1].delay > end + 300 && p.yScale != before)
                say(end - from, kHold);
        }
        // A phase that fills starts an in-breath, one that empties an out-breath; a phase to
        // the scale already reached is a hold. One under way at `from` has had its pulse.
        if (pulse && p.yScale != before && p.delay >= from) {
            const bool in = p.yScale > before;
            plat::TweenOptions at;
            at.time = 0;
            at.delay = delay;
            at.onComplete = [pulse, in] { pulse(in); };
            r.transitions().to(lungs, plat::TweenProps{}, std::move(at));
        }
        before = p.yScale;
        plat::TweenProps to;
        if (r.lessMotion()) {
            // Less motion: the lungs keep their size and fill by deepening their colour.
            lungs->yScale = 1;
            to.alpha = kEmptyFill + (1 - kEmptyFill) * std::clamp(p.yScale, 0.0f, 1.0f);
            if (k == 0 && from <= 0) lungs->alpha = kEmptyFill;  // every cycle starts from empty lungs
        } else {
            to.yScale = p.yScale;
        }
        plat::TweenOptions o;
        o.time = time;
        o.delay = delay;
        o.easing = plat::Easing::Linear;
        // The layer runs each completion at its exact time, so starting the next cycle from
        // here keeps the cycles back to back without drifting from the looping count track.
        if (last) o.onComplete = [lungs, tp, pulse, names] { animateLungs(lungs, *tp, pulse, names); };
        r.transitions().to(lungs, to, std::move(o));
    }
}

plat::SceneHandlers page(const Technique& t) {
    plat::setTheme(myapp.theme);
    // Handles are opened anew on every visit.
    t.narration->reset();
    t.count->reset();
    voiceplay = countplay = 0;
    auto visit = std::make_shared<Visit>();
    visit->technique = &t;
    visit->self = visit;
    plat::SceneHandlers h;
    h.create = [visit](plat::Scene& sc) { create(sc, visit); };
    h.hide = [visit](plat::Scene&) {
        g_goOn = layingOut() && visit->cardClosed;
        plat::rt().audio().stopAll();
        // A breathing loop on a hidden page would keep the app drawing frames for nothing.
        if (visit->lungs && !visit->lungs->removed()) plat::rt().transitions().cancel(visit->lungs);
    };
    // The two tracks are loaded whole; a discarded page gives their memory back.
    h.destroy = [tp = &t](plat::Scene&) {
        tp->narration->reset();
        tp->count->reset();
    };
    return h;
}

Screen screen(const char* id, const Technique& t) {
    const Technique* tp = &t;
    return {.id = id,
            .parent = "menu3-2",
            .handlers = [tp] { return page(*tp); },
            .needs =
                [tp] {
                    const float w = W();
                    ScreenNeeds n = standardBarNeeds(tp->title);
                    n.pictures.insert(n.pictures.begin(), {kOutline, kFill, kDetail, kCardIcon});
                    n.sounds = {tp->countFile, tp->narrationFile};
                    n.texts.push_back({fonts::light, rhythmSize(), lettersOf({tp->rhythm})});
                    n.texts.push_back({fonts::light, instructionSize(), lettersOf({tp->instruction})});
                    n.texts.push_back({fonts::thin, tp->closeLabelSize * sizeHeader1, lettersOf({kClose})});
                    // The vibration switch, where the device can vibrate.
                    n.texts.push_back(
                        {fonts::light, sizeNormal1 / 1.3f, lettersOf({toggleText(true), toggleText(false)})});
                    n.blocks = {{tp->instruction, fonts::light, instructionSize(), textWrap(w)},
                                {tp->rhythm, fonts::light, rhythmSize(), textWrap(w)}};
                    return n;
                }};
}

}  // namespace breathing
}  // namespace app
