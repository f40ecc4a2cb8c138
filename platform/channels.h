// The eight sound channels as a screen uses them: sounds opened from the assets, played, stopped,
// their volumes, and whether a channel still plays. The audio part (audio.h) is the one that does
// it; a screen sees only this, so that a change to the audio part's workings rebuilds the layer
// and not the screens.
#pragma once
#include <string>

#include "sound.h"

namespace plat {

class Channels {
public:
    virtual ~Channels() = default;
    virtual bool available() const = 0;  // a mixer is open (without one, all goes on silently)
    virtual SoundHandle loadSound(const std::string& file) = 0;   // decoded whole
    virtual SoundHandle loadStream(const std::string& file) = 0;  // read while it plays
    // Channels 1..8 (another number plays on 1); loops: 0 once, -1 endless.
    virtual int play(const SoundHandle& s, int channel, int loops = 0) = 0;
    virtual void stop(int channel) = 0;
    virtual void stopAll() = 0;
    virtual void setVolume(int channel, float v) = 0;
    virtual float volume(int channel) const = 0;
    // Told by the app's clock from the file's length, so that headless runs hear the same.
    virtual bool isPlaying(int channel) const = 0;
    virtual std::string channelFile(int channel) const = 0;  // the file on the channel while it plays
    virtual double startedAt(int channel) const = 0;         // when its sound began, while it plays
    // While the current screen is built again at another size: a channel it stops and then
    // plays the same file on again plays on where it was, a short sound played once (the click
    // of a screen being built) does not sound, and what it stops and does not play again stops
    // when the hold ends.
    virtual void hold() = 0;
    virtual void endHold() = 0;
};

}  // namespace plat
