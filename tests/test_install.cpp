// An installed app: where it finds its assets, and where it keeps the saved cards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/assets_dir.h"
#include "fixture.h"
#include "platform/backend.h"

namespace fs = std::filesystem;
using testing_app::fileText;
using testing_app::writeFile;

namespace {

struct Scratch {
    fs::path dir;
    Scratch() : dir(testing_app::newScratchDir("install")) {}
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A folder with what an assets folder needs, under `rel`.
    std::string assets(const std::string& rel) {
        fs::create_directories(dir / rel / "fonts");
        writeFile((dir / rel / "fonts" / "Roboto-Light.ttf").string(), "font");
        return (dir / rel).string();
    }
    std::string path(const std::string& rel) { return (dir / rel).string(); }
};

}  // namespace

TEST(Install, AssetsAreLookedForInOrderAndAMissingFolderIsOneClearLine) {
    Scratch s;
    fs::create_directories(s.path("usr/bin"));
    std::string installed = s.assets("usr/share/rovnodukh-lite/assets");
    std::string checkout = s.assets("checkout/assets");
    std::string given = s.assets("mine");
    fs::create_directories(s.path("bare/fonts"));  // fonts/ without the font is not enough
    struct Case {
        const char* what;
        std::string given, exeDir, source, expect;
    };
    const Case cases[] = {
        {"--assets wins", given, s.path("usr/bin"), checkout, given},
        {"installed before checkout", "", s.path("usr/bin"), checkout, installed},
        {"checkout when not installed", "", s.path("elsewhere/bin"), checkout, checkout},
        {"no binary directory known", "", "", checkout, checkout},
        {"a package build has no checkout", "", s.path("usr/bin"), "", installed},
        {"--assets without fonts is refused", s.path("bare"), s.path("usr/bin"), checkout, ""},
        {"--assets missing is refused", s.path("nowhere"), s.path("usr/bin"), checkout, ""},
        {"nothing anywhere", "", s.path("elsewhere/bin"), s.path("gone"), ""},
    };
    for (const auto& c : cases) {
        auto r = app::findAssets(c.given, c.exeDir, c.source);
        EXPECT_EQ(r.dir, c.expect) << c.what;
        if (c.expect.empty()) {
            EXPECT_FALSE(r.error.empty()) << c.what;
            EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.what;
        } else {
            EXPECT_TRUE(r.error.empty()) << c.what;
        }
    }
    // The error names every place it looked, so a broken install can be told from a bad option.
    auto none = app::findAssets("", s.path("elsewhere/bin"), s.path("gone"));
    EXPECT_NE(none.error.find(s.path("elsewhere/share/rovnodukh-lite/assets")), std::string::npos) << none.error;
    EXPECT_NE(none.error.find(s.path("gone")), std::string::npos) << none.error;
    EXPECT_NE(app::findAssets(s.path("bare"), "", "").error.find(s.path("bare")), std::string::npos);
}

TEST(Install, BinaryThroughALinkFindsTheAssetsOfItsRealPrefix) {
    // What the system reports for a binary started through a symlink: the real directory.
    Scratch s;
    std::string installed = s.assets("opt/app/share/rovnodukh-lite/assets");
    fs::create_directories(s.path("opt/app/bin"));
    EXPECT_EQ(app::findAssets("", s.path("opt/app/bin"), "").dir, installed);
    EXPECT_EQ(app::findAssets("", s.path("opt/app/bin/"), "").dir, installed);
}

// The documents folder is $XDG_DATA_HOME/<app id>/; the folder of earlier versions, named after
// the maker and the app, is moved there once with the cards in it.
TEST(Install, DocumentsFolderFollowsXdgAndAdoptsTheEarlierFolder) {
    struct Case {
        const char* what;
        bool earlier, current;      // which folders exist before the first call
        std::string expectCurrent;  // the saved cards found in the app id's folder afterwards
        bool earlierLeft;
    };
    const std::string oldCards = testing_app::saved({3, 7}), newCards = testing_app::saved({5});
    const Case cases[] = {
        {"fresh machine", false, false, "<no file>", false},
        {"earlier version's cards move", true, false, oldCards, false},
        {"both: the app id's folder wins, the other is left alone", true, true, newCards, true},
        {"only the app id's folder", false, true, newCards, false},
    };
    for (const auto& c : cases) {
        Scratch s;
        setenv("XDG_DATA_HOME", s.dir.c_str(), 1);
        fs::path earlier = s.dir / "bxq" / "rovnodukhlite", current = s.dir / ROVNODUKH_APP_ID;
        if (c.earlier) {
            fs::create_directories(earlier);
            writeFile((earlier / "myfile5.txt").string(), oldCards);
        }
        if (c.current) {
            fs::create_directories(current);
            writeFile((current / "myfile5.txt").string(), newCards);
        }
        std::string got = plat::prefPath();
        EXPECT_EQ(fs::path(got), current / "") << c.what;
        EXPECT_EQ(fileText((current / "myfile5.txt").string()), c.expectCurrent) << c.what;
        EXPECT_EQ(fs::exists(earlier), c.earlierLeft) << c.what;
        if (c.earlier && !c.earlierLeft) {
            EXPECT_FALSE(fs::exists(s.dir / "bxq")) << c.what;
        }
        // A second start finds the same folder and moves nothing.
        EXPECT_EQ(plat::prefPath(), got) << c.what;
        unsetenv("XDG_DATA_HOME");
    }
}
