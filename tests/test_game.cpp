// The game "Помоги паникеру!": scoring, the meter, the level pictures, the end alerts and the
// ways out of the game, played through the real screen with taps.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "content/content.h"
#include "fixture.h"
#include "platform/backend.h"
#include "platform/services.h"

using testing_app::App;

namespace {

// Opens the game the way a user reaches it: from menu3-1, which then waits hidden.
void openGame(App& a) {
    a.open("menu3-1");
    a.open("page3-5");
    ASSERT_EQ(a.current(), "page3-5");
}

plat::Object* findIn(plat::Object* o, const std::string& name) {
    if (o->name == name) return o;
    if (o->kind == plat::Kind::Group)
        for (auto& c : static_cast<plat::Group*>(o)->children)
            if (auto* f = findIn(c.get(), name)) return f;
    return nullptr;
}

plat::Object* game(App& a, const std::string& name) {
    plat::Scene* sc = a.r().scenes().scene("page3-5");
    return sc ? findIn(sc->view, name) : nullptr;
}

std::string percent(App& a) { return game(a, "percentage")->text(); }

// The number of the question on the card, read back from its text.
int question(App& a) {
    const std::string& t = game(a, "question")->text();
    for (size_t k = 0; k < content::panikerQuestions.size(); ++k)
        if (t == content::panikerQuestions[k]) return int(k) + 1;
    return 0;
}

std::vector<std::string> visibleLevels(App& a) {
    std::vector<std::string> v;
    for (int s = 0; s <= 100; s += 5) {
        plat::Object* p = game(a, "level:" + std::to_string(s) + "%.png");
        if (p && p->alpha > 0) v.push_back(p->name);
    }
    return v;
}

float coverAt(int score) { return 0.15f * app::H() + float(50 - score) / 5 * 0.029f * app::W(); }
float cover(App& a) { return game(a, "equalizerCover")->y; }

// Taps the answer that calms (or frightens) the panicker for the question shown.
void answer(App& a, bool helpful) {
    int q = question(a);
    ASSERT_GE(q, 1);
    bool yes = content::yesHelpful.count(q) ? helpful : !helpful;
    ASSERT_TRUE(a.h->tapText(yes ? "Да" : "Нет"));
}

const char* kSuccess = "Вы смогли помочь паникёру, сможете помочь и себе!";
const char* kFailure =
    "Кажется, Вы пока не смогли помочь паникёру. Понимание причин и механизмов ПА поможет снизить "
    "тревогу: повторите эти разделы и попробуйте снова.";

struct End {
    bool helpful;
    int score;
    const char* title;
    const char* message;
    std::vector<std::string> buttons;
} const kEnds[] = {
    {true, 0, "Паникёр успокоился!", kSuccess, {"Назад", "Попробовать снова", "Продолжить"}},
    {false, 100, "Паникёру пока страшно", kFailure, {"Повторить теорию", "Попробовать снова"}},
};

// Plays ten answers of one kind from the start and leaves the end alert open.
void playToEnd(App& a, const End& e) {
    for (int k = 0; k < 10; ++k) {
        answer(a, e.helpful);
        a.h->wait(1100);
    }
    ASSERT_TRUE(a.r().system().alertOpen());
}

}  // namespace

TEST(Game, StartsAtFiftyWithObjectsInDrawingOrder) {
    App a("720x1280", 7);
    openGame(a);
    EXPECT_EQ(percent(a), "50%");
    EXPECT_EQ(visibleLevels(a), std::vector<std::string>{"level:50%.png"});
    // The cover's centre on the equalizer's top edge: the lower half of the meter shows.
    EXPECT_NEAR(cover(a), 0.15f * app::H(), 0.01);
    EXPECT_GE(question(a), 1);
    EXPECT_FALSE(a.r().system().alertOpen());
    // Later objects are drawn over earlier ones: the cover over the meter, the bar over the
    // cover, the text over its card, the buttons last.
    auto& kids = a.r().scenes().scene("page3-5")->view->children;
    auto at = [&](const std::string& name) {
        for (size_t k = 0; k < kids.size(); ++k)
            if (kids[k]->name == name) return long(k);
        return -1L;
    };
    std::vector<std::string> order = {"background",     "level:0%.png",  "level:100%.png", "equalizer",
                                      "equalizerCover", "navigationBar", "percentage",     "questionCard",
                                      "bubbleLarge",    "bubbleSmall",   "question",       "button:Да",
                                      "button:Нет"};
    for (size_t k = 0; k < order.size(); ++k) {
        ASSERT_GE(at(order[k]), 0) << order[k];
        if (k > 0) {
            EXPECT_LT(at(order[k - 1]), at(order[k])) << order[k - 1] << " / " << order[k];
        }
    }
}

