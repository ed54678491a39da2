// Hostile BMP files, raw bitmaps, bitmap bundles and panel-data files
// through their parsers, checking what callers rely on (tests/support/
// ParserInvariants.h): an answer of false, or a raster inside its stated size.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/log/InternalLog.h"
#include "support/BitmapFiles.h"
#include "support/HostileInput.h"
#include "support/PanelDataFiles.h"
#include "support/ParserInvariants.h"
#include "support/RasterFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavprn::processor::raw;
using datamanager::Data;
using datamanager::GDMemoryManager;
using graphic::MediaDefinition;
using input::IGDataParser;

namespace {

// The number of variants forEachHostileInput is asked to produce from each sample set.
constexpr int kInputs = 3000;

// Nine BMP files: 13 x 7, 7 x 13 and 5 x 9 at 24, 8 and 1 bits, each with its own row seed. With
// these odd widths the rows need padding; 13 x 3 = 39 bytes of 24-bit row, for example, are padded
// to the BMP's 4-byte multiple.
std::vector<std::string> bmpSamples()
{
    std::vector<std::string> samples;
    for (uint16_t bits : {24, 8, 1}) {
        samples.push_back(tavtest::bmpFile(13, 7, bits, tavtest::bmpRows(13, 7, bits, bits)));
        samples.push_back(tavtest::bmpFile(7, 13, bits, tavtest::bmpRows(7, 13, bits, bits + 1)));
        samples.push_back(tavtest::bmpFile(5, 9, bits, tavtest::bmpRows(5, 9, bits, bits + 2)));
    }
    return samples;
}

} // namespace

TEST(ParsersHostile, BmpFiles)
{
    // Turns logging off so the thousands of refused inputs do not each write log lines.
    tavprn::log::InternalLog::disable();
    const MediaDefinition md = tavtest::media(300, 300, 13, 7);
    tavtest::forEachHostileInput(bmpSamples(), kInputs, [&](const std::string& input) {
        for (auto family : {PrinterFamily::Tav, PrinterFamily::Kel})
            for (auto alignment : {IGDataParser::Packed, IGDataParser::Padded})
                ASSERT_EQ(tavtest::bmpFileFault(input, family, alignment, md), "") << tavtest::shown(input.substr(0, 80));
    });
    // No allocation made while parsing, whether the parse succeeded or failed, may be left behind.
    EXPECT_EQ(tavprn::alloc::Allocator::liveBytes(), 0u);
}

TEST(ParsersHostile, RawBitmapsAndBundles)
{
    tavprn::log::InternalLog::disable();
    const MediaDefinition md = tavtest::media(300, 300, 13, 7);
    // Payloads of bitmap bundles: width, height and depth, then rows.
    std::vector<std::string> payloads;
    for (const std::string& file : bmpSamples()) {
        // BMP bytes 18 to 25 are the header's width and height. Four zero bytes follow, and the
        // first of them becomes the file's bit count from offset 28.
        std::string payload = file.substr(18, 8) + std::string(4, '\0');
        payload[8] = file[28];
        // The file's bytes 10 and 11 give the low half of the pixel-data offset. The rows from
        // that offset on follow the 12-byte bundle header.
        payloads.push_back(payload + file.substr(static_cast<unsigned char>(file[10]) | static_cast<unsigned char>(file[11]) << 8));
    }
    tavtest::forEachHostileInput(payloads, kInputs, [&](const std::string& input) {
        for (Data::DataType type : {Data::Color24, Data::Color8, Data::ColorOneInk, Data::Mono1})
            ASSERT_EQ(tavtest::bitmapBundleFault(input, type, md), "") << tavtest::shown(input.substr(0, 40));
        // With fewer than 12 bytes there are no width, height and depth words to read.
        if (input.size() < 12)
            return;
        // The same bytes as a raw bitmap handed to a panel device's parser.
        const auto* at = reinterpret_cast<const unsigned char*>(input.data());
        // Taking width and height modulo 64 keeps the rasters small while still varying them.
        const uint32_t w = tavprn::bundle::getU32(at) % 64;
        const uint32_t h = tavprn::bundle::getU32(at + 4) % 64;
        for (auto family : {PrinterFamily::Tav, PrinterFamily::Kel})
            for (Data::DataType type : {Data::Color24, Data::Color8, Data::ColorOneInk, Data::Mono1}) {
                GDMemoryManager m;
                MediaDefinition media = md;
                const auto p = tavtest::bitmapParser(family, &m);
                const bool answer = p->parse(at + 12, static_cast<unsigned>(input.size() - 12), w, h, type, nullptr, &media);
                ASSERT_EQ(tavtest::bitmapOutcomeFault(*p, answer, m, media), "") << w << "x" << h << " type " << type;
            }
    });
    EXPECT_EQ(tavprn::alloc::Allocator::liveBytes(), 0u);
}

TEST(ParsersHostile, MainFamilyPanelData)
{
    tavprn::log::InternalLog::disable();
    // Small rasters set through the "xs" header form, covering every main-family letter, both
    // card-end forms and both dpi settings.
    const std::vector<std::string> samples = {
        tavtest::tavBlock("xs;k;2;300;300;16;8;", tavtest::seededBytes(16, 1)) + tavtest::tavCardEnd,
        tavtest::tavBlock("xs;y;128;300;300;16;8;", tavtest::seededBytes(112, 2)) +
            tavtest::tavBlock("xs;m;256;300;300;16;8;", tavtest::seededBytes(128, 3)) + "\x1BSv\r",
        "\x1BSs\r" + tavtest::tavBlock("xs;f;256;300;300;8;8;", tavtest::seededBytes(64, 4)) +
            tavtest::tavBlock("xs;o;2;300;300;8;16;", tavtest::seededBytes(16, 5)) +
            tavtest::tavBlock("xs;l;2;600;300;8;8;", tavtest::seededBytes(16, 6)) + tavtest::tavCardEnd,
    };
    tavtest::forEachHostileInput(samples, kInputs, [&](const std::string& input) {
        ASSERT_EQ(tavtest::panelDataFault(input, PrinterFamily::Tav), "") << tavtest::shown(input.substr(0, 80));
    });
    EXPECT_EQ(tavprn::alloc::Allocator::liveBytes(), 0u);
}

TEST(ParsersHostile, SecondFamilyPanelData)
{
    tavprn::log::InternalLog::disable();
    // Panel blocks are 2.6 MB: fewer inputs, most of them cut or shifted.
    const std::vector<std::string> samples = {
        tavtest::kelPreTransfer() + tavtest::kelBlock('k', tavtest::seededBytes(2662400, 7)) + tavtest::kelFaceEnd,
        "D,FACE_START\nB,2662436,Dbs,\nB,12,abc\nD,FACE_END\n",
    };
    // Only 120 inputs here, because each 2.6 MB sample is costly to vary.
    tavtest::forEachHostileInput(samples, 120, [&](const std::string& input) {
        ASSERT_EQ(tavtest::panelDataFault(input, PrinterFamily::Kel), "") << tavtest::shown(input.substr(0, 80));
    });
    EXPECT_EQ(tavprn::alloc::Allocator::liveBytes(), 0u);
}
