#include <SDL_mixer.h>
#include <emscripten.h>

#include <cerrno>
#include <map>
#include <vector>

#include "../assets.h"
#include "../channels.h"
#include "../backend.h"
#include "../mp3info.h"
#include "web_bridge.h"

namespace plat {

namespace {

class WebServices;
WebServices* services = nullptr;  // the one the runtime holds, for the page's seam

class WebServices : public Services {
public:
    explicit WebServices(web::PageParts parts) : parts_(std::move(parts)) { services = this; }
    ~WebServices() override {
        if (services == this) services = nullptr;
    }
    const web::PageParts& parts() const { return parts_; }
    bool openURL(const std::string& url) override {
        return EM_ASM_INT({ return Module.rovnodukhOpen(UTF8ToString($0)) ? 1 : 0; }, url.c_str()) != 0;
    }
    bool share(const std::string& url) override {
        return EM_ASM_INT({ return Module.rovnodukhShare(UTF8ToString($0)) ? 1 : 0; }, url.c_str()) != 0;
    }
    bool dial(const std::string& number) override {
        return EM_ASM_INT({ return Module.rovnodukhDial(UTF8ToString($0)) ? 1 : 0; }, number.c_str()) != 0;
    }
    void setScreenSaver(bool allowed) override {
        EM_ASM({ Module.rovnodukhWakeLock(!$0); }, allowed ? 1 : 0);
    }
    void filesChanged(const std::string& name) override { EM_ASM({ Module.rovnodukhSync(UTF8ToString($0)); }, name.c_str()); }
    bool canVibrate() override { return EM_ASM_INT({ return typeof navigator.vibrate === 'function' ? 1 : 0; }) != 0; }
    void vibrate(const std::vector<int>& pattern) override {
        EM_ASM({ Module.rovnodukhVibrate(HEAP32.slice($0 >> 2, ($0 >> 2) + $1)); }, pattern.data(), int(pattern.size()));
    }
    // The page's hidden text field brings up the phone's keyboard and hands its text over.
    void textInput(bool on) override { EM_ASM({ Module.rovnodukhTyping(!!$0); }, on ? 1 : 0); }
    // A download: the browser itself says where the file went.
    Export exportFile(const std::string& name, const std::string& mime, const std::string& bytes) override {
        Export e;
        e.handled = true;
        e.ok = EM_ASM_INT({ return Module.rovnodukhDownload(UTF8ToString($0), UTF8ToString($1),
                                                            HEAPU8.slice($2, $2 + $3)) ? 1 : 0; },
                          name.c_str(), mime.c_str(), bytes.data(), int(bytes.size())) != 0;
        if (!e.ok) e.error = "the browser refused the download";
        return e;
    }

private:
    web::PageParts parts_;
};

class WebAudio;
WebAudio* audio = nullptr;  // the one the runtime holds, for the page's seam

class WebAudio : public AudioDevice {
public:
    WebAudio() : mixer_(plat::makeAudioDevice()) { audio = this; }
    ~WebAudio() override {
        if (audio == this) audio = nullptr;
    }
    // What the mixer itself is sounding on a channel now (not what the app's clock believes).
    bool sounding(int ch) const { return stream_[ch] ? Mix_PlayingMusic() != 0 : Mix_Playing(ch) != 0; }
    double startedFrom(int ch) const { return from_[ch]; }
    bool open() override { return mixer_->open(); }
    std::shared_ptr<SoundData> load(const std::string& path, bool stream) override {
        return mixer_->load(path, stream);
    }
    // Until the first touch the browser keeps audio locked: a sound asked for meanwhile is held
    // with the moment it was asked for, and starts at the first touch where it would stand by
    // then, in step with what the screen shows beside it.
    void play(int ch, const std::shared_ptr<SoundData>& s, bool stream, int loops) override {
        if (!EM_ASM_INT({ return Module.rovnodukhAudioRunning() ? 1 : 0; })) {
            // A click or a short cue would be over before a touch could start it: not held.
            double len = mixer_->lengthMs(s);
            if (loops == 0 && len >= 0 && len < kShortMs) return;
            if (stream)
                for (auto& h : held_)
                    if (h.second.stream) h.second.sound.reset();  // one stream at a time
            held_[ch] = {s, stream, loops, emscripten_get_now()};
            told();
            return;
        }
        start(ch, s, stream, loops, 0);
    }
    // Audio may sound now: what was held starts.
    void unlocked() {
        auto held = std::move(held_);
        held_.clear();
        double now = emscripten_get_now();
        for (auto& [ch, h] : held)
            if (h.sound) start(ch, h.sound, h.stream, h.loops, now - h.at);
        told();
    }
    void stop(int ch) override {
        held_.erase(ch);
        told();
        mixer_->stop(ch);
    }
    void stopAll() override {
        held_.clear();
        told();
        mixer_->stopAll();
    }
    void volume(int ch, float v) override { mixer_->volume(ch, v); }

private:
    void start(int ch, const std::shared_ptr<SoundData>& s, bool stream, int loops, double fromMs) {
        mixer_->playFrom(ch, s, stream, loops, fromMs);
        from_[ch] = fromMs;
        for (int c = 1; c <= 8; ++c)
            if (stream && c != ch) stream_[c] = false;
        stream_[ch] = stream;
    }
    // The page shows its hint ("touch to switch the sound on") while something is held.
    void told() {
        bool any = false;
        for (auto& h : held_) any = any || h.second.sound;
        if (any != hinted_) EM_ASM({ Module.rovnodukhSoundHeld(!!$0); }, any ? 1 : 0);
        hinted_ = any;
    }
    static constexpr double kShortMs = 1500;
    struct Held {
        std::shared_ptr<SoundData> sound;
        bool stream = false;
        int loops = 0;
        double at = 0;
    };
    std::unique_ptr<AudioDevice> mixer_;
    std::map<int, Held> held_;
    bool stream_[9] = {};
    double from_[9] = {};  // where the last sound on each channel started, in ms into it
    bool hinted_ = false;
};

std::map<int, std::function<void()>> waiting;  // scene openings held until their files came
int nextWait = 1;

}  // namespace

namespace web {

std::unique_ptr<Services> makeServices(PageParts parts) { return std::make_unique<WebServices>(std::move(parts)); }

bool filesReady() { return EM_ASM_INT({ return Module.rovnodukhFilesReady() ? 1 : 0; }) != 0; }
void started() { EM_ASM({ Module.rovnodukhStarted(); }); }
void firstFrame() { EM_ASM({ Module.rovnodukhFirstFrame(); }); }

bool allFetched() { return EM_ASM_INT({ return Module.rovnodukhAllHere() ? 1 : 0; }) != 0; }
double splashShownMs() { return EM_ASM_DOUBLE({ return Module.rovnodukhSplashShown(); }); }

bool sceneGate(const std::string& id, std::function<void()> proceed) {
    int ticket = nextWait++;
    if (EM_ASM_INT({ return Module.rovnodukhNeed(UTF8ToString($0), $1) ? 1 : 0; }, id.c_str(), ticket)) return true;
    waiting[ticket] = std::move(proceed);
    return false;
}

std::unique_ptr<AudioDevice> makeAudioDevice() { return std::make_unique<WebAudio>(); }

}  // namespace web
}  // namespace plat

