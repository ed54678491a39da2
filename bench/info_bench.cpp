// The printer description read from the simulated printer on loopback
// (cache mode 0, printer opened by URI so no cache file is written): one
// call holds a printer session and sends five commands after a status read.
// Wall time includes the simulator's turns; CPU time is the caller's own.
#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/HardwareStatus.h"
#include "tavrel/tavrel_info.h"
#include "tavrel/tavrel_io.h"
#include "tavrel/tavrel_log.h"

#include <benchmark/benchmark.h>

namespace {

void setFlag(tavsim::TavPrinterEngine& printer, int flag)
{
    const tavrel::FlagPosition at = tavrel::kFlagPositions[static_cast<std::size_t>(flag)];
    printer.setBit(static_cast<tavsim::Word>(at.word), at.bit, true);
}

void BM_GetInfo2Refresh(benchmark::State& state)
{
    tavrel_log_set_level(TAVREL_LOG_ERROR);
    tavsim::TavPrinterSimulator sim;
    if (state.range(0) != 0)
        setFlag(sim.engine(), 22); // with the LCD: two more commands
    tavrel_t* ctx = tavrel_open(sim.uri("?type=tavrel&modelId=35").c_str());
    tavrel_printer_info_s info;
    for (auto _ : state) {
        if (tavrel_get_info2(ctx, &info, TAVREL_CACHE_REFRESH) != 0)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(info.modelId);
        sim.engine().clear(); // the capture would grow with every exchange
    }
    state.counters["reads_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    tavrel_close(ctx);
}
BENCHMARK(BM_GetInfo2Refresh)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
