// The layer's one context: clock, stage, input, animation, timers, scenes, audio, system
// services, device metrics, files and random numbers. One Runtime exists at a time; a test
// makes a fresh one for a clean world.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend.h"
#include "display.h"

namespace plat {

using json = nlohmann::json;

// ---- device ----------------------------------------------------------------------------------
struct Device {
    int W = 720, H = 1280;  // content size in device pixels
    float T = 0;            // top inset of the safe area
    float Ws = 720, Hs = 1280;
    std::string platform = "android";  // "android", "ios" or the desktop's name
    std::string build = "2026.3706";
};
// Profiles: "720x1280" (default headless), "1080x2340", "750x1334", "1125x2436", or a literal
// "WxH[+T][:android|:ios]". Returns nullopt for a malformed name.
std::optional<Device> deviceProfile(const std::string& name);

// ---- easing and transitions ----------------------------------------------------------------
enum class Easing { Linear, OutBack, InBack };
float ease(Easing e, float t);  // t in 0..1

struct TweenProps {
    std::optional<float> x, y, xScale, yScale, alpha;
};
struct TweenOptions {
    double time = 500;
    double delay = 0;
    Easing easing = Easing::Linear;
    std::function<void()> onComplete;
};

// ---- audio -----------------------------------------------------------------------------------
struct Sound {
    Sound() { ++liveCount(); }
    ~Sound() { --liveCount(); }
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;
    // Sounds alive in the process: a page that keeps its sounds after it is discarded leaks.
    static int& liveCount() {
        static int n = 0;
        return n;
    }
    std::string file;
    bool stream = false;
    bool ok = false;
    double durationMs = 0;
    std::shared_ptr<SoundData> data;
};
using SoundHandle = std::shared_ptr<Sound>;

// ---- alerts ----------------------------------------------------------------------------------
// button: 1..n for a button, 0 when the alert was closed without one.
using AlertListener = std::function<void(int button)>;

// ---- keys ------------------------------------------------------------------------------------
struct KeyEvent {
    std::string key;  // "back", "volumeUp", "a", ...
    std::string phase;  // "down" or "up"
};
using KeyHandler = std::function<bool(const KeyEvent&)>;

// ---- scenes ----------------------------------------------------------------------------------
struct Scene;
struct SceneHandlers {
    std::function<void(Scene&)> create, show, hide, destroy;
};
struct Scene {
    std::string id;
    Group* view = nullptr;
    SceneHandlers handlers;
};
using SceneFactory = std::function<SceneHandlers()>;  // runs the module's load-time work

// ---- files -----------------------------------------------------------------------------------
// Test seam: makes the files layer fail at one step, as a broken disk would.
struct FileFaults {
    bool openRead = false;  // reading is refused (EACCES), as for a file of another user
    bool openWrite = false, write = false, fsync = false, rename = false;
    bool readOnly = false;  // the file system is mounted read-only (EROFS)
    bool diskFull = false;  // write fails with ENOSPC after a partial write
};

struct Options {
    bool headless = true;
    Device device;
    std::string assetDir;
    std::string dataDir;  // empty: the system's per-app directory
    std::optional<uint32_t> seed;
    bool echoLog = false;  // copy log lines to stderr
    bool keepTrace = true; // keep every effect in memory for trace() (tests); the app does not
};

class Stage;
class ScrollView;

class Runtime {
public:
    explicit Runtime(Options opts);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    const Options& options() const { return opts_; }
    const Device& device() const { return opts_.device; }

    // clock
    double now() const { return now_; }
    // Runs every timer, animation and completion that falls due up to `t`, each at its own
    // exact time, then leaves the clock at t.
    void advanceTo(double t);
    void advance(double ms) { advanceTo(now_ + ms); }
    // True while something moves by itself (animation, cross-fade, scroll momentum).
    bool animating() const;
    // Time of the next timer or animation boundary, or +inf.
    double nextDue() const;

    // display
    Stage& stage() { return *stage_; }
    Group* root();

    // input (screen coordinates in device pixels)
    void touchDown(float x, float y);
    void touchMove(float x, float y);
    void touchUp(float x, float y);
    bool touchActive() const;
    // A mouse wheel or touch-pad scroll at a point: moves the scroll area under it by dy (and
    // dx) content units, positive towards the content's end, within the limits of a drag.
    // False when no scroll area lies under the point.
    bool wheel(float x, float y, float dy, float dx = 0);
    // Page Up, Page Down, Home and End ("pageup", "pagedown", "home", "end") scroll the
    // current screen's main scroll area; then every key goes to the key handler. A second
    // "down" before the "up" is the key's auto-repeat and is ignored. releaseKeys() forgets
    // held keys whose "up" will not come (focus lost).
    void key(const std::string& key, const std::string& phase);
    void releaseKeys() { heldKeys_.clear(); }
    // The current screen's largest visible scroll area, or null.
    ScrollView* mainScrollView();
    void setKeyHandler(KeyHandler h) { keyHandler_ = std::move(h); }

