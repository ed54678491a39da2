// Elapsed time on the steady clock, for tests and peers that bound a wait.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace tavtest {

/// Whole milliseconds since `start`.
inline int64_t msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

/// Asks `done` every `sliceMs` until it answers true; false once `timeoutMs`
/// passed without.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs, int sliceMs = 10)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (done())
            return true;
        if (msSince(start) >= timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(sliceMs));
    }
}

} // namespace tavtest
