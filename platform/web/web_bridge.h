// The browser side of the web backend: what web_window.cpp asks of the page (web/app.js).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../backend.h"

namespace plat {
class Assets;
class Channels;
}  // namespace plat

namespace plat::web {

// What the page's seam reads and tells of the app (web_services.cpp), handed over by the window
// when it makes the services, so that nothing there reaches up for the runtime.
struct PageParts {
    const Channels& audio;    // the channels the page's tests see
    const Assets& assets;  // where a sound's file is
    FontBackend& fonts;    // a face's file that arrived late
    std::function<Renderer*()> renderer;
    // The browser's lasting storage failed (see Runtime::setStorageHandler).
    std::function<void(const std::string& kind, const std::vector<std::string>& files, int code)> storage;
};
std::unique_ptr<Services> makeServices(PageParts parts);

bool filesReady();  // the splash's files and the stored cards are in the file system
void started();     // the app's start-up has run: the page may read the seam
void firstFrame();  // the first frame is on the canvas: resolve `ready`, fetch the rest
bool allFetched();  // every asset file is in the app's file system
double splashShownMs();  // how long the page's own splash has stood (0: it drew none)
// The scene gate: true when every file of scene `id` is here; otherwise the page fetches them
// first and `proceed` runs when they have come.
bool sceneGate(const std::string& id, std::function<void()> proceed);
// While the app runs: its clock's time now (for input from the page) and true; false before.
bool appTime(double* now);
// The next frame draws the stage again.
void redrawSoon();
// The mixer, silent until the page's audio may sound (after the first touch): a sound asked for
// before that is held and starts then, where it would stand had it started when asked.
std::unique_ptr<AudioDevice> makeAudioDevice();

}  // namespace plat::web