    // transitions
    int to(Object* o, const TweenProps& p, TweenOptions opt);
    void cancelTransitions(Object* o);
    void cancelTransition(int id);

    // timers
    int performWithDelay(double ms, std::function<void()> fn);
    void cancelTimer(int id);
    void cancelAllTimers();
    size_t pendingTimers() const { return timers_.size(); }

    // scenes
    void registerScene(const std::string& id, SceneFactory f);
    bool gotoScene(const std::string& id, const std::string& effect = "crossFade", double ms = 0);
    void removeHidden();
    void removeScene(const std::string& id);
    std::string currentSceneId() const;
    Scene* scene(const std::string& id);
    std::vector<std::string> sceneIds() const;  // existing scenes, current last
    bool fading() const;

    // audio (channels 1..8)
    SoundHandle loadSound(const std::string& file);
    SoundHandle loadStream(const std::string& file);
    int play(const SoundHandle& s, int channel, int loops = 0);
    void stop(int channel);
    void stopAll();
    void setVolume(int channel, float v);
    float volume(int channel) const;
    bool isPlaying(int channel) const;
    std::string channelFile(int channel) const;  // the file on the channel while it plays
    bool audioAvailable() const { return audioOk_; }

    // system
    void alert(const std::string& title, const std::string& message,
               const std::vector<std::string>& buttons, AlertListener listener);
    bool alertOpen() const { return !alerts_.empty(); }
    void answerAlert(int button);  // 0 = close without a button
    json openAlert() const;         // title, message, buttons of the topmost alert, or null
    void share(const std::string& service, const std::string& url, const std::string& image);
    void openURL(const std::string& url);
    void setIdleTimer(bool on);
    bool idleTimer() const { return idle_; }
    void setStatusBarDefault() {}
    std::string platformName() const { return opts_.device.platform; }
    std::string buildString() const { return opts_.device.build; }
    // A developer-log line: always in the trace, and on the terminal unless `echo` is false
    // (a normal state worth recording but not worth alarming anyone with).
    void log(const std::string& text, bool echo = true);
    // Logs a missing or unreadable asset once per file and run: a screen that is visited again,
    // or that shows the same picture many times, does not repeat the line.
    void logAssetProblem(const std::string& file, const std::string& text);
    // Logs a picture file that is missing; each file is looked at once per run, not at every
    // visit of every screen that shows it.
    void checkImageFile(const std::string& file);

    // files
    std::string documentsDir();
    std::string pathForFile(const std::string& name);  // in the documents directory
    // The file's first few kilobytes (a regular file only), or nullopt with the system's message
    // in *err and its code in *code: ENOENT is "no such file" (nothing saved yet); any other
    // code (-1: not a regular file, -2: no documents directory) is a real failure.
    std::optional<std::string> readFile(const std::string& name, std::string* err, int* code = nullptr);
    // Replaces the file atomically: a uniquely named temporary file in the same directory
    // (created exclusively, mode 0600), fsync, rename, fsync of the directory. On failure the old
    // file is untouched and *err holds the system's message (*code its code, -2 for no documents
    // directory). Stale temporary files of the name
    // that no running instance holds are removed first.
    bool replaceFile(const std::string& name, const std::string& content, std::string* err, int* code = nullptr);
    FileFaults faults;

    // The app is about to end (its window closed, the system terminating it) or to go to the
    // background, where a phone may end it without asking: the handler finishes pending writes.
    void setEndingHandler(std::function<void()> h) { endingHandler_ = std::move(h); }
    void appEnding(const std::string& why);

    // random
    int random(int n);  // uniform in 1..n
    void seedRandom(uint32_t s) { rng_.seed(s); }

    // assets
    std::string assetPath(const std::string& file) const;
    std::string fontPath(const std::string& fontFile) const;  // maps the screens' names
    FontBackend& fonts() { return *fonts_; }

    // trace
    void emit(json ev);  // adds "t"
    const std::vector<json>& trace() const { return trace_; }
    void setTraceSink(std::function<void(const json&)> sink) { traceSink_ = std::move(sink); }

