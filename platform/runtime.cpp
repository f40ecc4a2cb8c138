#include "runtime.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <limits>

#include "mp3info.h"
#include "widgets.h"

namespace plat {

namespace {
Runtime* g_current = nullptr;
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

Runtime& rt() { return *g_current; }
bool hasRuntime() { return g_current != nullptr; }

Stage::Stage() {
    scenes_ = newGroup(&root_);
    top_ = newGroup(&root_);
    alerts_ = newGroup(&root_);
}

struct Runtime::Touch {
    bool active = false;
    float x0 = 0, y0 = 0, x = 0, y = 0;
    Object* focus = nullptr;
    std::vector<Object*> taps;
};

// ---- easing ------------------------------------------------------------------------------------
float ease(Easing e, float t) {
    const float s = 1.70158f;
    switch (e) {
        case Easing::Linear: return t;
        case Easing::OutBack: {
            float u = t - 1;
            return u * u * ((s + 1) * u + s) + 1;
        }
        case Easing::InBack: return t * t * ((s + 1) * t - s);
    }
    return t;
}

// ---- device profiles ---------------------------------------------------------------------------
std::optional<Device> deviceProfile(const std::string& name) {
    Device d;
    auto set = [&](int w, int h, float t, const char* plat) {
        d.W = w;
        d.H = h;
        d.T = t;
        d.Ws = float(w);
        d.Hs = float(h) - t;
        d.platform = plat;
        return d;
    };
    if (name == "720x1280" || name == "android-720") return set(720, 1280, 0, "android");
    if (name == "1080x2340" || name == "android-1080") return set(1080, 2340, 80, "android");
    if (name == "750x1334" || name == "ios-750") return set(750, 1334, 40, "ios");
    if (name == "1125x2436" || name == "ios-1125") return set(1125, 2436, 132, "ios");
    // Literal form WxH[+T][:android|:ios]
    int w = 0, h = 0;
    float t = 0;
    std::string plat = "android";
    std::string rest = name;
    auto colon = rest.find(':');
    if (colon != std::string::npos) {
        plat = rest.substr(colon + 1);
        rest = rest.substr(0, colon);
        if (plat != "android" && plat != "ios") return std::nullopt;
    }
    auto plus = rest.find('+');
    std::string wh = rest.substr(0, plus);
    if (plus != std::string::npos) {
        try {
            size_t used = 0;
            t = std::stof(rest.substr(plus + 1), &used);
            if (used != rest.size() - plus - 1 || t < 0) return std::nullopt;
        } catch (...) {
            return std::nullopt;
        }
    }
    auto x = wh.find('x');
    if (x == std::string::npos) return std::nullopt;
    try {
        size_t u1 = 0, u2 = 0;
        w = std::stoi(wh.substr(0, x), &u1);
        h = std::stoi(wh.substr(x + 1), &u2);
        if (u1 != x || u2 != wh.size() - x - 1) return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    if (w < 100 || h < 100 || w > 8000 || h > 8000 || t >= h / 2) return std::nullopt;
    return set(w, h, t, plat.c_str());
}

// ---- runtime -----------------------------------------------------------------------------------
Runtime::Runtime(Options opts) : opts_(std::move(opts)), touch_(std::make_unique<Touch>()) {
    g_current = this;
    stage_ = std::make_unique<Stage>();
    fonts_ = makeFontBackend(opts_.assetDir + "/fonts");
    rng_.seed(opts_.seed ? *opts_.seed : static_cast<uint32_t>(std::time(nullptr)));
}

Runtime::~Runtime() {
    tweens_.clear();
    timers_.clear();
    fades_.clear();
    alerts_.clear();
    scenes_.clear();
    current_ = nullptr;
    graveyard_.clear();
    stage_.reset();
    renderer_.reset();  // after the stage: texts hold textures of this renderer
    if (audio_) audio_->stopAll();
    audio_.reset();
    g_current = nullptr;
}

Group* Runtime::root() { return stage_->root(); }

void Runtime::setAudioDevice(std::unique_ptr<AudioDevice> a) {
    audio_ = std::move(a);
    audioOk_ = audio_ && audio_->open();
    if (!audioOk_) {
        log("audio: no device could be opened; going on silently");
        audio_.reset();
    }
}

void Runtime::emit(json ev) {
    if (!traceSink_ && !opts_.keepTrace) return;  // nobody reads the trace (the app, soak runs)
    json out = {{"t", std::round(now_ * 1000) / 1000}};
    for (auto& [k, v] : ev.items()) out[k] = v;
    if (traceSink_) traceSink_(out);
    if (opts_.keepTrace) trace_.push_back(std::move(out));
}

void Runtime::log(const std::string& text, bool echo) {
    emit({{"ev", "log"}, {"text", text}});
    if (opts_.echoLog && echo) std::cerr << text << "\n";
}

void Runtime::checkImageFile(const std::string& file) {
    if (imageChecked_[file]) return;
    imageChecked_[file] = true;
    std::string path = assetPath(file);
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        logAssetProblem(file, "image missing: " + file);
    else
        fclose(f);
}

void Runtime::logAssetProblem(const std::string& file, const std::string& text) {
    if (assetLogged_[file]) return;
    assetLogged_[file] = true;
    log(text);
}

void Runtime::objectRemoved(Object* o) {
    if (touch_->focus == o) touch_->focus = nullptr;
    auto& taps = touch_->taps;
    taps.erase(std::remove(taps.begin(), taps.end(), o), taps.end());
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [&](auto& t) { return t.obj == o; }),
                  tweens_.end());
    fades_.erase(std::remove_if(fades_.begin(), fades_.end(),
                                [&](auto& f) { return f.in == o || f.out == o; }),
                 fades_.end());
    scrollViews_.erase(std::remove(scrollViews_.begin(), scrollViews_.end(), o), scrollViews_.end());
}

void Runtime::collectGarbage() {
    while (!graveyard_.empty()) {
        auto g = std::move(graveyard_);
        graveyard_.clear();
        g.clear();
    }
}

// ---- clock -------------------------------------------------------------------------------------
double Runtime::nextDue() const {
    double n = kInf;
    for (auto& t : timers_) n = std::min(n, t.due);
    for (auto& tw : tweens_) n = std::min(n, tw.started ? tw.start + tw.opt.time : tw.start);
    for (auto& f : fades_) n = std::min(n, f.start + f.ms);
    return n;
}

bool Runtime::animating() const {
    if (!tweens_.empty() || !fades_.empty()) return true;
    for (auto* s : scrollViews_)
        if (s->moving()) return true;
    return false;
}

void Runtime::advanceTo(double t) {
    if (t < now_) t = now_;
    for (int guard = 0; guard < 1000000; ++guard) {
        double next = nextDue();
        if (next > t) break;
        now_ = std::max(now_, next);
        applyTweens(now_, true);
        // Timers due now, earliest first; a callback may add or cancel timers.
        for (;;) {
            auto it = std::min_element(timers_.begin(), timers_.end(), [](auto& a, auto& b) {
                return a.due < b.due || (a.due == b.due && a.seq < b.seq);
            });
            if (it == timers_.end() || it->due > now_) break;
            auto fn = std::move(it->fn);
            timers_.erase(it);
            fn();
        }
        finishFade(now_);
        collectGarbage();
    }
    now_ = t;
    applyTweens(now_, true);
    finishFade(now_);
    stepScroll(now_);
    collectGarbage();
}

// ---- transitions -------------------------------------------------------------------------------
int Runtime::to(Object* o, const TweenProps& p, TweenOptions opt) {
    if (!o || o->removed()) return 0;
    Tween tw{nextTweenId_++, o, p, {}, std::move(opt), 0};
    tw.start = now_ + std::max(0.0, tw.opt.delay);
    tw.opt.time = std::max(0.0, tw.opt.time);
    tweens_.push_back(std::move(tw));
    return tweens_.back().id;
}

void Runtime::cancelTransitions(Object* o) {
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [&](auto& t) { return t.obj == o; }),
                  tweens_.end());
}

