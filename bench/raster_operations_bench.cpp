// The raster operations over one main-family face (1016 x 648), each as the
// face supervisors run it, through real panel devices, in ns per pixel beside
// a memcpy of the face's 24-bit bytes measured in the same run (counters
// `time_per_item` and `floor` in seconds per pixel, `ratio` figure / floor):
//   - the colour copy: the design bitmap into the YMC planes
//     (StandardRasterOperation, PixelOperation::copy);
//   - each halftoning of a grey design into the black panel (threshold,
//     ordered dither, clustered dot, Floyd; PixelOperation::copyColorBW);
//   - black extraction from the YMC planes into the black panel: the fixed
//     colour, the standard and the advanced algorithm
//     (PixelOperation::copyBlackPoint), on a face with black bands;
//   - the invariant pass of the colour chain over the YMC planes
//     (TrivialRasterOperationWithInvariant).
// The source of a black extraction is restored before each pass, outside the
// timed part.
#include "bench/RasterFloors.h"
#include "rasterprocessor/goperation/GRasterOperationFactory.h"
#include "rasterprocessor/goperation/invariant/GDInvariantProcessorFactory.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/workflow/MonoDeviceSupervisor.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace tavprn::processor::raw;
using namespace tavprn::processor::raw::goperation;
using Keys = option::TavGdiOptions;
using tavbench::Clock;
using workflow::MonoDeviceSupervisor;

constexpr uint32_t kWidth = 1016;
constexpr uint32_t kHeight = 648;
constexpr double kPixels = double(kWidth) * kHeight;

// The panels of one face: a 24-bit design, a grey design, the YMC planes and
// the black panel, over one medium and one option set.
struct Face {
    graphic::MediaDefinition md;
    option::GDataOptions options;
    std::unique_ptr<MonoDeviceSupervisor> design, grey, ymc, black;
    std::vector<unsigned char> ymcBytes;

    Face()
    {
        tavprn::log::InternalLog::disable();
        md.setResolution(300, 300, kWidth, kHeight);
        for (auto key : {Keys::ShortPanelManagement, Keys::ColorPanelManagement, Keys::OverlayPanelManagement})
            options.setOption(key, Keys::Auto);
        const auto device = [&](datamanager::Data::DataType type) {
            auto d = std::make_unique<MonoDeviceSupervisor>(type, &md, PrinterFamily::Tav, nullptr, nullptr, &options);
            d->newRaster(&md, false);
            return d;
        };
        design = device(datamanager::Data::Color24);
        grey = device(datamanager::Data::ColorOneInk);
        ymc = device(datamanager::Data::Ymc);
        black = device(datamanager::Data::Black);
        std::mt19937 rng(42);
        for (MonoDeviceSupervisor* d : {design.get(), grey.get()}) {
            datamanager::IGDataMemoryManager* memory = d->getMemoryManager();
            unsigned char* bytes = memory->getBuffer(0);
            for (unsigned i = 0; i < memory->getSize(); ++i)
                bytes[i] = static_cast<unsigned char>(rng());
        }
        // Light random inks (mean below the dark level), with black bands as
        // text would give: 12 of every 64 columns across 8 of every 40 rows.
        unsigned char* planes = ymc->getMemoryManager()->getBuffer(0);
        for (uint32_t x = 0; x < kWidth; ++x)
            for (uint32_t y = 0; y < kHeight; ++y) {
                const bool black = x % 64 < 12 && y % 40 < 8;
                for (uint32_t plane = 0; plane < 3; ++plane)
                    planes[plane * md.length + x * kHeight + y] = black ? 255 : static_cast<unsigned char>(rng() % 180);
            }
        ymcBytes.assign(planes, planes + md.colorLength);
    }

    void restoreYmc() { std::memcpy(ymc->getMemoryManager()->getBuffer(0), ymcBytes.data(), ymcBytes.size()); }
};

