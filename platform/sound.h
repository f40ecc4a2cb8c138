// A sound as the screens hold it: opened from a file of the assets, loaded whole or streamed,
// shared by the channels that play it. Only the audio part opens them (audio.h).
#pragma once
#include <memory>
#include <string>

namespace plat {

struct SoundData;  // the mixer's decoded data (backend.h)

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

}  // namespace plat
