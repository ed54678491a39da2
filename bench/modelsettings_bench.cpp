// The per-model settings tables: building all 28 from their rows (done once
// while the library loads), the copies ByModel makes on its first call, and
// its later calls. Floors: copying the 28 finished tables (a build cannot make
// its records faster than copying them), and one look-up in a plain map of 51
// models.
#include "bench/AllocationCount.h"
#include "src/settings/AllSettings.h"
#include "src/settings/ModelSettings.h"

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

namespace {

using namespace tavrel::modelsettings;
using tavbench::AllocationCount;

void BM_BuildTables(benchmark::State& state)
{
    const auto rows = catalogueRows();
    AllocationCount allocations(state);
    for (auto _ : state) {
        std::vector<tavrel::SettingsTable> tables = buildTables(rows);
        benchmark::DoNotOptimize(tables.data());
    }
}
BENCHMARK(BM_BuildTables)->Unit(benchmark::kMillisecond);

void BM_CopyBuiltTablesFloor(benchmark::State& state)
{
    const std::vector<tavrel::SettingsTable>& built = modelSettingsTables();
    AllocationCount allocations(state);
    for (auto _ : state) {
        std::vector<tavrel::SettingsTable> tables = built;
        benchmark::DoNotOptimize(tables.data());
    }
}
BENCHMARK(BM_CopyBuiltTablesFloor)->Unit(benchmark::kMillisecond);

// What the first call of ByModel does once the tables exist.
void BM_ByModelFirstCall(benchmark::State& state)
{
    const std::vector<tavrel::SettingsTable>& built = modelSettingsTables();
    AllocationCount allocations(state);
    for (auto _ : state) {
        auto copies = copiesByModel(built);
        benchmark::DoNotOptimize(&copies);
    }
}
BENCHMARK(BM_ByModelFirstCall)->Unit(benchmark::kMillisecond);

void BM_ByModelLaterCalls(benchmark::State& state)
{
    tavrel::AllSettings::ByModel(TAVREL_MODEL_TAVREL_JT100);
    int model = 0;
    for (auto _ : state) {
        model = model % 51 + 1;
        benchmark::DoNotOptimize(&tavrel::AllSettings::ByModel(static_cast<tavrel_model_e>(model)));
    }
}
BENCHMARK(BM_ByModelLaterCalls);

void BM_PlainMapLookUpFloor(benchmark::State& state)
{
    std::map<tavrel_model_e, int> tables;
    for (int m = 1; m <= 51; ++m)
        tables.emplace(static_cast<tavrel_model_e>(m), m);
    int model = 0;
    for (auto _ : state) {
        model = model % 51 + 1;
        benchmark::DoNotOptimize(&tables.find(static_cast<tavrel_model_e>(model))->second);
    }
}
BENCHMARK(BM_PlainMapLookUpFloor);

} // namespace

BENCHMARK_MAIN();
