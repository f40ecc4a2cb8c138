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
#include <mutex>
#include <string>
#include <vector>

#ifdef ROVNODUKH_MPG123
#include <fcntl.h>
#include <mpg123.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <thread>
#endif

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

#ifdef ROVNODUKH_MPG123
class StreamFeed;
#endif

struct ChunkData : SoundData {
    Mix_Chunk* chunk = nullptr;
    Mix_Music* music = nullptr;
    std::string bytes;  // a stream's file, read from memory while it plays
    // A sound loaded whole may be kept as its file instead of its samples (a tenth of the
    // memory), decoded as it plays: `frames` is its length in the mixer's samples.
    std::shared_ptr<const std::string> encoded;
    long long frames = 0;
#ifdef ROVNODUKH_MPG123
    // A stream read from its file as it plays; a second play of the same stream opens it anew.
    std::shared_ptr<StreamFeed> feed;
    std::string path;
    bool played = false;
#endif
    size_t heldBytes() const { return encoded ? encoded->size() : chunk ? chunk->alen : 0; }
    ~ChunkData() override {
        if (chunk) Mix_FreeChunk(chunk);
        if (music) Mix_FreeMusic(music);
    }
};

#ifdef ROVNODUKH_MPG123
// An MP3 decoder reading a file held in memory, giving the mixer's own format (44.1 kHz mono,
// 16-bit: the format of every sound of the app; others are decoded whole by the mixer). It
// leaves out the encoder's delay and padding, as the mixer's own decoding of the file does.
class Mp3Reader {
public:
    explicit Mp3Reader(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}
    // Or reading the file itself, a piece at a time (only ever off the sound callback). A FIFO
    // or a device under the name is not opened: it could hold the reading thread for good.
    explicit Mp3Reader(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) file_ = fdopen(fd, "rb");
        if (!file_ && fd >= 0) ::close(fd);
    }
    ~Mp3Reader() {
        if (mh_) mpg123_delete(mh_);
        if (file_) std::fclose(file_);
    }
    Mp3Reader(const Mp3Reader&) = delete;
    Mp3Reader& operator=(const Mp3Reader&) = delete;
    // False when the file is not one it can play in the mixer's format.
    bool open(long rate) {
        int err = 0;
        if ((!bytes_ && !file_) || !(mh_ = mpg123_new(nullptr, &err))) return false;
        mpg123_param(mh_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
        mpg123_format_none(mh_);
        if (mpg123_format(mh_, rate, MPG123_MONO, MPG123_ENC_SIGNED_16) != MPG123_OK) return false;
        if (mpg123_replace_reader_handle(mh_, readCb, seekCb, nullptr) != MPG123_OK) return false;
        if (mpg123_open_handle(mh_, this) != MPG123_OK) return false;
        long r = 0;
        int ch = 0, enc = 0;
        if (mpg123_getformat(mh_, &r, &ch, &enc) != MPG123_OK || r != rate || ch != 1) return false;
        mpg123_frameinfo info{};
        // Only what the mixer would give unchanged: no resampling, no mixing down.
        if (mpg123_info(mh_, &info) != MPG123_OK || info.rate != rate || info.mode != MPG123_M_MONO)
            return false;
        frames_ = mpg123_length(mh_);
        return frames_ > 0;
    }
    long long frames() const { return frames_; }
    bool seek(long long frame) { return mpg123_seek(mh_, off_t(frame), SEEK_SET) >= 0; }
    // From the start again, as a new decoder would (a seek back after a seek part-way does not
    // give the same first samples).
    bool restart() {
        mpg123_close(mh_);
        pos_ = 0;
        if (file_ && std::fseek(file_, 0, SEEK_SET) != 0) return false;
        return mpg123_open_handle(mh_, this) == MPG123_OK;
    }
    // Up to `len` bytes of samples; fewer only at the end of the file (or of what decodes).
    size_t read(Uint8* out, size_t len) {
        size_t got = 0;
        for (int idle = 0; got < len && idle < 4;) {
            size_t n = 0;
            const int rc = mpg123_read(mh_, out + got, len - got, &n);
            got += n;
            if (rc == MPG123_DONE || (rc != MPG123_OK && rc != MPG123_NEW_FORMAT)) break;
            idle = n ? 0 : idle + 1;
        }
        return got;
    }

private:
    static ssize_t readCb(void* h, void* buf, size_t n) {
        auto* r = static_cast<Mp3Reader*>(h);
        if (r->file_) {
            const size_t got = std::fread(buf, 1, n, r->file_);
            return got == 0 && std::ferror(r->file_) ? -1 : ssize_t(got);
        }
        n = std::min(n, r->bytes_->size() - r->pos_);
        std::memcpy(buf, r->bytes_->data() + r->pos_, n);
        r->pos_ += n;
        return ssize_t(n);
    }
    static off_t seekCb(void* h, off_t off, int whence) {
        auto* r = static_cast<Mp3Reader*>(h);
        if (r->file_) return fseeko(r->file_, off, whence) == 0 ? ftello(r->file_) : -1;
        const off_t size = off_t(r->bytes_->size());
        const off_t to = whence == SEEK_SET ? off : whence == SEEK_CUR ? off_t(r->pos_) + off : size + off;
        if (to < 0 || to > size) return -1;
        r->pos_ = size_t(to);
        return to;
    }
    std::shared_ptr<const std::string> bytes_;
    size_t pos_ = 0;
    std::FILE* file_ = nullptr;
    mpg123_handle* mh_ = nullptr;
    long long frames_ = 0;
};

