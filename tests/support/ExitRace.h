// Processes that end while their threads still use the library. Each run is
// a forked child that starts threads, lets them work for a random time and
// calls exit(0), as returning from main does: the exit handlers and the
// destructors of static objects then run while those threads go on.
#pragma once

#include "support/Elapsed.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

namespace tavtest {

struct ExitRaceResult {
    int failed = 0;    ///< children that did not end with status 0
    std::string first; ///< how the first of them ended, with its standard error
};

/// Forks `runs` children one after the other. Each calls `start` (which
/// starts the threads and returns once they are at work), sleeps a random
/// time of at most `maxDelayUs` microseconds and calls std::exit(0). A child
/// fails when it ends otherwise: a signal (a crash, a sanitizer's abort),
/// another status, or no end within `hangMs` (it is then killed): a child
/// that ends cleanly does so in milliseconds.
ExitRaceResult exitWhileRunning(int runs, int maxDelayUs, const std::function<void()>& start,
                                int64_t hangMs = 2 * kLoadSlackMs);

/// Waits for the child `pid` to end, at most `hangMs` (then kills it): ""
/// when it exited with status 0, else how it ended.
std::string waitForEnd(pid_t pid, int64_t hangMs);

} // namespace tavtest
