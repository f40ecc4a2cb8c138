// The layer's one context, and the one entry point of the screens (rt()): it owns the parts
// (clock, trace, assets, stage, transitions, timers, scenes, services, input, files, audio,
// random numbers) and the machine's backends, wires them to each other and to the display
// objects below, and passes the screens' calls on. One Runtime exists at a time; a test makes
// a fresh one for a clean world.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets.h"
#include "audio.h"
#include "backend.h"
#include "clock.h"
#include "device.h"
#include "display.h"
#include "files.h"
#include "input.h"
#include "random.h"
#include "scenes.h"
#include "services.h"
#include "stage.h"
#include "timers.h"
#include "trace.h"
#include "transitions.h"

namespace plat {

struct Options {
    bool headless = true;
    Device device;
    std::string assetDir;
    std::string dataDir;  // empty: the system's per-app directory
    std::optional<uint32_t> seed;
    bool echoLog = false;   // copy log lines to stderr
    bool keepTrace = true;  // keep every effect in memory for trace() (tests); the app does not
    // Wall-clock seconds (UTC) at clock 0. Unset: the system's time in the window, and a fixed
    // moment at clock 0 headless, so that scripted runs date their diary entries alike.
    std::optional<int64_t> epoch;
};

class Runtime : private StageObserver, private Clock::Steps {
public:
    explicit Runtime(Options opts);
    ~Runtime() override;
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    const Options& options() const { return opts_; }
    const Device& device() const { return opts_.device; }

    // clock
    double now() const { return clock_.now(); }
    // Runs every timer, animation and completion that falls due up to `t`, each at its own
    // exact time, then leaves the clock at t.
    void advanceTo(double t) { clock_.advanceTo(t, *this); }
    void advance(double ms) { advanceTo(now() + ms); }
    void advanceInFrames(double ms) { clock_.advanceInFrames(ms, *this); }
    // One turn of a running window's loop, whatever the backend: moves the clock to the real
    // time `t`; true when something changed by itself and the stage must be drawn again.
    bool stepFrame(double t);
    // True while something moves by itself (animation, cross-fade, scroll momentum).
    bool animating() const;
    // Time of the next timer or animation boundary, or +inf.
    double nextDue() const override;

    // display
    Stage& stage() { return *stage_; }
    Group* root() { return stage_->root(); }

    // input (screen coordinates in device pixels)
    void touchDown(float x, float y) { input_.touchDown(x, y); }
    void touchMove(float x, float y) { input_.touchMove(x, y); }
    void touchUp(float x, float y) { input_.touchUp(x, y); }
    bool touchActive() const { return input_.touchActive(); }
    // A mouse wheel or touch-pad scroll at a point: moves the scroll area under it by dy (and
    // dx) content units, positive towards the content's end, within the limits of a drag.
    // False when no scroll area lies under the point.
    bool wheel(float x, float y, float dy, float dx = 0) { return input_.wheel(x, y, dy, dx); }
    // Page Up, Page Down, Home and End ("pageup", "pagedown", "home", "end") scroll the
    // current screen's main scroll area; then every key goes to the key handler. A second
    // "down" before the "up" is the key's auto-repeat and is ignored. releaseKeys() forgets
    // held keys whose "up" will not come (focus lost).
    void key(const std::string& key, const std::string& phase) { input_.key(key, phase); }
    void releaseKeys() { input_.releaseKeys(); }
    // The current screen's largest visible scroll area, or null.
    ScrollView* mainScrollView() { return input_.mainScrollView(); }
    void setKeyHandler(KeyHandler h) { input_.setKeyHandler(std::move(h)); }
    // Typing into a text field: `h` gets every edit until stopTextInput (or the next start).
    // While typing, the key "backspace" erases instead of going back.
    bool textInputAvailable() const { return services_.hasTextInput(); }
    void startTextInput(TextHandler h) { input_.startTextInput(std::move(h)); }
    void stopTextInput() { input_.stopTextInput(); }
    bool textInputActive() const { return input_.textInputActive(); }
    void textInput(const std::string& utf8) { input_.textInput(utf8); }  // from the backend or a script

    // transitions
    int to(Object* o, const TweenProps& p, TweenOptions opt) { return transitions_.to(o, p, std::move(opt)); }
    void cancelTransitions(Object* o) { transitions_.cancel(o); }
    void cancelTransition(int id) { transitions_.cancel(id); }