// A sound loaded whole, kept as its file when the reader can play it (checked by decoding its
// first samples, so a file that would not decode goes the mixer's way and gets its outcome).
std::shared_ptr<ChunkData> encodedSound(std::string&& bytes) {
    int freq = 0, channels = 0;
    Uint16 fmt = 0;
    if (!Mix_QuerySpec(&freq, &fmt, &channels) || channels != 1 || fmt != AUDIO_S16SYS) return nullptr;
    auto held = std::make_shared<std::string>(std::move(bytes));
    Mp3Reader r(held);
    Uint8 first[4608];
    if (!r.open(freq) || r.read(first, sizeof first) == 0) {
        bytes = std::move(*held);  // back to the caller, for the mixer
        return nullptr;
    }
    auto d = std::make_shared<ChunkData>();
    d->encoded = std::move(held);
    d->frames = r.frames();
    return d;
}

// A stream as it plays: decoded ahead from its file on the mixer's feeding thread into a ring
// that the sound callback takes its samples from, so the callback neither reads the disk nor
// decodes. Opening one decodes its first half second, so that it sounds at once when played.
class StreamFeed {
public:
    explicit StreamFeed(const std::string& path) : reader_(path) {}
    static constexpr size_t kHeadBytes = 44100;      // half a second
    static constexpr size_t kRingBytes = 2 * 88200;  // two seconds ahead while it plays
    bool open(long rate, long long fromFrame) {
        if (!reader_.open(rate) || (fromFrame > 0 && !reader_.seek(fromFrame))) return false;
        fill(kHeadBytes);
        std::lock_guard<std::mutex> l(m_);
        return size_ > 0;
    }
    long long frames() const { return reader_.frames(); }
    // It is to play now: `loops` passes after this one (-1 endless), the whole ring to fill.
    void start(int loops) {
        std::lock_guard<std::mutex> l(m_);
        loops_ = loops;
        if (start_ == 0 && ring_.size() < kRingBytes) ring_.resize(kRingBytes);
    }
    // Decodes until the ring is full; only one thread at a time (the opening one, then the
    // feeding one).
    void fill(size_t most = SIZE_MAX) {
        Uint8 piece[8192];
        for (;;) {
            size_t room = 0;
            bool next = false;
            {
                std::lock_guard<std::mutex> l(m_);
                if (ended_) return;
                // The end of a pass: the next one, or no more.
                if (atEnd_ && (loops_ == 0 || emptyPass_)) ended_ = true;
                if (ended_) return;
                next = atEnd_;
                if (ring_.empty()) ring_.resize(kHeadBytes);
                room = std::min({ring_.size() - size_, most, sizeof piece});
            }
            if (room == 0) return;
            if (next) {
                // The file is read again outside the lock, which the sound callback takes.
                const bool again = reader_.restart();
                std::lock_guard<std::mutex> l(m_);
                if (!again) {
                    ended_ = true;
                    return;
                }
                if (loops_ > 0) --loops_;
                atEnd_ = false;
                emptyPass_ = true;
            }
            const size_t n = reader_.read(piece, room);
            std::lock_guard<std::mutex> l(m_);
            for (size_t i = 0; i < n;) {
                const size_t at = (start_ + size_) % ring_.size();
                const size_t k = std::min(n - i, ring_.size() - at);
                std::memcpy(ring_.data() + at, piece + i, k);
                size_ += k;
                i += k;
            }
            most -= n;
            if (n) emptyPass_ = false;
            if (n < room) atEnd_ = true;
        }
    }
    // What the ring has, up to `len` bytes (the sound callback).
    size_t take(Uint8* out, size_t len) {
        std::lock_guard<std::mutex> l(m_);
        size_t n = std::min(len, size_);
        for (size_t i = 0; i < n;) {
            const size_t k = std::min(n - i, ring_.size() - start_);
            std::memcpy(out + i, ring_.data() + start_, k);
            start_ = (start_ + k) % ring_.size();
            size_ -= k;
            i += k;
        }
        return n;
    }
    bool done() {
        std::lock_guard<std::mutex> l(m_);
        return ended_ && size_ == 0;
    }

private:
    Mp3Reader reader_;
    std::mutex m_;  // guards what follows
    std::vector<Uint8> ring_;
    size_t start_ = 0, size_ = 0;
    int loops_ = 0;
    bool atEnd_ = false, emptyPass_ = false, ended_ = false;
};

