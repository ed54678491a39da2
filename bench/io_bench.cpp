// Raw traffic with the simulated printer on loopback: command round trips
// (session management off) and large writes.
#include "peers/tav/TavPrinterSimulator.h"
#include "tavrel/tavrel_io.h"
#include "tavrel/tavrel_log.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_CommandRoundTrip(benchmark::State& state)
{
    tavrel_log_set_level(TAVREL_LOG_ERROR);
    tavsim::TavPrinterSimulator sim;
    tavrel_t* ctx = tavrel_open(sim.uri("?type=tavrel").c_str());
    tavrel_set_session_management(ctx, false);
    char reply[64];
    for (auto _ : state) {
        if (tavrel_commandt(ctx, "Rok", 3, reply, sizeof reply, 5000) != 2)
            state.SkipWithError("command failed");
    }
    state.counters["round_trips_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    tavrel_close(ctx);
}
BENCHMARK(BM_CommandRoundTrip)->UseRealTime();

void BM_Write32MiB(benchmark::State& state)
{
    tavrel_log_set_level(TAVREL_LOG_ERROR);
    tavsim::TavPrinterSimulator sim;
    tavsim::Step answer;
    answer.text = "OK";
    sim.engine().setStep(tavsim::TavPrinterEngine::kRaw, answer);
    tavrel_t* ctx = tavrel_open(sim.uri("?type=tavrel").c_str());
    tavrel_set_session_management(ctx, false);
    const std::string data(32u << 20, 'D');
    char reply[64];
    for (auto _ : state) {
        if (tavrel_writet(ctx, data.data(), data.size(), 60000) != static_cast<int>(data.size()))
            state.SkipWithError("write failed");
        // The printer answers once a read ends the request; that read and the
        // simulator's own work on 32 MiB are not the library's time.
        state.PauseTiming();
        if (tavrel_readt(ctx, reply, sizeof reply, 60000) <= 0)
            state.SkipWithError("read failed");
        sim.engine().clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    tavrel_close(ctx);
}
BENCHMARK(BM_Write32MiB)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

BENCHMARK_MAIN();
