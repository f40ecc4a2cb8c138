// The coping cards end to end: the saved-card file, the card browser and "Мои карточки",
// driven through the whole app the way a person would use them.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "content/content.h"
#include "fixture.h"
#include "platform/files.h"
#include "platform/services.h"

using testing_app::App;
using testing_app::fileText;
using testing_app::kZeros;
using testing_app::saved;
using testing_app::writeFile;

namespace {

const char* fear(int k) { return content::copingCards[size_t(k - 1)].fear; }
const char* answerOf(int k) { return content::copingCards[size_t(k - 1)].answer; }

// The objects of the current screen with this name, in drawing order.
std::vector<plat::Object*> named(App& a, const std::string& name, bool onlyVisible = true) {
    std::vector<plat::Object*> out;
    for (plat::Object* o : a.h->allObjects())
        if (o->name == name && a.h->sceneOf(o) == a.current() && (!onlyVisible || o->visibleInTree()))
            out.push_back(o);
    return out;
}
plat::Object* one(App& a, const std::string& name) {
    auto v = named(a, name, false);
    return v.size() == 1 ? v[0] : nullptr;
}

void openBrowser(App& a) {
    app::show("page3-3");
    a.h->wait(400);
    ASSERT_EQ(a.current(), "page3-3");
}
void openMyCards(App& a) {
    app::show("page4-2");
    a.h->wait(400);
    ASSERT_EQ(a.current(), "page4-2");
}

void tapBarBack(App& a) {
    const auto& d = a.r().device();
    a.h->tap(35 + 0.0885f * d.Hs / 2, d.T + app::barHeight() / 2);
}

void tapYes(App& a) { ASSERT_TRUE(a.h->tapText("Да")); }
void tapNo(App& a) { ASSERT_TRUE(a.h->tapText("Нет")); }

// "Да", wait for the answer card, tap it away.
void saveCurrent(App& a) {
    tapYes(a);
    a.h->wait(800);
    auto b = one(a, "answerCard")->screenBounds();
    a.h->tap(b.x + b.w / 2, b.y + 10);
    a.h->wait(600);
}

bool answerUp(App& a) {
    auto* card = one(a, "answerCard");
    return card->alpha > 0.99f && card->yScale > 0.99f && one(a, "dim")->alpha > 0.59f;
}

// The answers listed on "Мои карточки", top to bottom.
std::vector<std::string> listedAnswers(App& a) {
    std::vector<std::pair<float, std::string>> v;
    for (auto* o : named(a, "entryAnswer")) v.push_back({o->y, o->text()});
    std::sort(v.begin(), v.end());
    std::vector<std::string> out;
    out.reserve(v.size());
    for (auto& p : v) out.push_back(p.second);
    return out;
}
std::vector<std::string> answers(std::initializer_list<int> cards) {
    std::vector<std::string> out;
    for (int k : cards) out.push_back(answerOf(k));
    return out;
}

// The "Удалить" button of the entry showing card k's answer.
plat::Group* deleteButtonOf(App& a, int k) {
    plat::Object* ans = nullptr;
    for (auto* o : named(a, "entryAnswer"))
        if (o->text() == answerOf(k)) ans = o;
    if (!ans) return nullptr;
    for (auto* o : named(a, "button:Удалить"))
        if (std::fabs(o->y - app::Ws() / 1.05f - 120 - (ans->y - 0.05f * app::Ws())) < 1)
            return static_cast<plat::Group*>(o);
    return nullptr;
}
// The slot that an entry's card stands in, from its top edge in list coordinates.
int slotOfAnswer(App& a, int k) {
    for (auto* o : named(a, "entryCard")) {
        float top = o->y - o->height / 2;
        int slot = int(std::lround(top / (app::Ws() + 210))) + 1;
        for (auto* t : named(a, "entryAnswer"))
            if (t->text() == answerOf(k) && std::fabs(t->y - 0.05f * app::Ws() - top) < 1) return slot;
    }
    return 0;
}
// Taps card k's "Удалить", scrolling the list first if the button is out of sight, as a
// person would.
void tapDelete(App& a, int k) {
    auto* b = deleteButtonOf(a, k);
    ASSERT_NE(b, nullptr) << "no entry for card " << k;
    auto* list = dynamic_cast<plat::ScrollView*>(one(a, "cardList"));
    auto r = b->screenBounds();
    if (r.y < list->y || r.y + r.h > a.r().device().H) {
        list->scrollTo(0, b->y - list->options().height / 2);
        r = b->screenBounds();
    }
    a.h->tap(r.x + r.w / 2, r.y + r.h / 2);
}

std::vector<std::string> logs(App& a, size_t mark) {
    std::vector<std::string> out;
    for (auto& e : a.h->since(mark, "log")) out.push_back(e["text"]);
    return out;
}

}  // namespace

