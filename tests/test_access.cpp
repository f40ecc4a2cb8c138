// What a screen reader and the keyboard find on every screen: read off the display objects.
#include "fixture.h"
#include "platform/access.h"

using testing_app::App;

namespace {

std::string oneLine(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n' || c == '\t') c = ' ';
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

const plat::AccessNode* find(const plat::AccessTree& t, const std::string& name) {
    for (auto& n : t.nodes)
        if (n.name == name) return &n;
    return nullptr;
}

bool activate(App& a, const std::string& name) {
    const plat::AccessTree tree = plat::accessTree(a.r());  // the node points into it
    const plat::AccessNode* n = find(tree, name);
    if (!n) return false;
    bool ok = plat::activateNode(a.r(), n->id);
    a.h->wait(600);
    return ok;
}

}  // namespace

// On every screen of both looks: each button and link has a name, one heading leads, and each
// text that shows (and is not covered by a dimmed layer) is read, alone or as a button's name.
TEST(Access, EveryScreenNamesEachButtonAndReadsEachShownText) {
    for (const char* device : {"720x1280", "750x1334"}) {
        App a(device);
        for (auto& id : app::sceneIds()) {
            SCOPED_TRACE(std::string(device) + " " + id);
            a.open(id);
            a.h->wait(2500);
            plat::AccessTree t = plat::accessTree(a.r());
            EXPECT_EQ(t.scene, id);
            ASSERT_FALSE(t.nodes.empty());
            int headings = 0;
            std::string all;
            for (auto& n : t.nodes) {
                if (n.kind == plat::AccessNode::Heading) ++headings;
                if (n.kind == plat::AccessNode::Button || n.kind == plat::AccessNode::Link) {
                    EXPECT_FALSE(n.name.empty()) << "a button without a name at " << n.box.x << "," << n.box.y;
                }
                all += n.name + "\n";
            }
            EXPECT_EQ(headings, 1);
            const float W = a.W(), H = a.H();
            for (plat::Object* o : a.h->allObjects()) {
                if (o->kind != plat::Kind::Text || a.h->sceneOf(o) != id || !o->visibleInTree() ||
                    o->effectiveAlpha() <= 0.05f)
                    continue;
                plat::RectF s = plat::shownPart(o, W, H);
                std::string text = oneLine(o->text());
                if (s.w < 2 || s.h < 2 || text.empty()) continue;
                EXPECT_NE(all.find(text), std::string::npos) << "not read: " << text;
            }
        }
    }
}

// Acting on a node is a tap on it: tiles and the back button open what they open, a link out of
// view in its scroll area is scrolled to and opens its address, and an alert is read alone
// (title, message, then its buttons) and answered the same way.
TEST(Access, ActingOnANodeDoesWhatATapDoes) {
    App a;
    ASSERT_TRUE(activate(a, "01. Паническая атака"));
    EXPECT_EQ(a.current(), "menu1-1");
    ASSERT_TRUE(activate(a, "Назад"));
    EXPECT_EQ(a.current(), "menu");
    ASSERT_TRUE(activate(a, "О проекте"));
    EXPECT_EQ(a.current(), "page5-1");

    const plat::AccessTree about = plat::accessTree(a.r());
    auto* link = find(about, "Политика конфиденциальности");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->kind, plat::AccessNode::Link);
    size_t mark = a.h->traceMark();
    ASSERT_TRUE(activate(a, "Политика конфиденциальности"));
    auto urls = a.h->since(mark, "url");
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0]["url"], app::settings::privacyUrl());

    a.open("menu2-1");
    ASSERT_TRUE(activate(a, "Замкнутый круг ПА"));
    plat::AccessTree t = plat::accessTree(a.r());
    ASSERT_TRUE(t.alert);
    ASSERT_EQ(t.nodes.size(), 3u);
    EXPECT_EQ(t.nodes[0].kind, plat::AccessNode::Heading);
    EXPECT_EQ(t.nodes[0].name, "Инструкция");
    EXPECT_EQ(t.nodes[1].kind, plat::AccessNode::Text);
    EXPECT_EQ(t.nodes[2].kind, plat::AccessNode::Button);
    EXPECT_EQ(t.nodes[2].name, "Продолжить");
    EXPECT_EQ(find(t, "Назад"), nullptr);  // the screen under the alert takes nothing
    ASSERT_TRUE(activate(a, "Продолжить"));
    EXPECT_EQ(a.current(), "page2-1");
    // A node that is gone (the screen changed under it) does nothing.
    EXPECT_FALSE(plat::activateNode(a.r(), t.nodes[2].id));
}

