// Hostile options texts through the whole converter table, and hostile
// passthrough and no-transfer texts through their parsers, checking what
// later stages rely on: bounded keys, framed and ordered commands, and
// parsed commands that are slices of their text.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/input/PassthroughOptionsParser.h"
#include "rasterprocessor/kelvora/KelCommand.h"
#include "rasterprocessor/log/InternalLog.h"
#include "support/ConverterRun.h"
#include "support/HostileInput.h"
#include "support/ReferenceReaders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using tavprn::processor::raw::PrinterFamily;
using tavprn::processor::raw::input::PassthroughOptionsParser;
using tavprn::processor::raw::option::TavGdiOptions;
using tavtest::ConverterRun;
using T = TavGdiOptions;

namespace {

constexpr int kInputs = 3000;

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

void checkRun(const ConverterRun& run, const std::string& input)
{
    static const std::set<int> kSmall = {T::ColorContrast, T::ColorBrightness, T::GammaFactor, T::MonochromeContrast,
                                          T::OverlayContrast, T::UvContrast, T::UvBrightness, T::RwPrintingTemperature,
                                          T::RwErasingTemperature, T::RwPrintingSpeed, T::RwErasingSpeed};
    for (auto set : {ConverterRun::Front, ConverterRun::Back}) {
        for (int key : kSmall) {
            const int v = run.value(set, key);
            ASSERT_TRUE(v >= 0 && v <= 99) << tavtest::shown(input);
        }
        const int halftoning = run.value(set, T::Halftoning);
        ASSERT_TRUE(halftoning >= T::Dithering && halftoning <= T::ClusteredDithering) << tavtest::shown(input);
        const int mode = run.value(set, T::ColorMode);
        ASSERT_TRUE(mode == T::ColorPrinting || mode == T::MonochromePrinting) << tavtest::shown(input);
        const int brightness = run.value(set, T::CoveringPixelsBrightness);
        ASSERT_TRUE(brightness >= 0 && brightness <= 100) << tavtest::shown(input);
        ASSERT_GE(run.value(set, T::ThresholdValue), 1);
    }
    const int tolerance = run.value(ConverterRun::Document, T::TextRectangleError);
    ASSERT_TRUE(tolerance >= 0 && tolerance <= 20) << tavtest::shown(input);
    for (int key = T::IqlaBY; key <= T::MonochromeSpeed; ++key) {
        const int v = run.value(ConverterRun::Document, key);
        ASSERT_TRUE(v >= 0 && v <= 99) << tavtest::shown(input);
    }

    for (int tag = 0; tag < 8; ++tag) {
        const auto place = static_cast<tavprn::type::PrintingTagsType>(tag);
        const auto entries = run.entries(place);
        unsigned total = 0;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const auto& e = entries[k];
            total += static_cast<unsigned>(e.bytes.size());
            ASSERT_FALSE(e.bytes.empty());
            if (k > 0) {
                ASSERT_LE(e.priority, entries[k - 1].priority);
            }
            // Main-family commands are framed ESC ... CR (apart from the MAG tags),
            // and a track command carries printable bytes only.
            if (run.family == PrinterFamily::Tav && e.bytes != "</MAG>") {
                ASSERT_EQ(e.bytes.front(), '\x1B') << tavtest::shown(e.bytes);
                ASSERT_EQ(e.bytes.back(), '\r') << tavtest::shown(e.bytes);
            }
            if (run.family == PrinterFamily::Tav && e.priority == 8000 && place == tavprn::type::FH && e.persistence == 1 &&
                e.bytes.compare(0, 4, "\x1B" "Dm;") == 0) {
                for (std::size_t at = 0; at < e.bytes.size(); ++at) {
                    const unsigned char c = static_cast<unsigned char>(e.bytes[at]);
                    if (c == 0x1B) {
                        ASSERT_TRUE(at + 3 < e.bytes.size() && e.bytes.compare(at, 4, "\x1B" "Dm;") == 0) << tavtest::shown(e.bytes);
                    } else if (c == '\r') {
                        ASSERT_TRUE(at + 1 == e.bytes.size() || e.bytes[at + 1] == '\x1B') << tavtest::shown(e.bytes);
                    } else {
                        ASSERT_TRUE(c >= 0x20 && c <= 0x7E) << tavtest::shown(e.bytes);
                    }
                }
            }
        }
        ASSERT_EQ(total, run.aggregator.taggedRestrictedAggregator(place)->getTotalSize());
    }
}

} // namespace