// ---- the file ----------------------------------------------------------------------------------

TEST(CardFile, ContractThroughBothScreens) {
    enum Leave { BackKey, BackButton, MyCardsButton };
    struct Case {
        const char* name;
        std::optional<std::string> file;
        std::string flags;    // checked[1..29] after the browser has read the file
        std::string written;  // the file after leaving the browser without an answer
        std::vector<int> listed;
        Leave leave;
    } cases[] = {
        {"no file", std::nullopt, kZeros, kZeros, {}, BackKey},
        {"29 zeros", kZeros, kZeros, kZeros, {}, BackButton},
        {"saved 1 and 29", saved({1, 29}), saved({1, 29}), saved({1, 29}), {1, 29}, MyCardsButton},
        {"a 2 is kept",
         "0000200001" + std::string(19, '0'),
         "0000200001" + std::string(19, '0'),
         "0000200001" + std::string(19, '0'),
         {10},
         BackKey},
        {"too long", saved({2}) + "1111\n", saved({2}), saved({2}), {2}, BackButton},
        {"too short", "101", saved({1, 3}), saved({1, 3}), {1, 3}, MyCardsButton},
        {"non-digit", "1x1-" + std::string(24, '0') + "1", saved({1, 3, 29}), saved({1, 3, 29}), {1, 3, 29}, BackKey},
        {"CRLF after 29", saved({5}) + "\r\n", saved({5}), saved({5}), {5}, BackButton},
        {"CRLF inside", "1\r\n1", saved({1, 4}), saved({1, 4}), {1, 4}, BackKey},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        App a;
        if (c.file) writeFile(a.cardFile(), *c.file);
        size_t mark = a.h->traceMark();
        openBrowser(a);
        std::string got;
        for (int k = 1; k <= 29; ++k) got += char('0' + app::checked[size_t(k)]);
        EXPECT_EQ(got, c.flags);
        EXPECT_EQ(logs(a, mark).size(), c.file ? 0u : 1u);
        EXPECT_EQ(one(a, "fear")->text(), fear(1));

        if (c.leave == BackKey) {
            a.h->back();
        } else if (c.leave == BackButton) {
            tapBarBack(a);
        } else {
            ASSERT_TRUE(a.h->tapText("Мои карточки"));
        }
        a.h->wait(400);
        EXPECT_EQ(fileText(a.cardFile()), c.written);
        EXPECT_EQ(a.current(), c.leave == MyCardsButton ? "page4-2" : "menu3-1");
        EXPECT_FALSE(std::filesystem::exists(a.cardFile() + ".tmp"));

        if (c.leave != MyCardsButton) openMyCards(a);
        std::vector<std::string> want;
        for (int k : c.listed) want.push_back(answerOf(k));
        EXPECT_EQ(listedAnswers(a), want);
    }
}

// The open alert's title, after which it is answered; "" when none is open.
static std::string takeAlert(App& a) {
    if (!a.r().system().alertOpen()) return "";
    std::string title = a.r().system().openAlert()["title"];
    EXPECT_EQ(a.r().system().openAlert()["buttons"], plat::json::array({"Понятно"}));
    a.h->answerAlert(1);
    return title;
}

