// A duplex colour card through the exported print functions, as an
// application prints card after card on one handle: tavrel_print_init, both
// faces' images set from memory (tavrel_print_set_imageb),
// tavrel_print_get_prn_size, then tavrel_print_to_buffer into the caller's
// buffer. The job keeps the defaults of a "model://" printer: its printer
// profile (tables of 33 x 33 x 33 points), black extraction, advanced
// smoothing, 8-bit colour data. The C library's allocator as it comes: no
// tuning here.
//
//   ExportedCard/300  a 300-dpi model, 1016 x 648 a face;
//   ExportedCard/600  a 600-dpi model, 2032 x 1296 a face.
//
// Per repetition, the steady state (`ms_per_card` the mean, `best_ms` the
// best card, `best_cpu_ms` the least CPU time of a card) beside its floors
// measured in the same run: Little CMS 2 alone on the same two faces with the
// same profile, with its set-up for each face (`lcms_setup_ms`, what a caller
// pays without a kept transform) and converting only (`lcms_ms`), and a
// memcpy of the two faces and the PRN (`memcpy_ms`); `ratio_lcms_setup` is the
// best card over its floor.
//
// The first card of a process (`first_ms`): a child forked before the
// repetition's handle is opened, whose transforms are dropped and whose heap
// is trimmed before it opens its own handle and prints one card.
//
// Memory of one job, against its two input images and its PRN
// (`inputs_prn_MB`), as the growth of the peak resident set while a card
// runs: the first card of the child (`rss_first_MB`, `ratio_rss_first`; its
// transform built too), a card with nothing kept from the job before, its
// blocks and the heap's free pages given back first (`rss_job_MB`,
// `ratio_rss_job`: all the job's own memory), and a card of the steady state,
// the job before dropped (`rss_steady_MB`, `ratio_rss_steady`). The caller's
// images and PRN buffer are resident before; the library's PRN counts in the
// growth. Between jobs the handle keeps the large buffers of its last job
// (`kept_MB`, by the raster processor allocator's own count).
#include "bench/PeakMemory.h"
#include "bench/PhotoFaces.h"
#include "bench/RasterFloors.h"
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/gprocessor/ColorTransformCache.h"
#include "src/com/Device.h"
#include "src/print/EmbeddedProfiles.h"
#include "support/BitmapFiles.h"
#include "support/TestPrintSessions.h"
#include "tavrel.h"

#include "Model600.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using tavbench::Clock;

struct Job {
    tavrel_model_e model;
    unsigned width;
    unsigned height;
    std::vector<std::string> rows; ///< front, back
    std::vector<std::string> bmps;

    Job(tavrel_model_e m, unsigned w, unsigned h) : model(m), width(w), height(h)
    {
        for (uint32_t seed : {1u, 2u}) {
            rows.push_back(tavbench::photo(w, h, seed));
            bmps.push_back(tavtest::bmpFile(int32_t(w), int32_t(h), 24, rows.back()));
        }
    }
    std::string uri() const { return "model://" + std::string(tavrel::Device::toString(model, true)); }
    double inputBytes() const { return double(bmps[0].size() + bmps[1].size()); }
};

const Job& job(int dpi)
{
    static std::map<int, std::unique_ptr<Job>> jobs;
    std::unique_ptr<Job>& j = jobs[dpi];
    if (!j)
        j = dpi == 600 ? std::make_unique<Job>(model600(), 2032, 1296)
                       : std::make_unique<Job>(TAVREL_MODEL_TAVREL_NORVANE_2, 1016, 648);
    return *j;
}

/// The CPU time of this thread, in seconds.
double threadSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

