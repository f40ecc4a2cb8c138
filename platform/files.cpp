#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "backend.h"

namespace plat {

std::string Files::documentsDir() {
    if (!docDir_.empty()) return docDir_;
    docDir_ = dataDir_.empty() ? prefPath() : dataDir_;
    if (!docDir_.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(docDir_, ec);
        if (ec) trace_.log("documents directory " + docDir_ + ": " + ec.message());
    }
    return docDir_;
}

std::string Files::pathForFile(const std::string& name) {
    std::string d = documentsDir();
    if (d.empty()) return name;
    return d.back() == '/' ? d + name : d + "/" + name;
}

std::optional<std::string> Files::readFile(const std::string& name, std::string* err) {
    std::string path = pathForFile(name);
    FILE* f = faults.openRead ? nullptr : fopen(path.c_str(), "rb");
    if (!f) {
        int e = faults.openRead ? EIO : errno;
        if (err) *err = path + ": " + std::strerror(e);
        trace_.emit({{"ev", "read"}, {"file", name}, {"ok", false}});
        return std::nullopt;
    }
    std::string data;
    char buf[4096];
    size_t r;
    while ((r = fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, r);
    bool bad = ferror(f);
    int e = errno;
    fclose(f);
    if (bad) {
        if (err) *err = path + ": " + std::strerror(e);
        trace_.emit({{"ev", "read"}, {"file", name}, {"ok", false}});
        return std::nullopt;
    }
    trace_.emit({{"ev", "read"}, {"file", name}, {"ok", true}});
    return data;
}

bool Files::replaceFile(const std::string& name, const std::string& content, std::string* err) {
    std::string path = pathForFile(name);
    std::string dir = std::filesystem::path(path).parent_path().string();
    if (dir.empty()) dir = ".";
    std::string tmp = path + ".tmp";
    auto fail = [&](int e, int fd) {
        if (fd >= 0) close(fd);
        unlink(tmp.c_str());
        if (err) *err = path + ": " + std::strerror(e);
        return false;
    };
    int fd = faults.openWrite ? -1 : ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(faults.openWrite ? EACCES : errno, -1);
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
    if (::close(fd) != 0) return fail(errno, -1);
    if (faults.rename || ::rename(tmp.c_str(), path.c_str()) != 0) return fail(faults.rename ? EIO : errno, -1);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    trace_.emit({{"ev", "write"}, {"file", name}, {"content", content}});
    return true;
}

}  // namespace plat
