// A whole raster-processor job, end to end, beside its floors measured in the
// same run.
//
// Each benchmark runs with reused pages (the steady state of a process that
// prints card after card: the cost of the work) and fresh pages (every large
// buffer mapped anew, as in a new process: page faults included), see
// MallocPages.h; memory is reported in the fresh-page runs.
//
// The card: a duplex main-family card from two photo-like 24-bit faces with
// lines of text, at 300 dpi (1016 x 648 a face) or 600 dpi (2032 x 1296, the
// 600-dpi driver), with the options a session sends for such a printer's
// defaults (black extraction with covering, advanced smoothing, 8-bit colour
// data) and a driver profile whose tables hold 33 x 33 x 33 points. Bundles
// go in the print session's order (two type-12 profile bundles, the options,
// each face's bitmap) into a PrnFile, and the job is deleted.
//
//   BM_DuplexCard/dpi   ms per card in steady state (`ms_per_card` the mean,
//       `best_ms` the best card), beside Little CMS 2 alone on the same two
//       faces: for each face opening the profile, building the sRGB ->
//       profile transform (TYPE_BGR_8, perceptual) and converting the face,
//       as a caller pays it per card without a kept transform
//       (`lcms_setup_ms`), and converting alone with a transform made
//       beforehand (`lcms_ms`); and a
//       memcpy of the two faces and the PRN (`memcpy_ms`). Floors are the best
//       of seven runs, so `ratio_lcms_setup` is the best card over the floor. Memory of one job, measured apart
//       from the timed runs: the processor allocator's high-water mark
//       (`alloc_peak_MB`) and the growth of the process's peak resident set
//       (`rss_growth_MB`), against the two input bitmaps and the PRN
//       (`inputs_prn_MB`, `ratio_rss`).
//   BM_FirstCard/dpi    the first card of a process: the processor's kept
//       transforms dropped before each card (`first_ms`, the best card),
//       beside the steady state (`steady_ms`, the best of five) and one
//       transform build of Little CMS alone (`build_ms`), measured in the
//       same run; `extra_builds` is (first - steady) / build.
#include "bench/MallocPages.h"
#include "bench/PeakMemory.h"
#include "bench/PhotoFaces.h"
#include "bench/RasterFloors.h"
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/gprocessor/ColorTransformCache.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/processor/JobProcessorFactory.h"
#include "src/print/PrnFile.h"
#include "support/IccProfiles.h"
#include "support/JobRun.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using tavbench::Clock;
using tavbench::floorSeconds;
using tavprn::processor::JobProcessorFactory;
using tavprn::processor::raw::PrinterFamily;

struct Card {
    unsigned width;
    unsigned height;
    tavtest::OptionPairs options;
    tavtest::icc::Bytes profile = tavtest::icc::printerTables();
    std::string frontRows;
    std::string backRows;
    tavtest::BundlePtr profileBundle;
    std::unique_ptr<tavprn::bundle::Bundle> optionsBundle;

    Card(unsigned w, unsigned h, tavtest::OptionPairs o)
        : width(w), height(h), options(std::move(o)), frontRows(tavbench::photo(w, h, 1)),
          backRows(tavbench::photo(w, h, 2)),
          profileBundle(tavtest::bundleOf(tavprn::bundle::BufferBundleEncoder::ColorProfile,
                                          std::string(profile.begin(), profile.end()))),
          optionsBundle(tavtest::optionsBundle(options))
    {
    }
    double inputBytes() const { return double(frontRows.size() + backRows.size()); }
};

const Card& card(int dpi)
{
    static const tavtest::OptionPairs common = {
        {"Duplex", "HORIZONTAL"},          {"GColorProfileMode", "DRIVERPROFILE"}, {"FBlackManagement", "ALLBLACKPOINT"},
        {"BBlackManagement", "ALLBLACKPOINT"}, {"GHighQualityMode", "ON"},         {"GSmoothing", "ADVSMOOTH"}};
    static std::map<int, std::unique_ptr<Card>> cards;
    std::unique_ptr<Card>& c = cards[dpi];
    if (!c) {
        tavtest::OptionPairs options = common;
        if (dpi == 600) {
            options.push_back({"Resolution", "DPI600"});
            options.push_back({"DriverType", "OBRISA"});
        }
        c = dpi == 600 ? std::make_unique<Card>(2032, 1296, options) : std::make_unique<Card>(1016, 648, options);
    }
    return *c;
}

/// Fresh face bundles: the colour conversion works in place on them.
struct Faces {
    explicit Faces(const Card& c)
        : front(tavtest::bitmapBundle(7, c.width, c.height, 24, c.frontRows)),
          back(tavtest::bitmapBundle(7, c.width, c.height, 24, c.backRows))
    {
    }
    std::unique_ptr<tavprn::bundle::Bundle> front;
    std::unique_ptr<tavprn::bundle::Bundle> back;
};