void Runtime::cancelTransition(int id) {
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [&](auto& t) { return t.id == id; }),
                  tweens_.end());
}

void Runtime::applyTweens(double t, bool fireCompletions) {
    std::vector<Tween> done;
    for (size_t k = 0; k < tweens_.size();) {
        Tween& tw = tweens_[k];
        if (!tw.started && t >= tw.start) {
            tw.started = true;
            Object* o = tw.obj;
            tw.from.x = o->x;
            tw.from.y = o->y;
            tw.from.xScale = o->xScale;
            tw.from.yScale = o->yScale;
            tw.from.alpha = o->alpha;
        }
        if (!tw.started) {
            ++k;
            continue;
        }
        double p = tw.opt.time > 0 ? std::clamp((t - tw.start) / tw.opt.time, 0.0, 1.0) : 1.0;
        float e = p >= 1.0 ? 1.0f : ease(tw.opt.easing, float(p));
        Object* o = tw.obj;
        auto lerp = [&](const std::optional<float>& to, const std::optional<float>& from, float& v) {
            if (to) v = *from + (*to - *from) * e;
        };
        lerp(tw.to.x, tw.from.x, o->x);
        lerp(tw.to.y, tw.from.y, o->y);
        lerp(tw.to.xScale, tw.from.xScale, o->xScale);
        lerp(tw.to.yScale, tw.from.yScale, o->yScale);
        lerp(tw.to.alpha, tw.from.alpha, o->alpha);
        if (p >= 1.0) {
            done.push_back(std::move(tw));
            tweens_.erase(tweens_.begin() + long(k));
        } else {
            ++k;
        }
    }
    if (!fireCompletions) return;
    std::stable_sort(done.begin(), done.end(), [](auto& a, auto& b) {
        return a.start + a.opt.time < b.start + b.opt.time;
    });
    for (auto& tw : done)
        if (tw.opt.onComplete && !tw.obj->removed()) tw.opt.onComplete();
}

// ---- timers ------------------------------------------------------------------------------------
int Runtime::performWithDelay(double ms, std::function<void()> fn) {
    timers_.push_back({nextTimerId_, now_ + std::max(0.0, ms), timerSeq_++, std::move(fn)});
    return nextTimerId_++;
}

void Runtime::cancelTimer(int id) {
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [&](auto& t) { return t.id == id; }),
                  timers_.end());
}

void Runtime::cancelAllTimers() { timers_.clear(); }

// ---- scenes ------------------------------------------------------------------------------------
void Runtime::registerScene(const std::string& id, SceneFactory f) { factories_[id] = std::move(f); }

Scene* Runtime::scene(const std::string& id) {
    for (auto& s : scenes_)
        if (s->id == id) return s.get();
    return nullptr;
}

std::string Runtime::currentSceneId() const { return current_ ? current_->id : std::string(); }

