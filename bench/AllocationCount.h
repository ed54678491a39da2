// Heap allocations per benchmark iteration. Include it in exactly one file
// of a benchmark program: it replaces the program's operator new to count.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace tavbench {

inline std::atomic<long> gAllocations{0};

/// Reports the allocations made between its construction and its end as the
/// counter "allocs", averaged over the iterations.
class AllocationCount {
public:
    explicit AllocationCount(benchmark::State& state) : _state(state), _start(gAllocations.load()) {}
    ~AllocationCount()
    {
        _state.counters["allocs"] =
            benchmark::Counter(static_cast<double>(gAllocations.load() - _start), benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& _state;
    long _start;
};

} // namespace tavbench

// Not inlined, so that the compiler never pairs a counted new with the free
// inside the matching delete.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    tavbench::gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
