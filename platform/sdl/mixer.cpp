// Sound through SDL_mixer: eight channels of decoded sounds, one of them at a time may be a
// stream; and the exact length of a sound file decoded whole.
#include <SDL.h>
#include <SDL_mixer.h>

#if defined(__linux__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "../assets.h"
#include "../backend.h"
#include "../files.h"
#include "../mp3info.h"
#include "decode_worker.h"

namespace plat {

namespace {

// Some MP3 decoders (the one built into the browser's mixer) hand back every sample of the file:
// the Info frame as silence, the encoder's delay and the decoder's 529 at the start, the padding
// at the end. A track that loops would then carry a gap at every turn. When the decoded length
// shows exactly that, keep only the playable part, as a gapless decoder does.
void trimToGapless(Mix_Chunk* c, const std::string& path, const std::string& bytes) {
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".mp3") != 0) return;
    auto l = mp3LayoutOfBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    int freq = 0, channels = 0;
    Uint16 fmt = 0;
    if (!l || l->islands || (!l->delay && !l->padding) || !Mix_QuerySpec(&freq, &fmt, &channels) || l->rate <= 0)
        return;
    const Uint32 frameBytes = Uint32(channels) * (SDL_AUDIO_BITSIZE(fmt) / 8);
    const double k = double(freq) / double(l->rate);  // the mixer may resample
    const long long decoded = c->alen / frameBytes;
    const long long raw = llround(double(l->samples + (l->infoFrame ? l->perFrame : 0)) * k);
    if (std::llabs(decoded - raw) > llround(l->perFrame * k / 2)) return;  // already gapless
    const long long skip = llround(double((l->infoFrame ? l->perFrame : 0) + l->delay + 529) * k);
    const long long keep = llround(double(l->samples - l->delay - l->padding) * k);
    if (keep <= 0 || skip + keep > decoded) return;
    std::memmove(c->abuf, c->abuf + skip * frameBytes, size_t(keep * frameBytes));
    c->alen = Uint32(keep * frameBytes);
}

struct ChunkData : SoundData {
    Mix_Chunk* chunk = nullptr;
    Mix_Music* music = nullptr;
    std::string bytes;  // a stream's file, read from memory while it plays
    ~ChunkData() override {
        if (chunk) Mix_FreeChunk(chunk);
        if (music) Mix_FreeMusic(music);
    }
};

#if defined(__linux__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
// ALSA reports every step of a failed device search on stderr (eight lines on a machine with
// no sound card) before SDL gives up; the app says it once in its own words instead.
extern "C" void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsa() {
    static bool done = false;
    if (done) return;
    done = true;
    // The same library SDL loads for its ALSA driver; if it is absent there is nothing to quiet.
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"))) set(quietAlsa);
}
#else
void silenceAlsa() {}
#endif

