#include "rasterprocessor/processor/JobLock.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace tavprn::processor::raw {

namespace {

struct State {
    std::mutex mutex;
    std::condition_variable freed;
    const void* holder = nullptr;
    std::thread::id thread;
};

State& state();

// A fork waits for the mutex (held only to look at the holder), so that the
// child's copy of the state is whole. In the child no job is in progress:
// the one a thread of the parent held goes on only there, and the child
// gets the lock free, with a fresh mutex and condition (their waiters are
// threads it does not have).
void lockForFork()
{
    state().mutex.lock();
}

void unlockInParent()
{
    state().mutex.unlock();
}

void freeInChild()
{
    State& s = state();
    new (&s.mutex) std::mutex;
    new (&s.freed) std::condition_variable;
    s.holder = nullptr;
    s.thread = std::thread::id();
}

State& state()
{
    // Never destroyed: threads may still use it while the process exits.
    static State& s = []() -> State& {
        auto* created = new State();
        ::pthread_atfork(lockForFork, unlockInParent, freeInChild);
        return *created;
    }();
    return s;
}

} // namespace

JobLock::Outcome JobLock::acquire(const void* job, std::chrono::milliseconds wait)
{
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.holder == job)
        return Outcome::Taken;
    if (s.holder != nullptr && s.thread == std::this_thread::get_id())
        return Outcome::SameThread;
    if (!s.freed.wait_for(lock, wait, [&s] { return s.holder == nullptr; }))
        return Outcome::TimedOut;
    s.holder = job;
    s.thread = std::this_thread::get_id();
    return Outcome::Taken;
}

void JobLock::release(const void* job)
{
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.holder != job)
            return;
        s.holder = nullptr;
        s.thread = std::thread::id();
    }
    s.freed.notify_one();
}

bool JobLock::holds(const void* job)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.holder == job;
}

} // namespace tavprn::processor::raw
