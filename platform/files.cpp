#include "files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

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

}  // namespace

std::optional<std::string> readRegularFile(const std::string& path, size_t limit, int* code, std::string* why,
                                           bool cut) {
    auto failed = [&](int e) -> std::optional<std::string> {
        if (code) *code = e;
        if (why) *why = e == -1 ? "not a regular file" : std::strerror(e);
        return std::nullopt;
    };
    // Looked at before opening: opening a device or a FIFO can block or have effects of its own.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return failed(errno);
    if (S_ISDIR(st.st_mode)) return failed(EISDIR);
    if (!S_ISREG(st.st_mode)) return failed(-1);
    if (!cut && uint64_t(st.st_size) > limit) return failed(EFBIG);
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failed(errno);
    // Swapped for something else between the look and the open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int e = S_ISREG(st.st_mode) ? errno : -1;
        ::close(fd);
        return failed(e);
    }
    std::string data;
    char buf[16384];
    // One byte past the limit tells a file that is too long from one that fits.
    const size_t stop = cut ? limit : limit + 1;
    while (data.size() < stop) {
        ssize_t r = ::read(fd, buf, std::min(sizeof buf, stop - data.size()));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            int e = errno;
            ::close(fd);
            return failed(e);
        }
        if (r == 0) break;
        data.append(buf, size_t(r));
    }
    ::close(fd);
    if (data.size() > limit) return failed(EFBIG);
    if (code) *code = 0;
    return data;
}

std::string Files::documentsDir() {
    if (docTried_) return docDir_;
    docTried_ = true;
    docDir_ = dataDir_.empty() ? prefPath() : dataDir_;
    if (docDir_.empty()) {
        trace_.log(
            "documents directory: none (neither XDG_DATA_HOME nor HOME is set); the saved cards cannot be kept");
        return docDir_;
    }
    std::error_code ec;
    std::filesystem::create_directories(docDir_, ec);
    if (ec) trace_.log("documents directory " + docDir_ + ": " + ec.message());
    return docDir_;
}

std::string Files::pathForFile(const std::string& name) {
    std::string d = documentsDir();
    if (d.empty()) return std::string();  // never the working directory or the root
    return d.back() == '/' ? d + name : d + "/" + name;
}

std::optional<std::string> Files::readFile(const std::string& name, std::string* err, int* code, size_t whole) {
    if (code) *code = 0;
    std::string path = pathForFile(name);
    auto failed = [&](int e, const char* why = nullptr) -> std::optional<std::string> {
        if (err) *err = (path.empty() ? name : path) + ": " + (why ? why : std::strerror(e));
        if (e == 0) e = -1;
        if (code) *code = e;
        trace_.emit({{"ev", "read"}, {"file", name}, {"ok", false}});
        return std::nullopt;
    };
    if (path.empty()) return failed(-2, "no documents directory");
    if (faults.openRead) return failed(EACCES);
    int e = 0;
    std::string why;
    auto data = readRegularFile(path, whole ? whole : kMaxRead, &e, &why, whole == 0);
    if (!data) return failed(e, why.c_str());
    trace_.emit({{"ev", "read"}, {"file", name}, {"ok", true}});
    return data;
}

bool Files::replaceFile(const std::string& name, const std::string& content, std::string* err, int* code,
                        const std::string& inDir) {
    if (code) *code = 0;
    const std::string path = inDir.empty() ? pathForFile(name) : (inDir.back() == '/' ? inDir : inDir + "/") + name;
    if (path.empty()) {
        if (err) *err = name + ": no documents directory";
        if (code) *code = -2;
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
        if (err) *err = path + ": " + std::strerror(e);
        if (code) *code = e;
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
    trace_.emit({{"ev", "write"}, {"file", name}, {"content", content}});
    return true;
}

}  // namespace plat
