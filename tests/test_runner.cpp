// How tests and CI see the app: the script runner's strict lines and failing outputs, a double
// tap that must not skip a screen, and the media readers that must refuse what would hurt.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "content/content.h"
#include "fixture.h"
#include "platform/mp3info.h"

using testing_app::App;
using testing_app::fileText;
using testing_app::saved;
using testing_app::writeFile;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> opened(App& a, size_t mark) {
    std::vector<std::string> out;
    for (auto& e : a.h->since(mark, "scene")) out.push_back(e["id"]);
    return out;
}

std::pair<float, float> centreOf(plat::Object* o) {
    auto b = o->screenBounds();
    return {b.x + b.w / 2, b.y + b.h / 2};
}

struct ScriptRun {
    bool ok;
    std::string err;
};
ScriptRun script(App& a, const std::string& text) {
    std::istringstream in(text);
    ScriptRun r{};
    r.ok = a.h->runScript(in, &r.err);
    return r;
}

int exitCode(const std::string& args) {
    const std::string cmd = std::string(ROVNODUKH_BINARY) + " --assets " + testing_app::assetDir() + " " + args +
                            " >/dev/null 2>&1";
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

}  // namespace

TEST(DoubleTap, TheScreenStillFadingInTakesNoTouch) {
    struct Case {
        const char* start;
        std::function<std::pair<float, float>(App&)> where;
        std::string opens;
    } cases[] = {
        {"menu", [](App& a) { return centreOf(a.h->findText("01. \nПаническая \nатака")); }, "menu1-1"},
        {"page1-1",
         [](App& a) {
             for (plat::Object* o : a.h->allObjects())
                 if (o->name == "navigationBarLeft" && a.h->sceneOf(o) == a.current()) return centreOf(o);
             return std::pair<float, float>{0, 0};
         },
         "menu1-1"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.start);
        App a;
        if (std::string(c.start) != "menu") a.open(c.start);
        auto [x, y] = c.where(a);
        ASSERT_GT(x + y, 0);
        size_t mark = a.h->traceMark();
        a.h->tap(x, y);
        a.h->wait(76);
        a.h->tap(x, y);
        a.h->wait(600);
        EXPECT_EQ(opened(a, mark), std::vector<std::string>{c.opens});
        EXPECT_EQ(a.current(), c.opens);
    }
    // Once the fade has ended, the new screen answers at once.
    App a;
    auto [x, y] = centreOf(a.h->findText("01. \nПаническая \nатака"));
    a.h->tap(x, y);
    a.h->wait(400);
    size_t mark = a.h->traceMark();
    ASSERT_TRUE(a.h->tapText("Определение ПА"));
    a.h->wait(400);
    EXPECT_EQ(opened(a, mark), std::vector<std::string>{"page1-1"});
}

TEST(ScriptRunner, StrictLinesAndClearErrors) {
    struct Case {
        const char* name;
        std::string text;
        std::string errHas;  // "" when the script must run through
    } cases[] = {
        {"a wait of more than an hour", "wait 10\nwait 3600001\n", "line 2: wait: at most 3600000 ms"},
        {"a wait that is not a number", "wait 5ms\n", "line 1: wait needs a number of ms"},
        {"a wait that is not finite", "wait 1e999\n", "wait needs a number"},
        {"coordinates with junk", "tap 10 20x\n", "tap needs X Y"},
        {"a third coordinate", "tap 10 20 30\n", "tap needs X Y"},
        {"an alert number with junk", "alert 1abc\n", "alert needs a button number"},
        {"tabs between words, a byte-order mark first", "\xEF\xBB\xBFwait\t10\ntap\t5 \t5\n# note\n", ""},
        {"control bytes and a long line are quoted, escaped and cut",
         "nonsense " + std::string(300, 'x') + "\x01\n", "unknown command \"nonsense\""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        App a;
        if (std::string(c.name).find("alert") != std::string::npos) a.r().alert("t", "m", {"a"}, nullptr);
        ScriptRun r = script(a, c.text);
        EXPECT_EQ(r.ok, c.errHas.empty()) << r.err;
        if (!c.errHas.empty()) {
            EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
        }
        EXPECT_LT(r.err.size(), 320u);
        for (char ch : r.err) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20) << r.err;
    }
    // "alert 1" still answers an open alert.
    App a;
    a.r().alert("t", "m", {"a"}, nullptr);
    EXPECT_TRUE(script(a, "alert 1\n").ok);
    EXPECT_FALSE(a.r().alertOpen());
}