class MixerDevice : public AudioDevice {
public:
    ~MixerDevice() override {
        // The decoding thread first: what it decodes is freed through the mixer.
        worker_.reset();
        pending_.clear();
        if (open_) {
            Mix_HaltMusic();
            Mix_HaltChannel(-1);
            chunks_.clear();
            streams_.clear();
            for (auto& t : turned_) t.reset();
            Mix_CloseAudio();
        }
    }
    bool open() override {
        silenceAlsa();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        Mix_Init(MIX_INIT_MP3);
        // Every sound of the app is mono: mixed in mono (SDL spreads it over the speakers), a
        // sound loaded whole takes half the memory it would in stereo.
        if (Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 1, 1024, nullptr, 0) != 0) return false;
        Mix_AllocateChannels(9);
        open_ = true;
        return true;
    }
    std::shared_ptr<SoundData> load(const std::string& path, bool stream) override {
        if (stream) {
            // A stream opened ahead is handed over once; the next load opens a new one.
            auto ready = streams_.find(path);
            if (ready != streams_.end()) {
                auto d = std::move(ready->second);
                streams_.erase(ready);
                return d;
            }
            auto opening = pendingStreams_.find(path);
            if (opening != pendingStreams_.end()) {
                auto d = opening->second.get();
                pendingStreams_.erase(opening);
                return d;
            }
            return openStream(path);
        }
        auto known = chunks_.find(path);
        if (known != chunks_.end()) {
            known->second.use = ++uses_;
            known->second.screen = screen_;
            return known->second.data;
        }
        // One on its way from the decoding thread is waited for, not decoded twice.
        std::shared_ptr<ChunkData> d;
        auto pending = pending_.find(path);
        if (pending != pending_.end()) {
            d = pending->second.get();
            pending_.erase(pending);
        } else {
            d = decode(path);
        }
        if (d) keep(path, d);
        return d;
    }
    void prepare(const std::string& path, bool stream) override {
        if (stream) {
            // Opening reads the file's start and finds its frames: a few milliseconds, on the
            // worker too.
            if (!streams_.count(path) && !pendingStreams_.count(path))
                pendingStreams_[path] = worker_->submit<std::shared_ptr<ChunkData>>(
                    [path] { return openStream(path); });
            preparing();
            return;
        }
        if (auto kept = chunks_.find(path); kept != chunks_.end()) {
            kept->second.screen = screen_;  // wanted by the screens ahead again
            return;
        }
        if (pending_.count(path)) return;
        pending_[path] = worker_->submit<std::shared_ptr<ChunkData>>([path] { return decode(path); });
        preparing();  // without threads it is done already
    }
    bool preparing() override {
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (!isReady(it->second)) {
                ++it;
                continue;
            }
            if (auto d = it->second.get()) keep(it->first, d);
            it = pending_.erase(it);
        }
        for (auto it = pendingStreams_.begin(); it != pendingStreams_.end();) {
            if (!isReady(it->second)) {
                ++it;
                continue;
            }
            if (auto d = it->second.get()) streams_[it->first] = std::move(d);
            it = pendingStreams_.erase(it);
        }
        return !pending_.empty() || !pendingStreams_.empty();
    }
    void play(int ch, const std::shared_ptr<SoundData>& s, bool stream, int loops) override {
        auto* d = static_cast<ChunkData*>(s.get());
        if (turned_[ch] && turned_[ch] != s) {
            Mix_HaltChannel(ch);
            turned_[ch].reset();
        }
        if (stream && d->music) {
            Mix_HaltChannel(ch);
            Mix_VolumeMusic(int(vol_[ch] * MIX_MAX_VOLUME));
            Mix_PlayMusic(d->music, loops < 0 ? -1 : loops + 1);
            musicChannel_ = ch;
        } else if (d->chunk) {
            if (musicChannel_ == ch) {
                Mix_HaltMusic();
                musicChannel_ = 0;
            }
            Mix_PlayChannel(ch, d->chunk, loops);
        }
    }
    double lengthMs(const std::shared_ptr<SoundData>& s) override {
        auto* d = static_cast<ChunkData*>(s.get());
        if (d->music) return 1000 * Mix_MusicDuration(d->music);
        int freq = 0, channels = 0;
        Uint16 fmt = 0;
        if (!d->chunk || !Mix_QuerySpec(&freq, &fmt, &channels)) return -1;
        return 1000.0 * d->chunk->alen / (double(freq) * channels * (SDL_AUDIO_BITSIZE(fmt) / 8));
    }
    void playFrom(int ch, const std::shared_ptr<SoundData>& s, bool stream, int loops, double fromMs) override {
        auto* d = static_cast<ChunkData*>(s.get());
        if (fromMs <= 0) {
            play(ch, s, stream, loops);
            return;
        }
        if (stream && d->music) {
            double len = Mix_MusicDuration(d->music), at = fromMs / 1000;
            if (len <= 0) {
                play(ch, s, stream, loops);
                return;
            }
            long pass = long(at / len);
            if (loops >= 0 && pass > loops) return;
            play(ch, s, stream, loops < 0 ? -1 : int(loops - pass));
            Mix_SetMusicPosition(std::fmod(at, len));
            return;
        }
        if (!d->chunk) return;
        int freq = 0, channels = 0;
        Uint16 fmt = 0;
        if (!Mix_QuerySpec(&freq, &fmt, &channels)) return;
        const Uint32 frameBytes = Uint32(channels) * (SDL_AUDIO_BITSIZE(fmt) / 8);
        const Uint32 len = d->chunk->alen / frameBytes;
        const auto frames = static_cast<unsigned long long>(fromMs * freq / 1000);
        if (!len) return;
        const auto pass = static_cast<long long>(frames / len);
        if (loops >= 0 && pass > loops) return;
        const Uint32 off = Uint32(frames % len) * frameBytes;
        // The part still to sound, then (when it loops) the whole again: the sound turned so
        // that it begins where it now stands.
        auto* buf = static_cast<Uint8*>(SDL_malloc(d->chunk->alen));
        if (!buf) return;
        std::memcpy(buf, d->chunk->abuf + off, d->chunk->alen - off);
        Uint32 keep = d->chunk->alen - off;
        if (loops != 0) {
            std::memcpy(buf + keep, d->chunk->abuf, off);
            keep = d->chunk->alen;
        }
        Mix_Chunk* turned = Mix_QuickLoad_RAW(buf, keep);
        if (!turned) {
            SDL_free(buf);
            return;
        }
        turned->allocated = 1;  // freed with its buffer
        auto held = std::make_shared<ChunkData>();
        held->chunk = turned;
        play(ch, held, false, loops < 0 ? -1 : int(loops - pass));
        turned_[ch] = held;  // until the channel plays something else
    }
    void stop(int ch) override {
        Mix_HaltChannel(ch);
        if (musicChannel_ == ch) {
            Mix_HaltMusic();
            musicChannel_ = 0;
        }
    }
    void stopAll() override {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        musicChannel_ = 0;
    }
    void volume(int ch, float v) override {
        vol_[ch] = v;
        Mix_Volume(ch, int(v * MIX_MAX_VOLUME));
        if (musicChannel_ == ch) Mix_VolumeMusic(int(v * MIX_MAX_VOLUME));
    }

