// Audio: sounds and streams opened from the assets, eight channels that play them with their
// volumes, and whether a channel still plays, told by the app's clock from the file's length
// (so headless runs and tests hear the same as the mixer). Without a device it goes on silently.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets.h"
#include "backend.h"
#include "channels.h"
#include "clock.h"
#include "sdl/decode_worker.h"
#include "sound.h"
#include "trace.h"

namespace plat {

class Audio : public Channels {
public:
    Audio(const Clock& clock, Trace& trace, const Assets& assets)
        : clock_(clock), trace_(trace), assets_(assets) {}
    ~Audio() override { closeDevice(); }
    // The machine's mixer; one that cannot be opened is logged and dropped.
    void setDevice(std::unique_ptr<AudioDevice> a);
    void closeDevice();  // stops every channel on the mixer and lets it go
    bool available() const override { return ok_; }

    SoundHandle loadSound(const std::string& file) override { return open(file, false); }
    SoundHandle loadStream(const std::string& file) override { return open(file, true); }
    // Does ahead what opening the file will do: finds its length (which reads the whole file)
    // and has the mixer decode it, or open it as a stream. False when there was nothing to do.
    bool prepare(const std::string& file, bool stream);
    // True while a sound prepared ahead is still being read or decoding (what finished is
    // taken in).
    bool preparing();
    // A screen is being left: sounds loaded whole that no channel plays let go of their
    // decoded data (the mixer keeps what fits its budget; a later play loads it again).
    void releaseIdle();
    // The channels (channels.h).
    int play(const SoundHandle& s, int channel, int loops = 0) override;
    void stop(int channel) override;
    void stopAll() override;
    void setVolume(int channel, float v) override;
    float volume(int channel) const override;
    bool isPlaying(int channel) const override;
    std::string channelFile(int channel) const override;
    double startedAt(int channel) const override;
    void hold() override;
    void endHold() override;

private:
    struct Channel {
        SoundHandle sound;
        double start = 0;
        int loops = 0;
        bool active = false;
    };
    SoundHandle open(const std::string& file, bool stream);
    bool keepsPlaying(const SoundHandle& s, int channel, int loops) const;
    bool held_ = false;
    bool stopHeld_[9] = {};  // stopped while held
    double length(const std::string& path);

    const Clock& clock_;
    Trace& trace_;
    const Assets& assets_;
    std::unique_ptr<AudioDevice> device_;
    bool ok_ = false;
    Channel channels_[9];
    float volumes_[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::map<std::string, double> soundLengths_;
    // Lengths being found ahead, off the main thread (a long narration's frames take
    // milliseconds to walk); what the mixer is to do with the file once it is known.
    struct PendingLength {
        std::future<double> ms;
        bool stream = false;
    };
    std::map<std::string, PendingLength> pendingLengths_;
    void takeLengths(bool wait);
    // Last, so that it is stopped first: its jobs touch nothing of this object's.
    std::unique_ptr<DecodeWorker> lengthWorker_ = std::make_unique<DecodeWorker>();
    std::vector<std::weak_ptr<Sound>> whole_;  // sounds loaded whole, while they live  // by path, as the file's frames give it
};

}  // namespace plat
