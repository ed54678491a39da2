// Heap allocations per benchmark iteration, counted by the failing allocator
// of the tests (which replaces the program's operator new): include it in
// exactly one file of a benchmark program.
#pragma once

#include "support/FailingAllocator.h"

#include <benchmark/benchmark.h>

#include <climits>

namespace tavbench {

/// Reports the allocations made between its construction and its end as the
/// counter "allocs", averaged over the iterations. The failing allocator
/// counts every allocation once a failure point is set, and this one is never
/// reached.
class AllocationCount {
public:
    explicit AllocationCount(benchmark::State& state) : _state(state)
    {
        tavtest::alloc::failAt = LONG_MAX;
        _start = tavtest::alloc::allocations.load();
    }
    ~AllocationCount()
    {
        _state.counters["allocs"] = benchmark::Counter(
            static_cast<double>(tavtest::alloc::allocations.load() - _start), benchmark::Counter::kAvgIterations);
        tavtest::alloc::failAt = -1;
    }

private:
    benchmark::State& _state;
    long _start = 0;
};

} // namespace tavbench
