/*
 * Implements a deadline fixed at construction on the steady clock, kept as a start in nanoseconds
 * and a duration in milliseconds. remainingMs does the overflow-checked arithmetic.
 * remainingTimeOr and handedOn turn its result into values for callers where 0 or a negative value
 * means something else.
 */
#include "src/utils/Timeout.h"

#include "logging/LogSite.h"

#include <limits>

TAVREL_LOG_SOURCE("../../src/utils/Timeout")

namespace tavrel {

namespace {

int clampToInt(int64_t v)
{
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

} // namespace

// Only this int constructor maps 0 to kDefaultMs; the chrono constructor keeps 0.
Timeout::Timeout(int ms) : _start(nowNs()), _duration(ms == 0 ? kDefaultMs : ms) {}

Timeout::Timeout(const std::chrono::milliseconds& duration) : _start(nowNs()), _duration(duration.count()) {}

Timeout::~Timeout() = default;

int64_t Timeout::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int Timeout::elapsedMs() const
{
    return clampToInt((nowNs() - _start) / kNsPerMs);
}

// Rounded up: a deadline says 0 only once it has really passed, so a wait for
// all of it never ends up to a millisecond early.
int Timeout::remainingMs() const
{
    const int64_t elapsed = nowNs() - _start;
    int64_t duration = 0;
    // A duration too large to express in nanoseconds is reported as the extreme int of its sign.
    if (__builtin_mul_overflow(_duration, kNsPerMs, &duration))
        return _duration > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    int64_t remaining = 0;
    if (__builtin_sub_overflow(duration, elapsed, &remaining))
        return std::numeric_limits<int>::min();
    // Positive remainders round up and negative ones truncate toward zero: 1 ns left gives 1,
    // 1000001 ns gives 2, and -1500000 ns gives -1.
    return clampToInt(remaining > 0 ? (remaining - 1) / kNsPerMs + 1 : remaining / kNsPerMs);
}

int Timeout::remainingTimeOr(int fallback) const
{
    const int remaining = remainingMs();
    if (remaining > 0)
        return remaining;
    TAV_LOG_WARN << "The timeout is already over, but is used in a context that needs a strictly positive value";
    return fallback;
}

int Timeout::handedOn() const
{
    const int ms = remainingMs();
    // A remainder of 0 or below becomes -1, so a receiver that reads 0 as 30000 ms still sees the
    // deadline as passed.
    return ms > 0 ? ms : -1;
}

} // namespace tavrel