private:
    static std::shared_ptr<ChunkData> openStream(const std::string& path) {
        auto d = std::make_shared<ChunkData>();
        auto bytes = readRegularFile(path, kMaxAssetBytes);
        if (!bytes) return nullptr;
        d->bytes = std::move(*bytes);
        d->music = Mix_LoadMUS_RW(SDL_RWFromConstMem(d->bytes.data(), int(d->bytes.size())), 1);
        return d->music ? d : nullptr;
    }
    static std::shared_ptr<ChunkData> decode(const std::string& path) {
        auto d = std::make_shared<ChunkData>();
        auto bytes = readRegularFile(path, kMaxAssetBytes);
        if (!bytes) return nullptr;
        if (!(d->chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes->data(), int(bytes->size())), 1)))
            return nullptr;
        trimToGapless(d->chunk, path, *bytes);
        return d;
    }
    // Decoded sounds are shared by every handle of the same file; the ones that no longer fit
    // the budget go, least recently loaded first (a handle that holds one keeps it alive).
    // Sounds no screen asked for lately (loaded, or prepared for the screens one tap away) keep
    // only a small budget of their own: the twelve narrations of the
    // body map (23 MB) are not kept for the rest of the run.
    void keep(const std::string& path, const std::shared_ptr<ChunkData>& d) {
        Kept k{d, d->chunk->alen, ++uses_, screen_};
        chunkBytes_ += k.bytes;
        chunks_[path] = k;
        trimChunks();
    }
    void trimChunks() {
        for (;;) {
            size_t earlier = 0;
            for (auto& [p, k] : chunks_)
                if (earlierThan(k.screen)) earlier += k.bytes;
            const bool overAll = chunkBytes_ > chunkBudget_ && chunks_.size() > 1;
            if (!overAll && earlier <= earlierBudget_) return;
            auto victim = chunks_.end();
            for (auto it = chunks_.begin(); it != chunks_.end(); ++it) {
                if (!overAll && !earlierThan(it->second.screen)) continue;
                if (victim == chunks_.end() || it->second.use < victim->second.use) victim = it;
            }
            if (victim == chunks_.end()) return;
            chunkBytes_ -= victim->second.bytes;
            chunks_.erase(victim);
        }
    }
    // Asked for by neither this screen nor the one before it, which prepared it for this one
    // (a screen loads some of its sounds while it is built, after it became the current one).
    bool earlierThan(uint64_t screen) const { return screen + 1 < screen_; }
    void newScreen() override {
        ++screen_;
        trimChunks();
    }
    struct Kept {
        std::shared_ptr<ChunkData> data;
        size_t bytes = 0;
        uint64_t use = 0;
        uint64_t screen = 0;  // the screen that last loaded or prepared it
    };
    std::map<std::string, Kept> chunks_;
    std::map<std::string, std::shared_ptr<ChunkData>> streams_;
    std::map<std::string, std::future<std::shared_ptr<ChunkData>>> pending_, pendingStreams_;
    std::unique_ptr<DecodeWorker> worker_ = std::make_unique<DecodeWorker>();
    size_t chunkBytes_ = 0, chunkBudget_ = size_t(24) << 20, earlierBudget_ = size_t(4) << 20;
    uint64_t uses_ = 0, screen_ = 1;
    bool open_ = false;
    int musicChannel_ = 0;
    float vol_[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::shared_ptr<ChunkData> turned_[9];  // a sound started part-way (playFrom), on its channel
};

}  // namespace

std::unique_ptr<AudioDevice> makeAudioDevice() { return std::make_unique<MixerDevice>(); }

double decodeSoundMs(const std::string& path) {
    bool opened = false;
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        // Decoding needs a mixer; the silent driver is enough for that.
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return -1;
        if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) return -1;
        opened = true;
    }
    int freq = 0, channels = 0;
    Uint16 fmt = 0;
    Mix_QuerySpec(&freq, &fmt, &channels);
    auto bytes = readRegularFile(path, kMaxAssetBytes);
    Mix_Chunk* c = bytes ? Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes->data(), int(bytes->size())), 1) : nullptr;
    if (c) trimToGapless(c, path, *bytes);  // the length as the app plays it
    double ms = -1;
    if (c && freq > 0 && channels > 0) {
        int bytes = SDL_AUDIO_BITSIZE(fmt) / 8;
        ms = 1000.0 * double(c->alen) / double(freq * channels * bytes);
    }
    if (c) Mix_FreeChunk(c);
    if (opened) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    return ms;
}

}  // namespace plat
