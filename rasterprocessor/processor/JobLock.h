// The process's job lock. The raster processor keeps state for the whole
// process (pixel levels, the debug-copy settings, the log switches, tracked
// pixels, the packing buffer), so two jobs on two threads would corrupt each
// other: a job takes this lock in `initialize` and keeps it until it is
// deleted, and a second job waits for it there.
//
// The lock belongs to a job, not to a thread: it may be released on another
// thread than the one that took it. A thread whose own job holds it is
// refused at once instead of waiting for itself. A process forked while a
// job of another thread holds it starts with it free: that job goes on in
// the parent only.
#pragma once

#include <chrono>

namespace tavprn::processor::raw {

class JobLock {
public:
    JobLock() = delete;

    /// How long a job waits for the lock before `initialize` gives up.
    static constexpr std::chrono::seconds kWait{300};

    enum class Outcome {
        Taken,      ///< the job holds the lock now (or held it already)
        SameThread, ///< another job of the calling thread holds it
        TimedOut,   ///< another thread's job kept it past the wait
    };

    /// Takes the lock for `job`, waiting up to `wait` for another thread's job.
    static Outcome acquire(const void* job, std::chrono::milliseconds wait = kWait);
    /// Releases the lock when `job` holds it; nothing otherwise.
    static void release(const void* job);
    /// Whether `job` holds the lock.
    static bool holds(const void* job);
};

} // namespace tavprn::processor::raw
