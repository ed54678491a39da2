// Floors for the raster benchmarks, measured in the same run as the figure
// they stand beside: the best of a few runs of a plain piece of work (a
// memcpy of the same bytes, a plain read of the same file), and counters
// that report the figure, the floor and their ratio (above 1 always means
// slower than the floor).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace tavbench {

using Clock = std::chrono::steady_clock;

/// The best of a few runs of `work`, in seconds.
template <typename Work>
double floorSeconds(Work work)
{
    double best = 1e9;
    for (int i = 0; i < 7; ++i) {
        const auto start = Clock::now();
        work();
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

/// Time per item of the figure and of its floor, and their ratio.
inline void perItem(benchmark::State& state, double seconds, double floor, double items)
{
    const double figure = seconds / static_cast<double>(state.iterations());
    state.counters["time_per_item"] = benchmark::Counter(figure / items);
    state.counters["floor"] = benchmark::Counter(floor / items);
    state.counters["ratio"] = benchmark::Counter(figure / floor);
}

/// Bytes per second of the figure and of its floor, and the ratio of their times.
inline void rate(benchmark::State& state, double seconds, double floor, double bytes)
{
    const double figure = seconds / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["floor"] = benchmark::Counter(bytes / floor, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["ratio"] = benchmark::Counter(figure / floor);
}

/// A memcpy of `bytes` bytes.
inline double memcpyFloor(std::size_t bytes)
{
    std::vector<unsigned char> a(bytes, 1), b(bytes);
    return floorSeconds([&] {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
    });
}

} // namespace tavbench
