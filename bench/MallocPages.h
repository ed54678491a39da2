// How the heap hands out large buffers during a benchmark: fresh pages (each
// large allocation mapped anew and returned at its free, so every run pays
// the page faults, as a job in a new process does) or reused pages (kept by
// the heap between runs, the cost of the work alone).
#pragma once

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace tavbench {

/// Arg `arg` (0 unless told) of the benchmark: 0 fresh pages; 1 reused pages.
inline void pages(benchmark::State& state, int arg = 0)
{
    const bool reuse = state.range(arg) != 0;
    ::mallopt(M_TRIM_THRESHOLD, reuse ? 512 << 20 : 128 << 10);
    ::mallopt(M_MMAP_THRESHOLD, reuse ? 256 << 20 : 128 << 10);
    state.SetLabel(reuse ? "reused pages" : "fresh pages");
}

} // namespace tavbench
