// Converting a job's options: a realistic options text of about 4 KB (130
// features, in the print session's ascending key order, with IQLA, heat
// level, image density, passthrough, magnetic tracks, no-transfer areas and
// text regions that fill the aggregators) through the whole converter table,
// per family, in µs per conversion (the frame included: reading the text,
// emptying options and aggregators as the job does). Floor in the same run:
// one memmem of each feature name over the text. Also one feature look-up
// (ns), against one memmem of its key over the text.
#include "rasterprocessor/graphic/Rectangle.h"
#include "rasterprocessor/input/ResourceReaders.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/option/ExternalInterSettings.h"
#include "rasterprocessor/option/JobOptions.h"
#include "rasterprocessor/option/OptionsConverter.h"
#include "rasterprocessor/output/ExternalBufferAggregator.h"
#include "support/OptionsBundle.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using tavprn::processor::raw::PrinterFamily;

// Builds the option pairs converted in every benchmark below. The keys cover both faces and the
// global settings, and several values are lists ("2;4;6"), rectangles ("AxBxCxD") or rectangles
// with a count in brackets, so that the converters' parsing and the aggregators get real work.
tavtest::OptionPairs realisticOptions()
{
    tavtest::OptionPairs pairs = {
        {"BBlackManagement", "TEXTINBLACK"}, {"BBlackPrinting", "OFF"}, {"BColorBrightness", "VAL10"},
        {"BColorContrast", "VAL12"}, {"BDualDeposite", "OFF"}, {"BGamma", "OFF"}, {"BGammaFactor", "VAL10"},
        {"BHalftoning", "ERRORDIFFUSION"}, {"BMonochromeContrast", "VAL10"}, {"BOverlayContrast", "VAL10"},
        {"BOverlayManagement", "FULLVARNISH"}, {"BOverlaySecondManagement", "NOVARNISH"}, {"BPageRotate180", "OFF"},
        {"BRwErasingSpeed", "VAL10"}, {"BRwErasingTemperature", "VAL10"}, {"BRwManagement", "FULLREWRITE"},
        {"BRwPrintingSpeed", "VAL10"}, {"BRwPrintingTemperature", "VAL10"}, {"BSilverManagement", "NOSILVER"},
        {"BUvBrightness", "VAL10"}, {"BUvContrast", "VAL10"}, {"BUvManagement", "NOUV"}, {"DriverType", "OBRISA"},
        {"Duplex", "HORIZONTAL"}, {"FBlackManagement", "ALLBLACKPOINT"}, {"FBlackPrinting", "OFF"},
        {"FColorBrightness", "VAL11"}, {"FColorContrast", "VAL09"}, {"FDualDeposite", "ON"}, {"FGamma", "ON"},
        {"FGammaFactor", "VAL10"}, {"FHalftoning", "ERRORDIFFUSION"}, {"FMonochromeContrast", "VAL10"},
        {"FOverlayContrast", "VAL10"}, {"FOverlayManagement", "BMPVARNISH"}, {"FOverlaySecondManagement", "NOVARNISH"},
        {"FPageRotate180", "OFF"}, {"FRwErasingSpeed", "VAL10"}, {"FRwErasingTemperature", "VAL10"},
        {"FRwManagement", "FULLREWRITE"}, {"FRwPrintingSpeed", "VAL10"}, {"FRwPrintingTemperature", "VAL10"},
        {"FSilverManagement", "NOSILVER"}, {"FUvBrightness", "VAL10"}, {"FUvContrast", "VAL10"}, {"FUvManagement", "BMPUV"},
        {"GCardPreloading", "OFF"}, {"GColorPanelManagement", "AUTO"}, {"GColorProfileMode", "DRIVERPROFILE"},
        {"GColorProfileRendering", "PERCEPTUAL"}, {"GDigitalScrambling", "OFF"}, {"GDuplexMode", "DUPLEX_CC"},
        {"GDuplexType", "DUPLEX_CC"}, {"GFeederCfg", "FEEDERA"}, {"GFeederPos", "PRINTER"}, {"GHighQualityMode", "OFF"},
        {"GInputTray", "FEEDER"}, {"GMagCoercivity", "HICO"}, {"GMagT1Encoding", "ISO1"}, {"GMagT2Encoding", "ISO2"},
        {"GMagT3Encoding", "ISO3"}, {"GMonoPanelManagement", "AUTO"}, {"GOutputTray", "HOPPER"},
        {"GOverlayPanelManagement", "AUTO"}, {"GPipeDetection", "OFF"}, {"GPrintingMode", "D2T2"},
        {"GRejectBox", "DEFAULTREJECT"}, {"GRibbonType", "RC_YMCKOS"}, {"GRwCard", "MBLACK"},
        {"GShortPanelManagement", "AUTO"}, {"GSmoothing", "ADVSMOOTH"}, {"GUvPremium", "OFF"},
        {"IBColorProfileMode", "DRIVERPROFILE"}, {"IBDarkLevelValue", "200"}, {"IBBlackLevelValue", "249"},
        {"IBHeatLevel", "2;4;6"}, {"IBImageDensity", "1;2;3;4"}, {"IBNoTransferAreas", "100x100x300x200"},
        {"IBSendIQLA", "OFF"}, {"IBTextRegion", "100x50x400x120(2);500x300x900x420"}, {"IBThresholdValue", "128"},
        {"IFColorProfileMode", "DRIVERPROFILE"}, {"IFDarkLevelValue", "200"}, {"IFBlackLevelValue", "249"},
        {"IFHeatLevel", "1;0;3"}, {"IFIqla", "10;1;2;3;4;5"}, {"IFImageDensity", "5;6;7;8"},
        {"IFNoTransferAreas", "10x20x30x40;50x60x70x80"}, {"IFSendIQLA", "ON"},
        {"IFTextRegion", "10x20x300x40(3);40x60x300x90;120x200x600x260(1)"}, {"IFThresholdValue", "128"},
        {"IFormCustomHeight", "648"}, {"IFormCustomWidth", "1016"}, {"IG10milCardThickness", "OFF"},
        {"IGBlackSub", "101010"}, {"IGCoveringPixels", "ADVCOVERING"}, {"IGCoveringPixelsBrightness", "100"},
        {"IGCoveringPixelsThickness", "8"}, {"IGDebugFilePath", "/var/spool/cups/tmp"}, {"IGDebugImgFile", "OFF"},
        {"IGDebugPrnFile", "OFF"}, {"IGDisableAutoEject", "OFF"}, {"IGIQLABC", "VAL10"}, {"IGIQLABM", "VAL10"},
        {"IGIQLABY", "VAL10"}, {"IGIQLACC", "VAL10"}, {"IGIQLACM", "VAL10"}, {"IGIQLACY", "VAL10"},
        {"IGMonochromeSpeed", "VAL10"}, {"IGRegionOrientation", "LANDSCAPE"}, {"IGSendIQLA", "OFF"},
        {"IGSendPrintStatusDisableMode", "OFF"}, {"IGSendSpoolerSession", "ON"}, {"IGSmoothingAlgo", "ALGO2"},
        {"IGSmoothingKernelValue", "12"}, {"IGStrictPageSetup", "OFF"}, {"IGTextRectErr", "2"},
        {"IColorPanelShiftXE", "3"}, {"IColorPanelShiftXS", "3"}, {"IMonoPanelShiftXE", "3"}, {"IMonoPanelShiftXS", "3"},
        {"IOverlayPanelShiftXE", "3"}, {"IOverlayPanelShiftXS", "3"}, {"IOverlayPanelShiftYE", "3"},
        {"IOverlayPanelShiftYS", "3"}, {"IPostSmoothing", "STDSMOOTH"}, {"ISendBlankPanel", "OFF"},
        {"IShortPanelShift", "3"}, {"PaperSize", "CR80"}, {"RawData", "[ct,20]Psmc;1"}, {"Resolution", "DPI300"},
        {"Track1Data", "%B4970100000000003^HOLDER/CARD^2512101000000000000000000000000?"},
        {"Track2Data", ";4970100000000003=25121010000000000000?"}, {"Track3Data", ";0123456789012345678901234567890123?"},
        {"passthrough", "[fh,8000,o]Pbsy;1|[CT,10,a]Pem;2|Pdbg;0|[ft,100]Pcln;0;0"},
        {"IFColorProfileCustom", "/usr/share/color/icc/printers/YMCKO_standard_front_v2.icc"},
        {"IBColorProfileCustom", "/usr/share/color/icc/printers/YMCKO_standard_back_v2.icc"},
        {"IGColorProfileCustom", "/usr/share/color/icc/printers/YMCKO_standard_v2.icc"},
        {"IFBlackCustom", "/home/operator/cards/templates/black_front_mask_1016x648.bmp"},
        {"IBBlackCustom", "/home/operator/cards/templates/black_back_mask_1016x648.bmp"},
        {"IFOverlayCustom", "/home/operator/cards/templates/overlay_front_hologram.bmp"},
        {"IFUvCustom", "/home/operator/cards/templates/uv_front_security_pattern.bmp"},
        {"IFOverlaySecondCustom", "/home/operator/cards/templates/overlay_second_front.bmp"},
    };
    // Puts the pairs in ascending key order, the order the print session writes them in. The text
    // built from them, and any walk along it, depends on this order.
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// Built on the first call and kept in a function-local static, so every benchmark reads the same
// text and the cost of building it never falls inside a timed loop. The returned reference stays
// valid for the rest of the process.
const std::string& optionsText()
{
    static const std::string text = tavtest::optionsText(realisticOptions());
    return text;
}

// Shared body of the per-family conversion benchmarks. The bundle, options, aggregator, rectangle
// manager and readers are made once, before timing. Each pass then empties them and builds a fresh
// converter, so both the converter's construction and the conversion are in the measured time.
void convertOptions(benchmark::State& state, PrinterFamily::PrinterFamilyName family)
{
    // Turns logging off so that writing log output is not counted in the conversion time.
    tavprn::log::InternalLog::disable();
    auto bundle = tavtest::optionsBundleOf(optionsText());
    tavprn::processor::raw::option::JobOptions options;
    tavprn::processor::raw::output::ExternalBufferAggregator aggregator;
    tavprn::processor::raw::graphic::rectangle::StdLGRectManager rectangles;
    tavprn::processor::raw::input::ResourceReaders readers(family);
    for (auto _ : state) {
        // Empties the options, the aggregator and the rectangles before every pass, as a job does.
        // Each conversion then starts from the same empty state rather than from the previous
        // pass's results.
        options.cleanUp();
        aggregator.cleanUp();
        rectangles.create(nullptr);
        tavprn::processor::raw::option::OptionsConverter converter(bundle.get(), &options, &aggregator, &rectangles,
                                                                    nullptr, family, nullptr, &readers);
        // A non-zero result marks the run as failed. Google Benchmark then leaves the loop at its
        // next check, so the figures of a failed run are not reported as a valid time.
        if (converter.convert() != 0)
            state.SkipWithError("not converted");
        benchmark::DoNotOptimize(options.getFrontFaceOptions());
    }
    // Records the feature count and the text length beside the time. Calling realisticOptions()
    // again here rebuilds and sorts the pairs, but that happens after the timed loop.
    state.counters["features"] = static_cast<double>(realisticOptions().size());
    state.counters["text_bytes"] = static_cast<double>(optionsText().size());
}

// Converts with the main family's converter table.
void BM_ConvertOptions_Main(benchmark::State& state)
{
    convertOptions(state, PrinterFamily::Tav);
}
BENCHMARK(BM_ConvertOptions_Main)->Unit(benchmark::kMicrosecond);

// The same conversion with the second family's table, to compare with the main family.
void BM_ConvertOptions_Second(benchmark::State& state)
{
    convertOptions(state, PrinterFamily::Kel);
}
BENCHMARK(BM_ConvertOptions_Second)->Unit(benchmark::kMicrosecond);

// Floor for a conversion: one memmem of each feature name over the whole text. The pairs are
// copied before timing, so only the searches are measured.
void BM_Floor_MemmemEachFeature(benchmark::State& state)
{
    const std::string& text = optionsText();
    const tavtest::OptionPairs pairs = realisticOptions();
    for (auto _ : state) {
        for (const auto& pair : pairs) {
            // Searches size()+1 bytes: the name and the NUL that ends its c_str(). A name
            // therefore matches only where a zero byte follows it in the text. For example,
            // "BGamma" plus its NUL does not match inside "BGammaFactor", and "Duplex" plus its
            // NUL does not match inside "GDuplexMode".
            const void* found = memmem(text.data(), text.size(), pair.first.c_str(), pair.first.size() + 1);
            benchmark::DoNotOptimize(found);
        }
    }
    // The feature count lets the time be divided into a cost per searched name.
    state.counters["features"] = static_cast<double>(pairs.size());
}
BENCHMARK(BM_Floor_MemmemEachFeature)->Unit(benchmark::kMicrosecond);

// A look-up the converters make: the indexed one (no position), and the
// walk along the pairs (with a position), for a key near the end of the text.
const char* const kLookedUp = "Track2Data";

// Look-up through findFeature with no position pointer. The settings object is built from the text
// once, outside the loop, so whatever its constructor does is not part of the timed look-up.
void BM_FindFeature_Indexed(benchmark::State& state)
{
    const std::string& text = optionsText();
    // The text's size is passed as an int; at about 4 KB it fits easily.
    tavprn::processor::raw::option::ExternalInterSettings settings(text.data(), static_cast<int>(text.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(settings.findFeature(kLookedUp, nullptr));
}
BENCHMARK(BM_FindFeature_Indexed);

// The same key looked up with a position pointer, which the comment above calls the walk along the
// pairs.
void BM_FindFeature_Walk(benchmark::State& state)
{
    const std::string& text = optionsText();
    tavprn::processor::raw::option::ExternalInterSettings settings(text.data(), static_cast<int>(text.size()));
    for (auto _ : state) {
        // The position is set back to 0 on every pass, so each look-up starts from the same place
        // instead of from wherever an earlier call left it.
        int position = 0;
        benchmark::DoNotOptimize(settings.findFeature(kLookedUp, &position));
    }
}
BENCHMARK(BM_FindFeature_Walk);

// Floor for one look-up: a single memmem of the key and its NUL over the text, matching whole
// names only, as in the per-feature floor above.
void BM_Floor_MemmemOneKey(benchmark::State& state)
{
    const std::string& text = optionsText();
    for (auto _ : state)
        benchmark::DoNotOptimize(memmem(text.data(), text.size(), kLookedUp, std::strlen(kLookedUp) + 1));
}
BENCHMARK(BM_Floor_MemmemOneKey);

} // namespace

BENCHMARK_MAIN();