TEST(Game, TenAnswersOfOneKindReachTheEndWithEveryPictureAndTheEndAlert) {
    for (const End& e : kEnds) {
        SCOPED_TRACE(e.helpful ? "helpful" : "unhelpful");
        App a("720x1280", 11);
        openGame(a);
        for (int k = 1; k <= 10; ++k) {
            size_t mark = a.h->traceMark();
            answer(a, e.helpful);
            int s = e.helpful ? 50 - 5 * k : 50 + 5 * k;
            std::string shown = std::to_string(s) + "%";
            EXPECT_EQ(percent(a), shown);
            EXPECT_EQ(visibleLevels(a), std::vector<std::string>{"level:" + shown + ".png"});
            auto plays = a.h->since(mark, "play");
            ASSERT_EQ(plays.size(), 1u);
            EXPECT_EQ(plays[0]["ch"], 4);
            EXPECT_EQ(plays[0]["loops"], 0);
            auto alerts = a.h->since(mark, "alert");
            if (k < 10) {
                EXPECT_TRUE(alerts.empty()) << k;
            } else {
                ASSERT_EQ(alerts.size(), 1u);
                EXPECT_EQ(alerts[0]["title"], e.title);
                EXPECT_EQ(alerts[0]["message"], e.message);
                EXPECT_EQ(alerts[0]["buttons"], e.buttons);
                // The next question is already on the card behind the alert.
                EXPECT_GE(question(a), 1);
            }
            a.h->wait(1100);
            EXPECT_NEAR(cover(a), coverAt(s), 0.01) << k;
        }
    }
}

TEST(Game, OneAnswerMovesTheCoverOneStepLinearlyOverOneSecond) {
    App a("1080x2340", 3);
    openGame(a);
    const float step = 0.029f * app::W(), y0 = cover(a);
    answer(a, true);               // down: more of the meter hidden
    a.h->wait(500 - 1000.0 / 60);  // the tap itself took one frame
    EXPECT_NEAR(cover(a), y0 + step / 2, step * 0.03);
    a.h->wait(600);
    EXPECT_NEAR(cover(a), y0 + step, 0.01);
    EXPECT_FALSE(a.host().animating());
}

TEST(Game, QuickAnswersLeaveTheCoverWhereTheScoreSays) {
    struct Case {
        std::vector<bool> helpful;
        int score;
    } cases[] = {
        {{true, true}, 40},
        {{true, true, true, true}, 30},
        {{true, false}, 50},
        {{false, false, true}, 55},
    };
    for (auto& c : cases) {
        App a("720x1280", 5);
        openGame(a);
        for (bool h : c.helpful) {
            answer(a, h);
            a.h->wait(100);
        }
        EXPECT_EQ(percent(a), std::to_string(c.score) + "%");
        a.h->wait(1100);
        EXPECT_NEAR(cover(a), coverAt(c.score), 0.01) << c.score;
    }
}

TEST(Game, AtAnEndTheSameAnswerKeepsTheScoreAndTheCoverAndAlertsAgain) {
    for (const End& e : kEnds) {
        SCOPED_TRACE(e.helpful ? "at zero" : "at hundred");
        App a("720x1280", 13);
        openGame(a);
        playToEnd(a, e);
        // "Продолжить" at zero; the failure alert has no such button, so it is closed.
        if (e.helpful)
            ASSERT_TRUE(a.h->tapText("Продолжить"));
        else
            a.h->back();
        a.h->wait(100);
        ASSERT_FALSE(a.r().system().alertOpen());
        EXPECT_EQ(a.current(), "page3-5");
        const std::string end = std::to_string(e.score) + "%";
        const float y = cover(a);
        EXPECT_NEAR(y, coverAt(e.score), 0.01);

        size_t mark = a.h->traceMark();
        answer(a, e.helpful);
        EXPECT_EQ(percent(a), end);
        EXPECT_EQ(visibleLevels(a), std::vector<std::string>{"level:" + end + ".png"});
        // No move starts: the cover stays put however long we look (other screens may animate).
        for (int k = 0; k < 4; ++k) {
            a.h->wait(275);
            EXPECT_FLOAT_EQ(cover(a), y);
        }
        auto alerts = a.h->since(mark, "alert");
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]["message"], e.message);

        // Closing without a button changes nothing; the other answer goes back into play.
        a.r().system().answerAlert(0);
        EXPECT_EQ(a.current(), "page3-5");
        EXPECT_EQ(percent(a), end);
        mark = a.h->traceMark();
        answer(a, !e.helpful);
        const int back = e.helpful ? 5 : 95;
        EXPECT_EQ(percent(a), std::to_string(back) + "%");
        EXPECT_TRUE(a.h->since(mark, "alert").empty());
        a.h->wait(1100);
        EXPECT_NEAR(cover(a), coverAt(back), 0.01);
    }
}