TEST(ScriptRunner, TapTextTakesTheTopmostMatchOnScreenAndFailsWhenAllAreOff) {
    App a;
    std::string all(29, '1');
    writeFile(a.cardFile(), all);
    a.open("page4-2");
    // Card 29's answer lies far below the screen in the list.
    ScriptRun r = script(a, std::string("tap-text ") + content::copingCards[28].answer + "\n");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.err.find("off screen"), std::string::npos) << r.err;
    // 29 buttons "Удалить", the last drawn far off screen: the one tapped is one that shows.
    ASSERT_TRUE(script(a, "tap-text Удалить\n").ok);
    const std::string after = fileText(a.cardFile());
    ASSERT_EQ(after.size(), 29u);
    const size_t gone = after.find('0');
    ASSERT_NE(gone, std::string::npos);
    EXPECT_LT(gone, 2u) << after;
}

TEST(ScriptRunner, OutputsThatCannotBeWrittenAndBadOptionsFailTheRun) {
    const std::string dir = testing_app::newScratchDir("runner"), data = " --data-dir " + dir + "/data";
    writeFile(dir + "/ok.txt", "wait 10\n");
    writeFile(dir + "/dump.txt", "dump /nonexistent-dir/x.json\n");
    writeFile(dir + "/shot.txt", "screenshot /nonexistent-dir/x.png\n");
    EXPECT_EQ(exitCode("--script " + dir + "/ok.txt" + data), 0);
    EXPECT_NE(exitCode("--script " + dir + "/dump.txt" + data), 0);
    EXPECT_NE(exitCode("--script " + dir + "/shot.txt" + data), 0);
    EXPECT_NE(exitCode("--script " + dir + data), 0);  // a directory
    EXPECT_NE(exitCode("--script " + dir + "/ok.txt --trace /dev/full" + data), 0);
    EXPECT_NE(exitCode("--script " + dir + "/ok.txt --trace " + dir + data), 0);
    for (const char* bad :
         {"--monkey 5x", "--monkey -3", "--seed 4294967296", "--seed -1", "--seed 12abc", "--quit-after 10s"})
        // NOLINTNEXTLINE(performance-inefficient-string-concatenation): a test's command line
        EXPECT_EQ(exitCode(std::string(bad) + " --script " + dir + "/ok.txt" + data), 2) << bad;
    EXPECT_EQ(exitCode("--seed 4294967295 --script " + dir + "/ok.txt" + data), 0);
    fs::remove_all(dir);
}

