#include "single_instance.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifndef __EMSCRIPTEN__
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace plat {

namespace {
constexpr size_t kMaxRequest = 256;  // a screen id; anything longer is not ours

#ifndef __EMSCRIPTEN__
// Reads one line of at most kMaxRequest bytes, waiting at most `ms` for it.
bool readLine(int fd, std::string* out, int ms) {
    out->clear();
    while (out->size() <= kMaxRequest) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        char c;
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (c == '\n') return true;
        *out += c;
    }
    return false;
}

bool writeAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool addressOf(const std::string& path, sockaddr_un* a) {
    std::memset(a, 0, sizeof *a);
    a->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof a->sun_path) return false;
    std::memcpy(a->sun_path, path.c_str(), path.size());
    return true;
}
#endif
}  // namespace

struct SingleInstance::Listener {
    std::thread thread;
    std::atomic<bool> stop{false};
    int wakePipe[2] = {-1, -1};
};

SingleInstance::SingleInstance(const std::string& key, const std::string& runtimeDir) {
#ifndef __EMSCRIPTEN__
    std::string dir = runtimeDir;
    if (dir.empty())
        if (const char* d = std::getenv("XDG_RUNTIME_DIR")) dir = d;
    struct stat st {};
    // Only the user's own private directory: elsewhere another user could answer for us.
    if (dir.empty() || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return;
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
    char name[64];
    std::snprintf(name, sizeof name, "/rovnodukh-lite-%012llx.sock",
                  static_cast<unsigned long long>(h & 0xffffffffffffull));
    path_ = dir + name;
    sockaddr_un a;
    if (!addressOf(path_, &a)) path_.clear();
#else
    (void)key;
    (void)runtimeDir;
#endif
}

SingleInstance::~SingleInstance() {
#ifndef __EMSCRIPTEN__
    if (listener_) {
        listener_->stop = true;
        if (listener_->wakePipe[1] >= 0) (void)!::write(listener_->wakePipe[1], "x", 1);
        if (listener_->thread.joinable()) listener_->thread.join();
        for (int fd : listener_->wakePipe)
            if (fd >= 0) ::close(fd);
    }
    if (serverFd_ >= 0) {
        ::close(serverFd_);
        ::unlink(path_.c_str());
    }
    if (lockFd_ >= 0) ::close(lockFd_);
#endif
}

bool SingleInstance::handOver(const std::string& request) {
#ifndef __EMSCRIPTEN__
    if (path_.empty()) return false;
    // Two launches at once: one at a time asks, and the first to find nobody becomes the one.
    lockFd_ = ::open((path_ + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd_ >= 0) ::flock(lockFd_, LOCK_EX);
    sockaddr_un a;
    addressOf(path_, &a);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        std::string reply;
        const bool taken = writeAll(fd, "open " + request + "\n") && readLine(fd, &reply, 3000) && reply == "ok";
        ::close(fd);
        if (taken) {
            ::close(lockFd_);
            lockFd_ = -1;
            return true;
        }
        // A window that does not answer is stuck: this launch opens its own.
        return false;
    }
    if (fd >= 0) ::close(fd);
    // Nobody listens: whatever socket file is there was left by a run that ended.
    ::unlink(path_.c_str());
    serverFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (serverFd_ >= 0) {
        const mode_t old = ::umask(077);
        const bool bound = ::bind(serverFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::umask(old);
        if (!bound || ::listen(serverFd_, 4) != 0) {
            ::close(serverFd_);
            serverFd_ = -1;
        }
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);  // the socket now answers for this run
        lockFd_ = -1;
    }
#else
    (void)request;
#endif
    return false;
}

void SingleInstance::listen(std::function<void(const std::string&)> onRequest, std::function<void()> wake) {
#ifndef __EMSCRIPTEN__
    if (serverFd_ < 0 || listener_) return;
    listener_ = std::make_unique<Listener>();
    if (::pipe2(listener_->wakePipe, O_CLOEXEC) != 0) listener_->wakePipe[0] = listener_->wakePipe[1] = -1;
    Listener* l = listener_.get();
    const int server = serverFd_;
    l->thread = std::thread([l, server, onRequest = std::move(onRequest), wake = std::move(wake)] {
        while (!l->stop) {
            pollfd p[2] = {{server, POLLIN, 0}, {l->wakePipe[0], POLLIN, 0}};
            if (::poll(p, l->wakePipe[0] >= 0 ? 2 : 1, 500) <= 0) continue;
            if (l->stop) break;
            if (!(p[0].revents & POLLIN)) continue;
            int c = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            // Only this user can reach the socket; the peer is checked all the same.
            ucred cred{};
            socklen_t len = sizeof cred;
            std::string line;
            if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid() &&
                readLine(c, &line, 2000) && line.compare(0, 5, "open ") == 0) {
                onRequest(line.substr(5));
                // Woken before the answer: the launch that asked has ended only once it is done.
                if (wake) wake();
                writeAll(c, "ok\n");
            }
            ::close(c);
        }
    });
#else
    (void)onRequest;
    (void)wake;
#endif
}

}  // namespace plat