std::shared_ptr<ChunkData> streamFromFile(const std::string& path, long long fromFrame) {
    int freq = 0, channels = 0;
    Uint16 fmt = 0;
    if (!Mix_QuerySpec(&freq, &fmt, &channels) || channels != 1 || fmt != AUDIO_S16SYS) return nullptr;
    auto feed = std::make_shared<StreamFeed>(path);
    if (!feed->open(freq, fromFrame)) return nullptr;
    auto d = std::make_shared<ChunkData>();
    d->frames = feed->frames();
    d->feed = std::move(feed);
    d->path = path;
    return d;
}
#endif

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
#ifdef ROVNODUKH_MPG123
        if (feeder_.joinable()) {
            {
                std::lock_guard<std::mutex> l(feedMutex_);
                feedStop_ = true;
            }
            feedCv_.notify_all();
            feeder_.join();
        }
#endif
        if (open_) {
#ifdef ROVNODUKH_MPG123
            Mix_SetPostMix(nullptr, nullptr);  // waits for a mixing under way
            for (auto& v : voices_) v.reset();
#endif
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
#ifdef ROVNODUKH_MPG123
        int channels = 0;
        Uint16 fmt = 0;
        Mix_QuerySpec(&freq_, &fmt, &channels);
        mpg123_init();
        voiceBuf_.resize(size_t(64) << 10);  // more than one callback asks for
        Mix_SetPostMix(
            [](void* self, Uint8* stream, int len) { static_cast<MixerDevice*>(self)->mixVoices(stream, len); },
            this);
#endif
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
#ifdef ROVNODUKH_MPG123
        if (!stream && d->encoded) {
            startVoice(ch, std::static_pointer_cast<ChunkData>(s), loops, 0);
            return;
        }
        if (stream && d->feed) {
            // Played before: its file is opened anew, from the start.
            auto feed = d->played ? nullptr : d->feed;
            if (!feed) {
                auto again = streamFromFile(d->path, 0);
                feed = again ? again->feed : nullptr;
            }
            d->played = true;
            if (feed) startStream(ch, feed, loops);
            return;
        }
        endVoice(ch);
#endif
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
#ifdef ROVNODUKH_MPG123
        if (d->encoded || d->feed) return freq_ > 0 ? 1000.0 * double(d->frames) / freq_ : -1;
#endif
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
#ifdef ROVNODUKH_MPG123
        if (!stream && d->encoded) {
            const auto frames = static_cast<long long>(fromMs * freq_ / 1000);
            if (d->frames <= 0) return;
            const long long pass = frames / d->frames;
            if (loops >= 0 && pass > loops) return;
            startVoice(ch, std::static_pointer_cast<ChunkData>(s), loops < 0 ? -1 : int(loops - pass),
                       frames % d->frames);
            return;
        }
        if (stream && d->feed) {
            const auto frames = static_cast<long long>(fromMs * freq_ / 1000);
            if (d->frames <= 0) return;
            const long long pass = frames / d->frames;
            if (loops >= 0 && pass > loops) return;
            d->played = true;
            if (auto part = streamFromFile(d->path, frames % d->frames))
                startStream(ch, part->feed, loops < 0 ? -1 : int(loops - pass));
            return;
        }
#endif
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
#ifdef ROVNODUKH_MPG123
        endVoice(ch);
#endif
        Mix_HaltChannel(ch);
        if (musicChannel_ == ch) {
            Mix_HaltMusic();
            musicChannel_ = 0;
        }
    }
    void stopAll() override {
#ifdef ROVNODUKH_MPG123
        for (int ch = 1; ch <= 8; ++ch) endVoice(ch);
#endif
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        musicChannel_ = 0;
    }
    void volume(int ch, float v) override {
        vol_[ch] = v;
#ifdef ROVNODUKH_MPG123
        {
            std::lock_guard<std::mutex> l(voiceMutex_);
            if (voices_[ch]) voices_[ch]->volume = int(v * MIX_MAX_VOLUME);
        }
#endif
        Mix_Volume(ch, int(v * MIX_MAX_VOLUME));
        if (musicChannel_ == ch) Mix_VolumeMusic(int(v * MIX_MAX_VOLUME));
    }