extern "C" {

// The page's audio may sound now (the first touch): the sounds held until then start.
EMSCRIPTEN_KEEPALIVE void rovnodukh_audio_unlocked() {
    if (plat::audio) plat::audio->unlocked();
}

// The browser's storage failed to keep or to read the documents (see Runtime::storageProblem);
// `files` are names, one a line; `full`: the browser's quota is used up.
EMSCRIPTEN_KEEPALIVE void rovnodukh_storage(const char* kind, const char* files, int full) {
    if (!plat::services) return;
    std::vector<std::string> list;
    std::string f;
    for (const char* p = files;; ++p) {
        if (*p == '\n' || !*p) {
            if (!f.empty()) list.push_back(f);
            f.clear();
            if (!*p) break;
        } else {
            f += *p;
        }
    }
    plat::services->parts().storage(kind, list, full ? ENOSPC : EIO);
}

// The page has fetched the files of a held scene opening.
EMSCRIPTEN_KEEPALIVE void rovnodukh_scene_ready(int ticket) {
    auto it = plat::waiting.find(ticket);
    if (it == plat::waiting.end()) return;
    auto proceed = std::move(it->second);
    plat::waiting.erase(it);
    proceed();
}

// The channels as the page's tests see them: the app's file on each and whether it sounds.
EMSCRIPTEN_KEEPALIVE const char* rovnodukh_audio() {
    static std::string out;
    plat::json a = plat::json::array();
    if (plat::services) {
        for (int ch = 1; ch <= 8; ++ch) {
            std::string f = plat::services->parts().audio.channelFile(ch);
            bool on = plat::audio && plat::audio->sounding(ch);
            double from = plat::audio ? plat::audio->startedFrom(ch) : 0;
            if (!f.empty() || on) a.push_back({{"ch", ch}, {"file", f}, {"sounding", on}, {"from", from}});
        }
    }
    out = a.dump();
    return out.c_str();
}

// A sound's length as the browser's mixer decodes it and as its frames (less the encoder's
// delay and padding) give it: a looping track is gapless when the two agree.
EMSCRIPTEN_KEEPALIVE const char* rovnodukh_sound_ms(const char* file) {
    static std::string out;
    std::string path = plat::services ? plat::services->parts().assets.path(file) : std::string(file);
    out = plat::json{{"decoded", plat::decodeSoundMs(path)}, {"frames", plat::mp3DurationMs(path)}}.dump();
    return out.c_str();
}

// A file the renderer may have looked for before it came: look again at its next use.
EMSCRIPTEN_KEEPALIVE void rovnodukh_file_arrived(const char* file) {
    if (!plat::services) return;
    const plat::web::PageParts& p = plat::services->parts();
    p.fonts.fileArrived(file);
    if (plat::Renderer* r = p.renderer()) r->retryImage(file);
}

}  // extern "C"
