// Every asset the code names exists, and every asset the app ships decodes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "platform/assets.h"
#include "platform/backend.h"
#include "platform/harness.h"
#include "platform/mp3info.h"

#ifndef ROVNODUKH_SOURCE
#define ROVNODUKH_SOURCE "."
#endif

namespace fs = std::filesystem;

namespace {
const fs::path kSource = ROVNODUKH_SOURCE;
const fs::path kAssets = kSource / "assets";
}  // namespace

TEST(Assets, EveryFileTheCodeNamesExists) {
    // The capture drops the quotes, so "pages/a_1.png" in source gives pages/a_1.png. Literals
    // with a space or an extra dot don't match, while % is accepted, which lets format patterns
    // in.
    std::regex name(R"re("([A-Za-z0-9_%\-/]+\.(png|jpg|mp3|ttf))")re");
    std::set<std::string> named;
    for (const char* dir : {"app", "menus", "pages", "platform"}) {
        // Iterating a folder that does not exist would throw and end the test.
        if (!fs::exists(kSource / dir)) continue;
        for (auto& f : fs::recursive_directory_iterator(kSource / dir)) {
            if (f.path().extension() != ".cpp" && f.path().extension() != ".h") continue;
            std::ifstream in(f.path());
            std::stringstream ss;
            ss << in.rdbuf();
            // The regex iterators point into this string, so it has to be a named variable that
            // outlives the loop.
            std::string src = ss.str();
            for (std::sregex_iterator it(src.begin(), src.end(), name), end; it != end; ++it)
                named.insert((*it)[1]);
        }
    }
    // With a wrong source root nothing would be collected and the loop below would pass without
    // checking a file.
    ASSERT_FALSE(named.empty());
    plat::Options o;
    o.assetDir = kAssets.string();
    // Needed only to ask the runtime where a font lives; the app itself is not started.
    plat::Harness h(o);
    for (auto& n : named) {
        // Only a leading % is skipped; a name with one further in is looked up literally.
        if (n.rfind("no-such", 0) == 0 || n[0] == '%') continue;  // test fixtures and patterns
        fs::path p = n.size() > 4 && n.substr(n.size() - 4) == ".ttf" ? fs::path(h.runtime().assets().fontPath(n))
                                                                      : kAssets / n;
        EXPECT_TRUE(fs::exists(p)) << n << " is named in the code but " << p << " is missing";
    }
}

TEST(Assets, EveryImageAndSoundDecodes) {
    int images = 0, sounds = 0;
    for (auto& f : fs::recursive_directory_iterator(kAssets)) {
        auto ext = f.path().extension();
        if (ext == ".png" || ext == ".jpg") {
            int w = 0, h = 0;
            // Both sizes start at 0, so a decode that leaves them unset fails the width check too.
            EXPECT_TRUE(plat::decodeImage(f.path().string(), &w, &h)) << f.path();
            EXPECT_GT(w, 8) << f.path();
            ++images;
        } else if (ext == ".mp3") {
            EXPECT_GT(plat::mp3DurationMs(f.path().string()), 10) << f.path();
            ++sounds;
        }
    }
    EXPECT_GT(images, 0);
    EXPECT_GT(sounds, 0);
}
