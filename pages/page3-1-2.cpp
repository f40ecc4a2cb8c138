// Breathing technique 2: a slow in-breath and a slower out-breath, no hold.
#include "breathing.h"

namespace app {
namespace {

plat::SoundHandle voice711text, voice711;

const breathing::Technique technique{
    "Техника 2",
    "Нормализовать дыхание во время ПА можно с помощью медленных вдохов и ещё более медленных выдохов под счет.",
    "Вдох на 7 счетов \nВыдох на 11 счетов",
    "711text.mp3",
    &voice711text,
    "711.mp3",
    &voice711,
    0.6f,
    // In over 9000 ms, out at once over 13014 ms: 22014 ms, the count track's length.
    {{1.0f, 0, 9000}, {0.001f, 9000, 13014}},
};

ScreenRegistrar reg(breathing::screen("page3-1-2", technique));

}  // namespace
}  // namespace app
