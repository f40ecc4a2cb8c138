// The game "Помоги паникеру!": yes/no questions move the panicker's level between 0 and 100 %,
// shown by a picture per level, a percentage and a meter whose cover rises and falls.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "../app/app.h"
#include "../content/content.h"
#include "../platform/random.h"
#include "../platform/services.h"
#include "../platform/text_layout.h"
#include "../platform/transitions.h"

namespace app {
namespace {

// The game's state; the module's load step resets it, so every visit is a new game.
int score = 50;    // panic level in percent, a multiple of 5 in 0..100
int i = 1;         // number of the question on the card, 1..79
float increm = 0;  // distance of the current answer's cover move

constexpr int kQuestionCount = 79;  // drawn with this constant, not with the list's length
constexpr int kLevels = 21;         // one picture per multiple of 5
constexpr double kCoverMoveMs = 1000;
constexpr double kFadeMs = 250;

std::array<Object*, kLevels> levels{};
Object* equalizerCover = nullptr;
Object* percentText = nullptr;
Object* questionText = nullptr;
int coverMove = 0;
// Tells an alert answer which game asked it: a listener of a discarded game does nothing.
int gameSerial = 0;
int liveGame = 0;

float step() { return 0.029f * W(); }

// Where the cover's centre stands for a score: the equalizer's top edge at 50, one step lower
// for every 5 points of calm.
float coverY(int s) { return 0.15f * H() + float(50 - s) / 5.0f * step(); }

std::string levelFile(int level) { return std::to_string(level) + "%.png"; }

const char* const kParent = "menu3-1";
const char* const kLost = "menu2-1";  // the mechanisms of panic, where a lost game leads
const char* const kTitle = "Помоги паникеру!";
const char* const kEqualizer = "equalizer.png";
float percentSize() { return 0.7f * sizeHeader1; }
float questionSize() { return 1.2f * sizeHeader2; }
float questionWrap() { return 0.8f * W(); }
const char* const kYes = "Да";
const char* const kNo = "Нет";

// One answer moves the level by one step: of the 21 pictures only the one shown and its two
// neighbours are kept ready, the rest give their memory back.
void keepLevelsNear(int shown) {
    std::vector<std::string> near, far;
    for (int level = 0; level <= 100; level += 5)
        (std::abs(level - shown) <= 5 ? near : far).push_back(levelFile(level));
    plat::rt().releaseImages(far);
    plat::rt().preloadImages(near);
}

void drawQuestion() {
    i = plat::rt().random().next(kQuestionCount);
    if (i > int(content::panikerQuestions.size()) || i < 1) i = 1;
}

void showQuestion() {
    if (questionText) questionText->setText(content::panikerQuestions[size_t(i - 1)]);
}

enum class Effect { Helpful, Unhelpful, Neither };

Effect effectOf(int question, bool yes) {
    if (content::yesHelpful.count(question)) return yes ? Effect::Helpful : Effect::Unhelpful;
    if (content::noHelpful.count(question)) return yes ? Effect::Unhelpful : Effect::Helpful;
    return Effect::Neither;
}

void tryAgain() {
    auto& r = plat::rt();
    // Only this game goes; the hidden menu it came from stays for "Назад" of a later game.
    r.scenes().removeScene("page3-5");
    openSceneKeepHidden("page3-5", kFadeMs);
}

const char* const kWonTitle = "Паникёр успокоился!";
const char* const kWonMessage = "Вы смогли помочь паникёру, сможете помочь и себе!";
const char* const kLostTitle = "Паникёру пока страшно";
const char* const kLostMessage =
    "Кажется, Вы пока не смогли помочь паникёру. Понимание причин и механизмов ПА поможет снизить "
    "тревогу: повторите эти разделы и попробуйте снова.";

void endAlert(bool won) {
    const int game = liveGame;
    auto listener = [game, won](int button) {
        if (game != liveGame || plat::rt().scenes().currentSceneId() != "page3-5") return;
        if (button == 2) {
            tryAgain();
        } else if (button == 1) {
            openSceneKeepHidden(won ? kParent : kLost, kFadeMs);
        }
        // "Продолжить" or a dialog closed without a button: the game goes on as it stands.
    };
    if (won) {
        plat::rt().system().alert(kWonTitle, kWonMessage, {"Назад", "Попробовать снова", "Продолжить"}, listener);
    } else {
        plat::rt().system().alert(kLostTitle, kLostMessage, {"Повторить теорию", "Попробовать снова"}, listener);
    }
}

void answer(bool yes) {
    auto& r = plat::rt();
    playClick();

    const Effect effect = effectOf(i, yes);
    if (effect != Effect::Neither) {
        score += effect == Effect::Helpful ? -5 : 5;
        increm = (score > 100 || score < 0) ? 0 : step();
        // A move still running is replaced by one aimed at the new score's position: a single
        // answer still travels one step, and quick answers cannot leave the meter off.
        if (increm > 0 && equalizerCover) {
            r.transitions().cancel(coverMove);
            plat::TweenProps to;
            to.y = coverY(score);
            plat::TweenOptions how;
            how.time = kCoverMoveMs;
            how.easing = plat::Easing::Linear;
            coverMove = r.transitions().to(equalizerCover, to, how);
        }
    }
    if (score > 100) score = 100;
    if (score < 0) score = 0;

    if (percentText) percentText->setText(std::to_string(score) + "%");
    for (int k = 0; k < kLevels; ++k)
        if (levels[size_t(k)]) levels[size_t(k)]->alpha = k * 5 == score ? 1.0f : 0.0f;

    keepLevelsNear(score);

    drawQuestion();
    if (score == 100) endAlert(false);
    if (score == 0) endAlert(true);
    // The next question shows at once, behind an alert as well.
    showQuestion();
}

void create(plat::Scene& sc) {
    Group* view = sc.view;
    const float w = W(), h = H();
    liveGame = ++gameSerial;

    buildFrame(view);

    // Level pictures, all on one spot; only the current level's is opaque.
    const float picW = w / 2.2f, picH = 0.59f * w, picLeft = 0.05f * w, picTop = 0.15f * h;
    for (int k = 0; k < kLevels; ++k) {
        Object* p = plat::newImage(view, levelFile(k * 5), picW, picH);
        p->anchorX = 0;
        p->anchorY = 0;
        p->x = picLeft;
        p->y = picTop;
        p->alpha = k == 10 ? 1.0f : 0.0f;
        p->name = "level:" + levelFile(k * 5);
        levels[size_t(k)] = p;
    }

    Object* eq = plat::newImage(view, kEqualizer, w / 4, picH);
    eq->anchorX = 0;
    eq->anchorY = 0;
    eq->x = 0.65f * w;
    eq->y = picTop;
    eq->name = "equalizer";

    equalizerCover = plat::newRect(view, 0.65f * w + w / 8, coverY(50), w / 4, picH);
    equalizerCover->fill = colors::base;
    equalizerCover->alpha = 0.9f;
    equalizerCover->name = "equalizerCover";

    standardBar(view, kTitle, colors::section3, backTo(kParent, kFadeMs));

    percentText = plat::newText(view, "50%", 0.51f * w, 0.18f * h, fonts::black, percentSize());
    percentText->fill = {1, 1, 1, 0.5f};
    percentText->name = "percentage";

    // The question card: the panicker's thought bubble between the picture and the buttons.
    // Tall enough for the longest question at the user's text size, within the room there.
    const float picBottom = picTop + picH, buttonsTop = 0.8f * h - h / 20;
    float longest = 0;
    for (const auto& q : content::panikerQuestions)
        longest = std::max(longest, plat::layoutText(q, fonts::light, questionSize(), questionWrap()).height);
    const float cardW = 0.95f * w;
    const float cardH = std::min(std::max(0.21f * w, longest + 0.06f * w), buttonsTop - picBottom);
    const float cardY = (picBottom + buttonsTop) / 2, cardTop = cardY - cardH / 2;
    const Color border{0.62f, 0.64f, 0.66f, 1};
    const float borderWidth = std::max(1.0f, w / 360);
    Object* card = plat::newRoundedRect(view, w / 2, cardY, cardW, cardH, 0.04f * w);
    card->fill = colors::light;
    card->stroke = border;
    card->strokeWidth = borderWidth;
    card->name = "questionCard";
    // Two circles, larger by the card and smaller nearer the panicker, lead up to the picture.
    const float gap = std::max(0.0f, cardTop - picBottom);
    const float bigR = std::min(0.03f * w, 0.24f * gap), smallR = std::min(0.017f * w, 0.14f * gap);
    struct Bubble {
        float x, y, r;
        const char* name;
    } bubbles[] = {{0.36f * w, picBottom + 0.6f * gap, bigR, "bubbleLarge"},
                   {0.3f * w, picBottom + 0.22f * gap, smallR, "bubbleSmall"}};
    for (const Bubble& b : bubbles) {
        Object* c = plat::newCircle(view, b.x, b.y, std::max(b.r, 2.0f));
        c->fill = colors::light;
        c->stroke = border;
        c->strokeWidth = borderWidth;
        c->name = b.name;
    }

    drawQuestion();
    questionText = plat::newText(view, content::panikerQuestions[size_t(i - 1)], w / 2, cardY, fonts::light,
                                 questionSize(), questionWrap(), plat::Align::Center);
    questionText->fill = {0, 0, 0, 0.8f};
    questionText->name = "question";
    score = 50;

    // "Да" and "Нет" answer on a tap; a finger that slides off answers nothing.
    PairedButtons pb = pairedButtons(view, kYes, kNo, {}, {}, 0.4f, false);
    pb.left->onTap = [](const plat::TapEvent&) {
        answer(true);
        return true;
    };
    pb.right->onTap = [](const plat::TapEvent&) {
        answer(false);
        return true;
    };
}

void destroy(plat::Scene&) {
    liveGame = 0;
    levels.fill(nullptr);
    equalizerCover = percentText = questionText = nullptr;
}

// At each visit, before the screen is built.
void visit() {
    score = 50;
    i = 1;
    increm = 0;
    coverMove = 0;
    levels.fill(nullptr);
    equalizerCover = percentText = questionText = nullptr;
}

ScreenNeeds needs() {
    ScreenNeeds n = standardBarNeeds(kTitle);
    // The game opens at 50 %: the level shown and the two one answer can lead to; the game
    // keeps the neighbours of each new level ready as it goes.
    n.pictures.insert(n.pictures.end(), {kEqualizer, levelFile(50), levelFile(45), levelFile(55)});
    for (int level = 0; level <= 100; level += 5) n.later.push_back(levelFile(level));
    n.texts.push_back({fonts::black, percentSize(), lettersOf({"0123456789%"})});
    std::vector<std::string> questions(content::panikerQuestions.begin(), content::panikerQuestions.end());
    n.texts.push_back({fonts::light, questionSize(), lettersOf(questions)});
    n.texts.push_back({fonts::light, pairedLabelSize(), lettersOf({kYes, kNo})});
    // The card is sized for the longest question: every one is laid out as the game opens. A
    // few at a time, each slice short (lines split and measured as the card splits them).
    n.blocks = blocksOf(questions, fonts::light, questionSize(), questionWrap(), 8);
    return n;
}

ScreenRegistrar reg({.id = "page3-5",
                     .parent = kParent,
                     .alsoLeadsTo = {kLost},
                     .visit = visit,
                     .create = create,
                     .destroy = destroy,
                     .needs = needs});

}  // namespace
}  // namespace app
