// One window per documents folder on the desktop: a second launch hands its request to the
// window already open (which comes to the front) and ends, instead of opening a second window
// on the same files. A Unix domain socket in $XDG_RUNTIME_DIR (the user's own, mode 0700); no
// network. Without that directory every launch opens its own window, as before.
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace plat {

class SingleInstance {
public:
    // `key` tells the documents folders apart (two folders may each have their window).
    // `runtimeDir` empty: $XDG_RUNTIME_DIR.
    explicit SingleInstance(const std::string& key, const std::string& runtimeDir = "");
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Hands `request` (a screen id, or empty: just come to the front) to the window already
    // running. True when it took it: this launch then ends. False when none runs: this one has
    // become the first, and receives the requests of later launches through `onRequest` (called
    // on a thread of its own; `wake` is called after each, so the window's loop looks at once).
    bool handOver(const std::string& request);
    void listen(std::function<void(const std::string&)> onRequest, std::function<void()> wake = nullptr);
    const std::string& socketPath() const { return path_; }

private:
    struct Listener;
    std::string path_;
    int lockFd_ = -1, serverFd_ = -1;
    std::unique_ptr<Listener> listener_;
};

}  // namespace plat