std::vector<std::string> Runtime::sceneIds() const {
    std::vector<std::string> ids;
    for (auto& s : scenes_)
        if (s.get() != current_) ids.push_back(s->id);
    if (current_) ids.push_back(current_->id);
    return ids;
}

bool Runtime::fading() const { return !fades_.empty(); }

bool Runtime::gotoScene(const std::string& id, const std::string& effect, double ms) {
    Scene* target = scene(id);
    bool fresh = false;
    if (!target) {
        auto f = factories_.find(id);
        if (f == factories_.end()) {
            log("scene not found: " + id);
            return false;
        }
        auto sc = std::make_unique<Scene>();
        sc->id = id;
        sc->view = newGroup(stage_->scenes());
        sc->view->name = "scene:" + id;
        scenes_.push_back(std::move(sc));
        target = scenes_.back().get();
        fresh = true;
        target->handlers = f->second();  // the module's load-time work
    }
    if (target == current_) return true;
    preload_.clear();  // what the last screen queued is for the pages it leads to
    if (renderer_) renderer_->newEpoch();
    bool fade = effect == "crossFade" && ms > 0;
    emit({{"ev", "scene"}, {"id", id}, {"effect", fade ? "crossFade" : "none"}, {"ms", fade ? ms : 0}});
    Scene* old = current_;
    current_ = target;
    stage_->scenes()->adopt(target->view);
    target->view->isVisible = true;
    // The old screen is hidden before the new one is built, so that its leaving work (stopping
    // sounds, writing files) is done before the next screen reads or plays anything.
    if (old && old->handlers.hide) old->handlers.hide(*old);
    if (fresh && target->handlers.create) target->handlers.create(*target);
    if (current_ != target) return true;  // the create step navigated elsewhere
    fades_.erase(std::remove_if(fades_.begin(), fades_.end(),
                                [&](auto& f) { return f.in == target->view || f.out == target->view; }),
                 fades_.end());
    if (fade) {
        target->view->alpha = 0;
        Fade f{target->view, old ? old->view : nullptr, now_, ms};
        if (old) {
            fades_.erase(std::remove_if(fades_.begin(), fades_.end(),
                                        [&](auto& g) { return g.in == old->view; }),
                         fades_.end());
        }
        fades_.push_back(f);
    } else {
        target->view->alpha = 1;
        if (old) old->view->isVisible = false;
    }
    if (target->handlers.show) target->handlers.show(*target);
    return true;
}

void Runtime::finishFade(double t) {
    for (size_t k = 0; k < fades_.size();) {
        Fade& f = fades_[k];
        double p = f.ms > 0 ? std::clamp((t - f.start) / f.ms, 0.0, 1.0) : 1.0;
        if (f.in) f.in->alpha = float(p);
        if (f.out) f.out->alpha = float(1 - p);
        if (p >= 1.0) {
            if (f.out) {
                f.out->isVisible = false;
                f.out->alpha = 1;
            }
            fades_.erase(fades_.begin() + long(k));
        } else {
            ++k;
        }
    }
}

void Runtime::removeHidden() {
    std::vector<std::string> ids;
    for (auto& s : scenes_)
        if (s.get() != current_) ids.push_back(s->id);
    for (auto& id : ids) removeScene(id);
}

void Runtime::removeScene(const std::string& id) {
    auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](auto& s) { return s->id == id; });
    if (it == scenes_.end()) return;
    std::unique_ptr<Scene> sc = std::move(*it);
    scenes_.erase(it);
    if (sc.get() == current_) {
        if (sc->handlers.hide) sc->handlers.hide(*sc);
        current_ = nullptr;
    }
    if (sc->handlers.destroy) sc->handlers.destroy(*sc);
    removeObject(sc->view);
}

// ---- audio -------------------------------------------------------------------------------------
SoundHandle Runtime::openSound(const std::string& file, bool stream) {
    auto s = std::make_shared<Sound>();
    s->file = file;
    s->stream = stream;
    std::string path = assetPath(file);
    // A page loads its sounds at every visit; the length of a file does not change while the
    // app runs, and finding it reads the whole file.
    s->durationMs = soundLength(path);
    if (s->durationMs == kNotMp3) {
        logAssetProblem(file, "sound unreadable: " + file + " (not an MP3 stream)");
        s->durationMs = -1;
        return s;
    }
    if (s->durationMs < 0) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            logAssetProblem(file, "sound missing: " + file);
            return s;
        }
        s->durationMs = audioOk_ ? decodeSoundMs(path) : -1;
        if (s->durationMs < 0) {
            logAssetProblem(file, "sound unreadable: " + file);
            return s;
        }
    }
    s->ok = true;
    if (audio_) {
        s->data = audio_->load(path, stream);
        if (!s->data) logAssetProblem(file, "sound could not be decoded: " + file);
    }
    return s;
}

double Runtime::soundLength(const std::string& path) {
    auto known = soundLengths_.find(path);
    if (known == soundLengths_.end()) known = soundLengths_.emplace(path, mp3DurationMs(path)).first;
    return known->second;
}

void Runtime::preloadGlyphs(const std::string& font, float size, const std::string& chars) {
    // A few letters per slice: at a large size each glyph takes a while.
    const int perSlice = 16;
    std::string part;
    int n = 0;
    for (size_t k = 0; k < chars.size(); ++k) {
        bool starts = (static_cast<unsigned char>(chars[k]) & 0xC0) != 0x80;
        if (starts && n == perSlice) {
            preload_.push_back({Preload::Glyphs, font, size, part});
            part.clear();
            n = 0;
        }
        if (starts) ++n;
        part += chars[k];
    }
    if (!part.empty()) preload_.push_back({Preload::Glyphs, font, size, part});
}

