// Second family: latency of a 60-byte status read and of a read-patch-write
// of a settings byte (reservation, block read, block write, release) over TCP
// against the simulated printer; the simulator keeps every request, so it is
// cleared between runs.
#include "src/com/KelConnection.h"
#include "src/com/io/KelConnectionIo.h"

#include "peers/kel/KelPrinterSimulator.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

kelsim::KelPrinterSimulator& simulator()
{
    static kelsim::KelPrinterSimulator sim;
    return sim;
}

std::unique_ptr<tavrel::KelConnection> connect()
{
    std::unique_ptr<tavrel::KelConnection> c(tavrel::KelConnection::build(
        std::unique_ptr<tavrel::KelConnectionIo>(tavrel::KelConnectionIo::build(simulator().uri()))));
    c->open();
    return c;
}

void BM_StatusRead60(benchmark::State& state)
{
    auto c = connect();
    KelStatusInfo2 info{};
    for (auto _ : state) {
        if (!c->getPrinterStatusInfo2(&info, sizeof info, nullptr)) {
            state.SkipWithError("status read failed");
            break;
        }
        benchmark::DoNotOptimize(info);
    }
    simulator().clearRequests();
}
BENCHMARK(BM_StatusRead60)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ReadPatchWrite(benchmark::State& state)
{
    auto c = connect();
    char value = 0;
    for (auto _ : state) {
        if (!c->setPowerSaveTime(value)) {
            state.SkipWithError("read-patch-write failed");
            break;
        }
        value = static_cast<char>((value + 1) % 60);
    }
    simulator().clearRequests();
}
BENCHMARK(BM_ReadPatchWrite)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