TEST(CardFile, AFileThatCannotBeReadIsNeverWrittenOverAndTheUserIsTold) {
    App a;
    openBrowser(a);
    tapYes(a);
    a.h->back();  // the file now holds card 1
    a.h->wait(400);
    ASSERT_EQ(fileText(a.cardFile()), saved({1}));

    a.r().files().faults.openRead = true;
    size_t mark = a.h->traceMark();
    openMyCards(a);
    auto l = logs(a, mark);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], "File error: " + a.cardFile() + ": " + std::strerror(EACCES));
    EXPECT_EQ(takeAlert(a), app::kCardsNotReadTitle);
    // No "nothing saved": the cards may well be there.
    EXPECT_TRUE(listedAnswers(a).empty());
    EXPECT_EQ(a.h->findText(app::kNoCardsNotice), nullptr);
    EXPECT_NE(a.h->findText(app::kCardsUnreadNotice), nullptr);

    // The browser keeps what it held in memory, answers on, and writes nothing in this visit,
    // not even when the file becomes readable before it is left.
    mark = a.h->traceMark();
    openBrowser(a);
    EXPECT_EQ(takeAlert(a), app::kCardsNotReadTitle);
    EXPECT_EQ(app::checked[1], 1);
    tapNo(a);
    EXPECT_EQ(app::checked[1], 0);
    a.r().files().faults.openRead = false;
    a.h->back();
    a.h->wait(400);
    EXPECT_TRUE(a.h->since(mark, "write").empty());
    EXPECT_EQ(fileText(a.cardFile()), saved({1}));
    openMyCards(a);
    EXPECT_EQ(listedAnswers(a), answers({1}));
}

TEST(CardFile, FailedWriteKeepsTheOldFileWhateverStepFails) {
    struct Case {
        const char* name;
        bool plat::FileFaults::*fault;
        int err;
    } cases[] = {
        {"open", &plat::FileFaults::openWrite, EACCES},     {"write", &plat::FileFaults::write, EIO},
        {"fsync", &plat::FileFaults::fsync, EIO},           {"rename", &plat::FileFaults::rename, EIO},
        {"disk full", &plat::FileFaults::diskFull, ENOSPC}, {"read-only", &plat::FileFaults::readOnly, EROFS},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        App a;
        writeFile(a.cardFile(), saved({3, 7}));
        openMyCards(a);
        a.r().files().faults.*c.fault = true;
        size_t mark = a.h->traceMark();
        tapDelete(a, 3);
        auto l = logs(a, mark);
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0], "File error: " + a.cardFile() + ": " + std::strerror(c.err));
        EXPECT_EQ(fileText(a.cardFile()), saved({3, 7}));
        EXPECT_EQ(takeAlert(a), app::kCardsNotWrittenTitle);
        // The deletion did not happen on screen either: the screen matches the file.
        EXPECT_EQ(listedAnswers(a), answers({3, 7}));
        EXPECT_EQ(slotOfAnswer(a, 7), 2);
        // A second try fails the same way; the user was told once in this visit.
        tapDelete(a, 3);
        EXPECT_EQ(takeAlert(a), "");
        EXPECT_EQ(listedAnswers(a), answers({3, 7}));

        // The browser's writes fail the same way, are told once, and lose nothing either.
        openBrowser(a);
        tapYes(a);
        EXPECT_EQ(takeAlert(a), app::kCardsNotWrittenTitle);
        a.h->back();
        a.h->wait(400);
        EXPECT_EQ(takeAlert(a), "");
        EXPECT_EQ(fileText(a.cardFile()), saved({3, 7}));

        // Once the disk works again, the card that could not be deleted is listed again.
        a.r().files().faults = plat::FileFaults{};
        openMyCards(a);
        EXPECT_EQ(listedAnswers(a), answers({3, 7}));
        for (auto& e : std::filesystem::directory_iterator(a.data))
            EXPECT_EQ(e.path().filename(), app::kCardFile);  // no temporary file left behind
    }
}

