// The floors the benchmarks measure against: bare SDL windows and processes with nothing of
// the app in them (the browser's floor is web/bare.cpp).
#pragma once
#include <memory>
#include <string>

namespace bench {

// The floor the benchmarks measure against: a bare SDL window of the same size that clears,
// presents and waits for the GPU, with nothing of the app in it.
class BareFrame {
public:
    virtual ~BareFrame() = default;
    virtual bool ok() const = 0;
    virtual void frame() = 0;
};
std::unique_ptr<BareFrame> makeBareFrame(int w, int h, const std::string& driver);
// A whole bare process: opens its window, presents one frame, returns the exit code.
int bareProcess(int w, int h);
// The memory floor of the window: a bare SDL window made as the app makes its own, showing
// one full-screen texture for a number of frames.
int bareWindow(int w, int h, int frames);
bool initVideo(std::string* err);
void quitVideo();

}  // namespace bench
