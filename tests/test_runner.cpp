// How tests and CI see the app: the script runner's strict lines and failing outputs, a double
// tap that must not skip a screen, and the media readers that must refuse what would hurt.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "content/content.h"
#include "fixture.h"
#include "platform/channels.h"
#include "platform/mp3info.h"
#include "platform/services.h"

using testing_app::App;
using testing_app::fileText;
using testing_app::saved;
using testing_app::writeFile;
namespace fs = std::filesystem;

namespace {

// Gives the ids in trace order, so comparing the whole vector catches an extra opening as well as
// a wrong one.
std::vector<std::string> opened(App& a, size_t mark) {
    std::vector<std::string> out;
    for (auto& e : a.h->since(mark, "scene")) out.push_back(e["id"]);
    return out;
}

// Works in screen coordinates, the ones tap takes. The pointer is dereferenced unchecked, so the
// object must have been found.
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

// The arguments go to the shell unquoted: spaces separate options, so a path passed in must not
// contain one.
int exitCode(const std::string& args) {
    const std::string cmd = std::string(ROVNODUKH_BINARY) + " --assets " + testing_app::assetDir() + " " + args +
                            " >/dev/null 2>&1";
    int rc = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code, so it has to be unpacked. A run that
    // did not exit normally becomes -1, which equals neither of the codes 0 and 2 the callers
    // compare with.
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
             // Objects of more than one scene can carry this name, so the match must also belong
             // to the current scene. If none does, the {0, 0} below trips the ASSERT_GT on x + y
             // instead of tapping a corner.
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
        // Marked after the start screen is open, so its own opening is not counted.
        size_t mark = a.h->traceMark();
        a.h->tap(x, y);
        // The second tap lands on the same spot 76 ms after the first, while the new screen is
        // still fading in. The 600 ms that follow leave time for a wrongly accepted tap to open
        // its screen and show in the trace.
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
    // A fresh mark leaves out the opening of menu1-1, so page1-1 must be the sole entry after it.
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
        {"a line of 64 KiB", "wait 10\n#" + std::string(65535, 'x') + "\nwait 10\n", ""},
        {"a line longer than 64 KiB", "wait 10\n#" + std::string(65536, 'x') + "\nwait 10\n",
         "line 2: longer than 65536 bytes"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        App a;
        // The case is picked by its name, so a renamed case could lose its alert. With an alert
        // already open, the complaint about "1abc" cannot come from there being nothing to answer.
        if (std::string(c.name).find("alert") != std::string::npos)
            a.r().system().alert("t", "m", {"a"}, nullptr);
        ScriptRun r = script(a, c.text);
        EXPECT_EQ(r.ok, c.errHas.empty()) << r.err;
        if (!c.errHas.empty()) {
            EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
        }
        // The long line is 310 bytes, and with the 26 characters of the expected text it would
        // already make 336. Staying under 320 therefore shows that the quote was cut.
        EXPECT_LT(r.err.size(), 320u);
        // The cast matters where char is signed: a UTF-8 byte such as 0xD0 would be negative,
        // count as less than 0x20 and fail as a control character.
        for (char ch : r.err) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20) << r.err;
    }
    // An endless line (a script read from /dev/zero) is given up at the bound, not held whole.
    struct Endless : std::streambuf {
        size_t given = 0;
        char buf[4096];
        // Never returns end of file, so the stream has no end and the reader must stop by itself.
        // Each refill offers 4096 bytes and adds them to the count; the returned 'x' is the first
        // byte of the buffer, not yet consumed, as underflow requires.
        int_type underflow() override {
            std::fill(std::begin(buf), std::end(buf), 'x');
            setg(buf, buf, buf + sizeof buf);
            given += sizeof buf;
            return 'x';
        }
    } endless;
    {
        App a;
        std::istream in(&endless);
        std::string err;
        EXPECT_FALSE(a.h->runScript(in, &err));
        EXPECT_NE(err.find("line 1: longer than 65536 bytes"), std::string::npos) << err;
        // Seeing the byte after 65536 takes a 17th refill, which makes 69632 bytes given. The
        // bound of 73728 leaves room for one refill more.
        EXPECT_LE(endless.given, size_t(65536 + 8192));
    }
    // "alert 1" still answers an open alert.
    App a;
    a.r().system().alert("t", "m", {"a"}, nullptr);
    // Buttons are numbered from 1, so this presses "a", the single button.
    EXPECT_TRUE(script(a, "alert 1\n").ok);
    EXPECT_FALSE(a.r().system().alertOpen());
}