void Runtime::preloadSounds(const std::vector<std::string>& files, bool stream) {
    for (auto& f : files) preload_.push_back({stream ? Preload::Stream : Preload::Sound, f, 0, ""});
}

bool Runtime::preloadOne() {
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
            case Preload::Sound:
            case Preload::Stream: {
                // Finding a sound's length reads the whole file, headless too.
                std::string path = assetPath(p.file);
                if (soundLength(path) < 0 && !audio_) continue;
                if (audio_) audio_->prepare(path, p.what == Preload::Stream);
                return true;
            }
        }
    }
    return false;
}

SoundHandle Runtime::loadSound(const std::string& file) { return openSound(file, false); }
SoundHandle Runtime::loadStream(const std::string& file) { return openSound(file, true); }

int Runtime::play(const SoundHandle& s, int channel, int loops) {
    if (channel < 1 || channel > 8) channel = 1;
    if (!s || !s->ok) return channel;
    json ev = {{"ev", "play"}, {"ch", channel}, {"file", s->file}, {"loops", loops}};
    if (s->stream) ev["stream"] = true;
    emit(ev);
    // A sound opened before the device (the click, loaded during start-up) is decoded on its
    // first play.
    if (audio_ && !s->data) s->data = audio_->load(assetPath(s->file), s->stream);
    Channel& c = channels_[channel];
    c.sound = s;
    c.start = now_;
    c.loops = loops;
    c.active = true;
    if (audio_ && s->data) audio_->play(channel, s->data, s->stream, loops);
    return channel;
}

void Runtime::stop(int channel) {
    if (channel < 1 || channel > 8) return;
    emit({{"ev", "stop"}, {"ch", channel}});
    channels_[channel] = Channel{};
    if (audio_) audio_->stop(channel);
}

void Runtime::stopAll() {
    emit({{"ev", "stop"}, {"ch", "all"}});
    for (auto& c : channels_) c = Channel{};
    if (audio_) audio_->stopAll();
}

void Runtime::setVolume(int channel, float v) {
    if (channel < 1 || channel > 8) return;
    v = std::clamp(v, 0.0f, 1.0f);
    volumes_[channel] = v;
    emit({{"ev", "volume"}, {"ch", channel}, {"v", v}});
    if (audio_) audio_->volume(channel, v);
}

float Runtime::volume(int channel) const {
    return channel >= 1 && channel <= 8 ? volumes_[channel] : 0;
}

bool Runtime::isPlaying(int channel) const {
    if (channel < 1 || channel > 8) return false;
    const Channel& c = channels_[channel];
    if (!c.active || !c.sound) return false;
    if (c.loops < 0) return true;
    return now_ < c.start + c.sound->durationMs * (c.loops + 1);
}

std::string Runtime::channelFile(int channel) const {
    return isPlaying(channel) ? channels_[channel].sound->file : std::string();
}

// ---- system ------------------------------------------------------------------------------------
void Runtime::alert(const std::string& title, const std::string& message,
                    const std::vector<std::string>& buttons, AlertListener listener) {
    emit({{"ev", "alert"}, {"title", title}, {"message", message}, {"buttons", buttons}});
    AlertState a{nextAlertId_++, buttons, std::move(listener), nullptr, title, message};
    alerts_.push_back(std::move(a));
    buildAlertView(alerts_.back());
}

void Runtime::buildAlertView(AlertState& a) {
    const float W = float(opts_.device.W), H = float(opts_.device.H);
    const bool ios = opts_.device.platform == "ios";
    Group* v = newGroup(stage_->alerts());
    v->name = "alert";
    a.view = v;
    int id = a.id;
    Object* dim = newRect(v, W / 2, H / 2, W, H);
    dim->fill = {0, 0, 0, 0.45f};
    dim->name = "alert-dim";
    dim->onTouch = [](const TouchEvent&) { return true; };
    dim->onTap = [this, id](const TapEvent&) {
        if (!alerts_.empty() && alerts_.back().id == id) answerAlert(0);
        return true;
    };
    const float bw = W * (ios ? 0.72f : 0.82f);
    const float pad = W * 0.05f;
    const float titleSize = W / 20, msgSize = W / 26, btnSize = W / 24;
    const float btnH = W * 0.13f;
    Group* box = newGroup(v);
    Object* title = newText(box, a.title, 0, 0, "seguibl.ttf", titleSize, bw - 2 * pad,
                            ios ? Align::Center : Align::Left);
    title->fill = {0.1f, 0.1f, 0.12f, 1};
    Object* msg = newText(box, a.message, 0, 0, "segoeuil.ttf", msgSize, bw - 2 * pad,
                          ios ? Align::Center : Align::Left);
    msg->fill = {0.2f, 0.2f, 0.22f, 1};
    size_t n = a.buttons.size();
    bool stacked = ios ? n > 2 : n > 2;
    float btnBlock = stacked ? btnH * float(n) : btnH;
    float boxH = pad + title->height + pad * 0.5f + msg->height + pad + btnBlock;
    float top = (H - boxH) / 2;
    Object* bg = newRoundedRect(box, W / 2, H / 2, bw, boxH, W * (ios ? 0.035f : 0.012f));
    bg->fill = {0.98f, 0.98f, 0.98f, 1};
    bg->name = "alert-box";
    bg->onTouch = [](const TouchEvent&) { return true; };
    bg->onTap = [](const TapEvent&) { return true; };
    box->adopt(title);
    box->adopt(msg);
    float left = (W - bw) / 2;
    title->anchorX = ios ? 0.5f : 0;
    title->anchorY = 0;
    title->x = ios ? W / 2 : left + pad;
    title->y = top + pad;
    msg->anchorX = title->anchorX;
    msg->anchorY = 0;
    msg->x = title->x;
    msg->y = title->y + title->height + pad * 0.5f;
    float by = top + boxH - btnBlock;
    for (size_t i = 0; i < n; ++i) {
        ShapeButtonOptions o;
        o.label = a.buttons[i];
        o.fontSize = btnSize;
        o.font = "segoeuil.ttf";
        o.fillDefault = {0.98f, 0.98f, 0.98f, 1};
        o.fillOver = {0.88f, 0.9f, 0.92f, 1};
        o.labelDefault = {0.0f, 0.45f, 0.75f, 1};
        o.labelOver = {0.0f, 0.45f, 0.75f, 0.5f};
        float w = stacked ? bw - 2 : (bw - 2) / float(n);
        o.width = w;
        o.height = btnH - 2;
        int button = int(i) + 1;
        o.onRelease = [this, id, button](const TouchEvent&) {
            if (!alerts_.empty() && alerts_.back().id == id) answerAlert(button);
            return true;
        };
        Group* b = newShapeButton(box, o);
        b->name = "alert-button";
        if (stacked) {
            b->x = W / 2;
            b->y = by + btnH * (float(i) + 0.5f);
        } else {
            b->x = left + 1 + w * (float(i) + 0.5f);
            b->y = by + btnH / 2;
        }
    }
}

