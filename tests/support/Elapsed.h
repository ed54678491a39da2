// Elapsed time on the steady clock, for tests and peers that bound a wait.
#pragma once

#include <chrono>
#include <cstdint>

namespace tavtest {

/// Whole milliseconds since `start`.
inline int64_t msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

} // namespace tavtest
