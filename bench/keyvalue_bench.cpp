// Key-value tables of 100 entries, the size of a printer's settings file:
// flat text in and out, and a file-backed table saved and loaded.
#include "src/settings/SettingIo/unix/FileKeyValueBuffer.h"
#include "src/settings/SettingIo/unix/TavrelKeyValueBuffer.h"

#include "support/TestSupport.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kEntries = 100;

// Names and values shaped like the driver settings ("GRibbonType" -> "RC_YMCKO").
void fill(tavrel::TavrelKeyValueBuffer& kv)
{
    for (int i = 0; i < kEntries; ++i)
        kv.setValue("GSettingName" + std::to_string(1000 + i), "VALUE_" + std::to_string(i * 7919));
}

void BM_SetBuffer100(benchmark::State& state)
{
    tavrel::TavrelKeyValueBuffer source;
    source.setSeparator('\n');
    fill(source);
    const std::string text = source.buffer();
    tavrel::TavrelKeyValueBuffer kv;
    kv.setSeparator('\n');
    for (auto _ : state) {
        kv.setBuffer(text);
        benchmark::DoNotOptimize(kv.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SetBuffer100);

void BM_Buffer100(benchmark::State& state)
{
    tavrel::TavrelKeyValueBuffer kv;
    kv.setSeparator('\n');
    fill(kv);
    for (auto _ : state) {
        std::string text = kv.buffer();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_Buffer100);

// A save writes a temporary file, syncs its data and renames it over the file.
void BM_Save100(benchmark::State& state)
{
    tavtest::TempDir dir;
    tavrel::FileKeyValueBuffer kv(dir.file("Settings.tavopt"));
    fill(kv);
    for (auto _ : state)
        if (!kv.save())
            state.SkipWithError("save failed");
}
BENCHMARK(BM_Save100)->UseRealTime();

void BM_Load100(benchmark::State& state)
{
    tavtest::TempDir dir;
    tavrel::FileKeyValueBuffer kv(dir.file("Settings.tavopt"));
    fill(kv);
    kv.save();
    for (auto _ : state)
        if (!kv.load(true))
            state.SkipWithError("load failed");
}
BENCHMARK(BM_Load100)->UseRealTime();

// A load within the one-second window: no file access.
void BM_LoadWithinWindow(benchmark::State& state)
{
    tavtest::TempDir dir;
    tavrel::FileKeyValueBuffer kv(dir.file("Settings.tavopt"));
    fill(kv);
    kv.save();
    for (auto _ : state)
        benchmark::DoNotOptimize(kv.load());
}
BENCHMARK(BM_LoadWithinWindow);

} // namespace

BENCHMARK_MAIN();