TEST(ScriptRunner, TapTextTakesTheTopmostMatchOnScreenAndFailsWhenAllAreOff) {
    App a;
    // The file holds one character per card, '1' for a card in the list. It is written before
    // page4-2 opens, so the page has 29 entries and is long enough to run off the screen.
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
    // Deleting a card turns its '1' into '0' and leaves the length alone, so the position of the
    // first '0' tells which button was tapped. An index below 2 means one of the first two cards.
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
    // /dev/full opens normally and fails on writing, so this run fails only if the result of the
    // write is checked, not just the opening. The next run covers a trace path that cannot be
    // opened for writing, because it is a directory.
    EXPECT_NE(exitCode("--script " + dir + "/ok.txt --trace /dev/full" + data), 0);
    EXPECT_NE(exitCode("--script " + dir + "/ok.txt --trace " + dir + data), 0);
    // Every bad option comes with a script that runs cleanly, so code 2 can be put down to the
    // option. 4294967296 is 2^32, one more than the largest 32-bit unsigned value; the seed
    // 4294967295 further down must be accepted.
    for (const char* bad : {"--monkey 5x", "--monkey -3", "--seed 4294967296", "--seed -1", "--seed 12abc",
                            "--quit-after 10s", "--text-size 0.5", "--text-size 2.5", "--text-size big",
                            "--text-size=", "--text-size=1,5", "--system-text-size 0", "--system-text-size x"})
        // NOLINTNEXTLINE(performance-inefficient-string-concatenation): a test's command line
        EXPECT_EQ(exitCode(std::string(bad) + " --script " + dir + "/ok.txt" + data), 2) << bad;
    EXPECT_EQ(exitCode("--seed 4294967295 --script " + dir + "/ok.txt" + data), 0);
    // A value may follow an equals sign or a space; this run and the next cover both forms.
    EXPECT_EQ(exitCode("--text-size=1.25 --script " + dir + "/ok.txt" + data), 0);
    EXPECT_EQ(exitCode("--text-size 1.5 --script " + dir + "/ok.txt" + data), 0);
    EXPECT_EQ(exitCode("--system-text-size 1.3 --script " + dir + "/ok.txt" + data), 0);
    fs::remove_all(dir);
}

