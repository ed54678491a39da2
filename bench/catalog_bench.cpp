// Catalogue look-ups: recognising a model by name when no row matches (the
// longest walk, with the not-found trace line suppressed at the default log
// level), and copying a ribbon out of the ribbon catalogue by GPD code.
#include "src/com/Device.h"
#include "src/ribbons/Ribbons.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_FindModelByNameMiss(benchmark::State& state)
{
    const std::string name = "Tavrel Card Printer Unknown Model";
    for (auto _ : state)
        benchmark::DoNotOptimize(tavrel::Device::findModel(name, -1));
}
BENCHMARK(BM_FindModelByNameMiss);

void BM_FindModelByNameHitLastRow(benchmark::State& state)
{
    const std::string name = "Tavrel HVT200";
    for (auto _ : state)
        benchmark::DoNotOptimize(tavrel::Device::findModel(name, -1));
}
BENCHMARK(BM_FindModelByNameHitLastRow);

void BM_FindRibbonByGpdCode(benchmark::State& state)
{
    // "RC_YMCKO" comes second and carries six presets; "RT_CLEAR" comes last
    // and carries none.
    const std::string code = state.range(0) == 0 ? "RC_YMCKO" : "RT_CLEAR";
    for (auto _ : state) {
        tavrel::Ribbon ribbon = tavrel::Ribbons::findByGpdCode(code);
        benchmark::DoNotOptimize(ribbon);
    }
}
BENCHMARK(BM_FindRibbonByGpdCode)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
