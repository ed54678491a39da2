// Hostile options texts through the whole converter table, and hostile
// passthrough and no-transfer texts through their parsers, checking what
// later stages rely on: bounded keys, framed and ordered commands, and
// parsed commands that are slices of their text.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/log/InternalLog.h"
#include "support/ConverterRun.h"
#include "support/HostileInput.h"
#include "support/OptionInvariants.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tavprn::processor::raw::PrinterFamily;
using tavtest::ConverterRun;

namespace {

// Count of hostile inputs handed to forEachHostileInput for each of the two printer families; the
// two parser tests below pass 20000 instead.
constexpr int kInputs = 3000;

// Five seed texts, each aimed at a group of converters: regions with malformed and negative
// fields, passthrough and raw data with spaced fields and lengths up to 70000, track data with
// encodings, IQLA and heat lists of odd lengths, no-transfer areas with a two-field piece, and
// custom file paths that are not expected to exist.
std::vector<std::string> optionSamples()
{
    return {
        tavtest::optionsText({{"DriverType", "OBRISA"}, {"GRibbonType", "RC_YMCKOS13"}, {"Duplex", "HORIZONTAL"},
                              {"GDuplexType", "DUPLEX_MC"}, {"Resolution", "DPI600300"}, {"IFTextRegion", "10x20x30x40(3);5x6"},
                              {"IBTextRegion", "-1x2x3x4"}, {"IGRegionOrientation", "PORTRAIT"}}),
        tavtest::optionsText({{"passthrough", "[fh,8000,o]Pxyz|[CT,10]Pq|Pa"}, {"RawData", "[dh , 70000 , A ] Pc"},
                              {"Track1Data", "ABC"}, {"Track2Data", "12345"}, {"Track3Data", "XY"},
                              {"GMagT1Encoding", "ISO1"}, {"GMagT3Encoding", "JIS1"}}),
        tavtest::optionsText({{"IFSendIQLA", "ON"}, {"IFIqla", "1;2;3;4;5;6"}, {"IBHeatLevel", "5;0;7"},
                              {"IFImageDensity", "1:2;3;4"}, {"GRibbonType", "RC_YMCKI"},
                              {"IFNoTransferAreas", "10x20x30x40;1x2"}, {"IBNoTransferAreas", "10x20x110x70"}}),
        tavtest::optionsText({{"FColorContrast", "VAL42"}, {"IGBlackSub", "ff800B"}, {"IGCoveringPixelsBrightness", "250"},
                              {"IFormCustomWidth", "2000"}, {"PaperSize", "CRCUSTOM"}, {"IGTextRectErr", "20"},
                              {"GSmoothing", "ADVSMOOTH"}, {"IGSmoothingKernelValue", "25"}, {"IShortPanelShift", "-5"}}),
        tavtest::optionsText({{"FBlackManagement", "BMPBLACK"}, {"IFBlackCustom", "/no/such/file"},
                              {"GColorProfileMode", "CUSTOM"}, {"IGColorProfileCustom", "/no/such.icc"},
                              {"FUvManagement", "BMPUV"}, {"GUvPremium", "ON"}, {"FSilverManagement", "BMPSILVER"}}),
    };
}

} // namespace

TEST(OptionsHostile, WholeConverterTable)
{
    // Logging is switched off, so the many conversions below write no log lines.
    tavprn::log::InternalLog::disable();
    for (auto family : {PrinterFamily::Tav, PrinterFamily::Kel}) {
        ConverterRun run(family);
        tavtest::forEachHostileInput(optionSamples(), kInputs, [&](const std::string& input) {
            // The rectangle store is emptied and made again before each input, so regions parsed
            // from one input cannot reach the checks on the next.
            run.rectangles.cleanUp();
            run.rectangles.create(nullptr);
            // Every input, however broken, must convert with result 0; the faults are looked for
            // afterwards in what was stored.
            ASSERT_EQ(run.convertText(input), 0);
            // An empty string means every option invariant held; on failure, shown() prints the
            // input that broke it.
            ASSERT_EQ(tavtest::convertedOptionsFault(run), "") << tavtest::shown(input);
        });
    }
    // Checked after both families' runs have gone out of scope: every byte the conversions
    // allocated must have been given back.
    EXPECT_EQ(tavprn::alloc::Allocator::liveBytes(), 0u);
}

TEST(OptionsHostile, PassthroughParser)
{
    tavprn::log::InternalLog::disable();
    // The seeds cover spaces and tabs around fields, a lower-case tag, an unknown tag "XX", a tag
    // with an empty length, a length of 70000, and a trailing separator with nothing after it.
    const std::vector<std::string> samples = {
        "[fh,8000,o]Pxyz|[CT,10]Pq", "  [ bt , 12 , A ]   P 1  \t|  [dt]X", "Pa|Pb|[dh,70000]Pc", "A|[XX]B|C", "[ch,]A|[BH,5]B|",
    };
    tavtest::forEachHostileInput(samples, 20000, [&](const std::string& input) {
        ASSERT_EQ(tavtest::passthroughFault(input), "") << tavtest::shown(input);
    });
}

TEST(OptionsHostile, NoTransferAreaBlocks)
{
    tavprn::log::InternalLog::disable();
    // The seeds are one four-field area, two areas, a two-field piece, and three areas followed by
    // a parenthesised count.
    const std::vector<std::string> samples = {"10x20x110x70", "1x2x3x4;10x20x30x40", "5x10", "0x0x1x1;0x0x2x2;0x0x3x3(7)"};
    tavtest::forEachHostileInput(samples, 20000, [&](const std::string& input) {
        ASSERT_EQ(tavtest::noTransferBlockFault(input), "") << tavtest::shown(input);
    });
}
