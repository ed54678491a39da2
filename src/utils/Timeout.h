// A deadline on the steady clock, shared by every step of one blocking operation.
#pragma once

#include <chrono>
#include <cstdint>

namespace tavrel {

class Timeout {
public:
    /// Deadline of `ms` milliseconds from now; 0 stands for 30000 ms, a
    /// negative value is a deadline that has already passed.
    Timeout(int ms);
    /// Deadline of exactly `duration` from now (0 stays 0).
    Timeout(const std::chrono::milliseconds& duration);
    virtual ~Timeout();

    Timeout(const Timeout&) = default;
    Timeout& operator=(const Timeout&) = default;

    /// Milliseconds since construction.
    int elapsedMs() const;
    /// Milliseconds left; zero or negative once the deadline has passed.
    int remainingMs() const;
    /// Same as remainingMs().
    int operator*() const { return remainingMs(); }
    /// The remaining time when it is above 0, else `fallback` (with a warning).
    int remainingTimeOr(int fallback) const;
    /// What remains as a time-out to hand on: a deadline that has passed
    /// stays passed (-1), where a remainder of 0 would stand for 30000 ms.
    int handedOn() const;

    static constexpr int kDefaultMs = 30000;

private:
    static constexpr int64_t kNsPerMs = 1000000;
    static int64_t nowNs();

    int64_t _start;    ///< steady clock, nanoseconds
    int64_t _duration; ///< milliseconds
};

} // namespace tavrel