TEST(MediaReaders, TruncatedOrForeignFilesAreRefusedWithoutReadingPastTheirEnd) {
    // An MPEG-1 layer III header (128 kbit/s, 44.1 kHz, joint stereo) whose Xing tag is cut
    // right after its name: the flags that would follow are not there.
    const unsigned char head[] = {0xFF, 0xFB, 0x90, 0x44};
    for (size_t cut : {36u, 40u, 41u, 43u, 44u, 60u}) {
        SCOPED_TRACE(cut);
        std::vector<unsigned char> d(head, head + 4);
        d.resize(36, 0);
        for (char ch : std::string("Xing")) d.push_back(static_cast<unsigned char>(ch));
        d.resize(std::max<size_t>(d.size(), 48), 0x0F);
        d.resize(cut);
        d.shrink_to_fit();  // a heap block of exactly that size, for the sanitizers
        double ms = plat::mp3DurationMsOfBytes(d.data(), d.size());
        EXPECT_TRUE(ms == -1 || ms == plat::kNotMp3 || (ms > 0 && ms < 100)) << ms;
    }
    // Noise under an .mp3 name is no MP3, though its bytes hold a few frame headers by chance.
    std::mt19937 rng(7);
    std::vector<unsigned char> noise(200000);
    for (auto& b : noise) b = static_cast<unsigned char>(rng());
    EXPECT_EQ(plat::mp3DurationMsOfBytes(noise.data(), noise.size()), plat::kNotMp3);
    // Every shipped sound is still taken for what it is.
    for (auto& e : fs::directory_iterator(testing_app::assetDir())) {
        if (e.path().extension() == ".mp3") {
            EXPECT_GT(plat::mp3DurationMs(e.path().string()), 0) << e.path();
        }
    }

    // A tiny PNG whose header claims 60000 x 60000 pixels is refused before decoding.
    const std::string png = testing_app::newScratchDir("png") + "/huge.png";
    std::string bytes = "\x89PNG\r\n\x1a\n";
    bytes += std::string("\0\0\0\x0dIHDR", 8);
    bytes += std::string("\0\0\xea\x60\0\0\xea\x60\x08\x06\0\0\0", 13);
    bytes += std::string("\0\0\0\0", 4) + std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    writeFile(png, bytes);
    EXPECT_FALSE(plat::decodeImage(png));
    int w = 0, h = 0;
    EXPECT_TRUE(plat::decodeImage(testing_app::assetDir() + "/image03.jpg", &w, &h));
    EXPECT_GT(w * h, 0);
}

TEST(MediaReaders, AFontThatDrawsNothingAndNoiseUnderAnMp3NameAreEachLoggedOnce) {
    const fs::path dir = testing_app::newScratchDir("media");
    fs::create_directories(dir / "fonts");
    // The face with the outlines of every glyph blanked: it opens, maps every letter and draws
    // nothing.
    std::string ttf = fileText(testing_app::assetDir() + "/fonts/Roboto-Light.ttf");
    ASSERT_GT(ttf.size(), 12u);
    auto be = [&](size_t i, int n) {
        uint32_t v = 0;
        for (int k = 0; k < n; ++k) v = v << 8 | static_cast<unsigned char>(ttf[i + size_t(k)]);
        return v;
    };
    bool blanked = false;
    for (uint32_t t = 0, n = be(4, 2); t < n; ++t) {
        size_t rec = 12 + 16 * size_t(t);
        if (ttf.compare(rec, 4, "glyf") != 0) continue;
        std::fill_n(ttf.begin() + long(be(rec + 8, 4)), be(rec + 12, 4), '\0');
        blanked = true;
    }
    ASSERT_TRUE(blanked);
    writeFile((dir / "fonts/Roboto-Light.ttf").string(), ttf);
    std::mt19937 rng(11);
    std::string noise(100000, '\0');
    for (auto& c : noise) c = char(rng());
    writeFile((dir / "noise.mp3").string(), noise);

    plat::Options o;
    o.assetDir = dir.string();
    o.dataDir = (dir / "data").string();
    {
        plat::Harness h(o);
        for (int i = 0; i < 2; ++i) {
            plat::newText(h.runtime().root(), "Текст", 0, 0, "segoeuil.ttf", 30);
            EXPECT_FALSE(h.runtime().loadSound("noise.mp3")->ok);
        }
        std::vector<std::string> lines;
        for (auto& e : h.since(0, "log")) lines.push_back(e["text"]);
        EXPECT_EQ(lines, (std::vector<std::string>{
                             "font unreadable: segoeuil.ttf (Roboto-Light.ttf: it draws no letters)",
                             "sound unreadable: noise.mp3 (not an MP3 stream)"}));
    }
    fs::remove_all(dir);
}