// ---- the road of one typical action ------------------------------------------------------------

TEST(CopingCards, SaveAFearSeeItInMyCardsDeleteItAndGoBack) {
    App a;
    openBrowser(a);
    EXPECT_EQ(one(a, "fear")->text(), fear(1));
    EXPECT_FALSE(answerUp(a));

    size_t mark = a.h->traceMark();
    tapYes(a);
    a.h->wait(800);
    EXPECT_EQ(app::checked[1], 1);
    EXPECT_EQ(one(a, "fear")->text(), fear(2));
    EXPECT_EQ(one(a, "answerText")->text(), answerOf(1));
    EXPECT_TRUE(answerUp(a));
    auto clicks = a.h->since(mark, "play");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0]["ch"], 4);
    EXPECT_EQ(clicks[0]["loops"], 0);
    EXPECT_EQ(fileText(a.cardFile()), saved({1}));  // written at once, not only on leaving

    // A tap on the card's text closes it like a tap anywhere on the card.
    ASSERT_TRUE(a.h->tapText(answerOf(1)));
    a.h->wait(600);
    EXPECT_EQ(one(a, "answerCard")->alpha, 0);
    EXPECT_EQ(one(a, "dim")->alpha, 0);

    mark = a.h->traceMark();
    ASSERT_TRUE(a.h->tapText("Мои карточки"));
    a.h->wait(400);
    auto tr = a.h->since(mark);
    int click = -1, scene = -1, write = -1, read = -1;
    for (size_t i = 0; i < tr.size(); ++i) {
        const auto& e = tr[i];
        if (e["ev"] == "play" && click < 0) click = int(i);
        if (e["ev"] == "scene") {
            scene = int(i);
            EXPECT_EQ(e["id"], "page4-2");
            EXPECT_EQ(e["ms"], 250);
        }
        if (e["ev"] == "write") write = int(i);
        if (e["ev"] == "read") read = int(i);
    }
    ASSERT_GE(click, 0);
    ASSERT_GE(write, 0);
    EXPECT_LT(click, scene);
    EXPECT_LT(write, read);  // stored before "Мои карточки" reads it
    EXPECT_EQ(fileText(a.cardFile()), saved({1}));
    EXPECT_EQ(listedAnswers(a), answers({1}));
    EXPECT_EQ(slotOfAnswer(a, 1), 1);

    mark = a.h->traceMark();
    tapDelete(a, 1);
    EXPECT_EQ(fileText(a.cardFile()), kZeros);
    EXPECT_TRUE(listedAnswers(a).empty());
    EXPECT_TRUE(a.h->since(mark, "play").empty());  // deleting is silent
    EXPECT_NE(a.h->findText(app::kNoCardsNotice), nullptr);

    mark = a.h->traceMark();
    a.h->back();
    auto scenes = a.h->since(mark, "scene");
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]["id"], "menu4-1");
    EXPECT_EQ(scenes[0]["ms"], 250);
    a.h->wait(400);
    EXPECT_TRUE(a.h->since(mark, "write").empty());  // leaving "Мои карточки" writes nothing

    // "Мои страхи" leads back to the browser, which reads the deletion from the file.
    openMyCards(a);
    ASSERT_TRUE(a.h->tapText("Мои страхи"));
    a.h->wait(400);
    EXPECT_EQ(a.current(), "page3-3");
    EXPECT_EQ(app::checked[1], 0);
}

// ---- the card browser ----------------------------------------------------------------------------

