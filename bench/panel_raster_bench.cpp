// Panel rasters, their processors and the main family's colour blocks, each
// figure beside its floor measured in the same run (counter `floor`, same
// unit) and their ratio (counter `ratio`, figure / floor; for rates the floor
// rate over the figure's, so above 1 always means slower than the floor):
//   - setPixel + getPixel sweeps over every pixel of a main-family YMC plane
//     set, a second-family one and a main-family 1-bit black panel (time per
//     pixel) against a memcpy of the raster's bytes (per pixel);
//   - 8-to-7 and 7-to-8 bits on three 2048 x 1300 planes (bytes/s of the 8-bit
//     planes) against a memcpy of them;
//   - gamma correction of a second-family raster (time per pixel and plane)
//     against a bare 256-entry lookup loop over the same bytes;
//   - smoothing at 5 x 5, 7 x 7, 9 x 9 (time per pixel and plane) against a
//     memcpy of the planes;
//   - the colour builder's construction, init and three blocks for a 300-dpi
//     face (bytes/s of the blocks) against a memcpy of the block bytes.
#include "bench/RasterFloors.h"
#include "rasterprocessor/datamanager/DataManagerFactory.h"
#include "rasterprocessor/datamanager/DataManagers.h"
#include "rasterprocessor/gprocessor/FormatConverters.h"
#include "rasterprocessor/gprocessor/GammaCorrectionProcessor.h"
#include "rasterprocessor/gprocessor/StandardSmoothingProcessor.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/output/DbOutputBuilders.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace tavprn::processor::raw;
using datamanager::GDMemoryManager;
using graphic::MediaDefinition;

using tavbench::Clock;
using tavbench::floorSeconds;
using tavbench::memcpyFloor;
using tavbench::perItem;
using tavbench::rate;

MediaDefinition media(uint32_t dpiX, uint32_t dpiY, uint32_t crWidth, uint32_t crHeight)
{
    MediaDefinition m;
    m.setResolution(dpiX, dpiY, crWidth, crHeight);
    return m;
}

void randomFill(unsigned char* bytes, std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(rng());
}

// ---- Pixel sweeps ----

void sweep(benchmark::State& state, datamanager::Data::DataType type, MediaDefinition md, PrinterFamily::PrinterFamilyName family)
{
    tavprn::log::InternalLog::disable();
    GDMemoryManager memory;
    std::unique_ptr<datamanager::IGDataManager> manager(datamanager::DataManagerFactory::build(type, &memory, &md, family));
    manager->newRaster(&md, false);
    graphic::pixel::ColorPixel colour(10, 200, 30);
    graphic::pixel::MonochromePixel mono(graphic::pixel::PixelColor::Black);
    graphic::pixel::IPixel* pixel = type == datamanager::Data::Ymc ? static_cast<graphic::pixel::IPixel*>(&colour) : &mono;
    const int w = static_cast<int>(md.Width);
    const int h = static_cast<int>(md.Height);
    const auto start = Clock::now();
    for (auto _ : state) {
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y) {
                manager->setPixel(x, y, pixel);
                manager->getPixel(x, y, pixel);
            }
        benchmark::DoNotOptimize(memory.getBuffer(0));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    perItem(state, seconds, memcpyFloor(memory.getSize()), double(md.length));
}

void BM_SweepTavYmc(benchmark::State& state)
{
    sweep(state, datamanager::Data::Ymc, media(300, 300, 1016, 648), PrinterFamily::Tav);
}
BENCHMARK(BM_SweepTavYmc)->Unit(benchmark::kMillisecond);

void BM_SweepKelYmc(benchmark::State& state)
{
    sweep(state, datamanager::Data::Ymc, media(600, 600, 1024, 650), PrinterFamily::Kel);
}
BENCHMARK(BM_SweepKelYmc)->Unit(benchmark::kMillisecond);

void BM_SweepTavBlack(benchmark::State& state)
{
    sweep(state, datamanager::Data::Black, media(300, 300, 1016, 648), PrinterFamily::Tav);
}
BENCHMARK(BM_SweepTavBlack)->Unit(benchmark::kMillisecond);