TEST(Game, ARandomRunKeepsScorePictureAndMeterInStep) {
    App a("720x1280", 2024);
    openGame(a);
    std::mt19937 pick(99);
    int score = 50, lastGap = 2000;
    std::set<int> seen;
    std::map<int, int> ends;
    for (int n = 0; n < 400; ++n) {
        const int q = question(a);
        ASSERT_TRUE(q >= 1 && q <= 79) << n;
        seen.insert(q);
        if (lastGap >= 1000) {
            ASSERT_NEAR(cover(a), coverAt(score), 0.01) << n;
        }
        // Phases that lean towards calm and towards panic, so the run meets both ends.
        const bool helpful = int(pick() % 100) < (n / 100 % 2 ? 60 : 40);
        const bool yes = content::yesHelpful.count(q) ? helpful : !helpful;
        ASSERT_TRUE(a.h->tapText(yes ? "Да" : "Нет"));
        score = std::clamp(score + (helpful ? -5 : 5), 0, 100);

        const std::string shown = percent(a);
        ASSERT_EQ(shown, std::to_string(score) + "%") << n;
        ASSERT_EQ(visibleLevels(a), std::vector<std::string>{"level:" + shown + ".png"}) << n;
        ASSERT_EQ(a.r().system().alertOpen(), score == 0 || score == 100) << n;
        if (a.r().system().alertOpen()) {
            ++ends[score];
            a.r().system().answerAlert(score == 0 ? 3 : 0);
        }
        lastGap = int(pick() % 1300);
        a.h->wait(lastGap);
    }
    EXPECT_GT(ends[0], 0);
    EXPECT_GT(ends[100], 0);
    // Any of the 79 can come up, from both classes.
    EXPECT_GE(seen.size(), 75u);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](int q) { return content::yesHelpful.count(q) > 0; }));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](int q) { return content::noHelpful.count(q) > 0; }));
}

TEST(Game, BackFromTheSuccessAlertReturnsToTheHiddenMenuAsItWasLeft) {
    App a("720x1280", 17);
    openGame(a);
    plat::Group* menuView = a.r().scenes().scene("menu3-1")->view;
    playToEnd(a, kEnds[0]);
    size_t mark = a.h->traceMark();
    ASSERT_TRUE(a.h->tapText("Назад"));
    a.h->wait(300);
    EXPECT_EQ(a.current(), "menu3-1");
    EXPECT_EQ(a.r().scenes().scene("menu3-1")->view, menuView);
    EXPECT_TRUE(a.h->since(mark, "play").empty());  // not built again: no click
    auto scenes = a.h->since(mark, "scene");
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]["effect"], "crossFade");
    EXPECT_EQ(scenes[0]["ms"], 250);
    // The next visit is a new game.
    app::show("page3-5");
    a.h->wait(400);
    EXPECT_EQ(percent(a), "50%");
    EXPECT_NEAR(cover(a), coverAt(50), 0.01);
    EXPECT_EQ(a.r().scenes().sceneIds().size(), 2u);
}

TEST(Game, RepeatTheoryOpensMechanismsMenuKeepingTheHiddenScreens) {
    App a("720x1280", 19);
    openGame(a);
    playToEnd(a, kEnds[1]);
    size_t mark = a.h->traceMark();
    ASSERT_TRUE(a.h->tapText("Повторить теорию"));
    a.h->wait(300);
    EXPECT_EQ(a.current(), "menu2-1");
    auto scenes = a.h->since(mark, "scene");
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]["ms"], 250);
    EXPECT_EQ(a.h->since(mark, "play").size(), 1u);  // built anew
    auto ids = a.r().scenes().sceneIds();
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()),
              (std::set<std::string>{"menu3-1", "page3-5", "menu2-1"}));
}

TEST(Game, TryAgainFromEitherAlertStartsAFreshGame) {
    for (const End& e : kEnds) {
        SCOPED_TRACE(e.helpful ? "success" : "failure");
        App a("720x1280", 23);
        openGame(a);
        plat::Group* menuView = a.r().scenes().scene("menu3-1")->view;
        plat::Group* oldView = a.r().scenes().scene("page3-5")->view;
        playToEnd(a, e);
        size_t mark = a.h->traceMark();
        ASSERT_TRUE(a.h->tapText("Попробовать снова"));
        a.h->wait(300);
        EXPECT_EQ(a.current(), "page3-5");
        EXPECT_NE(a.r().scenes().scene("page3-5")->view, oldView);
        auto scenes = a.h->since(mark, "scene");
        ASSERT_EQ(scenes.size(), 1u);
        EXPECT_EQ(scenes[0]["id"], "page3-5");
        EXPECT_EQ(scenes[0]["ms"], 250);
        EXPECT_EQ(percent(a), "50%");
        EXPECT_EQ(visibleLevels(a), std::vector<std::string>{"level:50%.png"});
        EXPECT_NEAR(cover(a), coverAt(50), 0.01);
        EXPECT_FALSE(a.r().system().alertOpen());
        // Only the game was discarded: the menu below it is still the one the user left.
        ASSERT_NE(a.r().scenes().scene("menu3-1"), nullptr);
        EXPECT_EQ(a.r().scenes().scene("menu3-1")->view, menuView);
        // And the new game plays.
        answer(a, !e.helpful);
        EXPECT_EQ(percent(a), e.helpful ? "55%" : "45%");
    }
}

