// Assets: where the bundled pictures, sounds and fonts are, the faces the screens name by
// file, and the one-time check of each picture file a screen shows.
#pragma once
#include <map>
#include <string>

#include "trace.h"

namespace plat {

class Assets {
public:
    Assets(std::string dir, Trace& trace) : dir_(std::move(dir)), trace_(trace) {}
    const std::string& dir() const { return dir_; }
    std::string path(const std::string& file) const;
    std::string fontPath(const std::string& fontFile) const;  // maps the screens' names
    std::string fontDir() const { return dir_ + "/fonts"; }
    // Logs a picture file that is missing; each file is looked at once per run, not at every
    // visit of every screen that shows it.
    void checkImageFile(const std::string& file);

private:
    std::string dir_;
    Trace& trace_;
    std::map<std::string, bool> imageChecked_;
};

}  // namespace plat