TEST(OptionsHostile, WholeConverterTable)
{
    tavprn::log::InternalLog::disable();
    for (auto family : {PrinterFamily::Tav, PrinterFamily::Kel}) {
        ConverterRun run(family);
        tavtest::forEachHostileInput(optionSamples(), kInputs, [&](const std::string& input) {
            run.rectangles.cleanUp();
            run.rectangles.create(nullptr);
            ASSERT_EQ(run.convertText(input), 0);
            checkRun(run, input);
        });
    }
    EXPECT_EQ(tavprn::alloc::Allocator::liveBytes(), 0u);
}

TEST(OptionsHostile, PassthroughParser)
{
    tavprn::log::InternalLog::disable();
    const std::vector<std::string> samples = {
        "[fh,8000,o]Pxyz|[CT,10]Pq", "  [ bt , 12 , A ]   P 1  \t|  [dt]X", "Pa|Pb|[dh,70000]Pc", "A|[XX]B|C", "[ch,]A|[BH,5]B|",
    };
    PassthroughOptionsParser parser;
    tavtest::forEachHostileInput(samples, 20000, [&](const std::string& input) {
        const auto* text = reinterpret_cast<const unsigned char*>(input.data());
        if (!parser.begin(text, static_cast<int>(input.size()))) {
            ASSERT_TRUE(input.empty());
            return;
        }
        std::size_t commands = 0;
        const std::size_t terminators = static_cast<std::size_t>(std::count(input.begin(), input.end(), '|'));
        const unsigned char* previousEnd = text;
        while (parser.next()) {
            ++commands;
            ASSERT_LE(commands, terminators + 1);
            const unsigned char* command = parser.getCommand();
            const int size = parser.getCommandSize();
            ASSERT_GT(size, 0);
            ASSERT_TRUE(command >= previousEnd && command + size <= text + input.size()) << tavtest::shown(input);
            ASSERT_EQ(std::memchr(command, '|', static_cast<std::size_t>(size)), nullptr);
            ASSERT_FALSE(std::isspace(command[0]));
            ASSERT_FALSE(std::isspace(command[size - 1]));
            ASSERT_LT(parser.getPrintingTag(), tavprn::type::InvalidTag);
            ASSERT_TRUE(parser.getPersistence() == 0 || parser.getPersistence() == 1);
            previousEnd = command + size;
        }
        ASSERT_FALSE(parser.next());
    });
}

TEST(OptionsHostile, NoTransferAreaBlocks)
{
    tavprn::log::InternalLog::disable();
    const std::vector<std::string> samples = {"10x20x110x70", "1x2x3x4;10x20x30x40", "5x10", "0x0x1x1;0x0x2x2;0x0x3x3(7)"};
    tavtest::forEachHostileInput(samples, 20000, [&](const std::string& input) {
        const std::string text(input.c_str()); // the options text ends each value at a NUL
        unsigned char* block = nullptr;
        int length = 0;
        tavprn::processor::raw::kelvora::KelCommand::getNoTransferAreaCommand(&block, &length, text.c_str());
        const std::string expected = tavtest::reference::noTransferBlock(text.c_str());
        if (block == nullptr) {
            ASSERT_EQ(length, 0);
            ASSERT_EQ(expected, "") << tavtest::shown(text);
            return;
        }
        const std::string bytes(reinterpret_cast<char*>(block), static_cast<std::size_t>(length));
        tavprn::alloc::Allocator::dealloc(block);
        ASSERT_EQ(bytes, expected) << tavtest::shown(text);
        ASSERT_EQ(bytes.compare(0, 5, std::string("\x1C" "P\0\0\0", 5)), 0);
        ASSERT_EQ(static_cast<unsigned char>(bytes[5]), bytes.size() - 7) << tavtest::shown(bytes);
        ASSERT_EQ(bytes.compare(6, 2, "\x1BP"), 0);
        ASSERT_TRUE(bytes[8] >= '1' && bytes[8] <= '5');
        ASSERT_EQ(bytes.substr(bytes.size() - 2), ".\n");
        // k areas of four numbers: 4k - 1 commas after the count's.
        const int k = bytes[8] - '0';
        ASSERT_EQ(std::count(bytes.begin() + 10, bytes.end(), ','), 4 * k - 1) << tavtest::shown(bytes);
    });
}
