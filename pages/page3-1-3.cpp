// Breathing technique 3: slowly in, slowly out, then a hold with empty lungs.
#include "breathing.h"

namespace app {
namespace {

plat::SoundHandle voicedelay7text, voicedelay7;

const breathing::Technique technique{
    "Техника 3",
    "Нормализовать дыхание и избавиться от мучительных симптомов можно с помощью задержки дыхания.",
    "Медленный вдох \nМедленный выдох \nЗадержка на 7 секунд",
    "delay7text.mp3",
    &voicedelay7text,
    "delay7.mp3",
    &voicedelay7,
    0.6f,
    // In over 5254 ms, out over 4746 ms, then the empty lungs held by an animation to the same
    // scale for 8481 ms: 18481 ms, the count track's length.
    {{1.0f, 0, 5254}, {0.001f, 5254, 4746}, {0.001f, 10000, 8481}},
};

ScreenRegistrar reg(breathing::screen("page3-1-3", technique));

}  // namespace
}  // namespace app
