/*
 * Events and due steps raise one dirty flag, a draw clears it, and busy() and idleSlice() read it.
 * An idle turn thus costs no frame, and preparation yields to an owed one. shown() acts once,
 * however often it is called.
 */
#include "frame_loop.h"

#include "../host.h"
#include "../input.h"
#include "../stage.h"

namespace plat {

bool FrameLoop::feed(const SDL_Event* first) {
    bool open = true;
    SDL_Event e;
    if (first) e = *first;
    bool got = first != nullptr || SDL_PollEvent(&e);
    const Device& dev = r_.device();
    while (got) {
        dirty_ = true;
        if (hooks_.onEvent) hooks_.onEvent(e);
        // A close request does not end the loop: the rest of the queue is still drained.
        if (!input_.feed(r_, e, hooks_.now(), dev.W, dev.H, sr_)) open = false;
        got = SDL_PollEvent(&e);
    }
    return open;
}

void FrameLoop::step(double now) {
    if (Host(r_).stepFrame(now)) dirty_ = true;
}

bool FrameLoop::draw() {
    if (!dirty_) return false;
    Renderer* ren = Host(r_).renderer();
    ren->draw(r_.stage());
    ren->present();
    dirty_ = false;
    return true;
}

void FrameLoop::shown() {
    if (soundTried_) return;
    soundTried_ = true;
    if (hooks_.firstFrame) hooks_.firstFrame();
    if (hooks_.makeAudio) Host(r_).setAudioDevice(hooks_.makeAudio());
}

bool FrameLoop::busy() const {
    Host h(r_);
    return dirty_ || h.animating() || r_.input().touchActive();
}

bool FrameLoop::idleSlice(double wake) {
    // With now at 100, a wake of 130 is refused and 131 passes.
    if (busy() || wake - hooks_.now() <= 30) return false;
    if (hooks_.mayPrepare && !hooks_.mayPrepare()) return false;
    // None while a tap or key waits to be handled.
    SDL_PumpEvents();
    // This only peeks, so the events stay queued for feed().
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return false;
    return Host(r_).preloadOne();
}

}  // namespace plat
