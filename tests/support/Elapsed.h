// Elapsed time on the steady clock, for tests and peers that bound a wait, and
// the bounds that keep a test's verdict the same however loaded the machine.
//
// A stopwatch in a test only tells a fault from correct behaviour: a call that
// falls into one of the library's fixed 30 s waits, a wait that ignores its own
// time-out, a hang. A machine whose cores are shared by many builds, running a
// sanitizer build, makes every call slower by an amount no test controls; the
// bounds below leave room for that and still stay below the fixed waits, so
// the fault keeps showing. Lower bounds (a wait must really happen) need no
// room: a loaded machine only makes waits longer. Where the fault is a wait
// only a little longer than the correct one, a test counts something instead
// (attempts, requests a peer recorded, an order of events).
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <thread>

namespace tavtest {

/// Whole milliseconds since `start`.
inline int64_t msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

/// The library's fixed waits: a command's reply, a reservation, a probe, and
/// the default that a time-out of 0 stands for. A call that falls into one
/// cannot come back sooner.
inline constexpr int64_t kFixedWaitMs = 30000;

/// What a loaded machine may add to a wait over its own time-out: all cores
/// busy with other builds, a sanitizer build, many threads of one test
/// running at once. Measured overruns stay below half of it.
inline constexpr int64_t kLoadSlackMs = 10000;

/// Bound of a call that must not fall into a fixed wait (nor hang): a correct
/// call comes back well within it on a loaded machine, a faulty one cannot
/// come back before kFixedWaitMs.
inline constexpr int64_t kBelowFixedWaitMs = kFixedWaitMs - 5000;
static_assert(kBelowFixedWaitMs > 2 * kLoadSlackMs);

/// Time-out of a call that must succeed against a peer that answers: the
/// call ends with the answer, so only a faulty call waits it out, and no
/// loaded machine reaches it.
inline constexpr int kAnsweredMs = 60000;

/// Bound of a call whose waits add up to `timeoutMs`: the time-out and the
/// slack of a loaded machine. Below a fixed wait as long as the waits are.
constexpr int64_t withinTimeout(int64_t timeoutMs)
{
    return timeoutMs + kLoadSlackMs;
}

/// Runs `call` on a thread of its own and answers its result, or nothing when
/// it has not come back within `boundMs`: a guard against a hang, never a
/// measure. A call that overruns is still waited for before this returns.
template <typename Call>
std::optional<int> returnsWithin(int64_t boundMs, Call call)
{
    std::future<int> result = std::async(std::launch::async, std::move(call));
    if (result.wait_for(std::chrono::milliseconds(boundMs)) != std::future_status::ready) {
        result.wait();
        return std::nullopt;
    }
    return result.get();
}

/// Asks `condition` every `sliceMs` until it holds or `timeoutMs` passed; its
/// last answer. The time-out only ends a wait for something that does not
/// happen: it is generous, since a condition that holds ends the wait at once.
template <typename Condition>
bool waitUntil(Condition condition, int64_t timeoutMs = kLoadSlackMs, int sliceMs = 5)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(sliceMs));
    }
    return true;
}

} // namespace tavtest
