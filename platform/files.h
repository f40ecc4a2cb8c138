// Files: the app's documents directory and small-file reads and atomic replaces in it, each
// reported in the trace. Failures leave the old file as it was and say why.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "trace.h"

namespace plat {

// How a read or a replace went, one shape for every caller. `missing` (no such file: nothing
// saved yet) is no failure; every other kind is one, with the system's error number where the
// system gave one and a message naming the file.
struct FileError {
    enum class Kind {
        None,
        Missing,     // ENOENT
        NoPlace,     // no documents directory to keep files in
        NotRegular,  // a directory, a device or a FIFO where the file should be
        TooLong,     // longer than the whole read allows (EFBIG)
        Busy,        // another instance held the file's lock past the wait (EBUSY)
        System,      // any other refusal of the system (errno in `code`)
    };
    Kind kind = Kind::None;
    int code = 0;         // errno, 0 where there is none (NoPlace, a FIFO)
    std::string message;  // "<path>: <why>", for the log line
    bool ok() const { return kind == Kind::None; }
    bool missing() const { return kind == Kind::Missing; }
    bool failed() const { return kind != Kind::None && kind != Kind::Missing; }
};

// A whole regular file of at most `limit` bytes, read without blocking on what is not one (a
// FIFO or a device in its place would hang the app or never end); nullopt with *err saying why
// otherwise (NotRegular, TooLong past `limit`, ...). `cut` reads only the first `limit` bytes of
// a longer file instead of failing.
std::optional<std::string> readRegularFile(const std::string& path, size_t limit, FileError* err = nullptr,
                                           bool cut = false);

// Test seam: makes the files layer fail at one step, as a broken disk would.
struct FileFaults {
    bool openRead = false;  // reading is refused (EACCES), as for a file of another user
    bool openWrite = false, write = false, fsync = false, rename = false;
    bool readOnly = false;  // the file system is mounted read-only (EROFS)
    bool diskFull = false;  // write fails with ENOSPC after a partial write
};

// An exclusive lock on a data file for one read-modify-write: "<name>.lock" beside the file,
// locked with flock, so two instances on one folder (two windows, a second launch) take turns
// and neither writes back a stale copy over what the other saved. Hold it across the read and
// the replace: read the file again after taking it. Taken again by the same process for the
// same file it only counts (a nested update never waits for itself). Released when it ends.
class FileLock {
public:
    FileLock() = default;
    FileLock(FileLock&& o) noexcept : path_(std::move(o.path_)), ok_(o.ok_) { o.path_.clear(); }
    FileLock& operator=(FileLock&& o) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { release(); }
    // False only when another instance held the lock past the wait: the caller must not write.
    // A folder where no lock file can be made (read-only, missing) gives true: there the write
    // itself fails and says why.
    bool ok() const { return ok_; }
    void release();

private:
    friend class Files;
    std::string path_;  // the lock file while held
    bool ok_ = true;
};

class Files {
public:
    // dataDir empty: the system's per-app directory.
    Files(std::string dataDir, Trace& trace) : dataDir_(std::move(dataDir)), trace_(trace) {}
    // Made on first use; a directory that cannot be made is logged and used as it is. Empty
    // (and logged) when the system has none.
    std::string documentsDir();
    // In the documents directory; empty without one (never the working directory or the root).
    std::string pathForFile(const std::string& name);
    // The file's first few kilobytes (a regular file only), or nullopt with *err saying why.
    // `whole` > 0 reads the whole file instead, failing as TooLong when it is longer than that.
    std::optional<std::string> readFile(const std::string& name, FileError* err = nullptr, size_t whole = 0);
    // Replaces the file atomically: a uniquely named temporary file in the same directory
    // (created exclusively, mode 0600), fsync, rename, fsync of the directory. On failure the old
    // file is untouched and *err says why. Stale temporary files of the name that no running
    // instance holds are removed first.
    // `dir` empty: the documents directory.
    bool replaceFile(const std::string& name, const std::string& content, FileError* err = nullptr,
                     const std::string& dir = "");
    // Takes the lock of `name` in the documents directory, waiting up to `waitMs` for another
    // instance to finish. Not ok: *err says so, and the caller reports the file as not saved.
    FileLock lock(const std::string& name, FileError* err = nullptr, int waitMs = 5000);
    FileFaults faults;
    // Run after every replace that succeeded.
    std::function<void(const std::string& name)> onChanged;
    // Set when the documents are there but could not be read (the browser's storage failed):
    // reading or replacing a document then fails with EIO and this message.
    std::string unreadable;

private:
    std::string dataDir_, docDir_;
    bool docTried_ = false;
    Trace& trace_;
};

}  // namespace plat
