// Colour management and invariant chains of one 1016 x 648 face, each beside
// its floor measured in the same run:
//   - the colour profile processor converting the face from sRGB into a
//     profile with changed tone curves (ms per face), against Little CMS
//     alone doing the same: the same profile opened, the sRGB -> profile
//     TYPE_BGR_8 transformation built, cmsDoTransform over the same rows
//     (also a benchmark of its own; counters `lcms_ms_per_face` and `ratio`);
//   - the colour invariant chain (Pspolc, Psplc;c, Psp, Pida) fed every pixel
//     of the face (ns per pixel), against a memcpy of the face's bytes
//     (bench/RasterFloors.h: `time_per_item`, `floor`, `ratio`).
#include "bench/RasterFloors.h"
#include "rasterprocessor/goperation/invariant/GDInvariantProcessorFactory.h"
#include "rasterprocessor/gprocessor/ColorProfileProcessor.h"
#include "rasterprocessor/log/InternalLog.h"
#include "support/IccProfiles.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace tavprn::processor::raw;
using gprocessor::ColorProfileProcessor;

constexpr unsigned kWidth = 1016;
constexpr unsigned kHeight = 648;

// A face of random colours in bitmap row layout.
const std::vector<unsigned char>& face()
{
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> b(ColorProfileProcessor::stride(kWidth) * kHeight);
        std::mt19937 engine(42);
        for (auto& v : b)
            v = static_cast<unsigned char>(engine());
        return b;
    }();
    return bytes;
}

const tavtest::icc::Bytes& profile()
{
    static const tavtest::icc::Bytes bytes = tavtest::icc::toneCurves();
    return bytes;
}

void msPerFace(benchmark::State& state)
{
    state.counters["ms_per_face"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/// Little CMS alone over `raster`, as the processor does it.
bool littleCms(const tavtest::icc::Bytes& bytes, std::vector<unsigned char>& raster)
{
    return tavtest::icc::convert(bytes, INTENT_PERCEPTUAL, raster.data(), kWidth, kHeight,
                                 ColorProfileProcessor::stride(kWidth));
}

void BM_ColorProfileProcessor(benchmark::State& state)
{
    tavprn::log::InternalLog::disable();
    std::vector<unsigned char> raster = face();
    tavtest::icc::Bytes bytes = profile();
    double seconds = 0;
    for (auto _ : state) {
        std::memcpy(raster.data(), face().data(), raster.size());
        const auto start = tavbench::Clock::now();
        ColorProfileProcessor processor;
        processor.setOutputProfile(bytes.data(), static_cast<unsigned>(bytes.size()));
        processor.setRendering(ColorProfileProcessor::Perceptual);
        unsigned char* data = raster.data();
        if (!processor.process(&data, static_cast<unsigned>(raster.size()), kWidth, kHeight))
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(raster.data());
        seconds += std::chrono::duration<double>(tavbench::Clock::now() - start).count();
    }
    const double figure = seconds / static_cast<double>(state.iterations());
    // The floor converts the face over and over: its colours stay as varied.
    const double floor = tavbench::floorSeconds([&] {
        littleCms(bytes, raster);
        benchmark::DoNotOptimize(raster.data());
    });
    state.counters["ms_per_face"] = benchmark::Counter(figure * 1e3);
    state.counters["lcms_ms_per_face"] = benchmark::Counter(floor * 1e3);
    state.counters["ratio"] = benchmark::Counter(figure / floor);
}
BENCHMARK(BM_ColorProfileProcessor)->Unit(benchmark::kMillisecond);

void BM_LittleCmsAlone(benchmark::State& state)
{
    std::vector<unsigned char> raster = face();
    const tavtest::icc::Bytes& bytes = profile();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(raster.data(), face().data(), raster.size());
        state.ResumeTiming();
        if (!littleCms(bytes, raster))
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(raster.data());
    }
    msPerFace(state);
}
BENCHMARK(BM_LittleCmsAlone)->Unit(benchmark::kMillisecond);

void nsPerPixel(benchmark::State& state)
{
    state.counters["ns_per_pixel"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_InvariantColorChain(benchmark::State& state)
{
    tavprn::log::InternalLog::disable();
    graphic::MediaDefinition media;
    media.setResolution(300, 300, kWidth, kHeight);
    option::GDataOptions options;
    for (auto key : {option::TavGdiOptions::ShortPanelManagement, option::TavGdiOptions::ColorPanelManagement,
                     option::TavGdiOptions::OverlayPanelManagement})
        options.setOption(key, option::TavGdiOptions::Auto);
    const std::vector<unsigned char>& bytes = face();
    const std::size_t stride = ColorProfileProcessor::stride(kWidth);
    graphic::pixel::ColorPixel pixel;
    const auto start = tavbench::Clock::now();
    for (auto _ : state) {
        std::unique_ptr<goperation::invariant::IGDInvariantProcessor> chain(
            goperation::invariant::GDInvariantProcessorFactory::colorBuild(&options, &media));
        chain->resetCounters();
        for (unsigned x = 0; x < kWidth; ++x)
            for (unsigned y = 0; y < kHeight; ++y) {
                const unsigned char* p = bytes.data() + y * stride + 3 * x;
                pixel.set(p[0], p[1], p[2]);
                chain->updateInvariantByPixel(static_cast<int>(x), static_cast<int>(y), &pixel);
            }
        benchmark::DoNotOptimize(chain->getInvariant());
    }
    const double seconds = std::chrono::duration<double>(tavbench::Clock::now() - start).count();
    tavbench::perItem(state, seconds, tavbench::memcpyFloor(bytes.size()), double(kWidth) * kHeight);
}
BENCHMARK(BM_InvariantColorChain)->Unit(benchmark::kMillisecond);

void BM_FaceMemcpy(benchmark::State& state)
{
    const std::vector<unsigned char>& bytes = face();
    std::vector<unsigned char> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
    }
    nsPerPixel(state);
}
BENCHMARK(BM_FaceMemcpy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
