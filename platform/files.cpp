#include "files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "backend.h"

namespace plat {

// The saved cards are the one thing the user stores: a read takes only a few kilobytes of a
// regular file (a FIFO would hang, /dev/zero would never end), and a replace goes through a
// uniquely named temporary file created exclusively, never through a link someone planted.
namespace {

constexpr size_t kMaxRead = 4096;  // far above the 29 bytes the app writes

std::string tempPrefix(const std::string& path) { return path + "."; }
bool isTempName(const std::string& file, const std::string& base) {
    return file.size() > base.size() + 5 && file.compare(0, base.size() + 1, base + ".") == 0 &&
           file.compare(file.size() - 4, 4, ".tmp") == 0 && file != base + ".tmp";
}

// Removes temporary files of `base` that a killed or crashed run left behind. A writer holds a
// lock on its temporary file until the rename, so one that can be locked has no owner; another
// instance's write in progress is left alone.
void removeStaleTemps(const std::string& dir, const std::string& base) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        const bool legacy = file == base + ".tmp";  // the fixed name of older builds
        if (!legacy && !isTempName(file, base)) continue;
        std::error_code e2;
        if (!std::filesystem::is_regular_file(it->symlink_status(e2))) continue;
        const std::string p = it->path().string();
        int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat a {
        }, b{};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &a) == 0 && ::lstat(p.c_str(), &b) == 0 &&
            a.st_dev == b.st_dev && a.st_ino == b.st_ino)
            ::unlink(p.c_str());
        ::close(fd);
    }
}

std::string uniqueSuffix() {
    static std::mt19937_64 gen{std::random_device{}()};
    static const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    // The process id keeps two instances (or forked children) apart even with the same seed.
    uint64_t v = gen() ^ (uint64_t(::getpid()) << 40);
    std::string s;
    for (int i = 0; i < 10; ++i, v /= 36) s += digits[v % 36];
    return s;
}

// Locks this process holds, by lock file: the descriptor and how many holders share it.
struct HeldLock {
    int fd = -1;
    int depth = 0;
};
std::mutex heldMutex;
std::map<std::string, HeldLock>& heldLocks() {
    static std::map<std::string, HeldLock> m;
    return m;
}

}  // namespace

FileLock& FileLock::operator=(FileLock&& o) noexcept {
    if (this != &o) {
        release();
        path_ = std::move(o.path_);
        ok_ = o.ok_;
        o.path_.clear();
    }
    return *this;
}

void FileLock::release() {
    if (path_.empty()) return;
    std::lock_guard<std::mutex> g(heldMutex);
    auto it = heldLocks().find(path_);
    if (it != heldLocks().end() && --it->second.depth <= 0) {
        // Removed while still held, so the folder keeps only the user's files; a waiter that
        // had the old file open sees it gone and takes a fresh one.
        ::unlink(path_.c_str());
        ::flock(it->second.fd, LOCK_UN);
        ::close(it->second.fd);
        heldLocks().erase(it);
    }
    path_.clear();
}

FileLock Files::lock(const std::string& name, FileError* err, int waitMs) {
    FileLock l;
    const std::string path = pathForFile(name);
    if (path.empty()) return l;  // nowhere to write either: the write reports it
    const std::string lockPath = path + ".lock";
    {
        std::lock_guard<std::mutex> g(heldMutex);
        auto it = heldLocks().find(lockPath);
        if (it != heldLocks().end()) {
            ++it->second.depth;
            l.path_ = lockPath;
            return l;
        }
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    int waited = 0, fd = -1;
    while (fd < 0) {
        fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) fd = ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);  // a read-only folder
        if (fd < 0) {
            trace_.emit({{"ev", "lock"}, {"file", name}, {"ok", false}, {"why", std::strerror(errno)}});
            return l;  // nothing to coordinate through: the write itself says what is wrong
        }
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) {
                ::close(fd);
                return l;  // no locking on this file system: go on without it
            }
            if (std::chrono::steady_clock::now() >= until) {
                ::close(fd);
                l.ok_ = false;
                if (err)
                    *err = {FileError::Kind::Busy, EBUSY,
                            path + ": another window of the app is still writing it"};
                trace_.emit({{"ev", "lock"}, {"file", name}, {"ok", false}, {"why", "busy"}});
                return l;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++waited;
        }
        // The holder before removes the lock file as it lets go: one locked after that removal
        // is no longer the file's lock, so it is opened afresh.
        struct stat a {
        }, b{};
        if (::fstat(fd, &a) != 0 || a.st_nlink == 0 || ::lstat(lockPath.c_str(), &b) != 0 ||
            a.st_dev != b.st_dev || a.st_ino != b.st_ino) {
            ::close(fd);
            fd = -1;
        }
    }
    {
        std::lock_guard<std::mutex> g(heldMutex);
        heldLocks()[lockPath] = HeldLock{fd, 1};
    }
    l.path_ = lockPath;
    if (waited) trace_.emit({{"ev", "lock"}, {"file", name}, {"ok", true}, {"waitedMs", 2 * waited}});
    return l;
}

