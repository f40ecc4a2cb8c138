#include "runtime.h"

#include "host.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include <cstring>

#include "access.h"
#include "assets.h"
#include "audio.h"
#include "backend.h"
#include "files.h"
#include "input.h"
#include "legibility.h"
#include "random.h"
#include "scenes.h"
#include "services.h"
#include "stage.h"
#include "text_layout.h"
#include "timers.h"
#include "trace.h"
#include "transitions.h"
#include "widgets.h"

namespace plat {

namespace {
Runtime* g_current = nullptr;
}  // namespace

Runtime& rt() { return *g_current; }
bool hasRuntime() { return g_current != nullptr; }

Runtime::Runtime(Options opts)
    : opts_(std::move(opts)),
      trace_(std::make_unique<Trace>(clock_, opts_.keepTrace, opts_.echoLog)),
      assets_(std::make_unique<Assets>(opts_.assetDir, *trace_)),
      random_(std::make_unique<Random>()),
      stage_(std::make_unique<Stage>()),
      transitions_(std::make_unique<Transitions>(clock_)),
      timers_(std::make_unique<Timers>(clock_)),
      // What the last screen queued for preloading is for the pages it leads to.
      scenes_(std::make_unique<Scenes>(stage_->scenes(), clock_, *trace_,
                                       [this] {
                                           // A new screen starts with no ring until a key moves it.
                                           keyboard_->hide();
                                           preload_.clear();
                                           if (renderer_) renderer_->newEpoch();
                                           audio_->releaseIdle();
                                       })),
      services_(std::make_unique<SystemServices>(stage_->alerts(), opts_.device, opts_.headless, *trace_)),
      input_(std::make_unique<Input>(*stage_, *scenes_, *services_, opts_.device, *trace_, scrollViews_)),
      keyboard_(std::make_unique<KeyboardFocus>()),
      files_(std::make_unique<Files>(opts_.dataDir, *trace_)),
      audio_(std::make_unique<Audio>(clock_, *trace_, *assets_)) {
    g_current = this;
    // A file written is copied into the browser's lasting storage.
    files_->onChanged = [this](const std::string& name) { services_->filesChanged(name); };
    fonts_ = makeFontBackend(*assets_, *trace_);
    setStageObserver(this);
    setWidgetClock(&clock_);
    setFontSource(fonts_.get());
    setTextScale(opts_.textScale.value_or(1));
    random_->seed(opts_.seed ? *opts_.seed : static_cast<uint32_t>(std::time(nullptr)));
    measureContrast();
    stage_->contrast.on = opts_.highContrast;
    input_->setFocusKeys([this](const std::string& k) { return keyboard_->key(*this, k); },
                         [this] { keyboard_->hide(); });
    scenes_->setCutsOnly(lessMotion());
}

void Runtime::setLessMotion(bool on) {
    lessMotion_ = on;
    scenes_->setCutsOnly(lessMotion());
}

// What high contrast counts as large text and where it looks, at the device's present size.
void Runtime::measureContrast() {
    stage_->contrast.largeText = largeTextSize(float(opts_.device.W));
    stage_->contrast.width = float(opts_.device.W);
    stage_->contrast.height = float(opts_.device.H);
}

bool Runtime::highContrast() const { return stage_->contrast.on; }
void Runtime::setHighContrast(bool chosen) {
    contrastChosen_ = chosen;
    stage_->contrast.on = opts_.highContrast || chosen;
}

Group* Runtime::root() { return stage_->root(); }
Channels& Runtime::audio() { return *audio_; }
const Channels& Runtime::audio() const { return *audio_; }
void Runtime::releaseImages(const std::vector<std::string>& files) {
    if (renderer_)
        for (auto& f : files) renderer_->releasePicture(f);
}
void Runtime::setServices(std::unique_ptr<Services> s) { services_->setBackend(std::move(s)); }
void Runtime::setAudioDevice(std::unique_ptr<AudioDevice> a) { audio_->setDevice(std::move(a)); }
void Runtime::setRenderer(std::unique_ptr<Renderer> r) {
    renderer_ = std::move(r);
    if (renderer_) renderer_->reportProblemsTo(trace_.get());
}
void Host::setServices(std::unique_ptr<Services> s) { r_.setServices(std::move(s)); }
void Host::setAudioDevice(std::unique_ptr<AudioDevice> a) { r_.setAudioDevice(std::move(a)); }
void Host::setRenderer(std::unique_ptr<Renderer> r) { r_.setRenderer(std::move(r)); }
void Runtime::collectGarbage() { stage_->collectGarbage(); }
void Runtime::objectRemoving(Object* o) { transitions_->cancel(o); }
void Runtime::imageCreated(const std::string& file) { assets_->checkImageFile(file); }

std::tm Runtime::localTime() const {
    static const int64_t kHeadlessEpoch = 1773513000;  // 2026-03-14 18:30 UTC, a Saturday evening
    std::time_t t = opts_.epoch      ? std::time_t(*opts_.epoch + int64_t(clock_.now() / 1000))
                    : opts_.headless ? std::time_t(kHeadlessEpoch + int64_t(clock_.now() / 1000))
                                     : std::time(nullptr);  // the window's clock is the wall's
    std::tm tm{};
    if (opts_.headless)
        gmtime_r(&t, &tm);
    else
        localtime_r(&t, &tm);
    return tm;
}

bool Runtime::exportFile(const std::string& name, const std::string& mime, const std::string& bytes,
                         std::string* where, std::string* err) {
    Services::Export e = services_->exportFile(name, mime, bytes);
    if (e.handled) {
        if (where) *where = e.where;
        if (err) *err = e.error;
        if (!e.ok) trace_->log("export failed: " + e.error);
        return e.ok;
    }
    // The user's documents folder; headless runs keep everything in their data directory.
    std::string dir = services_->userDocumentsDir();
    if (dir.empty()) dir = files_->documentsDir();
    // Never over an earlier export, which the user may have sent or changed since: a name that
    // is taken gets this export's date and time (and a number, should that be taken too).
    std::string file = name;
    if (!dir.empty()) {
        const std::string folder = dir.back() == '/' ? dir : dir + "/";
        std::error_code ec;
        if (std::filesystem::exists(folder + file, ec)) {
            const size_t dot = name.rfind('.');
            const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
            const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
            const std::tm t = localTime();
            char stamp[64];
            std::snprintf(stamp, sizeof stamp, "-%04d-%02d-%02d-%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                          t.tm_mday, t.tm_hour, t.tm_min);
            const std::string dated = stem + stamp;
            file = dated + ext;
            for (int k = 2; std::filesystem::exists(folder + file, ec) && k < 1000; ++k) {
                file = dated;
                file += "-" + std::to_string(k);
                file += ext;
            }
        }
    }
    FileError fe;
    if (dir.empty() || !files_->replaceFile(file, bytes, &fe, dir)) {
        std::string msg = dir.empty() ? name + ": no folder to write into" : fe.message;
        trace_->log("export failed: " + msg);
        if (err) *err = msg;
        return false;
    }
    if (where) *where = (dir.back() == '/' ? dir : dir + "/") + file;
    return true;
}

Runtime::~Runtime() {
    transitions_->clear();
    timers_->cancelAll();
    services_->clear();
    scenes_->clear();
    stage_->collectGarbage();
    stage_.reset();
    renderer_.reset();  // after the stage: texts hold textures of this renderer
    audio_->closeDevice();
    // A newer runtime may have taken over already; its hooks stay.
    if (stageObserver() == this) {
        setStageObserver(nullptr);
        setWidgetClock(nullptr);
        setFontSource(nullptr);
    }
    if (g_current == this) g_current = nullptr;
}

void Runtime::discard(std::unique_ptr<Object> o) {
    // While the stage itself is being torn down, a removed object goes at once.
    if (stage_) stage_->discard(std::move(o));
}

void Runtime::objectDestroyed(Object* o) {
    input_->objectRemoved(o);
    transitions_->cancel(o);
    scenes_->objectRemoved(o);
    scrollViews_.erase(std::remove(scrollViews_.begin(), scrollViews_.end(), o), scrollViews_.end());
}

double Runtime::nextDue() const {
    return std::min({timers_->nextDue(), transitions_->nextDue(), scenes_->nextFadeEnd()});
}

bool Runtime::animating() const {
    if (!transitions_->empty() || scenes_->fading()) return true;
    for (auto* s : scrollViews_)
        if (s->moving()) return true;
    return false;
}

bool Runtime::stepFrame(double t) {
    bool changed = nextDue() <= t || animating();
    advanceTo(t);
    return changed;
}

void Runtime::runDue(double t) {
    transitions_->apply(t, true);
    timers_->runDue(t);
    scenes_->stepFades(t);
    stage_->collectGarbage();
}

void Runtime::settle(double t) {
    transitions_->apply(t, true);
    scenes_->stepFades(t);
    auto views = scrollViews_;  // a step may remove a view
    for (auto* s : views) s->step(t);
    stage_->collectGarbage();
    keyboard_->drawRing(*this);
}

void Runtime::preloadImages(const std::vector<std::string>& files) {
    for (auto& f : files) preload_.push_back({Preload::Picture, f, 0, ""});
}

void Runtime::keepImages(const std::vector<std::string>& files) {
    if (renderer_)
        for (auto& f : files) renderer_->keepPicture(f);
}

void Runtime::preloadGlyphs(const std::string& font, float nominal, const std::string& chars) {
    // The screens name their sizes as asked for; the texts are drawn at the text scale.
    const float size = nominal * textScale();
    // A few letters per slice: at a large size each glyph takes about a millisecond.
    const int perSlice = 4;
    // Opening the face at a new size (parsing it, shaping tables) is a slice of its own.
    preload_.push_back({Preload::Glyphs, font, size, ""});
    std::string part;
    int n = 0;
    for (char c : chars) {
        bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (starts && n == perSlice) {
            preload_.push_back({Preload::Glyphs, font, size, part});
            part.clear();
            n = 0;
        }
        if (starts) ++n;
        part += c;
    }
    if (!part.empty()) preload_.push_back({Preload::Glyphs, font, size, part});
}

void Runtime::preloadSounds(const std::vector<std::string>& files, bool stream) {
    for (auto& f : files) preload_.push_back({stream ? Preload::Stream : Preload::Sound, f, 0, ""});
}

void Runtime::preloadTask(std::function<void()> task) {
    preload_.push_back({Preload::Task, "", 0, "", std::move(task)});
}

bool Runtime::preloadOne() {
    // What a decoding thread is working on finishes before the next item starts: one at a time
    // keeps the queue's order and what is decoded ahead within its budgets.
    const bool picture = renderer_ && renderer_->preparing();
    preloadWaiting_ = audio_->preparing() || picture;
    if (preloadWaiting_) return true;
    while (!preload_.empty()) {
        Preload p = std::move(preload_.front());
        preload_.erase(preload_.begin());
        switch (p.what) {
            case Preload::Picture:
                if (!renderer_) continue;
                renderer_->preload(p.file);
                return true;
            case Preload::Glyphs:
                if (!renderer_) continue;
                renderer_->preloadGlyphs(p.file, p.size, p.chars);
                return true;
            case Preload::Task: p.task(); return true;
            case Preload::Sound:
            case Preload::Stream:
                if (audio_->prepare(p.file, p.what == Preload::Stream)) return true;
                continue;
        }
    }
    return false;
}

void Runtime::holdChangesForPictures(bool on) {
    if (on)
        scenes_->setReady([this](Group* view) { return !renderer_ || renderer_->picturesReady(*view); });
    else
        scenes_->setReady(nullptr);
}

void Runtime::storageProblem(const std::string& kind, const std::vector<std::string>& files, int code) {
    std::string list;
    for (const auto& f : files) list += (list.empty() ? "" : ", ") + f;
    trace_->log("storage " + kind + (list.empty() ? "" : ": " + list) +
                (code > 0 ? std::string(": ") + std::strerror(code) : ""));
    if (kind == "read") files_->unreadable = "the stored documents could not be read";
    if (storageHandler_) storageHandler_(kind, files, code);
}

void Runtime::appEnding(const std::string& why) {
    trace_->emit({{"ev", "ending"}, {"why", why}});
    if (endingHandler_) endingHandler_();
}

bool Runtime::setDevice(const Device& d) {
    Device& now = opts_.device;  // the services and the input read it where it is
    if (d.W == now.W && d.H == now.H && d.T == now.T && d.screenW == now.screenW && d.screenH == now.screenH)
        return false;
    now = d;
    measureContrast();
    trace_->emit({{"ev", "device"}, {"W", d.W}, {"H", d.H}, {"T", d.T}});
    input_->touchCancel();  // where the finger is means another place now
    preload_.clear();       // queued at the old sizes; the screen shown again queues its own
    if (renderer_ && !renderer_->resize(now)) renderer_.reset();  // the next screenshot makes one
    if (layoutHandler_)
        layoutHandler_();
    else
        services_->layoutAgain();
    return true;
}

bool Runtime::setSystemWishes(bool reducedMotion, bool highContrast) {
    if (reducedMotion == opts_.reducedMotion && highContrast == opts_.highContrast) return false;
    opts_.reducedMotion = reducedMotion;
    opts_.highContrast = highContrast;
    trace_->emit({{"ev", "systemWishes"}, {"reducedMotion", reducedMotion}, {"highContrast", highContrast}});
    scenes_->setCutsOnly(lessMotion());
    stage_->contrast.on = highContrast || contrastChosen_;
    // A screen decides at its build what moves (a pulse, a growing part) and what its settings
    // rows say of the system: it is built again in place, as for a new size.
    if (layoutHandler_)
        layoutHandler_();
    else
        services_->layoutAgain();
    return true;
}

bool Runtime::screenshot(const std::string& path) {
    advanceTo(clock_.now());
    if (!renderer_) setRenderer(makeOffscreenRenderer(opts_.device, assets_->dir(), assets_->fontDir()));
    if (!renderer_ || !renderer_->draw(*stage_)) return false;
    return renderer_->savePNG(path);
}

}  // namespace plat