private:
    static std::shared_ptr<ChunkData> openStream(const std::string& path) {
#ifdef ROVNODUKH_MPG123
        if (auto fromFile = streamFromFile(path, 0)) return fromFile;
#endif
        auto d = std::make_shared<ChunkData>();
        auto bytes = readRegularFile(path, kMaxAssetBytes);
        if (!bytes) return nullptr;
        d->bytes = std::move(*bytes);
        d->music = Mix_LoadMUS_RW(SDL_RWFromConstMem(d->bytes.data(), int(d->bytes.size())), 1);
        return d->music ? d : nullptr;
    }
    static std::shared_ptr<ChunkData> decode(const std::string& path) {
        auto bytes = readRegularFile(path, kMaxAssetBytes);
        if (!bytes) return nullptr;
#ifdef ROVNODUKH_MPG123
        if (auto kept = encodedSound(std::move(*bytes))) return kept;
#endif
        auto d = std::make_shared<ChunkData>();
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
        Kept k{d, d->heldBytes(), ++uses_, screen_};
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
#ifdef ROVNODUKH_MPG123
        for (int ch = 1; ch <= 8; ++ch) {
            std::unique_ptr<Voice> ended;
            {
                std::lock_guard<std::mutex> l(voiceMutex_);
                if (voices_[ch] && voices_[ch]->done) ended = std::move(voices_[ch]);
            }
        }
#endif
    }
