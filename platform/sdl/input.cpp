#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cctype>
#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "../host.h"
#include "../input.h"
#include "sdl_backend.h"

namespace plat {

void initHeadlessSdl() {
#if defined(__GLIBC__)
    // Decoded pictures and sounds come and go within their budgets. From the heap their freed
    // megabytes would stay resident and scatter it (the process grew by a fifth over 2000
    // visits); in mappings of their own they go back to the system when freed. So do buffers
    // down to 256 kB: with 1 MB here the window's tour of every screen held megabytes more at
    // its peak. Not lower: the GL driver's buffer of about 144 kB made every frame would then
    // be mapped, faulted in and unmapped each time. Set, the threshold stays where it is.
    mallopt(M_MMAP_THRESHOLD, 256 << 10);
#endif
    if (!TTF_WasInit()) TTF_Init();
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
}

bool initWindowSdl() {
    // Touches and the mouse stay apart (SdlInput reads both), pictures scale smoothly, drawing
    // is batched.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "could not start the window system: %s\n", SDL_GetError());
        return false;
    }
    initHeadlessSdl();
    return true;
}

std::string sdlKeyName(SDL_Keycode k) {
    switch (k) {
        case SDLK_ESCAPE:
        case SDLK_BACKSPACE: return "backspace";  // the back key unless text is being typed
        case SDLK_AC_BACK: return "back";
        case SDLK_VOLUMEUP: return "volumeUp";
        case SDLK_VOLUMEDOWN: return "volumeDown";
        default: break;
    }
    std::string n = SDL_GetKeyName(k);
    for (auto& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
    return n;
}

void SdlInput::cancelTouch(Runtime& r) {
    if (fingerDown) r.input().touchCancel();
    fingerDown = false;
    ignoreFingers = SDL_GetNumTouchFingers(SDL_GetTouchDevice(0)) > 0 || SDL_GetNumTouchDevices() == 0;
}

bool SdlInput::feed(Runtime& r, const SDL_Event& e, double now, int W, int H, SDL_Renderer* sr) {
    switch (e.type) {
        case SDL_QUIT:
            // The window's close request (or SIGTERM): finish pending writes, then end.
            Host(r).advanceTo(now);
            Host(r).appEnding("quit");
            return false;
        case SDL_APP_TERMINATING: Host(r).appEnding("terminating"); return false;
        case SDL_APP_WILLENTERBACKGROUND:
            // A phone may end an app in the background without another word.
            Host(r).appEnding("background");
            break;
        case SDL_WINDOWEVENT:
            // A key held while the window loses focus never sends its release here.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) r.input().releaseKeys();
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
                Host(r).advanceTo(now);
                r.input().touchDown(float(e.button.x), float(e.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID && (e.motion.state & SDL_BUTTON_LMASK)) {
                Host(r).advanceTo(now);
                r.input().touchMove(float(e.motion.x), float(e.motion.y));
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
                Host(r).advanceTo(now);
                r.input().touchUp(float(e.button.x), float(e.button.y));
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // One finger drives the app, like the single touch the screens expect. A second one
            // on the glass makes it the system's gesture (a pinch): the touch is cancelled, and
            // the fingers drive nothing until every one is off.
            if (ignoreFingers) {
                if (e.type == SDL_FINGERUP && SDL_GetNumTouchFingers(e.tfinger.touchId) == 0)
                    ignoreFingers = false;
                break;
            }
            if (e.type == SDL_FINGERDOWN && SDL_GetNumTouchFingers(e.tfinger.touchId) > 1) {
                Host(r).advanceTo(now);
                cancelTouch(r);
                break;
            }
            if (e.type == SDL_FINGERDOWN && fingerDown) break;
            if (e.type != SDL_FINGERDOWN && (!fingerDown || e.tfinger.fingerId != finger)) break;
            float x = e.tfinger.x * float(W), y = e.tfinger.y * float(H);
            Host(r).advanceTo(now);
            if (e.type == SDL_FINGERDOWN) {
                fingerDown = true;
                finger = e.tfinger.fingerId;
                r.input().touchDown(x, y);
            } else if (e.type == SDL_FINGERMOTION) {
                r.input().touchMove(x, y);
            } else {
                fingerDown = false;
                r.input().touchUp(x, y);
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
            // One notch is a sixteenth of the screen; touch-pads send fractions of it.
            float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            float notch = float(H) / 16;
            int mx = 0, my = 0;
            SDL_GetMouseState(&mx, &my);
            float lx = float(mx), ly = float(my);
            if (sr) SDL_RenderWindowToLogical(sr, mx, my, &lx, &ly);
            Host(r).advanceTo(now);
            r.input().wheel(lx, ly, -flip * e.wheel.preciseY * notch, flip * e.wheel.preciseX * notch);
            break;
        }
        case SDL_TEXTINPUT:
            Host(r).advanceTo(now);
            r.input().textInput(e.text.text);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // A held key acts once; a held Backspace goes on erasing while typing.
            if (e.key.repeat && !(r.input().textInputActive() && e.key.keysym.sym == SDLK_BACKSPACE)) break;
            // Ctrl+Q quits as closing the window does.
            if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_q && (e.key.keysym.mod & KMOD_CTRL)) {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
                break;
            }
            Host(r).advanceTo(now);
            // Shift+Tab moves the keyboard's focus back.
            r.input().key(e.key.keysym.sym == SDLK_TAB && (e.key.keysym.mod & KMOD_SHIFT)
                              ? std::string("backtab")
                              : sdlKeyName(e.key.keysym.sym),
                          e.type == SDL_KEYDOWN ? "down" : "up");
            break;
        default: break;
    }
    return true;
}

}  // namespace plat
