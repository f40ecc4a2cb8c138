// Files: the app's documents directory and whole-file reads and atomic replaces in it, each
// reported in the trace. Failures leave the old file as it was and say why.
#pragma once
#include <optional>
#include <string>

#include "trace.h"

namespace plat {

// Test seam: makes the files layer fail at one step, as a broken disk would.
struct FileFaults {
    bool openRead = false, openWrite = false, write = false, fsync = false, rename = false;
    bool diskFull = false;  // write fails with ENOSPC after a partial write
};

class Files {
public:
    // dataDir empty: the system's per-app directory.
    Files(std::string dataDir, Trace& trace) : dataDir_(std::move(dataDir)), trace_(trace) {}
    // Made on first use; a directory that cannot be made is logged and used as it is.
    std::string documentsDir();
    std::string pathForFile(const std::string& name);  // in the documents directory
    // The whole file, or nullopt with the system's message in *err.
    std::optional<std::string> readFile(const std::string& name, std::string* err);
    // Replaces the file atomically: temp file in the same directory, fsync, rename, fsync of
    // the directory. On failure the old file is untouched and *err holds the system's message.
    bool replaceFile(const std::string& name, const std::string& content, std::string* err);
    FileFaults faults;

private:
    std::string dataDir_, docDir_;
    Trace& trace_;
};

}  // namespace plat