TEST(Game, BackButtonAndBackKeyLeaveForTheTrainingMenu) {
    for (bool key : {true, false}) {
        SCOPED_TRACE(key ? "back key" : "back button");
        App a("720x1280", 29);
        openGame(a);
        answer(a, true);
        size_t mark = a.h->traceMark();
        if (key) {
            a.h->back();
        } else {
            plat::RectF b = game(a, "navigationBarLeft")->screenBounds();
            a.h->tap(b.x + b.w / 2, b.y + b.h / 2);
        }
        a.h->wait(300);
        EXPECT_EQ(a.current(), "menu3-1");
        auto scenes = a.h->since(mark, "scene");
        ASSERT_EQ(scenes.size(), 1u);
        EXPECT_EQ(scenes[0]["ms"], 250);
        // Hidden screens are discarded first: the menu is built again, with its click.
        EXPECT_EQ(a.h->since(mark, "play").size(), 1u);
        app::show("page3-5");
        a.h->wait(400);
        EXPECT_EQ(percent(a), "50%");
    }
}

TEST(Game, EveryQuestionFitsCentredOnTheCardBetweenPictureAndButtons) {
    for (const char* device : {"720x1280", "1080x2340", "750x1334"}) {
        SCOPED_TRACE(device);
        App a(device, 31);
        openGame(a);
        plat::RectF card = game(a, "questionCard")->screenBounds();
        plat::RectF pic = game(a, "level:50%.png")->screenBounds();
        plat::RectF yes = game(a, "button:Да")->screenBounds();
        EXPECT_GE(card.y, app::H() / 2);
        EXPECT_LE(card.y + card.h, yes.y);
        // The bubbles lead from the card up to the picture without touching either.
        float below = card.y;
        for (const char* name : {"bubbleLarge", "bubbleSmall"}) {
            plat::RectF b = game(a, name)->screenBounds();
            EXPECT_GT(b.y, pic.y + pic.h) << name;
            EXPECT_LT(b.y + b.h, below) << name;
            below = b.y;
        }
        plat::Object* text = game(a, "question");
        for (const char* q : content::panikerQuestions) {
            text->setText(q);
            plat::RectF t = text->screenBounds();
            EXPECT_LE(text->layout().lines.size(), 2u) << q;
            EXPECT_LT(t.h, card.h) << q;
            EXPECT_NEAR(t.x + t.w / 2, card.x + card.w / 2, 1) << q;
            EXPECT_NEAR(t.y + t.h / 2, card.y + card.h / 2, 1) << q;
            for (auto& line : text->layout().lines) EXPECT_LE(line.width, 0.8f * app::W()) << q;
        }
    }
}

// A game holds the level shown and the two one answer can lead to, not all 21 pictures: the
// others give their textures back as the level moves, and the shown one is always at hand.
TEST(Game, KeepsOnlyTheLevelsNearTheShownOneAsTextures) {
    App a("720x1280", 5);
    a.host().setRenderer(plat::makeOffscreenRenderer(720, 1280, testing_app::assetDir(), ""));
    plat::Renderer* ren = a.host().renderer();
    ASSERT_NE(ren, nullptr);
    openGame(a);
    auto settle = [&] {
        ren->draw(a.r().stage());
        while (a.host().preloadOne()) {
        }
    };
    settle();
    for (bool helpful : {true, true, true, true, false, false, true}) {
        answer(a, helpful);
        a.h->wait(1100);
        settle();
        const int shown = std::stoi(percent(a));
        for (int level = 0; level <= 100; level += 5) {
            const std::string file = std::to_string(level) + "%.png";
            if (std::abs(level - shown) <= 5) {
                EXPECT_TRUE(ren->keepsPicture(file)) << file << " at " << shown << "%";
            } else if (std::abs(level - shown) > 5) {
                EXPECT_FALSE(ren->keepsPicture(file)) << file << " kept at " << shown << "%";
            }
        }
    }
}