void Runtime::answerAlert(int button) {
    if (alerts_.empty()) return;
    AlertState a = std::move(alerts_.back());
    alerts_.pop_back();
    if (button < 0 || button > int(a.buttons.size())) button = 0;
    json ev = {{"ev", "alert-answer"}};
    if (button == 0)
        ev["button"] = "cancel";
    else
        ev["button"] = button;
    emit(ev);
    removeObject(a.view);
    if (a.listener) a.listener(button);
}

json Runtime::openAlert() const {
    if (alerts_.empty()) return nullptr;
    auto& a = alerts_.back();
    return {{"title", a.title}, {"message", a.message}, {"buttons", a.buttons}};
}

static std::string urlEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string o;
    for (unsigned char c : s) {
        if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            o += char(c);
        } else {
            o += '%';
            o += hex[c >> 4];
            o += hex[c & 15];
        }
    }
    return o;
}

void Runtime::share(const std::string& service, const std::string& url, const std::string& image) {
    emit({{"ev", "share"}, {"service", service}, {"url", url}, {"image", image}});
    // The desktop has no share sheet: the service's own web share page stands in for it.
    if (services_ && !opts_.headless && service == "facebook")
        services_->openURL("https://www.facebook.com/sharer/sharer.php?u=" + urlEncode(url));
}

void Runtime::openURL(const std::string& url) {
    emit({{"ev", "url"}, {"url", url}});
    if (services_ && !opts_.headless && !services_->openURL(url)) log("could not open " + url);
}

void Runtime::setIdleTimer(bool on) {
    idle_ = on;
    emit({{"ev", "idle"}, {"on", on}});
    if (services_ && !opts_.headless) services_->setScreenSaver(on);
}

// ---- files -------------------------------------------------------------------------------------
// The saved cards are the one thing the user stores: a read takes only a few kilobytes of a
// regular file (a FIFO would hang, /dev/zero would never end), and a replace goes through a
// uniquely named temporary file created exclusively, never through a link someone planted.
namespace {

constexpr size_t kMaxRead = 4096;  // far above the 29 bytes the app writes

std::string tempPrefix(const std::string& path) { return path + "."; }
bool isTempName(const std::string& file, const std::string& base) {
    return file.size() > base.size() + 5 && file.compare(0, base.size() + 1, base + ".") == 0 &&
           file.compare(file.size() - 4, 4, ".tmp") == 0 && file != base + ".tmp";
}

// Removes temporary files of `base` that a killed or crashed run left behind. A writer holds a
// lock on its temporary file until the rename, so one that can be locked has no owner; another
// instance's write in progress is left alone.
void removeStaleTemps(const std::string& dir, const std::string& base) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        const bool legacy = file == base + ".tmp";  // the fixed name of older builds
        if (!legacy && !isTempName(file, base)) continue;
        std::error_code e2;
        if (!std::filesystem::is_regular_file(it->symlink_status(e2))) continue;
        const std::string p = it->path().string();
        int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat a {}, b {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &a) == 0 && ::lstat(p.c_str(), &b) == 0 &&
            a.st_dev == b.st_dev && a.st_ino == b.st_ino)
            ::unlink(p.c_str());
        ::close(fd);
    }
}

std::string uniqueSuffix() {
    static std::mt19937_64 gen{std::random_device{}()};
    static const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    // The process id keeps two instances (or forked children) apart even with the same seed.
    uint64_t v = gen() ^ (uint64_t(::getpid()) << 40);
    std::string s;
    for (int i = 0; i < 10; ++i, v /= 36) s += digits[v % 36];
    return s;
}

}  // namespace

