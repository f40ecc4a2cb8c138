// The monkey test: a long run of random taps, drags and keys against the headless app, with
// its invariants checked after every event.
#pragma once
#include <string>

#include "../platform/runtime.h"

namespace app {
// Sends `events` pseudo-random events to the app headless, checking its invariants after
// each, and stops early after `minutes` of wall time (0: no bound); prints the events sent and
// how many a second. Returns the process exit code (0: every invariant held).
int runMonkey(const plat::Options& o, long events, const std::string& traceFile, double minutes = 0);
}