TEST(CardBrowser, WrapsFrom29To1AndTheLastAnswerToACardIsTheOneWritten) {
    App a;
    openBrowser(a);
    saveCurrent(a);  // card 1
    for (int k = 2; k <= 28; ++k) {
        EXPECT_EQ(one(a, "fear")->text(), fear(k));
        tapNo(a);
    }
    EXPECT_EQ(one(a, "fear")->text(), fear(29));
    tapYes(a);
    a.h->wait(800);
    EXPECT_EQ(one(a, "answerText")->text(), answerOf(29));
    EXPECT_EQ(one(a, "fear")->text(), fear(1));
    auto b = one(a, "answerCard")->screenBounds();
    a.h->tap(b.x + 10, b.y + b.h / 2);
    a.h->wait(600);
    tapNo(a);  // card 1 a second time: the later answer counts
    for (int k = 2; k <= 29; ++k) tapNo(a);
    EXPECT_EQ(one(a, "fear")->text(), fear(1));  // "Нет" on 29 wraps as well
    a.h->back();
    a.h->wait(400);
    EXPECT_EQ(fileText(a.cardFile()), kZeros);
}

TEST(CardBrowser, EveryVisitStartsAtCardOneWithTheCardHidden) {
    App a;
    openBrowser(a);
    for (int i = 0; i < 10; ++i) {
        if (i % 3 == 0)
            saveCurrent(a);
        else
            tapNo(a);
    }
    EXPECT_EQ(one(a, "fear")->text(), fear(11));
    a.h->back();
    a.h->wait(400);
    EXPECT_EQ(fileText(a.cardFile()), saved({1, 4, 7, 10}));
    openBrowser(a);
    EXPECT_EQ(one(a, "fear")->text(), fear(1));
    EXPECT_FALSE(answerUp(a));
    EXPECT_EQ(one(a, "answerCard")->alpha, 0);
}

TEST(CardBrowser, BackKeyWhileTheAnswerIsUpStoresTheFearJustSaved) {
    App a;
    writeFile(a.cardFile(), saved({20}));
    openBrowser(a);
    tapNo(a);
    tapYes(a);  // card 2
    a.h->wait(300);
    size_t mark = a.h->traceMark();
    a.h->back();
    auto scenes = a.h->since(mark, "scene");
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]["id"], "menu3-1");
    EXPECT_EQ(scenes[0]["ms"], 250);
    EXPECT_EQ(fileText(a.cardFile()), saved({2, 20}));
}

TEST(CardBrowser, WhileTheAnswerIsUpOnlyTheCardReacts) {
    App a;
    openBrowser(a);
    tapYes(a);
    a.h->wait(800);
    ASSERT_TRUE(answerUp(a));

    size_t mark = a.h->traceMark();
    auto centre = [&](const std::string& name) {
        auto b = one(a, name)->screenBounds();
        return std::pair<float, float>{b.x + b.w / 2, b.y + b.h / 2};
    };
    for (const char* name : {"button:Да", "button:Нет", "button:Мои карточки"}) {
        auto [x, y] = centre(name);
        a.h->tap(x, y);
        a.h->down(x, y);  // a press held and released: buttons acting on release must not fire
        a.h->wait(100);
        a.h->up(x, y);
    }
    tapBarBack(a);
    a.h->wait(400);
    EXPECT_TRUE(a.h->since(mark, "scene").empty());
    EXPECT_TRUE(a.h->since(mark, "play").empty());
    EXPECT_EQ(a.current(), "page3-3");
    EXPECT_EQ(one(a, "fear")->text(), fear(2));
    EXPECT_EQ(app::checked[2], 0);
    EXPECT_TRUE(answerUp(a));

    // The card closes on a tap; then the buttons work again.
    auto b = one(a, "answerCard")->screenBounds();
    a.h->tap(b.x + b.w - 10, b.y + b.h - 10);
    EXPECT_EQ(a.h->since(mark, "play").size(), 1u);
    a.h->wait(600);
    tapNo(a);
    EXPECT_EQ(one(a, "fear")->text(), fear(3));
}