TEST(Fonts, AFaceThatCannotBeReadIsExitThreeWithOneLineNamingIt) {
    // Without its faces the app would draw no text at all: as clear a failure as no assets.
    const fs::path dir = testing_app::newScratchDir("fonts"), fonts = dir / "assets" / "fonts";
    writeFile((dir / "ok.txt").string(), "wait 10\n");
    struct Case {
        const char* what;
        const char* face;
        std::function<void(const fs::path&)> breakIt;  // nothing: all four as shipped
    } cases[] = {
        {"all there", "", nullptr},
        {"missing", "Roboto-Black.ttf", [](const fs::path& p) { fs::remove(p); }},
        {"garbage", "Roboto-Thin.ttf", [](const fs::path& p) { fs::remove(p), writeFile(p.string(), "no font"); }},
        {"a FIFO", "Roboto-LightItalic.ttf", [](const fs::path& p) { fs::remove(p), mkfifo(p.c_str(), 0600); }},
        {"a directory", "Roboto-Black.ttf", [](const fs::path& p) { fs::remove(p), fs::create_directory(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilt for every case, since the previous one has spoilt a face. Removing the tree
        // deletes the links and leaves the fonts they point to alone.
        fs::remove_all(dir / "assets");
        fs::create_directories(fonts);
        // The faces are links to the shipped fonts. That is why the breaking functions remove the
        // path first: writing "no font" straight to it would follow the link and overwrite the
        // shipped file.
        for (auto& f : fs::directory_iterator(testing_app::assetDir() + "/fonts"))
            fs::create_symlink(f.path(), fonts / f.path().filename());
        // The FIFO has no writer, so a plain blocking open for reading would hang the run instead
        // of ending it with code 3.
        if (c.breakIt) c.breakIt(fonts / c.face);
        const std::string cmd = std::string(ROVNODUKH_BINARY) + " --assets " + (dir / "assets").string() +
                                " --script " + (dir / "ok.txt").string() + " --data-dir " +
                                (dir / "data").string() + " 2>" + (dir / "err").string();
        const int rc = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc));
        const std::string err = fileText((dir / "err").string());
        // The control case: a folder holding nothing but the faces is enough for this script, so
        // the failures of the other cases come from the broken face.
        if (!c.breakIt) {
            EXPECT_EQ(WEXITSTATUS(rc), 0) << err;
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(rc), 3);
        // One newline means one line, so a second message following from the first would fail
        // here. The line must carry the full path, not just the face's name.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find((fonts / c.face).string()), std::string::npos) << err;
    }
    fs::remove_all(dir);
}

TEST(Options, EachBadOneIsExitTwoWithOneLineSayingWhatIsWrong) {
    const std::string dir = testing_app::newScratchDir("options"), ok = dir + "/ok.txt",
                      data = " --data-dir " + dir + "/data";
    writeFile(ok, "wait 10\n");
    // The '' in some cases is consumed by the shell and reaches the program as an empty argument,
    // which is not the same as a missing one.
    struct Case {
        std::string args, says;
    } cases[] = {
        {"--script " + ok + " --data-dir ''", "--data-dir needs a value that is not empty"},
        {"--script ''" + data, "--script needs a value that is not empty"},
        {"--script " + ok + " --trace ''" + data, "--trace needs a value that is not empty"},
        {"--script " + ok + " --device 1x1" + data, "device 1x1 is too small: the smallest is 100x100"},
        {"--script " + ok + " --device 99x2000" + data, "the smallest is 100x100"},
        {"--script " + ok + " --device 9000x100" + data, "too large: the largest is 8000x8000"},
        {"--script " + ok + " --device 720x1280+700" + data, "inset"},
        {"--script " + ok + " --device phone" + data, "unknown device phone"},
        {"--monkey 10 --script " + ok + data, "--monkey and --script cannot run together"},
        {"--script " + ok + " --tour " + dir + "/shots" + data, "--script and --tour cannot run together"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string cmd = std::string(ROVNODUKH_BINARY) + " --assets " + testing_app::assetDir() + " " +
                                c.args + " >/dev/null 2>" + dir + "/err";
        const int rc = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc));
        EXPECT_EQ(WEXITSTATUS(rc), 2);
        const std::string err = fileText(dir + "/err");
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    // The refused --script and --tour pair must be caught before the tour creates its folder.
    EXPECT_FALSE(fs::exists(dir + "/shots"));
    fs::remove_all(dir);
}

TEST(Window, AQuitEndsTheProcessWithTheAnswersAndTheTraceWrittenAndNothingLeftBehind) {
    // The window on SDL's offscreen driver, the sound device SDL's silent one, closed after
    // the menu: a card answered in an earlier run is there, the trace ends with the ending, the
    // single-instance socket is gone (a process ended early would leave it; its lock file stays).
    const std::string dir = testing_app::newScratchDir("window"), run = dir + "/run";
    fs::create_directories(run);
    // A runtime directory has to be accessible to its owner alone, whatever the umask gave it when
    // it was created.
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(dir + "/data");
    writeFile(dir + "/data/" + std::string(app::kCardFile), saved({3}));
    // The leading assignments are shell syntax and hold for this one command, so the test process
    // keeps its own environment.
    const std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR=" + run + " " +
                            std::string(ROVNODUKH_BINARY) + " --assets " + testing_app::assetDir() +
                            " --data-dir " + dir + "/data --quit-after 3500 --open page4-2 --trace " + dir +
                            "/trace.jsonl";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0);
    std::ifstream in(dir + "/trace.jsonl");
    std::string line, last;
    bool opened = false;
    // Keeps the latest line, so after the loop last is the final one and the ending must be there,
    // not merely somewhere in the trace.
    while (std::getline(in, line)) {
        last = line;
        opened = opened || line.find("\"id\":\"page4-2\"") != std::string::npos;
    }
    EXPECT_TRUE(opened);
    EXPECT_NE(last.find("\"ev\":\"ending\""), std::string::npos) << last;
    EXPECT_EQ(fileText(dir + "/data/" + std::string(app::kCardFile)), saved({3}));
    for (auto& f : fs::directory_iterator(run)) EXPECT_NE(f.path().extension(), ".sock") << f.path();
}

