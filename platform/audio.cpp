/*
 * Plays sounds on channels 1 to 8 and keeps its own record of each, so whether one still plays
 * follows from the clock and the file's length, with or without a mixer. Lengths are found on
 * opening, or ahead of it on a worker whose results are taken in on the caller's side. Between
 * hold() and endHold() a stop is only noted: playing the same sound again cancels it, and
 * endHold() carries out those that remain.
 */
#include "audio.h"

#include <algorithm>

#include "mp3info.h"

namespace plat {

void Audio::closeDevice() {
    if (device_) device_->stopAll();
    device_.reset();
}

void Audio::setDevice(std::unique_ptr<AudioDevice> a) {
    device_ = std::move(a);
    ok_ = device_ && device_->open();
    // After this device_ is either null or open, so the other methods need test only the pointer.
    if (!ok_) {
        trace_.log("audio: no device could be opened; going on silently");
        device_.reset();
    }
}

double Audio::length(const std::string& path) {
    // Waits for the worker instead of reading the file a second time; this takes in every pending
    // length, not just this one.
    if (pendingLengths_.count(path)) takeLengths(true);
    auto known = soundLengths_.find(path);
    if (known == soundLengths_.end()) known = soundLengths_.emplace(path, mp3DurationMs(path)).first;
    return known->second;
}

bool Audio::prepare(const std::string& file, bool stream) {
    std::string path = assets_.path(file);
    // Already on its way: the stream flag of the first call stands.
    if (pendingLengths_.count(path)) return false;
    auto known = soundLengths_.find(path);
    if (known == soundLengths_.end()) {
        // Its length first, on the worker; the mixer's part follows when it is known.
        pendingLengths_[path] = {lengthWorker_->submit<double>([path] { return mp3DurationMs(path); }), stream};
        takeLengths(false);  // without threads it is known already
        return true;
    }
    if (known->second < 0) return false;  // open() reports the problem when the page asks
    if (device_) device_->prepare(path, stream);
    return bool(device_);
}

void Audio::takeLengths(bool wait) {
    for (auto it = pendingLengths_.begin(); it != pendingLengths_.end();) {
        if (!wait && !isReady(it->second.ms)) {
            ++it;
            continue;
        }
        // A future gives its value only once, so the entry is erased in the same pass.
        const double ms = it->second.ms.get();
        soundLengths_[it->first] = ms;
        if (ms >= 0 && device_) device_->prepare(it->first, it->second.stream);
        it = pendingLengths_.erase(it);
    }
}

bool Audio::preparing() {
    takeLengths(false);
    return !pendingLengths_.empty() || (device_ && device_->preparing());
}

void Audio::releaseIdle() {
    // Only playing sounds stay listed; a released one is listed again when play() reloads its
    // data.
    std::vector<std::weak_ptr<Sound>> alive;
    for (auto& w : whole_) {
        SoundHandle s = w.lock();
        if (!s) continue;
        bool playing = false;
        // A channel's record outlasts the sound's end, so a matching handle alone does not mean it
        // is playing.
        for (int ch = 1; ch <= 8; ++ch) playing = playing || (channels_[ch].sound == s && isPlaying(ch));
        if (playing) {
            alive.push_back(w);
            continue;
        }
        s->data.reset();
    }
    whole_ = std::move(alive);
    if (device_) device_->newScreen();
}

SoundHandle Audio::open(const std::string& file, bool stream) {
    auto s = std::make_shared<Sound>();
    s->file = file;
    s->stream = stream;
    std::string path = assets_.path(file);
    // A page loads its sounds at every visit; the length of a file does not change while the
    // app runs, and finding it reads the whole file.
    s->durationMs = length(path);
    if (s->durationMs == kNotMp3) {
        trace_.logAssetProblem(file, "sound unreadable: " + file + " (not an MP3 stream)");
        s->durationMs = -1;
        return s;
    }
    if (s->durationMs < 0) {
        // A FIFO or a device under the name is never opened: the mixer would wait on it.
        if (std::string why = assetFileProblem(path); !why.empty()) {
            trace_.logAssetProblem(file, why == "missing" ? "sound missing: " + file
                                                          : "sound unreadable: " + file + " (" + why + ")");
            return s;
        }
        s->durationMs = ok_ ? decodeSoundMs(path) : -1;
        if (s->durationMs < 0) {
            trace_.logAssetProblem(file, "sound unreadable: " + file);
            return s;
        }
    }
    // Set from the length alone, before loading: a sound without decoded data still takes a
    // channel and runs its time on the clock.
    s->ok = true;
    if (device_) {
        s->data = device_->load(path, stream);
        if (!stream && s->data) whole_.push_back(s);
        if (!s->data) trace_.logAssetProblem(file, "sound could not be decoded: " + file);
    }
    return s;
}

int Audio::play(const SoundHandle& s, int channel, int loops) {
    // An unusable channel number becomes 1 here, while stop() and setVolume() ignore it; callers
    // learn the channel from the return value.
    if (channel < 1 || channel > 8) channel = 1;
    if (!s || !s->ok) return channel;
    if (held_) {
        // The same sound goes on from where it is: no restart, no trace event, and its start time
        // stays.
        if (keepsPlaying(s, channel, loops)) {
            stopHeld_[channel] = false;
            return channel;
        }
        // While held, a short one-shot is dropped and a stop noted for the channel stays: 1499 ms
        // is skipped, 1500 ms plays.
        if (!s->stream && loops == 0 && s->durationMs < 1500) return channel;
        stopHeld_[channel] = false;  // another sound takes the channel
    }
    json ev = {{"ev", "play"}, {"ch", channel}, {"file", s->file}, {"loops", loops}};
    if (s->stream) ev["stream"] = true;
    trace_.emit(ev);
    // A sound opened before the device (the click, loaded during start-up) is decoded on its
    // first play.
    if (device_ && !s->data) {
        s->data = device_->load(assets_.path(s->file), s->stream);
        if (!s->stream && s->data) whole_.push_back(s);
    }
    Channel& c = channels_[channel];
    c.sound = s;
    c.start = clock_.now();
    c.loops = loops;
    c.active = true;
    if (device_ && s->data) device_->play(channel, s->data, s->stream, loops);
    return channel;
}

void Audio::stop(int channel) {
    if (channel < 1 || channel > 8) return;
    if (held_) {
        // A channel idle now is not noted, so endHold() traces no stop for it.
        stopHeld_[channel] = isPlaying(channel);
        return;
    }
    trace_.emit({{"ev", "stop"}, {"ch", channel}});
    channels_[channel] = Channel{};
    if (device_) device_->stop(channel);
}

void Audio::stopAll() {
    if (held_) {
        for (int ch = 1; ch <= 8; ++ch) stopHeld_[ch] = isPlaying(ch);
        return;
    }
    trace_.emit({{"ev", "stop"}, {"ch", "all"}});
    for (auto& c : channels_) c = Channel{};
    if (device_) device_->stopAll();
}

void Audio::setVolume(int channel, float v) {
    if (channel < 1 || channel > 8) return;
    v = std::clamp(v, 0.0f, 1.0f);
    // Kept apart from the Channel record, so it outlasts stop() and the next play().
    volumes_[channel] = v;
    trace_.emit({{"ev", "volume"}, {"ch", channel}, {"v", v}});
    if (device_) device_->volume(channel, v);
}

float Audio::volume(int channel) const { return channel >= 1 && channel <= 8 ? volumes_[channel] : 0; }

bool Audio::isPlaying(int channel) const {
    if (channel < 1 || channel > 8) return false;
    const Channel& c = channels_[channel];
    if (!c.active || !c.sound) return false;
    if (c.loops < 0) return true;
    // loops counts the repeats after the first pass: 400 ms with loops 2, started at 1000, plays
    // until 2200 and is over at 2200 itself.
    return clock_.now() < c.start + c.sound->durationMs * (c.loops + 1);
}

std::string Audio::channelFile(int channel) const {
    return isPlaying(channel) ? channels_[channel].sound->file : std::string();
}

double Audio::startedAt(int channel) const { return isPlaying(channel) ? channels_[channel].start : 0; }

bool Audio::keepsPlaying(const SoundHandle& s, int channel, int loops) const {
    const Channel& c = channels_[channel];
    // Compares the file and not the handle, because each open() makes a new Sound even for the
    // same file.
    return isPlaying(channel) && c.loops == loops && c.sound->file == s->file && c.sound->stream == s->stream;
}

void Audio::hold() {
    held_ = true;
    for (bool& b : stopHeld_) b = false;
}

void Audio::endHold() {
    // Must come before the loop: while held_ is set, stop() would only note the channel again
    // instead of stopping it.
    held_ = false;
    for (int ch = 1; ch <= 8; ++ch)
        if (stopHeld_[ch]) {
            stopHeld_[ch] = false;
            stop(ch);
        }
}

}  // namespace plat
