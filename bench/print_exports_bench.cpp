// A duplex 600-dpi colour card through the exported print functions on a
// "model://" printer of a 600-dpi model: per card, both faces' images set
// from memory (tavrel_print_set_imageb), tavrel_print_get_prn_size, then
// tavrel_print_to_buffer into a buffer of that size.
//
// Floor, measured in the same run on the same job: the handle's print
// session generating the PRN afresh (its prepared job dropped, then
// getPrnSize; no exported function). Reported: ms per card, the floor's ms,
// the part above it (images handed over, the PRN copied out, the exported
// functions' frames) and the ratio card / floor.
#include "src/com/Context.h"
#include "src/com/Device.h"
#include "src/print/PrintSession.h"
#include "support/BitmapFiles.h"
#include "support/TestPrintSessions.h"
#include "tavrel.h"

#include "Model600.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void ExportedCard(benchmark::State& state)
{
    tavrel_log_set_level(TAVREL_LOG_ERROR);
    tavtest::TestPrintSessions sessions;
    const std::string uri = "model://" + std::string(tavrel::Device::toString(model600(), true));
    const std::string card = tavtest::bmpFile(2024, 1288, 24, tavtest::bmpRows(2024, 1288, 24, 3));

    tavrel_t* ctx = tavrel_open(uri.c_str());
    if (!ctx || tavrel_print_init(ctx) != 0) {
        state.SkipWithError("no print job");
        tavrel_close(ctx);
        return;
    }
    // The floor: the handle's own session generating the same job afresh.
    tavrel::PrintSession& floor = *tavrel::Context::fromHandle(ctx)->printSession();
    std::vector<char> buffer;
    double cardSeconds = 0;
    double floorSeconds = 0;
    int size = 0;
    int floorSize = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        if (tavrel_print_set_imageb(ctx, TAVREL_FACE_FRONT, card.data(), card.size()) != 0 ||
            tavrel_print_set_imageb(ctx, TAVREL_FACE_BACK, card.data(), card.size()) != 0) {
            state.SkipWithError("image refused");
            break;
        }
        size = tavrel_print_get_prn_size(ctx);
        if (size <= 0) {
            state.SkipWithError("no PRN");
            break;
        }
        buffer.resize(static_cast<std::size_t>(size));
        if (tavrel_print_to_buffer(ctx, buffer.data(), buffer.size()) != 0) {
            state.SkipWithError("PRN not copied");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
        cardSeconds += secondsSince(start);

        start = Clock::now();
        floor.invalidate();
        floorSize = floor.getPrnSize();
        floorSeconds += secondsSince(start);
    }
    tavrel_close(ctx);
    const double n = static_cast<double>(state.iterations());
    if (n == 0)
        return;
    state.counters["card_ms"] = cardSeconds / n * 1e3;
    state.counters["floor_ms"] = floorSeconds / n * 1e3;
    state.counters["above_ms"] = (cardSeconds - floorSeconds) / n * 1e3;
    state.counters["ratio"] = floorSeconds > 0 ? cardSeconds / floorSeconds : 0;
    state.counters["prn_bytes"] = size;
    state.counters["floor_prn_bytes"] = floorSize;
}
BENCHMARK(ExportedCard)->Unit(benchmark::kMillisecond)->MinTime(5.0);

} // namespace

BENCHMARK_MAIN();
