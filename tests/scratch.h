// Scratch folders for tests: every file a test writes goes under one folder of this process's
// own, so two runs side by side (two checkouts, CI beside a developer) never share a path.
#pragma once
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace testing_app {

// The process's own folder under $TMPDIR (or /tmp), made on first use and removed at exit.
inline const std::string& scratchRoot() {
    struct Root {
        std::string path;
        Root() {
            const char* base = std::getenv("TMPDIR");
            std::string tmpl = std::string(base && *base ? base : "/tmp") + "/rovnodukh-test-XXXXXX";
            if (!mkdtemp(tmpl.data())) throw std::runtime_error("no scratch folder under " + tmpl);
            path = tmpl;
        }
        ~Root() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static Root root;
    return root.path;
}

// A fresh, empty folder inside the process's own; `tag` only helps reading a leftover.
inline std::string newScratchDir(const std::string& tag = "t") {
    static std::atomic<unsigned> counter{0};
    std::string dir = scratchRoot() + "/" + tag + "-" + std::to_string(counter++);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace testing_app