/// Times `pass` (build, apply, delete of one operation) per pixel against the memcpy floor.
template <typename Pass, typename Before>
void measure(benchmark::State& state, Pass pass, Before before)
{
    double seconds = 0;
    for (auto _ : state) {
        before();
        const auto start = Clock::now();
        if (!pass())
            state.SkipWithError("refused");
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    tavbench::perItem(state, seconds, tavbench::memcpyFloor(size_t(kWidth) * kHeight * 3), kPixels);
}

bool run(MonoDeviceSupervisor* target, GRasterOperationFactory::Type type, IGDataSupervisor* source, PixelFunction op,
         Projection first, Projection second, invariant::IGDInvariantProcessor* chain = nullptr)
{
    std::unique_ptr<IGRasterOperation> operation(GRasterOperationFactory::build(target, type, chain));
    return operation->apply(source, op, nullptr, first, second, false);
}

void BM_ColourCopy(benchmark::State& state)
{
    Face face;
    measure(state, [&] {
        return run(face.ymc.get(), GRasterOperationFactory::Standard, face.design.get(), PixelOperation::copy,
                   graphic::proj1, graphic::negLproj2);
    }, [] {});
}
BENCHMARK(BM_ColourCopy)->Unit(benchmark::kMillisecond);

void BM_Halftoning(benchmark::State& state)
{
    Face face;
    const auto type = static_cast<GRasterOperationFactory::Type>(state.range(0));
    IPixel::setThreshold(128);
    std::unique_ptr<IGRasterOperation> named(GRasterOperationFactory::build(face.black.get(), type, nullptr));
    state.SetLabel(named->getName());
    measure(state, [&] {
        return run(face.black.get(), type, face.grey.get(), PixelOperation::copyColorBW, graphic::negLproj1,
                   graphic::proj2);
    }, [] {});
}
BENCHMARK(BM_Halftoning)
    ->Arg(GRasterOperationFactory::Thresholding)
    ->Arg(GRasterOperationFactory::Dithering)
    ->Arg(GRasterOperationFactory::ClusteredDot)
    ->Arg(GRasterOperationFactory::Floyd)
    ->Unit(benchmark::kMillisecond);

// 0 fixed colour, 1 standard algorithm, 2 advanced algorithm.
void BM_BlackExtraction(benchmark::State& state)
{
    Face face;
    IPixel::setBlackLevel(249);
    IPixel::setDarkLevel(200);
    const int kind = static_cast<int>(state.range(0));
    face.options.setOption(Keys::BlackSubstitution, kind == 0 ? 1 : 0);
    face.options.setOption(Keys::CoveringPixels, kind == 1 ? Keys::StdCovering : Keys::AdvCovering);
    face.options.setOption(Keys::CoveringPixelsBrightness, 100);
    face.options.setOption(Keys::CoveringPixelsThickness, 8);
    state.SetLabel(kind == 0 ? "fixed colour" : kind == 1 ? "standard" : "advanced");
    measure(state, [&] {
        return run(face.black.get(), GRasterOperationFactory::BlackExtraction, face.ymc.get(),
                   PixelOperation::copyBlackPoint, graphic::negLproj1, graphic::negLproj2);
    }, [&] { face.restoreYmc(); });
}
BENCHMARK(BM_BlackExtraction)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_InvariantPass(benchmark::State& state)
{
    Face face;
    measure(state, [&] {
        std::unique_ptr<invariant::IGDInvariantProcessor> chain(
            invariant::GDInvariantProcessorFactory::colorBuild(&face.options, &face.md));
        const bool done = run(face.ymc.get(), GRasterOperationFactory::TrivialWithInvariant, nullptr,
                              PixelOperation::copy, graphic::proj1, graphic::negLproj2, chain.get());
        benchmark::DoNotOptimize(chain->getInvariant());
        return done;
    }, [] {});
}
BENCHMARK(BM_InvariantPass)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
