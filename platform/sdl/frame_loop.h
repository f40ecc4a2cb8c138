// One turn of the app's loop, the same for the desktop window and the browser: feed the events,
// step the app to the real time, draw when something changed, start the sound after the first
// frame, and give idle time to preparation by one rule. Each host calls it in its own way (the
// window waits for events between turns, the browser's page calls a turn before each repaint).
#pragma once
#include <SDL.h>

#include <functional>
#include <memory>

#include "../backend.h"
#include "../runtime.h"
#include "sdl_backend.h"

namespace plat {

class FrameLoop {
public:
    struct Hooks {
        std::function<double()> now;  // the app's time in ms
        // The mixer, opened once the first frame is shown (it takes a while: the splash first).
        std::function<std::unique_ptr<AudioDevice>()> makeAudio;
        std::function<void(const SDL_Event&)> onEvent;  // the host's own look at each event
        std::function<bool()> mayPrepare;               // idle time may prepare (default: yes)
        std::function<void()> firstFrame;               // the first frame is shown
    };
    FrameLoop(Runtime& r, SDL_Renderer* sr, Hooks hooks) : r_(r), sr_(sr), hooks_(std::move(hooks)) {}

    // Hands every waiting event to the app (`first`, when given, was taken already); false once
    // the app is to close (the window's close request, the system ending it).
    bool feed(const SDL_Event* first = nullptr);
    // Moves the app to the time `now`: what fell due runs; something that moves asks for a frame.
    void step(double now);
    // Draws the stage when something changed since the last frame; true when it did.
    bool draw();
    // After a frame is shown: the first time, tells the host and opens the sound.
    void shown();
    // The one idle rule: nothing moves, is pressed or waits to be drawn, no event waits, and the
    // next thing due (`wake`, ms) is more than 30 ms away: one slice of preparation. True when
    // a slice was done (preloadWaiting() then says whether it only waited on a decoding thread).
    bool idleSlice(double wake);
    // True while the loop must not sleep: something moves, a finger is down, a frame is owed.
    bool busy() const;
    void changed() { dirty_ = true; }
    SdlInput& input() { return input_; }

private:
    Runtime& r_;
    SDL_Renderer* sr_;
    Hooks hooks_;
    SdlInput input_;
    bool dirty_ = true, soundTried_ = false;
};

}  // namespace plat