TEST(CardBrowser, FearAnswerAndCardFollowTheirTimings) {
    App a;
    openBrowser(a);  // 400 ms in: the first fear has grown past its 200 ms delay
    auto* fearText = one(a, "fear");
    auto* text = one(a, "answerText");
    auto* card = one(a, "answerCard");
    a.h->wait(400);
    EXPECT_FLOAT_EQ(fearText->yScale, 1);

    tapYes(a);  // the tap lands one frame after touch-down
    EXPECT_LT(fearText->yScale, 0.001f);
    EXPECT_LT(card->yScale, 0.001f);
    a.h->wait(150);  // before the answer's 200 ms delay
    EXPECT_LT(text->yScale, 0.001f);
    EXPECT_LT(card->alpha, 0.01f);
    a.h->wait(200);  // the answer grows, the fear still waits for its 400 ms
    EXPECT_GT(card->yScale, 0.3f);
    EXPECT_LT(fearText->yScale, 0.001f);
    a.h->wait(600);
    EXPECT_FLOAT_EQ(text->yScale, 1);
    EXPECT_FLOAT_EQ(card->alpha, 1);
    EXPECT_FLOAT_EQ(fearText->yScale, 1);

    auto cb = card->screenBounds();
    a.h->tap(cb.x + cb.w / 2, cb.y + 20);
    a.h->wait(250);
    EXPECT_GT(card->yScale, 0.001f);  // still shrinking
    a.h->wait(300);
    EXPECT_LT(card->yScale, 0.001f);
    EXPECT_LT(text->yScale, 0.001f);
    EXPECT_EQ(card->alpha, 0);

    // A tap on the card while it is still growing in wins: it ends collapsed.
    tapNo(a);
    a.h->wait(300);
    tapYes(a);
    a.h->wait(350);
    a.h->tap(card->screenBounds().x + card->screenBounds().w / 2,
             card->screenBounds().y + card->screenBounds().h / 2);
    a.h->wait(900);
    EXPECT_LT(card->yScale, 0.001f);
    EXPECT_EQ(card->alpha, 0);
    EXPECT_EQ(one(a, "dim")->alpha, 0);
}

TEST(CardBrowser, EveryAnswerFitsItsCard) {
    for (const char* dev : {"720x1280", "1080x2340", "750x1334"}) {
        SCOPED_TRACE(dev);
        App a(dev);
        openBrowser(a);
        for (int k = 1; k <= 29; ++k) {
            tapYes(a);
            a.h->wait(800);
            auto t = one(a, "answerText")->screenBounds(), c = one(a, "answerCard")->screenBounds();
            EXPECT_GT(t.y, c.y) << k;
            EXPECT_LT(t.y + t.h, c.y + c.h) << k;
            a.h->tap(c.x + 10, c.y + c.h / 2);
            a.h->wait(600);
        }
    }
}

// ---- "Мои карточки" -----------------------------------------------------------------------------