TEST(MediaReaders, TruncatedOrForeignFilesAreRefusedWithoutReadingPastTheirEnd) {
    // An MPEG-1 layer III header (128 kbit/s, 44.1 kHz, joint stereo) whose Xing tag is cut
    // right after its name: the flags that would follow are not there.
    const unsigned char head[] = {0xFF, 0xFB, 0x90, 0x44};
    // The tag begins at byte 36, after the 4-byte header and 32 bytes of side information. The
    // cuts leave no tag (36), its name alone (40), part of the flags (41 and 43), the flags
    // without the fields they announce (44), and 60 bytes, where resize adds 12 zeros.
    for (size_t cut : {36u, 40u, 41u, 43u, 44u, 60u}) {
        SCOPED_TRACE(cut);
        std::vector<unsigned char> d(head, head + 4);
        d.resize(36, 0);
        for (char ch : std::string("Xing")) d.push_back(static_cast<unsigned char>(ch));
        // Bytes 40 to 47 become 0x0F: flags that announce every optional field, then a huge frame
        // count.
        d.resize(std::max<size_t>(d.size(), 48), 0x0F);
        d.resize(cut);
        d.shrink_to_fit();  // a heap block of exactly that size, for the sanitizers
        double ms = plat::mp3DurationMsOfBytes(d.data(), d.size());
        // One frame lasts 1152 / 44100 s, about 26 ms, so a small positive length is a fair
        // answer. A length worked out from the 0x0F filler would run to days and fail.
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

    // Pictures are decoded only as PNG or JPEG, and only when the header's size is sensible:
    // each of these small files would decode (some to gigabytes) if the decoder were left to
    // pick the format by the bytes.
    const std::string ihdr = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    const std::string pngEnd = std::string("\x08\x06\0\0\0", 5) + std::string("\0\0\0\0", 4) +
                               std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    // A JPEG whose frame header lies past two full APP1 segments (128 KiB in), claiming 60000 x 60000.
    std::string farJpeg("\xFF\xD8", 2);
    // A segment's length field counts its own two bytes, so 0xFFFF leaves 65533 for the filler.
    // With the 2 opening bytes, the frame header starts at 2 + 2 * 65537 = 131076, just past 128
    // KiB (131072).
    for (int i = 0; i < 2; ++i) farJpeg += std::string("\xFF\xE1\xFF\xFF", 4) + std::string(65533, 'x');
    // 0xEA60 is 60000, given for both height and width.
    farJpeg += std::string("\xFF\xC0\0\x11\x08\xea\x60\xea\x60\x03\x01\x22\0\x02\x11\x01\x03\x11\x01", 19);
    farJpeg += std::string("\xFF\xD9", 2);
    const std::string gif(
        "GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xff\xff\xff,\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;", 35);
    // The size field 0x46 is 70: 54 bytes of headers and two rows of two 24-bit pixels, each row
    // padded from 6 to 8 bytes.
    std::string bmp("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\x02\0\0\0\x01\0\x18\0", 30);
    bmp += std::string(24, '\0') + std::string(16, '\x7f');
    // The 9000 x 1 picture has few pixels, so it must be refused for its width and not for its
    // area.
    const struct Picture {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"PNG claiming 60000 x 60000", ihdr + std::string("\0\0\xea\x60\0\0\xea\x60", 8) + pngEnd},
        {"PNG 9000 pixels wide", ihdr + std::string("\0\0\x23\x28\0\0\0\x01", 8) + pngEnd},
        {"PNG without its header chunk first", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIEND", 16) + pngEnd},
        {"JPEG claiming 60000 x 60000 past 128 KiB", farJpeg},
        {"GIF", gif},
        {"BMP", bmp},
        {"PNM", std::string("P6\n2 2\n255\n") + std::string(12, '\x40')},
        {"SVG claiming 20000 x 20000",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20000\" height=\"20000\"><rect width=\"9\" "
         "height=\"9\"/></svg>"},
    };
    // Every picture is written under this one .png name, so a refusal has to come from the
    // content, not from the extension.
    const std::string file = testing_app::newScratchDir("png") + "/help01.png";
    for (const Picture& p : refused) {
        writeFile(file, p.bytes);
        EXPECT_FALSE(plat::decodeImage(file)) << p.what;
    }
    int w = 0, h = 0;
    // A reader that refused everything would pass the loop above, so a shipped picture must still
    // decode and report its size.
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
    // Reads n bytes as a big-endian number, the byte order of font files. It does not check the
    // range, so i + n must lie within the file.
    auto be = [&](size_t i, int n) {
        uint32_t v = 0;
        for (int k = 0; k < n; ++k) v = v << 8 | static_cast<unsigned char>(ttf[i + size_t(k)]);
        return v;
    };
    bool blanked = false;
    // The table count is at byte 4 and the 16-byte records start at byte 12, each with a tag, a
    // checksum, an offset (at 8) and a length (at 12). Only the contents of "glyf" are zeroed; the
    // records and the other tables stay, so the face still opens.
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
        // The inner block destroys the harness before its folder is removed.
        plat::Harness h(o);
        // The second round repeats both failures, and the exact comparison below would show a
        // repeated line, or any other log line, as a mismatch.
        for (int i = 0; i < 2; ++i) {
            plat::newText(h.runtime().root(), "Текст", 0, 0, "segoeuil.ttf", 30);
            EXPECT_FALSE(h.runtime().audio().loadSound("noise.mp3")->ok);
        }
        std::vector<std::string> lines;
        for (auto& e : h.since(0, "log")) lines.push_back(e["text"]);
        EXPECT_EQ(lines, (std::vector<std::string>{
                             "font unreadable: segoeuil.ttf (Roboto-Light.ttf: it draws no letters)",
                             "sound unreadable: noise.mp3 (not an MP3 stream)"}));
    }
    fs::remove_all(dir);
}