    // services used by the window backend
    void setServices(std::unique_ptr<Services> s) { services_ = std::move(s); }
    void setAudioDevice(std::unique_ptr<AudioDevice> a);
    void setRenderer(std::unique_ptr<Renderer> r) { renderer_ = std::move(r); }
    Renderer* renderer() { return renderer_.get(); }
    // Pictures to decode and glyphs to rasterise while the app is idle (the window does it
    // between frames), so that a screen opened later appears without that cost.
    void preloadImages(const std::vector<std::string>& files) {
        for (auto& f : files) preload_.push_back({Preload::Picture, f, 0, ""});
    }
    void preloadGlyphs(const std::string& font, float size, const std::string& chars);
    // Sounds a screen loads whole, and streams it opens, found and decoded ahead.
    void preloadSounds(const std::vector<std::string>& files, bool stream = false);
    // Does the next piece of preloading; false when none is left.
    bool preloadOne();
    // Draws the stage offscreen (making an offscreen renderer on first use) and saves a PNG.
    bool screenshot(const std::string& path);

    // internals for display objects
    void objectRemoved(Object* o);
    void discard(std::unique_ptr<Object> o) { graveyard_.push_back(std::move(o)); }
    void collectGarbage();
    void registerScrollView(ScrollView* s) { scrollViews_.push_back(s); }

private:
    struct Tween {
        int id;
        Object* obj;
        TweenProps to, from;
        TweenOptions opt;
        double start;
        bool started = false;
    };
    struct Timer {
        int id;
        double due;
        uint64_t seq;
        std::function<void()> fn;
    };
    struct Channel {
        SoundHandle sound;
        double start = 0;
        int loops = 0;
        bool active = false;
    };
    struct AlertState {
        int id;
        std::vector<std::string> buttons;
        AlertListener listener;
        Group* view;
        std::string title, message;
    };
    struct Fade {
        Group* in = nullptr;
        Group* out = nullptr;
        double start = 0, ms = 0;
    };
    struct Touch;

    void applyTweens(double t, bool fireCompletions);
    void stepScroll(double t);
    void finishFade(double t);
    void closeAlert(int button);
    void buildAlertView(AlertState& a);
    SoundHandle openSound(const std::string& file, bool stream);
    bool onLeftScreen(const Object* o) const;

    Options opts_;
    double now_ = 0;
    std::unique_ptr<Stage> stage_;
    std::unique_ptr<FontBackend> fonts_;
    std::unique_ptr<Services> services_;
    std::unique_ptr<AudioDevice> audio_;
    std::unique_ptr<Renderer> renderer_;
    struct Preload {
        enum What { Picture, Glyphs, Sound, Stream } what;
        std::string file;  // the picture or sound, or the font
        float size = 0;
        std::string chars;
    };
    double soundLength(const std::string& path);
    std::vector<Preload> preload_;
    bool audioOk_ = false;
    std::vector<Tween> tweens_;
    int nextTweenId_ = 1;
    std::vector<Timer> timers_;
    int nextTimerId_ = 1;
    uint64_t timerSeq_ = 0;
    std::map<std::string, SceneFactory> factories_;
    std::vector<std::unique_ptr<Scene>> scenes_;  // current is scenes_.back() when set
    Scene* current_ = nullptr;
    std::vector<Fade> fades_;
    Channel channels_[9];
    float volumes_[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::vector<AlertState> alerts_;
    int nextAlertId_ = 1;
    bool idle_ = true;
    KeyHandler keyHandler_;
    std::function<void()> endingHandler_;
    std::set<std::string> heldKeys_;
    std::mt19937 rng_;
    std::vector<json> trace_;
    std::function<void(const json&)> traceSink_;
    std::vector<std::unique_ptr<Object>> graveyard_;
    std::unique_ptr<Touch> touch_;
    std::string docDir_;
    bool docTried_ = false;
    std::vector<ScrollView*> scrollViews_;
    std::map<std::string, bool> assetLogged_;
    std::map<std::string, bool> imageChecked_;
    std::map<std::string, double> soundLengths_;  // by path, as the file's frames give it
    friend class Stage;
    friend class ScrollView;
};

// The runtime now in force.
Runtime& rt();
bool hasRuntime();

// The stage: the root of all drawing. Layers, bottom to top: scenes, then objects drawn
// straight onto the stage (the splash), then alerts.
class Stage {
public:
    Stage();
    Group* root() { return &root_; }
    Group* scenes() { return scenes_; }
    Group* top() { return top_; }
    Group* alerts() { return alerts_; }
    // What shows where no object is drawn (e.g. while a screen fades in over nothing).
    Color clearColor{0, 0, 0, 1};

private:
    Group root_;
    Group* scenes_;
    Group* top_;
    Group* alerts_;
};

}  // namespace plat