TEST(MyCards, DeletingMovesTheEntriesBelowUpAndTheLastOneRevealsTheNotice) {
    App a;
    writeFile(a.cardFile(), saved({3, 7}));
    openMyCards(a);
    EXPECT_EQ(listedAnswers(a), answers({3, 7}));
    EXPECT_EQ(slotOfAnswer(a, 3), 1);
    EXPECT_EQ(slotOfAnswer(a, 7), 2);
    auto* notice = one(a, "emptyNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), app::kNoCardsNotice);

    // The notice lies under slot 1's card, whichever card stands there.
    auto covered = [&] {
        auto n = notice->screenBounds();
        for (auto* c : named(a, "entryCard")) {
            auto b = c->screenBounds();
            if (b.x <= n.x && b.y <= n.y && b.x + b.w >= n.x + n.w && b.y + b.h >= n.y + n.h) return true;
        }
        return false;
    };
    EXPECT_TRUE(covered());
    tapDelete(a, 3);
    EXPECT_EQ(fileText(a.cardFile()), saved({7}));
    EXPECT_EQ(listedAnswers(a), answers({7}));
    EXPECT_EQ(slotOfAnswer(a, 7), 1);
    EXPECT_TRUE(covered());
    tapDelete(a, 7);
    EXPECT_EQ(fileText(a.cardFile()), kZeros);
    EXPECT_TRUE(named(a, "entryCard").empty());
    EXPECT_TRUE(named(a, "button:Удалить").empty());
    EXPECT_FALSE(covered());
}

TEST(MyCards, DeletingInTheMiddleKeepsTheOthersInOrder) {
    App a;
    writeFile(a.cardFile(), saved({2, 3, 4}));
    openMyCards(a);
    tapDelete(a, 3);
    EXPECT_EQ(slotOfAnswer(a, 2), 1);
    EXPECT_EQ(slotOfAnswer(a, 4), 2);
    EXPECT_EQ(fileText(a.cardFile()), saved({2, 4}));
    tapDelete(a, 4);  // the moved button finds its card from its new place
    EXPECT_EQ(fileText(a.cardFile()), saved({2}));
    EXPECT_EQ(listedAnswers(a), answers({2}));
}

TEST(MyCards, AllTwentyNineScrollIntoViewAndDeleteWhileScrolled) {
    App a("1080x2340");
    writeFile(a.cardFile(), std::string(29, '1'));
    openMyCards(a);
    auto listed = listedAnswers(a);
    ASSERT_EQ(listed.size(), 29u);
    for (int k = 1; k <= 29; ++k) EXPECT_EQ(listed[size_t(k - 1)], answerOf(k));
    auto* list = dynamic_cast<plat::ScrollView*>(one(a, "cardList"));
    ASSERT_NE(list, nullptr);
    const float screenBottom = float(a.r().device().H);

    // A drag that starts on "Удалить" scrolls the list and deletes nothing.
    auto b1 = deleteButtonOf(a, 1)->screenBounds();
    a.h->drag(b1.x + b1.w / 2, b1.y + b1.h / 2, b1.x + b1.w / 2, b1.y + b1.h / 2 - 900, 400);
    a.h->wait(2000);
    EXPECT_GT(list->scrollY(), 500);
    EXPECT_EQ(fileText(a.cardFile()), std::string(29, '1'));

    // Deep in the list, a button still finds its own card.
    const float pitch = app::Ws() + 210;
    list->scrollTo(0, 4 * pitch);
    tapDelete(a, 5);
    std::string want(29, '1');
    want[4] = '0';
    EXPECT_EQ(fileText(a.cardFile()), want);
    EXPECT_EQ(slotOfAnswer(a, 6), 5);
    EXPECT_EQ(slotOfAnswer(a, 4), 4);

    // The end of the list comes fully into view, its last button included.
    list->scrollTo(0, list->maxScrollY());
    auto last = deleteButtonOf(a, 29)->screenBounds();
    EXPECT_LT(last.y + last.h, screenBottom);
    tapDelete(a, 29);
    want[28] = '0';
    EXPECT_EQ(fileText(a.cardFile()), want);
    EXPECT_LE(list->scrollY(), list->maxScrollY());
    EXPECT_EQ(listedAnswers(a).size(), 27u);
}

TEST(MyCards, EveryAnswerFitsAboveItsButton) {
    for (const char* dev : {"720x1280", "1080x2340", "750x1334"}) {
        SCOPED_TRACE(dev);
        App a(dev);
        writeFile(a.cardFile(), std::string(29, '1'));
        openMyCards(a);
        for (int k = 1; k <= 29; ++k) {
            auto* b = deleteButtonOf(a, k);
            ASSERT_NE(b, nullptr) << k;
            plat::Object* ans = nullptr;
            for (auto* o : named(a, "entryAnswer"))
                if (o->text() == answerOf(k)) ans = o;
            auto t = ans->screenBounds(), r = b->screenBounds();
            EXPECT_LT(t.y + t.h, r.y) << k;
            // The button sits on its card.
            float cardBottom = ans->y - 0.05f * app::Ws() + app::Ws() / 1.05f + 230;
            EXPECT_LT(b->y + r.h / 2, cardBottom) << k;
        }
    }
}
