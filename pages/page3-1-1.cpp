// Breathing technique 1: in, hold full, out, four counts each.
#include "breathing.h"

namespace app {
namespace {

plat::SoundHandle voice444text, voice444;

const breathing::Technique technique{
    "Техника 1",
    "Для прекращения приступа необходимо нормализовать дыхание, выполняя вдохи, задержки и выдохи под счет.",
    "Вдох на 4 счета \nЗадержка на 4 счета \nВыдох на 4 счета",
    "444text.mp3",
    &voice444text,
    "444.mp3",
    &voice444,
    0.9f,
    // In over 6429 ms, full until 12509 ms, out over 5255 ms: 17764 ms, the count track's length.
    {{1.0f, 0, 6429}, {0.001f, 12509, 5255}},
};

ScreenRegistrar reg(breathing::screen("page3-1-1", technique));

}  // namespace
}  // namespace app
