// The layer's one context, and the one entry point of the screens (rt()): it builds the parts
// (clock, trace, assets, stage, transitions, timers, scenes, system services, input, files,
// audio, random numbers) and the machine's backends, wires them to each other and to the
// display objects below, and hands each part out: a screen asks rt().audio(), rt().timers()…
// for what it uses. One Runtime exists at a time; a test makes a fresh one for a clean world.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "device.h"
#include "display.h"

namespace plat {

// The parts, each in a header of its own: a file includes the ones it uses.
class Assets;
class Audio;
class Channels;
class AudioDevice;
class Files;
class FontBackend;
class Input;
class KeyboardFocus;
class Random;
class Renderer;
class Scenes;
class Services;
class Stage;
class SystemServices;
class Timers;
class Trace;
class Transitions;

struct Options {
    bool headless = true;
    bool highContrast = false;   // the system asks for more contrast (the browser's preference)
    bool reducedMotion = false;  // the system asks for less motion (the browser's preference)
    Device device;
    std::string assetDir;
    std::string dataDir;  // empty: the system's per-app directory
    std::optional<uint32_t> seed;
    bool echoLog = false;   // copy log lines to stderr
    bool keepTrace = true;  // keep every effect in memory for trace() (tests); the app does not
    // Wall-clock seconds (UTC) at clock 0. Unset: the system's time in the window, and a fixed
    // moment at clock 0 headless, so that scripted runs date their diary entries alike.
    std::optional<int64_t> epoch;
    // The text size chosen on the command line (--text-size): it holds over the user's setting.
    std::optional<float> textScale;
    // The text size the system asks for (the browser's font-size preference or zoom, as a
    // factor): the app takes the step it reaches while the user has chosen none.
    std::optional<float> systemTextScale;
};

class Runtime : private StageObserver, private Clock::Steps {
public:
    explicit Runtime(Options opts);
    ~Runtime() override;
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    const Options& options() const { return opts_; }
    const Device& device() const { return opts_.device; }

    // ---- the parts: what a screen uses, it asks its part for --------------------------------
    Clock& clock() { return clock_; }
    const Clock& clock() const { return clock_; }
    Stage& stage() { return *stage_; }
    Group* root();
    Transitions& transitions() { return *transitions_; }
    Timers& timers() { return *timers_; }
    Scenes& scenes() { return *scenes_; }
    const Scenes& scenes() const { return *scenes_; }
    Channels& audio();  // the sound channels (channels.h)
    const Channels& audio() const;
    SystemServices& system() { return *services_; }
    const SystemServices& system() const { return *services_; }
    Input& input() { return *input_; }
    KeyboardFocus& keyboard() { return *keyboard_; }  // access.h
    Files& files() { return *files_; }
    Random& random() { return *random_; }
    Trace& trace() { return *trace_; }
    const Trace& trace() const { return *trace_; }
    const Assets& assets() const { return *assets_; }
    Assets& assets() { return *assets_; }
    FontBackend& fonts() { return *fonts_; }

    // ---- what needs more than one part ------------------------------------------------------
    // Less motion: asked by the system (Options::reducedMotion) or by the user's setting. Screens
    // then cut instead of cross-fading, and their own motion stands still or only fades.
    bool lessMotion() const { return opts_.reducedMotion || lessMotion_; }
    void setLessMotion(bool on);
    // Hands a file the user asked for to the system (download, share sheet), or writes it
    // into the user's documents folder (headless: the documents directory). True on success
    // with *where telling the user where (may be empty); false with the system's message.
    bool exportFile(const std::string& name, const std::string& mime, const std::string& bytes,
                    std::string* where, std::string* err);
    // High contrast: asked by the system (Options::highContrast) or chosen by the user. Every
    // text is then drawn to stand out from what lies under it (see legibility.h).
    bool highContrast() const;
    void setHighContrast(bool chosen);
    // The wall-clock moment now, broken down: local time in the window, UTC headless.
    std::tm localTime() const;
    // The app is about to end (its window closed, the system terminating it) or to go to the
    // background, where a phone may end it without asking: the handler finishes pending writes.
    void setEndingHandler(std::function<void()> h) { endingHandler_ = std::move(h); }
    // Pictures to decode and glyphs to rasterise while the app is idle (the window does it
    // between frames), so that a screen opened later appears without that cost.
    void preloadImages(const std::vector<std::string>& files);
    // Of those, the ones kept now stay kept for the current screen, at once (see keepPicture).
    void keepImages(const std::vector<std::string>& files);
    void preloadGlyphs(const std::string& font, float size, const std::string& chars);
    // Sounds a screen loads whole, or streams it opens, found and decoded ahead.
    void preloadSounds(const std::vector<std::string>& files, bool stream = false);
    // Work of the app's own done in an idle slice, such as finding what to prepare (which
    // measures texts) rather than doing that while a screen is built.
    void preloadTask(std::function<void()> task);
    // Pictures the current screen has stopped showing and will not show soon: their textures
    // go at once (those still queued ahead stay queued).
    void releaseImages(const std::vector<std::string>& files);