std::string Runtime::documentsDir() {
    if (docTried_) return docDir_;
    docTried_ = true;
    docDir_ = opts_.dataDir.empty() ? prefPath() : opts_.dataDir;
    if (docDir_.empty()) {
        log("documents directory: none (neither XDG_DATA_HOME nor HOME is set); the saved cards cannot be kept");
        return docDir_;
    }
    std::error_code ec;
    std::filesystem::create_directories(docDir_, ec);
    if (ec) log("documents directory " + docDir_ + ": " + ec.message());
    return docDir_;
}

std::string Runtime::pathForFile(const std::string& name) {
    std::string d = documentsDir();
    if (d.empty()) return std::string();  // never the working directory or the root
    return d.back() == '/' ? d + name : d + "/" + name;
}

std::optional<std::string> Runtime::readFile(const std::string& name, std::string* err, int* code) {
    if (code) *code = 0;
    std::string path = pathForFile(name);
    auto failed = [&](int e, const char* why = nullptr) -> std::optional<std::string> {
        if (err) *err = (path.empty() ? name : path) + ": " + (why ? why : std::strerror(e));
        if (e == 0) e = -1;
        if (code) *code = e;
        emit({{"ev", "read"}, {"file", name}, {"ok", false}});
        return std::nullopt;
    };
    if (path.empty()) return failed(-2, "no documents directory");
    if (faults.openRead) return failed(EACCES);
    // Looked at before opening: opening a device or a FIFO can block or have effects of its own.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return failed(errno);
    if (S_ISDIR(st.st_mode)) return failed(EISDIR);
    if (!S_ISREG(st.st_mode)) return failed(0, "not a regular file");
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failed(errno);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int e = errno;
        ::close(fd);
        return S_ISREG(st.st_mode) ? failed(e) : failed(0, "not a regular file");
    }
    std::string data;
    char buf[kMaxRead];
    while (data.size() < kMaxRead) {
        ssize_t r = ::read(fd, buf, kMaxRead - data.size());
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            int e = errno;
            ::close(fd);
            return failed(e);
        }
        if (r == 0) break;
        data.append(buf, size_t(r));
    }
    ::close(fd);
    emit({{"ev", "read"}, {"file", name}, {"ok", true}});
    return data;
}

bool Runtime::replaceFile(const std::string& name, const std::string& content, std::string* err, int* code) {
    if (code) *code = 0;
    const std::string path = pathForFile(name);
    if (path.empty()) {
        if (err) *err = name + ": no documents directory";
        if (code) *code = -2;
        return false;
    }
    const std::filesystem::path fp(path);
    std::string dir = fp.parent_path().string();
    if (dir.empty()) dir = ".";
    removeStaleTemps(dir, fp.filename().string());
    std::string tmp;
    auto fail = [&](int e, int fd) {
        if (!tmp.empty()) ::unlink(tmp.c_str());
        if (fd >= 0) ::close(fd);
        if (err) *err = path + ": " + std::strerror(e);
        if (code) *code = e;
        return false;
    };
    if (faults.openWrite) return fail(EACCES, -1);
    if (faults.readOnly) return fail(EROFS, -1);
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        std::string name2 = tempPrefix(path) + uniqueSuffix() + ".tmp";
        fd = ::open(name2.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return fail(errno, -1);
        }
        // Held until the rename: it tells a cleaner in another instance that this file is in use.
        // A cleaner that locked it first is about to remove it: take another name.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            fd = -1;
            continue;
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {  // taken for stale before the lock
            ::close(fd);
            fd = -1;
            continue;
        }
        tmp = name2;
    }
    if (fd < 0) return fail(EEXIST, -1);
    size_t done = 0;
    while (done < content.size()) {
        if (faults.write) return fail(EIO, fd);
        size_t want = content.size() - done;
        if (faults.diskFull) {
            if (done > 0 || want < 2) return fail(ENOSPC, fd);
            want /= 2;
        }
        ssize_t w = ::write(fd, content.data() + done, want);
        if (w < 0) {
            if (errno == EINTR) continue;
            return fail(errno, fd);
        }
        done += size_t(w);
    }
    if (faults.fsync || ::fsync(fd) != 0) return fail(faults.fsync ? EIO : errno, fd);
    if (faults.rename || ::rename(tmp.c_str(), path.c_str()) != 0) return fail(faults.rename ? EIO : errno, fd);
    tmp.clear();  // renamed and synced: the new content is in place
    ::close(fd);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    emit({{"ev", "write"}, {"file", name}, {"content", content}});
    return true;
}

void Runtime::appEnding(const std::string& why) {
    emit({{"ev", "ending"}, {"why", why}});
    if (endingHandler_) endingHandler_();
}

bool Runtime::screenshot(const std::string& path) {
    advanceTo(now_);
    if (!renderer_) renderer_ = makeOffscreenRenderer(opts_.device.W, opts_.device.H, opts_.assetDir, opts_.assetDir + "/fonts");
    if (!renderer_ || !renderer_->draw(*stage_)) return false;
    return renderer_->savePNG(path);
}

// ---- random, assets ----------------------------------------------------------------------------
int Runtime::random(int n) {
    if (n < 1) return 1;
    std::uniform_int_distribution<int> d(1, n);
    return d(rng_);
}

std::string Runtime::assetPath(const std::string& file) const { return opts_.assetDir + "/" + file; }

