// A prepared print job from a session to its PRN: a duplex colour card at
// 600 dpi on a "model://" connection of a 600-dpi model, through the real
// raster processor.
//
// - PreparedJob: the job prepared and its PRN generated (what getPrnSize
//   costs on a fresh job). The raster processor is timed from inside (every
//   call and its deletion), so the session's own overhead, generation minus
//   the processor's time, is reported in ms and as a share of the whole.
// - SecondCall: getPrnSize then printTo into an in-memory container; the
//   second call copies the cached PRN. Floor: one memcpy of the same bytes.
#include "bench/TimedProcessor.h"
#include "rasterprocessor/processor/JobProcessorFactory.h"
#include "src/com/Connection.h"
#include "src/com/Device.h"
#include "src/print/PrintExecutionData.h"
#include "src/print/PrnFile.h"
#include "support/BitmapFiles.h"
#include "support/PrintSessionDouble.h"
#include "tavrel/tavrel_log.h"

#include "Model600.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using tavbench::processorSeconds;
using tavbench::TimedProcessor;

/// A session with a duplex 600-dpi colour card (2024 x 1288 pixels a face).
struct Job {
    Job()
        : connection(tavrel::Connection::build("model://" + std::string(tavrel::Device::toString(model600(), true)),
                                               TAVREL_OPEN_MODE_DEFAULT)),
          session(*connection)
    {
        static const std::string card = tavtest::bmpFile(2024, 1288, 24, tavtest::bmpRows(2024, 1288, 24, 3));
        session.setImage(tavrel::Face::Front, card.data(), card.size(), tavrel::Panel::MainImage);
        session.setImage(tavrel::Face::Back, card.data(), card.size(), tavrel::Panel::MainImage);
        session.makeProcessor = [this] {
            return new TimedProcessor(session.getJobProcessorOfFamily());
        };
    }
    std::unique_ptr<tavrel::Connection> connection;
    tavtest::PrintSessionDouble session;
};

void PreparedJob(benchmark::State& state)
{
    tavrel_log_set_level(TAVREL_LOG_ERROR);
    Job job;
    double total = 0;
    processorSeconds = 0;
    for (auto _ : state) {
        job.session.invalidate();
        const auto start = Clock::now();
        const int size = job.session.getPrnSize();
        total += std::chrono::duration<double>(Clock::now() - start).count();
        if (size <= 0)
            state.SkipWithError("no PRN");
        benchmark::DoNotOptimize(size);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["total_ms"] = total / n * 1e3;
    state.counters["processor_ms"] = processorSeconds / n * 1e3;
    state.counters["overhead_ms"] = (total - processorSeconds) / n * 1e3;
    state.counters["overhead_pct"] = total > 0 ? (total - processorSeconds) / total * 100 : 0;
}
BENCHMARK(PreparedJob)->Unit(benchmark::kMillisecond);

/// The job's PRN generated and cached: its size, or 0 (the benchmark skipped).
int cachedPrn(benchmark::State& state, Job& job)
{
    tavrel_log_set_level(TAVREL_LOG_ERROR);
    const int size = job.session.getPrnSize();
    if (size > 0)
        return size;
    state.SkipWithError("no PRN");
    return 0;
}

void SecondCall(benchmark::State& state)
{
    Job job;
    const int size = cachedPrn(state, job);
    if (size == 0)
        return;
    for (auto _ : state) {
        tavrel::TavPrnFile target;
        benchmark::DoNotOptimize(job.session.printTo(target));
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["prn_bytes"] = size;
}
BENCHMARK(SecondCall)->Unit(benchmark::kMicrosecond);

void MemcpyFloor(benchmark::State& state)
{
    Job job;
    const int size = cachedPrn(state, job);
    if (size == 0)
        return;
    const std::vector<char> source(static_cast<std::size_t>(size), 'x');
    for (auto _ : state) {
        std::vector<char> target(source.size());
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(MemcpyFloor)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