/// Runs the card's job into `prn`; false when a step failed.
bool runCard(tavrel::PrnFile& prn, const Card& c, Faces& faces)
{
    std::unique_ptr<tavprn::processor::IJobProcessor> job(
        JobProcessorFactory::build(JobProcessorFactory::Raw, PrinterFamily::Tav));
    bool ok = job && job->initialize(&prn) == 0 && job->setColorProfile(c.profileBundle.get()) == 0 &&
              job->setColorProfile(c.profileBundle.get()) == 0 && job->setOptions(c.optionsBundle.get()) == 0;
    for (tavprn::bundle::Bundle* face : {faces.front.get(), faces.back.get()})
        ok = ok && job->setBitmap(face) == 0 && job->processNewFace() == 0;
    job.reset();
    return ok && !prn.isEmpty();
}

/// One card, timed; negative when the job failed.
double timedCard(const Card& c)
{
    Faces faces(c);
    tavrel::TavPrnFile prn;
    const auto start = Clock::now();
    const bool ok = runCard(prn, c, faces);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return ok ? seconds : -1;
}

/// Little CMS alone on both faces of `c`, see tavbench::littleCmsFloor.
double littleCmsFloor(const Card& c, bool setUp)
{
    return tavbench::littleCmsFloor(c.profile, {c.frontRows, c.backRows}, c.width, c.height, setUp);
}

void BM_DuplexCard(benchmark::State& state)
{
    tavprn::log::InternalLog::disable();
    const Card& c = card(static_cast<int>(state.range(0)));
    const double mb = 1.0 / (1024 * 1024);
    tavbench::pages(state, 1);
    const bool fresh = state.range(1) == 0;

    // Memory of one job, measured apart from the timed runs (with fresh
    // pages, so that the resident set follows what the job holds).
    double prnBytes = 0;
    {
        Faces faces(c);
        tavrel::TavPrnFile prn;
        tavbench::resetPeakRss();
        const long rssBefore = tavbench::statusKb("VmRSS");
        const std::size_t liveBefore = tavprn::alloc::Allocator::liveBytes();
        tavprn::alloc::Allocator::resetPeak();
        if (!runCard(prn, c, faces)) {
            state.SkipWithError("the job failed");
            return;
        }
        prnBytes = double(prn.size());
        const double growth = double(tavbench::statusKb("VmHWM") - rssBefore) / 1024;
        if (fresh) {
            state.counters["alloc_peak_MB"] = double(tavprn::alloc::Allocator::peakBytes() - liveBefore) * mb;
            state.counters["rss_growth_MB"] = growth;
            state.counters["inputs_prn_MB"] = (c.inputBytes() + prnBytes) * mb;
            state.counters["ratio_rss"] = growth / ((c.inputBytes() + prnBytes) * mb);
        }
    }
    double seconds = 0, best = 1e9;
    for (auto _ : state) {
        state.PauseTiming();
        Faces faces(c);
        tavrel::TavPrnFile prn;
        state.ResumeTiming();
        const auto start = Clock::now();
        if (!runCard(prn, c, faces))
            state.SkipWithError("the job failed");
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        seconds += s;
        best = std::min(best, s);
        benchmark::DoNotOptimize(prn.constData());
    }
    const double withSetUp = littleCmsFloor(c, true);
    state.counters["ms_per_card"] = seconds / double(state.iterations()) * 1e3;
    state.counters["best_ms"] = best * 1e3;
    state.counters["lcms_setup_ms"] = withSetUp * 1e3;
    state.counters["ratio_lcms_setup"] = best / withSetUp;
    state.counters["lcms_ms"] = littleCmsFloor(c, false) * 1e3;
    state.counters["memcpy_ms"] = tavbench::memcpyFloor(std::size_t(c.inputBytes() + prnBytes)) * 1e3;
}
BENCHMARK(BM_DuplexCard)
    ->Args({300, 1})
    ->Args({300, 0})
    ->Args({600, 1})
    ->Args({600, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FirstCard(benchmark::State& state)
{
    tavprn::log::InternalLog::disable();
    const Card& c = card(static_cast<int>(state.range(0)));
    tavbench::pages(state, 1);
    double first = 1e9;
    for (auto _ : state) {
        state.PauseTiming();
        tavprn::processor::raw::gprocessor::ColorTransformCache::clear();
        state.ResumeTiming();
        const double s = timedCard(c);
        if (s < 0)
            state.SkipWithError("the job failed");
        first = std::min(first, s);
    }
    double steady = 1e9;
    for (int i = 0; i < 5; ++i)
        steady = std::min(steady, timedCard(c));
    const double build = tavbench::transformBuildFloor(c.profile);
    state.counters["first_ms"] = first * 1e3;
    state.counters["steady_ms"] = steady * 1e3;
    state.counters["build_ms"] = build * 1e3;
    state.counters["extra_builds"] = (first - steady) / build;
}
BENCHMARK(BM_FirstCard)->Args({300, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