    // The machine's lasting storage of the documents failed after the app's files layer had
    // done its part (the browser keeps the documents directory in its own storage, later):
    //   "write": `files` were written but not kept (`code` an errno: ENOSPC when full);
    //   "none":  nothing can be kept on this device (a private window), said once;
    //   "read":  the stored documents could not be read; from now on reading or replacing a
    //            document fails with EIO, so that nothing stored is written over;
    //   "elsewhere": another tab kept `files` after this one had read them; this one's change
    //            was not written over that, and the other's copy replaced it here.
    // The handler (the app's) tells the user.
    using StorageHandler =
        std::function<void(const std::string& kind, const std::vector<std::string>& files, int code)>;
    void setStorageHandler(StorageHandler h) { storageHandler_ = std::move(h); }
    // Builds what is shown again when the device takes another size (Host::setDevice).
    void setLayoutHandler(std::function<void()> h) { layoutHandler_ = std::move(h); }

private:
    void measureContrast();
    // ---- the host's side: reached through Host (platform/host.h), which says what each does --
    friend class Host;
    void advanceTo(double t) { clock_.advanceTo(t, *this); }
    void advanceInFrames(double ms) { clock_.advanceInFrames(ms, *this); }
    bool stepFrame(double t);
    bool animating() const;
    double nextDue() const override;
    void storageProblem(const std::string& kind, const std::vector<std::string>& files, int code);
    void appEnding(const std::string& why);
    // See Host::setDevice.
    bool setDevice(const Device& d);
    // See Host::setSystemWishes.
    bool setSystemWishes(bool reducedMotion, bool highContrast);
    void setServices(std::unique_ptr<Services> s);
    void setAudioDevice(std::unique_ptr<AudioDevice> a);
    void setRenderer(std::unique_ptr<Renderer> r);
    Renderer* renderer() { return renderer_.get(); }
    bool preloadOne();
    void holdChangesForPictures(bool on);
    bool screenshot(const std::string& path);
    void collectGarbage();
    // removed objects wait here until the current event is over
    void discard(std::unique_ptr<Object> o) override;

    // The display objects' observer.
    void objectRemoving(Object* o) override;
    void objectDestroyed(Object* o) override;
    void imageCreated(const std::string& file) override;
    void scrollViewCreated(ScrollView* s) override { scrollViews_.push_back(s); }
    // The clock's steps.
    void runDue(double t) override;
    void settle(double t) override;

    struct Preload {
        enum What { Picture, Glyphs, Sound, Stream, Task } what;
        std::string file;  // the picture or sound, or the font
        float size = 0;
        std::string chars;
        std::function<void()> task;
    };

    Options opts_;
    Clock clock_;
    std::unique_ptr<Trace> trace_;
    std::unique_ptr<Assets> assets_;
    std::unique_ptr<Random> random_;
    std::unique_ptr<Stage> stage_;
    std::unique_ptr<Transitions> transitions_;
    std::unique_ptr<Timers> timers_;
    std::unique_ptr<Scenes> scenes_;
    std::unique_ptr<SystemServices> services_;
    std::vector<ScrollView*> scrollViews_;
    std::unique_ptr<Input> input_;
    std::unique_ptr<KeyboardFocus> keyboard_;
    bool lessMotion_ = false;
    bool contrastChosen_ = false;  // the user's «Высокий контраст», apart from the system's wish
    std::unique_ptr<Files> files_;
    std::unique_ptr<Audio> audio_;
    std::unique_ptr<FontBackend> fonts_;
    std::unique_ptr<Renderer> renderer_;
    std::vector<Preload> preload_;
    bool preloadWaiting_ = false;
    std::function<void()> endingHandler_;
    StorageHandler storageHandler_;
    std::function<void()> layoutHandler_;
};

// The runtime now in force.
Runtime& rt();
bool hasRuntime();

}  // namespace plat