    // timers
    int performWithDelay(double ms, std::function<void()> fn) {
        return timers_.performWithDelay(ms, std::move(fn));
    }
    void cancelTimer(int id) { timers_.cancel(id); }
    void cancelAllTimers() { timers_.cancelAll(); }
    size_t pendingTimers() const { return timers_.pending(); }

    // scenes
    void registerScene(const std::string& id, SceneFactory f) { scenes_.registerScene(id, std::move(f)); }
    bool gotoScene(const std::string& id, const std::string& effect = "crossFade", double ms = 0) {
        return scenes_.gotoScene(id, effect, ms);
    }
    void removeHidden() { scenes_.removeHidden(); }
    void removeScene(const std::string& id) { scenes_.removeScene(id); }
    std::string currentSceneId() const { return scenes_.currentSceneId(); }
    Scene* scene(const std::string& id) { return scenes_.scene(id); }
    std::vector<std::string> sceneIds() const { return scenes_.sceneIds(); }  // current last
    bool fading() const { return scenes_.fading(); }
    // Asked before a scene is built (the browser fetches its files first); see Scenes::Gate.
    void setSceneGate(Scenes::Gate g) { scenes_.setGate(std::move(g)); }

    // audio (channels 1..8)
    SoundHandle loadSound(const std::string& file) { return audio_.loadSound(file); }
    SoundHandle loadStream(const std::string& file) { return audio_.loadStream(file); }
    int play(const SoundHandle& s, int channel, int loops = 0) { return audio_.play(s, channel, loops); }
    void stop(int channel) { audio_.stop(channel); }
    void stopAll() { audio_.stopAll(); }
    void setVolume(int channel, float v) { audio_.setVolume(channel, v); }
    float volume(int channel) const { return audio_.volume(channel); }
    bool isPlaying(int channel) const { return audio_.isPlaying(channel); }
    std::string channelFile(int channel) const { return audio_.channelFile(channel); }
    bool audioAvailable() const { return audio_.available(); }

    // system
    void alert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
               AlertListener listener, bool largeTitle = false) {
        services_.alert(title, message, buttons, std::move(listener), largeTitle);
    }
    bool alertOpen() const { return services_.alertOpen(); }
    void answerAlert(int button) { services_.answerAlert(button); }  // 0 = close without a button
    json openAlert() const { return services_.openAlert(); }
    void share(const std::string& service, const std::string& url, const std::string& image) {
        services_.share(service, url, image);
    }
    void openURL(const std::string& url) { services_.openURL(url); }
    bool dial(const std::string& number) { return services_.dial(number); }
    void setIdleTimer(bool on) { services_.setIdleTimer(on); }
    bool idleTimer() const { return services_.idleTimer(); }
    // Vibration: whether the device can, and one pattern (on, off, on, ... ms), traced.
    bool canVibrate() const { return services_.canVibrate(); }
    void vibrate(const std::vector<int>& pattern) { services_.vibrate(pattern); }
    // Hands a file the user asked for to the system (download, share sheet), or writes it
    // into the user's documents folder (headless: the documents directory). True on success
    // with *where telling the user where (may be empty); false with the system's message.
    bool exportFile(const std::string& name, const std::string& mime, const std::string& bytes,
                    std::string* where, std::string* err);
    // The wall-clock moment now, broken down: local time in the window, UTC headless.
    std::tm localTime() const;
    void setStatusBarDefault() {}
    std::string platformName() const { return opts_.device.platform; }
    std::string buildString() const { return opts_.device.build; }
    // A developer-log line: always in the trace, and on the terminal unless `echo` is false.
    void log(const std::string& text, bool echo = true) { trace_.log(text, echo); }
    void logAssetProblem(const std::string& file, const std::string& text) {
        trace_.logAssetProblem(file, text);
    }
    void checkImageFile(const std::string& file) { assets_.checkImageFile(file); }

