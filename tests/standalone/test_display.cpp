// Display objects, widgets and text layout without the runtime: this binary links only them,
// so a call from them up into the runtime does not build.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/text_layout.h"
#include "platform/widgets.h"

namespace {

// Hears what the display objects tell the layer above.
struct Observer : plat::StageObserver {
    std::vector<std::string> log;
    std::vector<std::unique_ptr<plat::Object>> kept;
    void objectRemoving(plat::Object* o) override { log.push_back("removing " + o->name); }
    void objectDestroyed(plat::Object* o) override { log.push_back("destroyed " + o->name); }
    void discard(std::unique_ptr<plat::Object> o) override { kept.push_back(std::move(o)); }
    void imageCreated(const std::string& file) override { log.push_back("image " + file); }
    void scrollViewCreated(plat::ScrollView*) override {}
};

struct Probe : plat::Object {
    explicit Probe(bool* gone) : plat::Object(plat::Kind::Rect), gone_(gone) {}
    ~Probe() override { *gone_ = true; }
    bool* gone_;
};

}  // namespace

TEST(Display, RemovedObjectsWaitForTheObserverOrGoAtOnceWithoutOne) {
    plat::Group root;
    {
        Observer ob;
        plat::setStageObserver(&ob);
        auto* g = plat::newGroup(&root);
        g->name = "g";
        bool gone = false;
        auto* p = g->add(std::make_unique<Probe>(&gone));
        p->name = "p";
        plat::newImage(&root, "pic.png", 10, 10);
        plat::removeObject(g);
        EXPECT_TRUE(g->removed() && p->removed());
        EXPECT_TRUE(root.children.size() == 1 && !gone) << "kept until the current event is over";
        ob.kept.clear();
        EXPECT_TRUE(gone);
        // Children go first, so their ends still see a live parent.
        EXPECT_EQ(ob.log, (std::vector<std::string>{"image pic.png", "removing g", "removing p", "destroyed p",
                                                    "destroyed g"}));
        plat::setStageObserver(nullptr);
    }
    bool gone = false;
    auto* p = root.add(std::make_unique<Probe>(&gone));
    plat::removeObject(p);
    EXPECT_TRUE(gone);
}

namespace {

// Every byte 10 px wide, lines 20 px high.
struct FixedFont : plat::FontBackend {
    bool available(const std::string&) override { return true; }
    float lineHeight(const std::string&, float) override { return 20; }
    float measure(const std::string&, float, const std::string& s) override { return 10.0f * float(s.size()); }
};

}  // namespace

TEST(Text, LaysOutWithTheFontSourceItIsGiven) {
    FixedFont font;
    plat::setFontSource(&font);
    struct Case {
        const char* text;
        float wrap;
        std::vector<std::string> lines;
    } cases[] = {
        {"alpha bravo charlie", 120, {"alpha bravo", "charlie"}},
        {"alpha bravo charlie", 0, {"alpha bravo charlie"}},
        {"abcdefghijkl", 50, {"abcde", "fghij", "kl"}},  // a word wider than the box is cut
        {"alpha\n\nbravo  ", 0, {"alpha", "", "bravo"}},
    };
    for (auto& c : cases) {
        plat::TextLayout L = plat::layoutText(c.text, "any.ttf", 30, c.wrap);
        std::vector<std::string> got;
        for (auto& l : L.lines) got.push_back(l.text);
        EXPECT_EQ(got, c.lines) << c.text;
        EXPECT_EQ(L.height, 20.0f * float(c.lines.size())) << c.text;
        EXPECT_EQ(L.lines[0].width, 10.0f * float(c.lines[0].size())) << c.text;
    }
    // Without a source every text is a box of no size, with its lines kept.
    plat::setFontSource(nullptr);
    plat::TextLayout L = plat::layoutText("alpha\nbravo", "any.ttf", 30, 100);
    EXPECT_EQ(L.lines.size(), 2u);
    EXPECT_EQ(L.height, 0);
}
