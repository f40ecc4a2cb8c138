// The card browser: the deck's fears one at a time, "Да" saves a fear and shows its calming
// answer over the dimmed screen, "Нет" moves on. The flags reach the file after every answer,
// so nothing depends on how the app ends, and again when the screen is left, before the next
// screen reads it. A file that is there but cannot be read is never written over.
#include "../app/app.h"
#include "../content/content.h"
#include "../platform/files.h"
#include "../platform/transitions.h"

namespace app {
namespace {

constexpr float kCollapsed = 0.0001f;
constexpr int kDeckSize = 29;

struct Browser {
    int current = 1;        // the card whose fear is asked
    bool answerUp = false;  // the answer card is shown and the screen dimmed
    Object* fearText = nullptr;
    Object* dim = nullptr;
    Object* answerCard = nullptr;
    Object* answerText = nullptr;
    bool readFailed = false;     // the file exists but could not be read: this visit writes nothing
    bool dirty = false;          // answers that have not reached the file yet
    std::map<int, int> changes;  // this visit's answers, by card, until they reach the file
    bool told = false;           // the user has been told of a failure in this visit
};
Browser g;

const content::CopingCard& card(int k) { return content::copingCards[size_t(k - 1)]; }
int nextCard(int k) { return k % kDeckSize + 1; }

// A new animation replaces one still running on the same object, so each object ends in the
// state of the last event (a quick "Нет" after "Нет", a tap on a card still growing in).
void grow(Object* o, double delay, bool fadeIn = false) {
    plat::rt().transitions().cancel(o);
    o->yScale = kCollapsed;
    plat::TweenProps to;
    to.yScale = 1.0f;
    if (fadeIn) {
        o->alpha = 0;
        to.alpha = 1.0f;
    }
    plat::TweenOptions opt;
    opt.time = 500;
    opt.delay = delay;
    opt.easing = plat::Easing::OutBack;
    plat::rt().transitions().to(o, to, opt);
}

void shrink(Object* o, bool fadeOut) {
    plat::rt().transitions().cancel(o);
    plat::TweenProps to;
    to.yScale = kCollapsed;
    if (fadeOut) to.alpha = 0.0f;
    plat::TweenOptions opt;
    opt.time = 500;
    opt.easing = plat::Easing::InBack;
    plat::rt().transitions().to(o, to, opt);
}

void save() {
    if (g.readFailed) return;
    plat::FileError st;
    if (updateCardFlags(g.changes, checked, &st)) {
        g.dirty = false;
        g.changes.clear();
    } else {
        g.dirty = true;
        tellCardFileFailure(false, st, g.told);
    }
}

// "Да" and "Нет" alike: set the flag, move on, let the next fear grow in.
void answer(int flag, double fearDelay) {
    playClick();
    checked[size_t(g.current)] = flag;
    g.changes[g.current] = flag;
    g.dirty = true;
    save();
    g.current = nextCard(g.current);
    g.fearText->setText(card(g.current).fear);
    grow(g.fearText, fearDelay);
}

// While an answer is up the dimming layer above takes every tap, so these need no guard.
bool onYes(const plat::TapEvent&) {
    const int saved = g.current;
    answer(1, 400);
    g.answerText->setText(card(saved).answer);
    grow(g.answerText, 200);
    grow(g.answerCard, 200, true);
    g.dim->alpha = 0.6f;
    g.answerUp = true;
    return true;
}

bool onNo(const plat::TapEvent&) {
    answer(0, 200);
    return true;
}

bool onAnswerTap(const plat::TapEvent&) {
    // A card already on its way out lets the tap through, like the cleared layer beneath it.
    if (!g.answerUp) return false;
    playClick();
    shrink(g.answerText, false);
    shrink(g.answerCard, true);
    g.dim->alpha = 0;
    g.answerUp = false;
    return true;
}

const char* const kParent = "menu3-1";
const char* const kTitle = "Совладающие карточки";
const char* const kMyCards = "page4-2";
const char* const kShadow = "shadow01.png";
float smallSize() { return 0.8f * sizeNormal1; }
float fearSize() { return 0.8f * sizeHeader4; }
float answerSize() { return sizeNormal1; }
float answerWrap() { return 0.8f * W(); }
const char* const kMine = "Мои карточки";
const char* const kNotice = "Ваши страхи будут сохранены в разделе «Мои карточки»";
const char* const kQuestion = "Сохранить этот страх?";
const char* const kYes = "Да";
const char* const kNo = "Нет";

Object* whiteText(Group* view, const std::string& s, float y, float size, float wrap) {
    Object* t = plat::newText(view, s, W() / 2, y, fonts::light, size, wrap, plat::Align::Center);
    t->fill = {1, 1, 1, 1};
    return t;
}

void create(plat::Scene& sc) {
    g = Browser{};
    plat::FileError st;
    readCardFlags(checked, &st);
    g.readFailed = st.failed();
    pendingCardWrite = [] {
        if (g.dirty) save();
    };

    Group* view = sc.view;
    const float w = W(), h = H();
    buildFrame(view);

    Object* shadow = plat::newImage(view, kShadow, 1.1f * w, 0.825f * w);
    shadow->x = w / 2;
    shadow->anchorY = 0;
    shadow->y = barBottom() - 0.15f * w;
    shadow->alpha = 0.1f;
    shadow->name = "shadow";

    standardBar(view, kTitle, colors::section3dark, backTo(kParent, 250));

    Group* mine = roundedButton(view, kMine, colors::section4, barBottom() + 0.02f * h, 0.6f * W(),
                                [](const plat::TouchEvent&) {
                                    playClick();
                                    openScene(kMyCards, "crossFade", 250);
                                    return true;
                                });

    const float mineBottom = mine->y + 0.95f * sizeNormal1;
    Object* notice = whiteText(view, kNotice, mineBottom + 0.02f * h, smallSize(), 0.8f * w);
    notice->anchorY = 0;
    notice->name = "notice";

    // Between the fear and the answer buttons, whatever the fear's length.
    Object* question = whiteText(view, kQuestion, 0.8f * h - h / 20 - 0.06f * h, smallSize(), 0.8f * w);
    question->anchorY = 1;
    question->name = "question";

    PairedButtons yn = pairedButtons(view, kYes, kNo, {}, {});
    yn.left->onTap = onYes;
    yn.right->onTap = onNo;

    g.fearText = whiteText(view, card(1).fear, h / 2, fearSize(), 0.9f * w);
    g.fearText->name = "fear";

    // Transparent until an answer is shown; then it takes every touch and tap around the card.
    g.dim = plat::newRect(view, w / 2, h / 2, w, h);
    g.dim->fill = {0, 0, 0, 1};
    g.dim->alpha = 0;
    g.dim->name = "dim";
    g.dim->onTouch = [](const plat::TouchEvent&) { return true; };
    g.dim->onTap = [](const plat::TapEvent&) { return true; };

    g.answerCard = plat::newRoundedRect(view, w / 2, h / 2, w / 1.1f, w / 1.05f, 0.04f * w);
    g.answerCard->fill = colors::light;
    g.answerCard->stroke = {0.6f, 0.6f, 0.6f, 1};
    g.answerCard->strokeWidth = 2;
    g.answerCard->yScale = kCollapsed;
    g.answerCard->alpha = 0;
    g.answerCard->name = "answerCard";
    g.answerCard->onTap = onAnswerTap;

    g.answerText = plat::newText(view, card(1).answer, w / 2, h / 2, fonts::light, answerSize(), answerWrap(),
                                 plat::Align::Left);
    g.answerText->fill = colors::base;
    g.answerText->yScale = kCollapsed;
    g.answerText->name = "answerText";
    g.answerText->onTap = onAnswerTap;

    grow(g.fearText, 200);
    if (g.readFailed) tellCardFileFailure(true, st, g.told);
}

void hide(plat::Scene&) {
    save();
    pendingCardWrite = nullptr;
}

// At each visit, before the screen is built.
void visit() { plat::setTheme(myapp.theme); }

ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    n.pictures.push_back(kShadow);
    // The browser opens at the first card, with its answer laid out hidden; the deck's other
    // cards come up one by one as the user answers, so their letters wait for the screen.
    const std::string answerLetters = lettersOf({kMine, kYes, kNo, card(1).answer});
    const std::string fearLetters = lettersOf({card(1).fear});
    std::vector<std::string> answers, fears;
    for (int k = 2; k <= kDeckSize; ++k) {
        fears.emplace_back(card(k).fear);
        answers.emplace_back(card(k).answer);
    }
    n.texts.push_back({fonts::light, answerSize(), answerLetters});  // the buttons' size too
    n.texts.push_back({fonts::light, smallSize(), lettersOf({kNotice, kQuestion})});
    n.texts.push_back({fonts::light, fearSize(), fearLetters});
    n.laterTexts.push_back({fonts::light, fearSize(), lettersAfter(fears, fearLetters)});
    n.laterTexts.push_back({fonts::light, answerSize(), lettersAfter(answers, answerLetters)});
    // The first card's answer, laid out hidden as the browser opens.
    n.blocks = {{card(1).answer, fonts::light, answerSize(), answerWrap()}};
    return n;
}

ScreenRegistrar reg({.id = "page3-3",
                     .parent = kParent,
                     .alsoLeadsTo = {kMyCards},
                     .visit = visit,
                     .create = create,
                     .hide = hide,
                     .needs = needs});

}  // namespace
}  // namespace app
