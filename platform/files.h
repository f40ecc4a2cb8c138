// Files: the app's documents directory and small-file reads and atomic replaces in it, each
// reported in the trace. Failures leave the old file as it was and say why.
#pragma once
#include <optional>
#include <string>

#include "trace.h"

namespace plat {

// Test seam: makes the files layer fail at one step, as a broken disk would.
struct FileFaults {
    bool openRead = false;  // reading is refused (EACCES), as for a file of another user
    bool openWrite = false, write = false, fsync = false, rename = false;
    bool readOnly = false;  // the file system is mounted read-only (EROFS)
    bool diskFull = false;  // write fails with ENOSPC after a partial write
};

// A whole regular file of at most `limit` bytes, read without blocking on what is not one (a FIFO
// or a device in its place would hang the app or never end). nullopt otherwise, *code ENOENT when
// there is none, -1 when it is not a regular file, EFBIG when it is longer than `limit`, else
// the system's code; *why says it in words. `cut` reads only the first `limit` bytes of a longer
// file instead of failing.
std::optional<std::string> readRegularFile(const std::string& path, size_t limit, int* code = nullptr,
                                           std::string* why = nullptr, bool cut = false);

class Files {
public:
    // dataDir empty: the system's per-app directory.
    Files(std::string dataDir, Trace& trace) : dataDir_(std::move(dataDir)), trace_(trace) {}
    // Made on first use; a directory that cannot be made is logged and used as it is. Empty
    // (and logged) when the system has none.
    std::string documentsDir();
    // In the documents directory; empty without one (never the working directory or the root).
    std::string pathForFile(const std::string& name);
    // The file's first few kilobytes (a regular file only), or nullopt with the system's message
    // in *err and its code in *code: ENOENT is "no such file" (nothing saved yet); any other
    // code (-1: not a regular file, -2: no documents directory) is a real failure.
    // `whole` > 0 reads the whole file instead, failing with EFBIG when it is longer than that.
    std::optional<std::string> readFile(const std::string& name, std::string* err, int* code = nullptr,
                                        size_t whole = 0);
    // Replaces the file atomically: a uniquely named temporary file in the same directory
    // (created exclusively, mode 0600), fsync, rename, fsync of the directory. On failure the old
    // file is untouched and *err holds the system's message (*code its code, -2 for no documents
    // directory). Stale temporary files of the name that no running instance holds are removed
    // first.
    // `dir` empty: the documents directory.
    bool replaceFile(const std::string& name, const std::string& content, std::string* err, int* code = nullptr,
                     const std::string& dir = "");
    FileFaults faults;

private:
    std::string dataDir_, docDir_;
    bool docTried_ = false;
    Trace& trace_;
};

}  // namespace plat