    // files
    std::string documentsDir() { return files_.documentsDir(); }
    std::string pathForFile(const std::string& name) { return files_.pathForFile(name); }
    // `whole` > 0: the whole file, failing as TooLong when it is longer (see Files).
    std::optional<std::string> readFile(const std::string& name, FileError* err = nullptr, size_t whole = 0) {
        return files_.readFile(name, err, whole);
    }
    // `dir` empty: the documents directory.
    bool replaceFile(const std::string& name, const std::string& content, FileError* err = nullptr,
                     const std::string& dir = "") {
        bool ok = files_.replaceFile(name, content, err, dir);
        if (ok) services_.filesChanged();  // the browser then copies it into lasting storage
        return ok;
    }
    // The lock to hold across a read-modify-write of a data file (see FileLock).
    FileLock lockFile(const std::string& name, FileError* err = nullptr) { return files_.lock(name, err); }
    FileFaults& faults;

    // The app is about to end (its window closed, the system terminating it) or to go to the
    // background, where a phone may end it without asking: the handler finishes pending writes.
    void setEndingHandler(std::function<void()> h) { endingHandler_ = std::move(h); }
    void appEnding(const std::string& why);

    // random
    int random(int n) { return random_.next(n); }  // uniform in 1..n
    void seedRandom(uint32_t s) { random_.seed(s); }

    // assets
    std::string assetPath(const std::string& file) const { return assets_.path(file); }
    std::string fontPath(const std::string& fontFile) const { return assets_.fontPath(fontFile); }
    FontBackend& fonts() { return *fonts_; }

    // trace
    void emit(json ev) { trace_.emit(std::move(ev)); }  // adds "t"
    const std::vector<json>& trace() const { return trace_.events(); }
    void setTraceSink(std::function<void(const json&)> sink) { trace_.setSink(std::move(sink)); }

    // the machine's backends, set by the window
    void setServices(std::unique_ptr<Services> s) { services_.setBackend(std::move(s)); }
    void setAudioDevice(std::unique_ptr<AudioDevice> a) { audio_.setDevice(std::move(a)); }
    void setRenderer(std::unique_ptr<Renderer> r) { renderer_ = std::move(r); }
    Renderer* renderer() { return renderer_.get(); }
    // Pictures to decode and glyphs to rasterise while the app is idle (the window does it
    // between frames), so that a screen opened later appears without that cost.
    void preloadImages(const std::vector<std::string>& files);
    // Pictures the current screen has stopped showing and will not show soon: their textures
    // go at once (those still queued ahead stay queued).
    void releaseImages(const std::vector<std::string>& files) {
        if (renderer_)
            for (auto& f : files) renderer_->releasePicture(f);
    }
    void preloadGlyphs(const std::string& font, float size, const std::string& chars);
    // Sounds a screen loads whole, or streams it opens, found and decoded ahead.
    void preloadSounds(const std::vector<std::string>& files, bool stream = false);
    // Work of the app's own done in an idle slice, such as finding what to prepare (which
    // measures texts) rather than doing that while a screen is built.
    void preloadTask(std::function<void()> task);
    // Does the next piece of preloading; false when none is left.
    bool preloadOne();
    // True when the last preloadOne() only found a decoding thread still at work: the caller
    // may wait a little (for it or for input) before the next.
    bool preloadWaiting() const { return preloadWaiting_; }
    // Draws the stage offscreen (making an offscreen renderer on first use) and saves a PNG.
    bool screenshot(const std::string& path);

    // removed objects wait here until the current event is over
    void discard(std::unique_ptr<Object> o) override;
    void collectGarbage() { stage_->collectGarbage(); }

private:
    // The display objects' observer.
    void objectRemoving(Object* o) override { transitions_.cancel(o); }
    void objectDestroyed(Object* o) override;
    void imageCreated(const std::string& file) override { assets_.checkImageFile(file); }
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
    Trace trace_;
    Assets assets_;
    Random random_;
    std::unique_ptr<Stage> stage_;
    Transitions transitions_;
    Timers timers_;
    Scenes scenes_;
    SystemServices services_;
    std::vector<ScrollView*> scrollViews_;
    Input input_;
    Files files_;
    Audio audio_;
    std::unique_ptr<FontBackend> fonts_;
    std::unique_ptr<Renderer> renderer_;
    std::vector<Preload> preload_;
    bool preloadWaiting_ = false;
    std::function<void()> endingHandler_;
};

// The runtime now in force.
Runtime& rt();
bool hasRuntime();

}  // namespace plat