// The reading order and what hides what: a dimmed layer over a screen hides what lies under it;
// what a scroll area holds is read as one block, before the buttons fixed below it; a picture
// that carries meaning is read by its words, a decorative one not at all.
TEST(Access, ReadingOrderAndWhatIsRead) {
    App a;
    a.open("page3-3");
    a.h->wait(1000);
    ASSERT_NE(find(plat::accessTree(a.r()), "Да"), nullptr);
    ASSERT_TRUE(activate(a, "Да"));
    plat::AccessTree t = plat::accessTree(a.r());
    EXPECT_EQ(find(t, "Да"), nullptr);
    EXPECT_EQ(find(t, "Назад"), nullptr);
    bool answer = false;
    for (auto& n : t.nodes) answer = answer || n.kind == plat::AccessNode::Button;
    EXPECT_TRUE(answer) << "the answer card is a button that closes it";

    a.open("page3-4-2");
    t = plat::accessTree(a.r());
    size_t save = 0, lastInScroll = 0;
    for (size_t i = 0; i < t.nodes.size(); ++i) {
        if (t.nodes[i].name == "Сохранить") save = i;
        if (plat::enclosingScrollView(t.nodes[i].object)) lastInScroll = i;
    }
    EXPECT_GT(save, lastInScroll);

    a.open("page2-1");
    a.h->wait(115000);  // the whole diagram has grown
    t = plat::accessTree(a.r());
    int pictures = 0;
    for (auto& n : t.nodes) pictures += n.kind == plat::AccessNode::Picture;
    EXPECT_GE(pictures, 6) << "the diagram's boxes";
    EXPECT_NE(find(t, "Тревога, страх. От них усиливаются телесные ощущения."), nullptr);
    for (auto& n : t.nodes) EXPECT_NE(n.object->name.rfind("arrow", 0), 0u) << "arrows are decoration";

    a.open("page2-2");
    t = plat::accessTree(a.r());
    ASSERT_NE(find(t, "Сердце"), nullptr);
    ASSERT_TRUE(activate(a, "Сердце"));
    t = plat::accessTree(a.r());
    auto* close = find(t, "Закрыть");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->kind, plat::AccessNode::Button);
}

// The breathing lungs say each phase as it begins (what the live region reads out), from the
// card's closing on; before it they are only the lungs.
TEST(Access, BreathingLungsNameThePhase) {
    App a;
    a.open("page3-1-1");
    auto lungs = [&] {
        for (auto& n : plat::accessTree(a.r()).nodes)
            if (n.kind == plat::AccessNode::Picture) return n.name;
        return std::string("<none>");
    };
    EXPECT_EQ(lungs(), "Лёгкие");
    ASSERT_TRUE(activate(a, "Закрыть"));
    std::vector<std::string> heard;
    for (int i = 0; i < 19 * 60; ++i) {  // one whole cycle (17.8 s) and the next in-breath
        a.h->wait(1000.0 / 60);
        std::string now = lungs();
        if (heard.empty() || heard.back() != now) heard.push_back(now);
    }
    std::vector<std::string> cycle{"Вдох", "Задержка дыхания", "Выдох"};
    ASSERT_GE(heard.size(), 4u) << ::testing::PrintToString(heard);
    EXPECT_EQ(std::vector<std::string>(heard.begin(), heard.begin() + 3), cycle);
}