// ---- Second-family colour planes ----

struct KelPlanes {
    MediaDefinition md = media(600, 600, 1024, 650);
    GDMemoryManager memory;
    std::vector<unsigned char> source;
    KelPlanes()
    {
        tavprn::log::InternalLog::disable();
        memory.allocate(static_cast<int>(md.colorLength), 0);
        source.resize(md.colorLength);
        randomFill(source.data(), source.size(), 7);
        reset();
    }
    void reset() { std::memcpy(memory.getBuffer(0), source.data(), source.size()); }
};

void BM_Pack8to7(benchmark::State& state)
{
    KelPlanes planes;
    gprocessor::Convert8to7bitProcessor pack;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        planes.reset();
        state.ResumeTiming();
        const auto start = Clock::now();
        pack.process(nullptr, &planes.memory, &planes.md);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    rate(state, seconds, memcpyFloor(planes.md.colorLength), planes.md.colorLength);
}
BENCHMARK(BM_Pack8to7)->Unit(benchmark::kMillisecond);

void BM_Unpack7to8(benchmark::State& state)
{
    KelPlanes planes;
    gprocessor::Convert7to8bitProcessor unpack;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        unpack.process(nullptr, &planes.memory, &planes.md); // any bytes unpack; the work is the same
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    rate(state, seconds, memcpyFloor(planes.md.colorLength), planes.md.colorLength);
}
BENCHMARK(BM_Unpack7to8)->Unit(benchmark::kMillisecond);

void BM_Gamma(benchmark::State& state)
{
    KelPlanes planes;
    option::GDataOptions options;
    options.setOption(option::TavGdiOptions::ColorContrast, 12);
    options.setOption(option::TavGdiOptions::GammaCorrection, 1);
    options.setOption(option::TavGdiOptions::GammaFactor, 12);
    gprocessor::GammaCorrectionProcessor gamma(nullptr, &options);
    const auto start = Clock::now();
    for (auto _ : state)
        gamma.process(nullptr, &planes.memory, &planes.md);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The floor: one table, one bare lookup per byte.
    unsigned char lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = static_cast<unsigned char>(255 - i);
    std::vector<unsigned char> bytes = planes.source;
    const double floor = floorSeconds([&] {
        unsigned char* p = bytes.data();
        benchmark::DoNotOptimize(p);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            p[i] = lut[p[i]];
    });
    perItem(state, seconds, floor, planes.md.colorLength);
}
BENCHMARK(BM_Gamma)->Unit(benchmark::kMillisecond);

void BM_Smoothing(benchmark::State& state)
{
    KelPlanes planes;
    option::GDataOptions options;
    options.setOption(option::TavGdiOptions::SmoothingKernel, static_cast<int>(state.range(0)));
    gprocessor::StandardSmoothingProcessor smooth(&options, nullptr);
    state.SetLabel(std::to_string(smooth.getKernelSize()) + "x" + std::to_string(smooth.getKernelSize()));
    const auto start = Clock::now();
    for (auto _ : state)
        smooth.process(nullptr, &planes.memory, &planes.md);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    perItem(state, seconds, memcpyFloor(planes.md.colorLength), planes.md.colorLength);
}
BENCHMARK(BM_Smoothing)->Arg(9)->Arg(10)->Arg(11)->Unit(benchmark::kMillisecond);

// ---- The colour builder ----

void BM_YmcBuilderFace(benchmark::State& state)
{
    tavprn::log::InternalLog::disable();
    MediaDefinition md = media(300, 300, 1016, 648);
    GDMemoryManager device;
    device.allocate(static_cast<int>(md.colorLength), 0);
    randomFill(device.getBuffer(0), md.colorLength, 3);
    unsigned blocks = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        output::CR80YMCOutputBuilder builder(nullptr, &device, &md);
        builder.init(nullptr);
        blocks = 0;
        do {
            benchmark::DoNotOptimize(builder.getBuffer());
            blocks += builder.getSize();
        } while (builder.next());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    rate(state, seconds, memcpyFloor(blocks), blocks);
}
BENCHMARK(BM_YmcBuilderFace)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
