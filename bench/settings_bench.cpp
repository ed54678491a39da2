// The settings vocabulary on its hot paths: a key found by name (the last
// name, and a name that is none, both walking the whole table), a LIST value
// checked against the 35 ribbon codes, and records copied as stores and print
// settings copy them. Each figure has a floor in the same run: memcpy of the
// bytes the operation must at least look at or duplicate.
#include "src/settings/AllSettings.h"
#include "src/settings/SettingsUtils.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

void BM_KeyFromString(benchmark::State& state)
{
    const std::string name = state.range(0) == 0 ? "UIScannerActivation" : "UIScannerActivatio_";
    for (auto _ : state) {
        benchmark::DoNotOptimize(name.data());
        benchmark::DoNotOptimize(tavrel::SettingsUtils::keyFromString(name));
    }
}
BENCHMARK(BM_KeyFromString)->Arg(0)->Arg(1)->ArgNames({"unknown"});

// Floor: the name's bytes copied once.
void BM_FloorNameMemcpy(benchmark::State& state)
{
    const std::string name = "UIScannerActivation";
    char out[32];
    for (auto _ : state) {
        benchmark::DoNotOptimize(name.data());
        std::memcpy(out, name.data(), name.size());
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_FloorNameMemcpy);

// Each of the 35 allowed codes in turn; counted per check.
void BM_IsValidValueRibbonCodes(benchmark::State& state)
{
    const tavrel::Setting& ribbon = tavrel::AllSettings::GetGlobalSetting(TAVSETTINGS_KEY_GRibbonType);
    const std::vector<std::string> codes = ribbon.GetAllowedValues();
    for (auto _ : state)
        for (const std::string& code : codes)
            benchmark::DoNotOptimize(ribbon.IsValidValue(code));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * codes.size()));
}
BENCHMARK(BM_IsValidValueRibbonCodes);

// Floor: the 357-byte allowed-values text copied once per check.
void BM_FloorRibbonListMemcpy(benchmark::State& state)
{
    const std::string& text =
        tavrel::AllSettings::GetGlobalSetting(TAVSETTINGS_KEY_GRibbonType).GetAllowedValuesString();
    std::vector<char> out(text.size());
    for (auto _ : state) {
        std::memcpy(out.data(), text.data(), text.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FloorRibbonListMemcpy);

// The largest LIST entry (35 allowed codes), and a BLOB entry whose
// 110,000-character constant default must be referenced, not copied.
void BM_SettingCopy(benchmark::State& state)
{
    static const std::string bitmap(110000, 'Q');
    const tavrel::Setting source = state.range(0) == 0
        ? tavrel::AllSettings::GetGlobalSetting(TAVSETTINGS_KEY_GRibbonType)
        : tavrel::Setting(TAVSETTINGS_KEY_IOverlayCustomContentIso, tavrel::Setting::DefaultValue{"", bitmap.c_str()}, "");
    for (auto _ : state) {
        tavrel::Setting copy = source;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_SettingCopy)->Arg(0)->Arg(1)->ArgNames({"blob"});

// Floor: one allocation and copy of the ribbon list's allowed-values text,
// the least a copy of that record does.
void BM_FloorRibbonTextCopy(benchmark::State& state)
{
    const std::string& text =
        tavrel::AllSettings::GetGlobalSetting(TAVSETTINGS_KEY_GRibbonType).GetAllowedValuesString();
    for (auto _ : state) {
        std::string copy = text;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_FloorRibbonTextCopy);

} // namespace

BENCHMARK_MAIN();