std::string Runtime::fontPath(const std::string& fontFile) const {
    // The screens name their faces by file; the bundled faces stand in for them.
    static const std::map<std::string, std::string> faces = {
        {"segoeuil.ttf", "Roboto-Light.ttf"},
        {"seguibl.ttf", "Roboto-Black.ttf"},
        {"HelveticaNeueCyr-UltraLight.ttf", "Roboto-Thin.ttf"},
        {"seguisli.ttf", "Roboto-LightItalic.ttf"},
    };
    auto it = faces.find(fontFile);
    return opts_.assetDir + "/fonts/" + (it != faces.end() ? it->second : fontFile);
}

// ---- input -------------------------------------------------------------------------------------
namespace {

bool leafContains(Object* o, float px, float py) {
    Affine inv;
    if (!o->worldTransform().invert(inv)) return false;
    Point l = inv.apply(px, py);
    if (o->kind == Kind::Circle) {
        float r = o->width / 2, dx = l.x - r, dy = l.y - r;
        return dx * dx + dy * dy <= r * r;
    }
    return l.x >= 0 && l.y >= 0 && l.x <= o->width && l.y <= o->height;
}

bool insideClips(Object* o, float px, float py) {
    for (Group* p = o->parent; p; p = p->parent) {
        if (!p->clips()) continue;
        Affine inv;
        if (!p->worldTransform().invert(inv)) return false;
        Point l = inv.apply(px, py);
        if (l.x < 0 || l.y < 0 || l.x > p->clipW || l.y > p->clipH) return false;
    }
    return true;
}

bool groupContains(Group* g, float px, float py) {
    if (g->clips()) {
        Affine inv;
        if (!g->worldTransform().invert(inv)) return false;
        Point l = inv.apply(px, py);
        return l.x >= 0 && l.y >= 0 && l.x <= g->clipW && l.y <= g->clipH;
    }
    for (auto& c : g->children) {
        if (!c->isVisible) continue;
        if (c->kind == Kind::Group) {
            if (groupContains(static_cast<Group*>(c.get()), px, py)) return true;
        } else if (leafContains(c.get(), px, py)) {
            return true;
        }
    }
    return false;
}

bool hittable(Object* o, float px, float py) {
    if (o->removed() || !o->visibleInTree() || o->effectiveAlpha() <= 0) return false;
    if (!insideClips(o, px, py)) return false;
    return o->kind == Kind::Group ? groupContains(static_cast<Group*>(o), px, py) : leafContains(o, px, py);
}

void collect(Object* o, float px, float py, bool taps, std::vector<Object*>& out) {
    if (!o->isVisible || o->removed()) return;
    if (o->kind == Kind::Group) {
        auto* g = static_cast<Group*>(o);
        for (size_t i = g->children.size(); i-- > 0;) collect(g->children[i].get(), px, py, taps, out);
    }
    bool has = taps ? bool(o->onTap) : bool(o->onTouch);
    if (has && hittable(o, px, py)) out.push_back(o);
}

}  // namespace

bool Runtime::touchActive() const { return touch_->active; }

// A touch that began on a screen keeps acting on it only while that screen is current: once the
// screen is left (its hide step has run), a finger lifted over one of its buttons does nothing.
bool Runtime::onLeftScreen(const Object* o) const {
    for (const Object* p = o; p; p = p->parent) {
        if (p->parent != stage_->scenes()) continue;
        return !current_ || p != current_->view;
    }
    return false;
}

void Runtime::touchDown(float x, float y) {
    if (touch_->active) touchUp(touch_->x, touch_->y);
    Touch& t = *touch_;
    t = Touch{};
    t.active = true;
    t.x0 = t.x = x;
    t.y0 = t.y = y;
    std::vector<Object*> cands;
    // While an alert is open only the alert takes input; otherwise the current screen and what
    // lies on the stage above it. A screen fading out is already left and takes nothing.
    // A screen still fading in takes nothing either: a double tap must not act on the screen
    // that the first tap opened.
    std::vector<Group*> scopes;
    if (!alerts_.empty()) {
        scopes.push_back(alerts_.back().view);
    } else {
        scopes = {stage_->alerts(), stage_->top()};
        const bool fadingIn =
            current_ && std::any_of(fades_.begin(), fades_.end(), [&](auto& f) { return f.in == current_->view; });
        if (current_ && !fadingIn) scopes.push_back(current_->view);
    }
    for (Group* scope : scopes) collect(scope, x, y, false, cands);
    const size_t alertsBefore = alerts_.size();
    for (Object* c : cands) {
        if (c->removed()) continue;
        TouchEvent e{Phase::Began, x, y, x, y, c};
        if (c->onTouch(e)) {
            if (touch_->active) touch_->focus = c;
            break;
        }
    }
    // A press that opened an alert must not answer it with its own release.
    std::vector<Object*> taps;
    if (alerts_.size() == alertsBefore)
        for (Group* scope : scopes) collect(scope, x, y, true, taps);
    touch_->taps = taps;
    collectGarbage();
}

