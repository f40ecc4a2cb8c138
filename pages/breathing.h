// The three paced-breathing pages share one design; each page's file holds one Technique, the
// things in which the pages differ.
#pragma once
#include <functional>
#include <vector>

#include "../app/app.h"

namespace app {

// Channels of the page now open: the narration's and the count track's.
extern int voiceplay;
extern int countplay;

namespace breathing {

// One linear animation of the fill layer's vertical scale. Every phase of a cycle is started
// when the cycle starts, each with its own delay.
struct LungsPhase {
    float yScale;
    double delay, time;
};

struct Technique {
    const char* title;        // navigation bar
    const char* instruction;  // the sentence above the lungs
    const char* rhythm;       // the lines below the lungs
    const char* narrationFile;
    plat::SoundHandle* narration;  // the page's own handle global
    const char* countFile;
    plat::SoundHandle* count;
    float closeLabelSize;  // the "Закрыть" label, in units of sizeHeader1
    // The cycle, listed so that the last phase is the one that ends last: its completion ends
    // the cycle and starts the next at once.
    std::vector<LungsPhase> cycle;
};

// The vibration patterns (on, off, on ms) at the start of each in-breath and out-breath.
inline const std::vector<int> kInPulse{80};
inline const std::vector<int> kOutPulse{80, 120, 80};

// Runs one breathing cycle on `lungs` and, from its last phase's completion, the next one.
// `pulse`, when given, is asked at the start of each in-breath (true) and out-breath (false);
// holds are silent. The pulses ride on the lungs' own transitions, so they keep to the same
// clock and end with them.
// `names`, when given, is the picture whose spoken name becomes each phase as it begins.
// `from`: ms into the cycle to start at (the exercise going on after the screen was built again).
void animateLungs(plat::Object* lungs, const Technique& t, const std::function<void(bool in)>& pulse = nullptr,
                  plat::Object* names = nullptr, double from = 0);

// The scene handlers of a breathing page; the factory of each page calls this at every visit.
plat::SceneHandlers page(const Technique& t);

// A breathing page whole: its parent, its handlers and what its first frames need.
Screen screen(const char* id, const Technique& t);

}  // namespace breathing
}  // namespace app