namespace {
// Makes the folder and any missing parent, each private (0700): the names of the files in it
// (a diary, say) are the user's business alone. A folder that is there keeps its mode. 0, or
// the errno of the step that failed.
int makePrivateDirs(const std::string& dir) {
    const std::filesystem::path p = std::filesystem::path(dir).lexically_normal();
    std::filesystem::path cur;
    for (const auto& part : p) {
        cur /= part;
        if (part.empty() || part == "/" || part == "." || part == "..") continue;
        if (::mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}
}  // namespace

std::string Files::documentsDir() {
    if (docTried_) return docDir_;
    docTried_ = true;
    docDir_ = dataDir_.empty() ? prefPath() : dataDir_;
    if (docDir_.empty()) {
        trace_.log(
            "documents directory: none (neither XDG_DATA_HOME nor HOME is set); the saved cards cannot be kept");
        return docDir_;
    }
    if (int e = makePrivateDirs(docDir_)) trace_.log("documents directory " + docDir_ + ": " + std::strerror(e));
    return docDir_;
}

std::string Files::pathForFile(const std::string& name) {
    std::string d = documentsDir();
    if (d.empty()) return std::string();  // never the working directory or the root
    return d.back() == '/' ? d + name : d + "/" + name;
}

namespace {

FileError::Kind kindOf(int e) {
    switch (e) {
        case ENOENT: return FileError::Kind::Missing;
        case EISDIR: return FileError::Kind::NotRegular;
        case EFBIG: return FileError::Kind::TooLong;
        default: return FileError::Kind::System;
    }
}

}  // namespace

std::optional<std::string> readRegularFile(const std::string& path, size_t limit, FileError* err, bool cut) {
    if (err) *err = FileError{};
    auto failed = [&](int e, FileError::Kind kind, const char* why = nullptr) -> std::optional<std::string> {
        if (err) *err = {kind, e, path + ": " + (why ? why : std::strerror(e))};
        return std::nullopt;
    };
    auto sysFailed = [&](int e) { return failed(e, kindOf(e)); };
    // Looked at before opening: opening a device or a FIFO can block or have effects of its own.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return sysFailed(errno);
    if (S_ISDIR(st.st_mode)) return sysFailed(EISDIR);
    if (!S_ISREG(st.st_mode)) return failed(0, FileError::Kind::NotRegular, "not a regular file");
    if (!cut && uint64_t(st.st_size) > limit) return sysFailed(EFBIG);
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return sysFailed(errno);
    // Swapped for something else between the look and the open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int e = errno;
        ::close(fd);
        return S_ISREG(st.st_mode) ? sysFailed(e) : failed(0, FileError::Kind::NotRegular, "not a regular file");
    }
    std::string data;
    // One byte past the limit tells a file that is too long from one that fits.
    const size_t stop = cut ? limit : limit + 1;
    // Read straight into the string, in as few calls as the file's size allows (a diary of
    // years is megabytes); the size is only a hint, the file may change while it is read.
    data.resize(std::min(stop, std::max<size_t>(16384, size_t(st.st_size) + 1)));
    size_t got = 0;
    while (got < stop) {
        if (got == data.size()) data.resize(std::min(stop, 2 * data.size()));
        ssize_t r = ::read(fd, data.data() + got, data.size() - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            int e = errno;
            ::close(fd);
            return sysFailed(e);
        }
        if (r == 0) break;
        got += size_t(r);
    }
    data.resize(got);
    ::close(fd);
    if (data.size() > limit) return sysFailed(EFBIG);
    return data;
}

std::optional<std::string> Files::readFile(const std::string& name, FileError* err, size_t whole) {
    if (err) *err = FileError{};
    std::string path = pathForFile(name);
    auto failed = [&](const FileError& e) -> std::optional<std::string> {
        if (err) *err = e;
        trace_.emit({{"ev", "read"}, {"file", name}, {"ok", false}});
        return std::nullopt;
    };
    if (path.empty()) return failed({FileError::Kind::NoPlace, 0, name + ": no documents directory"});
    if (!unreadable.empty()) return failed({FileError::Kind::System, EIO, path + ": " + unreadable});
    if (faults.openRead) return failed({FileError::Kind::System, EACCES, path + ": " + std::strerror(EACCES)});
    FileError e;
    auto data = readRegularFile(path, whole ? whole : kMaxRead, &e, whole == 0);
    if (!data) return failed(e);
    trace_.emit({{"ev", "read"}, {"file", name}, {"ok", true}});
    return data;
}

bool Files::replaceFile(const std::string& name, const std::string& content, FileError* err,
                        const std::string& inDir) {
    if (err) *err = FileError{};
    const std::string path = inDir.empty() ? pathForFile(name) : (inDir.back() == '/' ? inDir : inDir + "/") + name;
    if (path.empty()) {
        if (err) *err = {FileError::Kind::NoPlace, 0, name + ": no documents directory"};
        return false;
    }
    if (inDir.empty() && !unreadable.empty()) {
        if (err) *err = {FileError::Kind::System, EIO, path + ": " + unreadable};
        return false;
    }
    const std::filesystem::path fp(path);
    std::string dir = fp.parent_path().string();
    if (dir.empty()) dir = ".";
    removeStaleTemps(dir, fp.filename().string());
    std::string tmp;
    auto fail = [&](int e, int fd) {
        if (!tmp.empty()) ::unlink(tmp.c_str());
        if (fd >= 0) ::close(fd);
        // A write has no "nothing saved yet": every refusal is a failure.
        if (err) *err = {FileError::Kind::System, e, path + ": " + std::strerror(e)};
        return false;
    };
    if (faults.openWrite) return fail(EACCES, -1);
    if (faults.readOnly) return fail(EROFS, -1);
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        std::string name2 = tempPrefix(path) + uniqueSuffix() + ".tmp";
        fd = ::open(name2.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return fail(errno, -1);
        }
        // Held until the rename: it tells a cleaner in another instance that this file is in use.
        // A cleaner that locked it first is about to remove it: take another name.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            fd = -1;
            continue;
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {  // taken for stale before the lock
            ::close(fd);
            fd = -1;
            continue;
        }
        tmp = name2;
    }
    if (fd < 0) return fail(EEXIST, -1);
    size_t done = 0;
    while (done < content.size()) {
        if (faults.write) return fail(EIO, fd);
        size_t want = content.size() - done;
        if (faults.diskFull) {
            if (done > 0 || want < 2) return fail(ENOSPC, fd);
            want /= 2;
        }
        ssize_t w = ::write(fd, content.data() + done, want);
        if (w < 0) {
            if (errno == EINTR) continue;
            return fail(errno, fd);
        }
        done += size_t(w);
    }
    if (faults.fsync || ::fsync(fd) != 0) return fail(faults.fsync ? EIO : errno, fd);
    if (faults.rename || ::rename(tmp.c_str(), path.c_str()) != 0) return fail(faults.rename ? EIO : errno, fd);
    tmp.clear();  // renamed and synced: the new content is in place
    ::close(fd);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    json ev = contentSummary(content);
    ev["ev"] = "write";
    ev["file"] = name;
    trace_.emit(std::move(ev));
    if (onChanged && inDir.empty()) onChanged(name);  // a document, not an export elsewhere
    return true;
}

}  // namespace plat
