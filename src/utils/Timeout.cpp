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

Timeout::Timeout(int ms) : _start(nowMs()), _duration(ms == 0 ? kDefaultMs : ms) {}

Timeout::Timeout(const std::chrono::milliseconds& duration) : _start(nowMs()), _duration(duration.count()) {}

Timeout::~Timeout() = default;

int64_t Timeout::nowMs()
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return ns.count() / 1000000;
}

int Timeout::elapsedMs() const
{
    return clampToInt(nowMs() - _start);
}

int Timeout::remainingMs() const
{
    int64_t remaining = 0;
    if (__builtin_sub_overflow(_duration, nowMs() - _start, &remaining))
        return std::numeric_limits<int>::min();
    return clampToInt(remaining);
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
    return ms > 0 ? ms : -1;
}

} // namespace tavrel