void Runtime::touchMove(float x, float y) {
    Touch& t = *touch_;
    if (!t.active) return;
    t.x = x;
    t.y = y;
    float dx = x - t.x0, dy = y - t.y0;
    if (t.focus && !t.focus->removed() && onLeftScreen(t.focus)) {
        Object* old = t.focus;
        t.focus = nullptr;
        old->onTouch(TouchEvent{Phase::Cancelled, x, y, t.x0, t.y0, old});
    }
    const float slop = std::max(10.0f, opts_.device.W * 0.015f);
    if (t.focus && !t.focus->removed()) {
        // A drag that starts on something inside a scroll view scrolls it instead.
        if (!dynamic_cast<ScrollView*>(t.focus)) {
            if (ScrollView* sv = enclosingScrollView(t.focus)) {
                bool vy = sv->canScrollY() && std::fabs(dy) > slop && std::fabs(dy) >= std::fabs(dx);
                bool vx = sv->canScrollX() && std::fabs(dx) > slop && std::fabs(dx) > std::fabs(dy);
                if (vx || vy) {
                    Object* old = t.focus;
                    old->onTouch(TouchEvent{Phase::Cancelled, x, y, t.x0, t.y0, old});
                    t.focus = sv;
                    t.taps.clear();
                    sv->handleTouch(TouchEvent{Phase::Began, t.x0, t.y0, t.x0, t.y0, sv});
                }
            }
        }
        if (t.focus && !t.focus->removed())
            t.focus->onTouch(TouchEvent{Phase::Moved, x, y, t.x0, t.y0, t.focus});
    }
    if (std::hypot(dx, dy) > slop) t.taps.clear();
    collectGarbage();
}

void Runtime::touchUp(float x, float y) {
    if (!touch_->active) return;
    if (x != touch_->x || y != touch_->y) touchMove(x, y);
    Touch& t = *touch_;
    t.active = false;
    Object* f = t.focus;
    t.focus = nullptr;
    if (f && !f->removed())
        f->onTouch(TouchEvent{onLeftScreen(f) ? Phase::Cancelled : Phase::Ended, x, y, t.x0, t.y0, f});
    auto taps = std::move(t.taps);
    t.taps.clear();
    for (Object* c : taps) {
        if (c->removed() || onLeftScreen(c) || !hittable(c, x, y)) continue;
        if (c->onTap(TapEvent{x, y, c})) break;
    }
    collectGarbage();
}

namespace {
// The part of a scroll area's viewport that lies on the screen.
RectF viewportOnScreen(const ScrollView* s, float W, float H) {
    Affine t = s->worldTransform();
    Point a = t.apply(0, 0), b = t.apply(s->clipW, s->clipH);
    float x0 = std::max(std::min(a.x, b.x), 0.0f), x1 = std::min(std::max(a.x, b.x), W);
    float y0 = std::max(std::min(a.y, b.y), 0.0f), y1 = std::min(std::max(a.y, b.y), H);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}
}  // namespace

bool Runtime::wheel(float x, float y, float dy, float dx) {
    // A finger on the glass or an open alert owns the screen; the wheel waits.
    if (touch_->active || !alerts_.empty() || !current_) return false;
    std::vector<Object*> cands;
    collect(current_->view, x, y, false, cands);
    if (cands.empty()) return false;
    // The topmost object under the pointer decides: the bar or a background above a scroll
    // area keeps the wheel from it, as it would keep a finger.
    Object* top = cands.front();
    ScrollView* sv = dynamic_cast<ScrollView*>(top);
    if (!sv) sv = enclosingScrollView(top);
    if (!sv) return false;
    bool moved = sv->scrollBy(dx, dy);
    if (moved) emit({{"ev", "scroll"}, {"by", "wheel"}, {"x", sv->scrollX()}, {"y", sv->scrollY()}});
    return moved;
}

ScrollView* Runtime::mainScrollView() {
    if (!current_) return nullptr;
    ScrollView* best = nullptr;
    float bestArea = 0;
    const float W = float(opts_.device.W), H = float(opts_.device.H);
    for (ScrollView* s : scrollViews_) {
        if (s->removed() || !s->visibleInTree() || !s->canScrollY()) continue;
        const Object* p = s;
        while (p && p->parent != current_->view->parent) p = p->parent;
        if (p != current_->view) continue;
        RectF v = viewportOnScreen(s, W, H);
        if (v.w * v.h > bestArea) {
            bestArea = v.w * v.h;
            best = s;
        }
    }
    return best;
}

void Runtime::key(const std::string& k, const std::string& phase) {
    // A held key repeats "down" without an "up": only the first press counts.
    if (phase == "down" && !heldKeys_.insert(k).second) return;
    if (phase != "down") heldKeys_.erase(k);
    if (k == "back" && !alerts_.empty()) {
        // The system closes its dialog on the back key; the app does not see that press.
        if (phase == "down") answerAlert(0);
        collectGarbage();
        return;
    }
    if (phase == "down" && alerts_.empty() && !touch_->active &&
        (k == "pageup" || k == "pagedown" || k == "home" || k == "end")) {
        if (ScrollView* sv = mainScrollView()) {
            // A page is the part of the viewport on screen, less a little overlap to read on from.
            float page = 0.9f * viewportOnScreen(sv, float(opts_.device.W), float(opts_.device.H)).h;
            float cur = std::clamp(sv->scrollY(), sv->minScrollY(), sv->maxScrollY());
            float to = k == "pageup" ? cur - page : k == "pagedown" ? cur + page
                     : k == "home"   ? sv->minScrollY() : sv->maxScrollY();
            if (sv->scrollBy(0, to - cur))
                emit({{"ev", "scroll"}, {"by", k}, {"x", sv->scrollX()}, {"y", sv->scrollY()}});
        }
    }
    if (keyHandler_) keyHandler_(KeyEvent{k, phase});
    collectGarbage();
}

void Runtime::stepScroll(double t) {
    auto views = scrollViews_;
    for (auto* s : views) s->step(t);
}

}  // namespace plat
