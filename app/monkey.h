// The monkey test: a long run of random taps, drags and keys against the headless app, with
// its invariants checked after every event.
#pragma once
#include <string>

#include "../platform/runtime.h"

namespace app {
// Sends `events` pseudo-random events to the app headless, checking its invariants after
// each; returns the process exit code (0: every invariant held).
int runMonkey(const plat::Options& o, long events, const std::string& traceFile);
}
