// Replaces the program's plain operator new and delete so that a test can
// fail the allocations of one call: the failAt-th allocation counted from when
// allocations was reset, alone or (failLater) with every one after it; with
// onlyThread set, those of that thread alone (a simulated peer serving on
// another thread allocates as it goes).
// Include it in exactly one source file of a test program.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace tavtest::alloc {

// The first allocation to fail (-1 fails none), and whether every later one
// fails too.
inline std::atomic<long> failAt{-1};
inline std::atomic<bool> failLater{false};
inline std::atomic<long> allocations{0};
/// The thread whose allocations are counted (0: every thread's).
inline std::atomic<pthread_t> onlyThread{0};

inline bool counted()
{
    const pthread_t only = onlyThread.load();
    return only == 0 || ::pthread_equal(only, ::pthread_self()) != 0;
}

inline void* allocate(std::size_t size)
{
    if (failAt.load() >= 0 && counted()) {
        const long n = allocations.fetch_add(1);
        if (n == failAt.load() || (failLater.load() && n > failAt.load()))
            throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

inline void* allocateNoThrow(std::size_t size) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}

} // namespace tavtest::alloc

// Every plain form is replaced, so each allocation and its release meet in
// the same pair.
void* operator new(std::size_t size)
{
    return tavtest::alloc::allocate(size);
}
void* operator new[](std::size_t size)
{
    return tavtest::alloc::allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return tavtest::alloc::allocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return tavtest::alloc::allocateNoThrow(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
