// One exported call through the frame on a connection double: with the log
// level filtering the frame's lines, and with debug lines written to a file.
#include "src/com/Context.h"
#include "support/ConnectionDouble.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_io.h"
#include "tavrel/tavrel_log.h"

#include <benchmark/benchmark.h>

namespace {

void framedCall(benchmark::State& state, tavrel_log_e level)
{
    tavtest::TempDir dir;
    tavrel_log_set_path(dir.file("bench.log").c_str());
    tavrel_log_set_level(level);

    tavtest::DoubleScript script;
    tavrel::Context context;
    context._open(new tavtest::ConnectionDouble(script));
    tavrel_t* ctx = context.handle();
    for (auto _ : state)
        benchmark::DoNotOptimize(tavrel_set_error_management(ctx, TAVREL_EM_APPLICATION));

    tavrel_log_set_level(TAVREL_LOG_ERROR);
    tavrel_log_set_path(nullptr);
    tavrel_log_set_console(false);
}

void BM_FramedCallFiltered(benchmark::State& state)
{
    framedCall(state, TAVREL_LOG_INFO);
}
BENCHMARK(BM_FramedCallFiltered);

void BM_FramedCallDebugToFile(benchmark::State& state)
{
    framedCall(state, TAVREL_LOG_DEBUG);
}
BENCHMARK(BM_FramedCallDebugToFile);

} // namespace

BENCHMARK_MAIN();
