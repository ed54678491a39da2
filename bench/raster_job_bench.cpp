// A whole raster-processor job, end to end, beside its floor measured in the
// same run:
//   - a duplex main-family card from two 1016 x 648 24-bit photo-like faces
//     with a driver colour profile: bundles in the print session's order
//     (two type-12 profile bundles, the options asking for duplex and that
//     profile, each face's bitmap), into a PrnFile, the job deleted (ms per
//     card); also the job's memory: the processor allocator's high-water
//     mark and the growth of the process's peak resident set, against the
//     two input bitmaps and the PRN;
//   - the floor: Little CMS 2 alone opening the same profile, building the
//     sRGB -> profile transform (TYPE_BGR_8, perceptual) and transforming the
//     same pixels of both faces (ms per card).
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/processor/JobProcessorFactory.h"
#include "src/print/PrnFile.h"
#include "support/IccProfiles.h"
#include "support/JobRun.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using tavprn::processor::JobProcessorFactory;
using tavprn::processor::raw::PrinterFamily;

constexpr unsigned kWidth = 1016;
constexpr unsigned kHeight = 648;
constexpr unsigned kStride = kWidth * 3; // already a multiple of 4

// A photo-like face: smooth colour gradients with soft shapes and grain,
// blue-green-red bytes in bitmap row layout.
std::string photo(uint32_t seed)
{
    std::string rows(std::size_t(kStride) * kHeight, '\0');
    std::mt19937 engine(seed);
    std::normal_distribution<double> grain(0.0, 4.0);
    const double cx = kWidth * (0.3 + 0.4 * (seed % 3) / 2.0), cy = kHeight * 0.5;
    for (unsigned y = 0; y < kHeight; ++y)
        for (unsigned x = 0; x < kWidth; ++x) {
            const double r = std::hypot(x - cx, y - cy) / kWidth;
            const double channels[3] = {
                110 + 90 * std::sin(x * 0.004 + seed) * std::cos(y * 0.006),
                128 + 100 * std::exp(-6 * r * r) - 40 * r,
                90 + 140.0 * y / kHeight + 20 * std::sin((x + y) * 0.01),
            };
            for (int c = 0; c < 3; ++c) {
                const double v = channels[c] + grain(engine);
                rows[std::size_t(y) * kStride + 3 * x + c] = static_cast<char>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    return rows;
}

struct Inputs {
    tavtest::icc::Bytes profile = tavtest::icc::toneCurves();
    std::string frontRows = photo(1);
    std::string backRows = photo(2);
};

const Inputs& inputs()
{
    static const Inputs in;
    return in;
}

void msPerCard(benchmark::State& state)
{
    state.counters["ms_per_card"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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

/// Runs the card's job into `prn`; false when a step failed.
bool runCard(tavrel::PrnFile& prn, tavprn::bundle::Bundle* profile, tavprn::bundle::Bundle* options,
             tavprn::bundle::Bundle* front, tavprn::bundle::Bundle* back)
{
    std::unique_ptr<tavprn::processor::IJobProcessor> job(
        JobProcessorFactory::build(JobProcessorFactory::Raw, PrinterFamily::Tav));
    bool ok = job && job->initialize(&prn) == 0 && job->setColorProfile(profile) == 0 &&
              job->setColorProfile(profile) == 0 && job->setOptions(options) == 0;
    for (tavprn::bundle::Bundle* face : {front, back})
        ok = ok && job->setBitmap(face) == 0 && job->processNewFace() == 0;
    job.reset();
    return ok && !prn.isEmpty();
}

void BM_DuplexCardJob(benchmark::State& state)
{
    tavprn::log::InternalLog::disable();
    const Inputs& in = inputs();
    const tavtest::BundlePtr profile = tavtest::bundleOf(
        tavprn::bundle::BufferBundleEncoder::ColorProfile, std::string(in.profile.begin(), in.profile.end()));
    const auto options = tavtest::optionsBundle({{"Duplex", "HORIZONTAL"}, {"GColorProfileMode", "DRIVERPROFILE"}});
    const tavtest::BundlePtr front(tavtest::bitmapBundle(7, kWidth, kHeight, 24, in.frontRows));
    const tavtest::BundlePtr back(tavtest::bitmapBundle(7, kWidth, kHeight, 24, in.backRows));

    // Memory of one job, measured apart from the timed runs.
    {
        tavrel::TavPrnFile prn;
        resetPeakRss();
        const long rssBefore = statusKb("VmRSS");
        const std::size_t liveBefore = tavprn::alloc::Allocator::liveBytes();
        tavprn::alloc::Allocator::resetPeak();
        if (!runCard(prn, profile.get(), options.get(), front.get(), back.get())) {
            state.SkipWithError("the job failed");
            return;
        }
        const double mb = 1.0 / (1024 * 1024);
        state.counters["alloc_peak_MB"] = double(tavprn::alloc::Allocator::peakBytes() - liveBefore) * mb;
        state.counters["rss_growth_MB"] = double(statusKb("VmHWM") - rssBefore) / 1024;
        state.counters["bitmaps_MB"] = double(in.frontRows.size() + in.backRows.size()) * mb;
        state.counters["prn_MB"] = double(prn.size()) * mb;
    }
    for (auto _ : state) {
        tavrel::TavPrnFile prn;
        if (!runCard(prn, profile.get(), options.get(), front.get(), back.get()))
            state.SkipWithError("the job failed");
        benchmark::DoNotOptimize(prn.constData());
    }
    msPerCard(state);
}
BENCHMARK(BM_DuplexCardJob)->Unit(benchmark::kMillisecond);

void BM_LittleCmsAloneBothFaces(benchmark::State& state)
{
    const Inputs& in = inputs();
    std::vector<unsigned char> front(in.frontRows.begin(), in.frontRows.end());
    std::vector<unsigned char> back(in.backRows.begin(), in.backRows.end());
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(front.data(), in.frontRows.data(), front.size());
        std::memcpy(back.data(), in.backRows.data(), back.size());
        state.ResumeTiming();
        cmsHPROFILE output = cmsOpenProfileFromMem(in.profile.data(), static_cast<cmsUInt32Number>(in.profile.size()));
        cmsHPROFILE input = cmsCreate_sRGBProfile();
        cmsHTRANSFORM transform = cmsCreateTransform(input, TYPE_BGR_8, output, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
        cmsCloseProfile(output);
        cmsCloseProfile(input);
        if (transform == nullptr) {
            state.SkipWithError("no transform");
            return;
        }
        for (std::vector<unsigned char>* face : {&front, &back})
            for (unsigned row = 0; row < kHeight; ++row)
                cmsDoTransform(transform, face->data() + row * kStride, face->data() + row * kStride, kWidth);
        cmsDeleteTransform(transform);
        benchmark::DoNotOptimize(front.data());
        benchmark::DoNotOptimize(back.data());
    }
    msPerCard(state);
}
BENCHMARK(BM_LittleCmsAloneBothFaces)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
