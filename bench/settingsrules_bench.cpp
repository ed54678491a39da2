// A settings rules run at level 0xFFFF on an in-memory handler with the
// largest settings table (132 keys), and the print-option form of every print
// option of that model.
//
// Floors, measured in the same run: for a rules run, the look-ups it cannot
// avoid (one handler read of each key the rules consult, and one copy of the
// detected ribbon from the catalogue); for the print-option form, a copy of
// each option's value (the form is a new text).
#include "bench/AllocationCount.h"
#include "src/ribbons/Ribbons.h"
#include "src/settings/Setting.h"
#include "src/settings/SettingsRules.h"
#include "support/SettingsHandlerDouble.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using tavbench::AllocationCount;
using tavtest::SettingsHandlerDouble;

constexpr tavrel_model_e kLargest = TAVREL_MODEL_TAVREL_NORVANE_2;

// The keys a run at 0xFFFF reads at least once.
constexpr tavsettings_key_e kRuleKeys[] = {
    TAVSETTINGS_KEY_UpdatedByDrv,           TAVSETTINGS_KEY_GPrintingMode,
    TAVSETTINGS_KEY_GRibbonType,            TAVSETTINGS_KEY_Duplex,
    TAVSETTINGS_KEY_GDuplexType,            TAVSETTINGS_KEY_IGDuplexPreset,
    TAVSETTINGS_KEY_GShortPanelManagement,  TAVSETTINGS_KEY_FBlackManagement,
    TAVSETTINGS_KEY_BBlackManagement,       TAVSETTINGS_KEY_FOverlayManagement,
    TAVSETTINGS_KEY_BOverlayManagement,     TAVSETTINGS_KEY_FOverlaySecondManagement,
    TAVSETTINGS_KEY_BOverlaySecondManagement, TAVSETTINGS_KEY_FUvManagement,
    TAVSETTINGS_KEY_BUvManagement,          TAVSETTINGS_KEY_GUvPremium,
    TAVSETTINGS_KEY_GMagT1Encoding,         TAVSETTINGS_KEY_GMagT2Encoding,
    TAVSETTINGS_KEY_GMagT3Encoding,         TAVSETTINGS_KEY_GPipeDetection,
};

SettingsHandlerDouble printerHandler()
{
    SettingsHandlerDouble handler(kLargest);
    handler.facts = SettingsHandlerDouble::Facts{true, false, false};
    handler.ribbonType = tavrel::Ribbon::YMCKO;
    return handler;
}

// range(0) = 0: the settings are already what the rules derive (a run that
// changes nothing); 1: the printer reports another ribbon on every run, so
// the ribbon, its presets and its panels are written each time.
void BM_RulesRunAllLevels(benchmark::State& state)
{
    SettingsHandlerDouble handler = printerHandler();
    handler.ApplyRules(0xFFFF);
    const bool changeRibbon = state.range(0) != 0;
    AllocationCount allocations(state);
    for (auto _ : state) {
        if (changeRibbon)
            handler.ribbonType = handler.ribbonType == tavrel::Ribbon::YMCKO ? tavrel::Ribbon::KO : tavrel::Ribbon::YMCKO;
        handler.writes.clear();
        benchmark::DoNotOptimize(handler.ApplyRules(0xFFFF));
    }
    state.counters["keys"] = static_cast<double>(handler.table().size());
}
BENCHMARK(BM_RulesRunAllLevels)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RulesRunFloor(benchmark::State& state)
{
    SettingsHandlerDouble handler = printerHandler();
    AllocationCount allocations(state);
    for (auto _ : state) {
        for (tavsettings_key_e key : kRuleKeys)
            benchmark::DoNotOptimize(handler.ReadSetting(key));
        tavrel::Ribbon ribbon = tavrel::Ribbons::findByType(tavrel::Ribbon::YMCKO);
        benchmark::DoNotOptimize(&ribbon);
    }
}
BENCHMARK(BM_RulesRunFloor)->Unit(benchmark::kMicrosecond);

std::vector<const tavrel::Setting*> printOptions(const SettingsHandlerDouble& handler)
{
    std::vector<const tavrel::Setting*> options;
    for (const auto& [key, setting] : handler.table())
        if (setting.IsPrnOption())
            options.push_back(&setting);
    return options;
}

// Time per option: the counter "per_option" in seconds.
void reportPerOption(benchmark::State& state, std::size_t count)
{
    state.counters["options"] = static_cast<double>(count);
    state.counters["per_option"] = benchmark::Counter(static_cast<double>(count),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

// `form(option)` of every print option of the model, each iteration.
template <class Form>
void everyOption(benchmark::State& state, Form form)
{
    const SettingsHandlerDouble handler = printerHandler();
    const auto options = printOptions(handler);
    AllocationCount allocations(state);
    for (auto _ : state)
        for (const tavrel::Setting* option : options) {
            std::string text = form(*option);
            benchmark::DoNotOptimize(text.data());
        }
    reportPerOption(state, options.size());
}

void BM_PrnOptionEveryOption(benchmark::State& state)
{
    everyOption(state, [](const tavrel::Setting& option) { return option.GetPrnOption(); });
}
BENCHMARK(BM_PrnOptionEveryOption);

void BM_PrnOptionFloor(benchmark::State& state)
{
    everyOption(state, [](const tavrel::Setting& option) { return option.GetValue(); });
}
BENCHMARK(BM_PrnOptionFloor);

} // namespace

BENCHMARK_MAIN();