/// One card through the exported functions into `prn` (grown to the PRN's
/// size when shorter): its seconds, or -1 when a step failed; its CPU
/// seconds into `*cpu` when given.
double card(tavrel_t* ctx, const Job& j, std::vector<char>& prn, double* cpu = nullptr)
{
    const auto start = Clock::now();
    const double cpuStart = threadSeconds();
    if (tavrel_print_init(ctx) != 0 ||
        tavrel_print_set_imageb(ctx, TAVREL_FACE_FRONT, j.bmps[0].data(), j.bmps[0].size()) != 0 ||
        tavrel_print_set_imageb(ctx, TAVREL_FACE_BACK, j.bmps[1].data(), j.bmps[1].size()) != 0)
        return -1;
    const int size = tavrel_print_get_prn_size(ctx);
    if (size <= 0)
        return -1;
    if (prn.size() < std::size_t(size))
        prn.resize(std::size_t(size));
    if (tavrel_print_to_buffer(ctx, prn.data(), std::size_t(size)) != 0)
        return -1;
    benchmark::DoNotOptimize(prn.data());
    if (cpu != nullptr)
        *cpu = threadSeconds() - cpuStart;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// The growth of the peak resident set while one card runs, in MB.
double growthOfCard(tavrel_t* ctx, const Job& j, std::vector<char>& prn)
{
    tavbench::resetPeakRss();
    const long before = tavbench::statusKb("VmRSS");
    card(ctx, j, prn);
    return double(tavbench::statusKb("VmHWM") - before) / 1024;
}

void ExportedCard(benchmark::State& state)
{
    tavrel_log_set_level(TAVREL_LOG_ERROR);
    tavtest::TestPrintSessions sessions;
    const Job& j = job(static_cast<int>(state.range(0)));
    const double mb = 1.0 / (1024 * 1024);

    // The first card of a process, in a child. The caller's PRN buffer is
    // made (and its pages touched) before, larger than any PRN of the card.
    tavrel_t* fresh = nullptr;
    std::vector<char> freshPrn;
    const tavbench::FreshRun first = tavbench::inFreshChild(
        [&] {
            tavprn::processor::raw::gprocessor::ColorTransformCache::clear();
            fresh = tavrel_open(j.uri().c_str());
            freshPrn.assign(std::size_t(2 * j.inputBytes()), 1);
        },
        [&] {
            if (card(fresh, j, freshPrn) < 0)
                ::_exit(1); // nothing measured
        });
    if (first.seconds < 0) {
        state.SkipWithError("the first card failed");
        return;
    }

    tavrel_t* ctx = tavrel_open(j.uri().c_str());
    std::vector<char> prn;
    if (ctx == nullptr || card(ctx, j, prn) < 0) {
        state.SkipWithError("no card");
        tavrel_close(ctx);
        return;
    }
    double seconds = 0, best = 1e9, bestCpu = 1e9;
    for (auto _ : state) {
        double cpu = 0;
        const double s = card(ctx, j, prn, &cpu);
        if (s < 0) {
            state.SkipWithError("a card failed");
            break;
        }
        seconds += s;
        best = std::min(best, s);
        bestCpu = std::min(bestCpu, cpu);
    }
    // One job's own memory: nothing kept from the job before (its blocks and
    // the heap's free pages given back); then a card of the steady state.
    tavrel_print_clear(ctx);
    tavprn::alloc::Allocator::releaseKept();
    ::malloc_trim(0);
    const double jobGrowth = growthOfCard(ctx, j, prn);
    tavrel_print_clear(ctx);
    const double steadyGrowth = growthOfCard(ctx, j, prn);
    const int prnSize = tavrel_print_get_prn_size(ctx);
    tavrel_print_clear(ctx);
    const double kept = double(tavprn::alloc::Allocator::keptBytes());
    tavrel_close(ctx);

    const std::span<const unsigned char> profile = tavrel::profiles::printerProfile(j.model);
    const double withSetUp = tavbench::littleCmsFloor(profile, j.rows, j.width, j.height, true);
    const double inputsPrn = (j.inputBytes() + prnSize) * mb;
    state.counters["ms_per_card"] = seconds / double(state.iterations()) * 1e3;
    state.counters["best_ms"] = best * 1e3;
    state.counters["best_cpu_ms"] = bestCpu * 1e3;
    state.counters["lcms_setup_ms"] = withSetUp * 1e3;
    state.counters["ratio_lcms_setup"] = best / withSetUp;
    state.counters["lcms_ms"] = tavbench::littleCmsFloor(profile, j.rows, j.width, j.height, false) * 1e3;
    state.counters["memcpy_ms"] = tavbench::memcpyFloor(std::size_t(j.inputBytes()) + std::size_t(prnSize)) * 1e3;
    state.counters["first_ms"] = first.seconds * 1e3;
    state.counters["inputs_prn_MB"] = inputsPrn;
    state.counters["rss_first_MB"] = first.grownKiB / 1024;
    state.counters["ratio_rss_first"] = first.grownKiB / 1024 / inputsPrn;
    state.counters["rss_job_MB"] = jobGrowth;
    state.counters["ratio_rss_job"] = jobGrowth / inputsPrn;
    state.counters["rss_steady_MB"] = steadyGrowth;
    state.counters["ratio_rss_steady"] = steadyGrowth / inputsPrn;
    state.counters["kept_MB"] = kept * mb;
}
BENCHMARK(ExportedCard)->Arg(300)->Iterations(12)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExportedCard)->Arg(600)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
