// Floors for the raster benchmarks, measured in the same run as the figure
// they stand beside: the best of a few runs of a plain piece of work (a
// memcpy of the same bytes, a plain read of the same file, Little CMS 2 alone
// on the same faces), and counters that report the figure, the floor and
// their ratio (above 1 always means slower than the floor).
#pragma once

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <span>
#include <string>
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

/// The sRGB -> `profile` transform of 8-bit pixels stored blue, green, red
/// (perceptual), as the colour step of a card builds it; null when none.
inline cmsHTRANSFORM bgrTransform(std::span<const unsigned char> profile)
{
    cmsHPROFILE output = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    cmsHPROFILE input = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = output != nullptr && input != nullptr
                                  ? cmsCreateTransform(input, TYPE_BGR_8, output, TYPE_BGR_8, INTENT_PERCEPTUAL, 0)
                                  : nullptr;
    if (output != nullptr)
        cmsCloseProfile(output);
    if (input != nullptr)
        cmsCloseProfile(input);
    return transform;
}

/// Little CMS 2 alone on faces of `width` x `height` 24-bit pixels (rows
/// padded to 32 bits), converted row by row in place on copies: with its
/// set-up for each face (the profile opened, the transform built and
/// deleted), as a caller without a kept transform pays it; or converting only,
/// with one transform made beforehand.
inline double littleCmsFloor(std::span<const unsigned char> profile, const std::vector<std::string>& faces,
                             unsigned width, unsigned height, bool setUp)
{
    const std::size_t stride = (std::size_t(width) * 3 + 3) / 4 * 4;
    std::vector<std::vector<unsigned char>> copies;
    for (const std::string& rows : faces)
        copies.emplace_back(rows.begin(), rows.end());
    const auto convert = [&](cmsHTRANSFORM transform, std::vector<unsigned char>& face) {
        for (unsigned row = 0; row < height; ++row)
            cmsDoTransform(transform, face.data() + row * stride, face.data() + row * stride, width);
    };
    if (setUp)
        return floorSeconds([&] {
            for (std::vector<unsigned char>& face : copies) {
                cmsHTRANSFORM transform = bgrTransform(profile);
                convert(transform, face);
                cmsDeleteTransform(transform);
            }
            benchmark::DoNotOptimize(copies.front().data());
        });
    cmsHTRANSFORM transform = bgrTransform(profile);
    const double seconds = floorSeconds([&] {
        for (std::vector<unsigned char>& face : copies)
            convert(transform, face);
        benchmark::DoNotOptimize(copies.front().data());
    });
    cmsDeleteTransform(transform);
    return seconds;
}

/// One build of the transform by Little CMS alone, profiles opened.
inline double transformBuildFloor(std::span<const unsigned char> profile)
{
    return floorSeconds([&] { cmsDeleteTransform(bgrTransform(profile)); });
}

} // namespace tavbench
