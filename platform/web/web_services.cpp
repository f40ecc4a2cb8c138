#include <SDL_mixer.h>
#include <emscripten.h>

#include <map>
#include <vector>

#include "../assets.h"
#include "../audio.h"
#include "../backend.h"
#include "../mp3info.h"
#include "../runtime.h"
#include "web_bridge.h"

namespace plat {

namespace {

class WebServices : public Services {
public:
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
    void filesChanged() override { EM_ASM({ Module.rovnodukhSync(); }); }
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
    bool open() override { return mixer_->open(); }
    std::shared_ptr<SoundData> load(const std::string& path, bool stream) override {
        return mixer_->load(path, stream);
    }
    void play(int ch, const std::shared_ptr<SoundData>& s, bool stream, int loops) override {
        if (!EM_ASM_INT({ return Module.rovnodukhAudioRunning() ? 1 : 0; })) return;
        mixer_->play(ch, s, stream, loops);
        for (int c = 1; c <= 8; ++c)
            if (stream && c != ch) stream_[c] = false;
        stream_[ch] = stream;
    }
    void stop(int ch) override { mixer_->stop(ch); }
    void stopAll() override { mixer_->stopAll(); }
    void volume(int ch, float v) override { mixer_->volume(ch, v); }

private:
    std::unique_ptr<AudioDevice> mixer_;
    bool stream_[9] = {};
};

std::map<int, std::function<void()>> waiting;  // scene openings held until their files came
int nextWait = 1;

}  // namespace

std::unique_ptr<Services> makeServices() { return std::make_unique<WebServices>(); }

// Mounted on the browser's lasting storage and filled from it before the app starts.
std::string prefPath() { return "/documents/"; }

namespace web {

bool filesReady() { return EM_ASM_INT({ return Module.rovnodukhFilesReady() ? 1 : 0; }) != 0; }
void started() { EM_ASM({ Module.rovnodukhStarted(); }); }
void firstFrame() { EM_ASM({ Module.rovnodukhFirstFrame(); }); }

bool allFetched() { return EM_ASM_INT({ return Module.rovnodukhAllHere() ? 1 : 0; }) != 0; }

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
    if (plat::hasRuntime()) {
        for (int ch = 1; ch <= 8; ++ch) {
            std::string f = plat::rt().audio().channelFile(ch);
            bool on = plat::audio && plat::audio->sounding(ch);
            if (!f.empty() || on) a.push_back({{"ch", ch}, {"file", f}, {"sounding", on}});
        }
    }
    out = a.dump();
    return out.c_str();
}

// A sound's length as the browser's mixer decodes it and as its frames (less the encoder's
// delay and padding) give it: a looping track is gapless when the two agree.
EMSCRIPTEN_KEEPALIVE const char* rovnodukh_sound_ms(const char* file) {
    static std::string out;
    std::string path = plat::hasRuntime() ? plat::rt().assets().path(file) : std::string(file);
    out = plat::json{{"decoded", plat::decodeSoundMs(path)}, {"frames", plat::mp3DurationMs(path)}}.dump();
    return out.c_str();
}

// A file the renderer may have looked for before it came: look again at its next use.
EMSCRIPTEN_KEEPALIVE void rovnodukh_file_arrived(const char* file) {
    if (!plat::hasRuntime()) return;
    plat::rt().fonts().fileArrived(file);
    if (plat::rt().renderer()) plat::rt().renderer()->retryImage(file);
}

}  // extern "C"