#ifdef ROVNODUKH_MPG123
    // Sounds kept as their files play as voices of their own, one a channel, mixed in after the
    // mixer's channels at the channel's volume. They decode in the sound callback from memory,
    // as the mixer's own streams do (about 20 us for a callback's samples).
    struct Voice {
        std::shared_ptr<ChunkData> data;
        std::unique_ptr<Mp3Reader> reader;
        std::shared_ptr<StreamFeed> feed;  // or a stream's samples, decoded ahead
        int loops = 0;                     // passes still to come after this one; -1 endless
        int volume = MIX_MAX_VOLUME;
        bool done = false;
    };
    void startVoice(int ch, std::shared_ptr<ChunkData> d, int loops, long long fromFrame) {
        auto v = std::make_unique<Voice>();
        v->reader = std::make_unique<Mp3Reader>(d->encoded);
        v->data = std::move(d);
        v->loops = loops;
        v->volume = int(vol_[ch] * MIX_MAX_VOLUME);
        Mix_HaltChannel(ch);
        if (musicChannel_ == ch) {
            Mix_HaltMusic();
            musicChannel_ = 0;
        }
        // Checked when it was loaded; a reader that fails now leaves the channel silent.
        if (!v->reader->open(freq_) || (fromFrame > 0 && !v->reader->seek(fromFrame))) v.reset();
        std::lock_guard<std::mutex> l(voiceMutex_);
        std::swap(voices_[ch], v);  // the one it replaces goes when `v` does, after the lock
    }
    // A stream plays as a voice too; as before, one stream at a time.
    void startStream(int ch, const std::shared_ptr<StreamFeed>& feed, int loops) {
        for (int other = 1; other <= 8; ++other) {
            bool streaming = false;
            {
                std::lock_guard<std::mutex> l(voiceMutex_);
                streaming = voices_[other] && voices_[other]->feed;
            }
            if (streaming) endVoice(other);
        }
        Mix_HaltChannel(ch);
        Mix_HaltMusic();
        musicChannel_ = 0;
        feed->start(loops);
        auto v = std::make_unique<Voice>();
        v->feed = feed;
        v->volume = int(vol_[ch] * MIX_MAX_VOLUME);
        {
            std::lock_guard<std::mutex> l(feedMutex_);
            feeds_.push_back(feed);
            feedWake_ = true;
            if (!feeder_.joinable()) feeder_ = std::thread([this] { feedLoop(); });
        }
        feedCv_.notify_one();
        std::lock_guard<std::mutex> l(voiceMutex_);
        std::swap(voices_[ch], v);
    }
    // The feeding thread: tops up the rings of the streams that play, from their files.
    void feedLoop() {
        std::unique_lock<std::mutex> l(feedMutex_);
        while (!feedStop_) {
            std::vector<std::shared_ptr<StreamFeed>> now;
            std::vector<std::weak_ptr<StreamFeed>> alive;
            for (auto& w : feeds_)
                if (auto f = w.lock()) {
                    now.push_back(f);
                    alive.push_back(w);
                }
            feeds_ = std::move(alive);
            l.unlock();
            for (auto& f : now) f->fill();
            now.clear();  // a stream stopped meanwhile closes its file here
            l.lock();
            feedCv_.wait_for(l, std::chrono::milliseconds(40), [this] { return feedStop_ || feedWake_; });
            feedWake_ = false;
        }
    }
    void endVoice(int ch) {
        std::unique_ptr<Voice> ended;
        std::lock_guard<std::mutex> l(voiceMutex_);
        ended = std::move(voices_[ch]);
    }
    void mixVoices(Uint8* stream, int len) {
        std::lock_guard<std::mutex> l(voiceMutex_);
        if (len <= 0) return;
        if (voiceBuf_.size() < size_t(len)) voiceBuf_.resize(size_t(len));
        for (int ch = 1; ch <= 8; ++ch) {
            Voice* v = voices_[ch].get();
            if (!v || v->done) continue;
            if (v->feed) {
                const size_t got = v->feed->take(voiceBuf_.data(), size_t(len));
                if (got < size_t(len) && v->feed->done()) v->done = true;
                SDL_MixAudioFormat(stream, voiceBuf_.data(), AUDIO_S16SYS, Uint32(got), v->volume);
                continue;
            }
            size_t got = 0;
            for (int empty = 0; got < size_t(len);) {
                const size_t n = v->reader->read(voiceBuf_.data() + got, size_t(len) - got);
                got += n;
                if (got == size_t(len)) break;
                // The end of a pass: the next one, or the voice is done.
                empty = n ? 0 : empty + 1;
                if (v->loops == 0 || empty > 1 || !v->reader->restart()) {
                    v->done = true;
                    break;
                }
                if (v->loops > 0) --v->loops;
            }
            SDL_MixAudioFormat(stream, voiceBuf_.data(), AUDIO_S16SYS, Uint32(got), v->volume);
        }
    }
    std::mutex voiceMutex_;
    std::unique_ptr<Voice> voices_[9];
    std::mutex feedMutex_;
    std::condition_variable feedCv_;
    std::vector<std::weak_ptr<StreamFeed>> feeds_;
    bool feedStop_ = false, feedWake_ = false;
    std::thread feeder_;
    std::vector<Uint8> voiceBuf_;
    int freq_ = 0;
#endif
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
