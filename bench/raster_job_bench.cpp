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
#include "bench/RasterFloors.h"
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/gprocessor/ColorTransformCache.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/processor/JobProcessorFactory.h"
#include "src/print/PrnFile.h"
#include "support/IccProfiles.h"
#include "support/JobRun.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using tavbench::Clock;
using tavbench::floorSeconds;
using tavprn::processor::JobProcessorFactory;
using tavprn::processor::raw::PrinterFamily;

// A photo-like face: smooth colour gradients with soft shapes and grain, and
// a few lines of black text; blue-green-red bytes in bitmap row layout.
std::string photo(unsigned width, unsigned height, uint32_t seed)
{
    const unsigned stride = (width * 3 + 3) / 4 * 4;
    std::string rows(std::size_t(stride) * height, '\0');
    std::mt19937 engine(seed);
    std::normal_distribution<double> grain(0.0, 4.0);
    const double cx = width * (0.3 + 0.4 * (seed % 3) / 2.0), cy = height * 0.5;
    const unsigned line = height / 27; // text lines of about 24 pixels at 300 dpi
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const double r = std::hypot(x - cx, y - cy) / width;
            const double channels[3] = {
                110 + 90 * std::sin(x * 0.004 * 1016 / width + seed) * std::cos(y * 0.006 * 648 / height),
                128 + 100 * std::exp(-6 * r * r) - 40 * r,
                90 + 140.0 * y / height + 20 * std::sin((x + y) * 0.01 * 1016 / width),
            };
            // Text in the lower fifth, left half: glyph cells of strokes.
            const unsigned row = y / line, cell = x / (line / 2 + 1);
            const bool text = y < height / 5 && x > width / 20 && x < width / 2 && row % 2 == 0 &&
                              ((cell * 2654435761u >> (y % line + x % 5)) & 3) == 0;
            for (int c = 0; c < 3; ++c) {
                const double v = text ? 2 : channels[c] + grain(engine);
                rows[std::size_t(y) * stride + 3 * x + c] = static_cast<char>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    return rows;
}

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
        : width(w), height(h), options(std::move(o)), frontRows(photo(w, h, 1)), backRows(photo(w, h, 2)),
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

/// One field of /proc/self/status, in kB.
long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

/// Starts the peak resident set afresh from the current one.
void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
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

/// Little CMS alone on both faces of `c`: with its set-up for each face (the
/// profile opened, the transform built and deleted), as a caller without a
/// kept transform pays it, or with one transform made once beforehand.
double littleCmsFloor(const Card& c, bool setUp)
{
    const unsigned stride = (c.width * 3 + 3) / 4 * 4;
    std::vector<unsigned char> front(c.frontRows.begin(), c.frontRows.end());
    std::vector<unsigned char> back(c.backRows.begin(), c.backRows.end());
    const auto build = [&c] {
        cmsHPROFILE output = cmsOpenProfileFromMem(c.profile.data(), static_cast<cmsUInt32Number>(c.profile.size()));
        cmsHPROFILE input = cmsCreate_sRGBProfile();
        cmsHTRANSFORM transform = cmsCreateTransform(input, TYPE_BGR_8, output, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
        cmsCloseProfile(output);
        cmsCloseProfile(input);
        return transform;
    };
    const auto convert = [&](cmsHTRANSFORM transform) {
        for (std::vector<unsigned char>* face : {&front, &back})
            for (unsigned row = 0; row < c.height; ++row)
                cmsDoTransform(transform, face->data() + std::size_t(row) * stride,
                               face->data() + std::size_t(row) * stride, c.width);
    };
    if (setUp)
        return floorSeconds([&] {
            for (std::vector<unsigned char>* face : {&front, &back}) {
                cmsHTRANSFORM transform = build();
                for (unsigned row = 0; row < c.height; ++row)
                    cmsDoTransform(transform, face->data() + std::size_t(row) * stride,
                                   face->data() + std::size_t(row) * stride, c.width);
                cmsDeleteTransform(transform);
            }
            benchmark::DoNotOptimize(front.data());
        });
    cmsHTRANSFORM transform = build();
    const double seconds = floorSeconds([&] {
        convert(transform);
        benchmark::DoNotOptimize(front.data());
    });
    cmsDeleteTransform(transform);
    return seconds;
}

/// One build of the card's transform by Little CMS alone, profiles opened.
double buildFloor(const Card& c)
{
    return floorSeconds([&c] {
        cmsHPROFILE output = cmsOpenProfileFromMem(c.profile.data(), static_cast<cmsUInt32Number>(c.profile.size()));
        cmsHPROFILE input = cmsCreate_sRGBProfile();
        cmsHTRANSFORM transform = cmsCreateTransform(input, TYPE_BGR_8, output, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
        cmsCloseProfile(output);
        cmsCloseProfile(input);
        cmsDeleteTransform(transform);
    });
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
        resetPeakRss();
        const long rssBefore = statusKb("VmRSS");
        const std::size_t liveBefore = tavprn::alloc::Allocator::liveBytes();
        tavprn::alloc::Allocator::resetPeak();
        if (!runCard(prn, c, faces)) {
            state.SkipWithError("the job failed");
            return;
        }
        prnBytes = double(prn.size());
        const double growth = double(statusKb("VmHWM") - rssBefore) / 1024;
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
    const double build = buildFloor(c);
    state.counters["first_ms"] = first * 1e3;
    state.counters["steady_ms"] = steady * 1e3;
    state.counters["build_ms"] = build * 1e3;
    state.counters["extra_builds"] = (first - steady) / build;
}
BENCHMARK(BM_FirstCard)->Args({300, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
