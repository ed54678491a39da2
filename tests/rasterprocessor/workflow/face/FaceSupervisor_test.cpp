// The main family's face: the design pass into its panel, black, overlays
// and UV from options and resources, the panels' order and framing, the
// legacy driver, and faces that fail instead of writing a broken panel.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/graphic/Pixel.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/workflow/face/FaceSupervisor.h"
#include "support/BitmapFiles.h"
#include "support/FaceFixtures.h"
#include "support/IccProfiles.h"
#include "support/PrnLogCapture.h"
#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tavprn::processor::raw;
using namespace tavprn::processor::raw::workflow::face;
using graphic::MediaDefinition;
using option::GDataOptions;
using option::TavGdiOptions;
using tavprn::alloc::Allocator;
using tavtest::FixedReader;
using Items = std::vector<std::string>;

namespace {

constexpr unsigned kW = 32;
constexpr unsigned kH = 16;

// A 32 x 16 card (the blocks' header is then "Dbxs") with the levels the
// converters give by default.
struct MainFace : ::testing::Test {
    MediaDefinition md = tavtest::media(300, 300, kW, kH);
    GDataOptions options;

    MainFace()
    {
        options.setOption(TavGdiOptions::ThresholdValue, 126);
        options.setOption(TavGdiOptions::BlackLevelValue, 249);
        options.setOption(TavGdiOptions::DarkLevelValue, 200);
        options.setOption(TavGdiOptions::ColorMode, TavGdiOptions::ColorPrinting);
        // Every invariant command computed (3 = auto).
        for (auto key : {TavGdiOptions::ShortPanelManagement, TavGdiOptions::ColorPanelManagement,
                         TavGdiOptions::MonoPanelManagement, TavGdiOptions::OverlayPanelManagement})
            options.setOption(key, TavGdiOptions::Auto);
    }

    std::unique_ptr<FaceSupervisor> face() { return std::make_unique<FaceSupervisor>(&options, &md, PrinterFamily::Tav); }

    /// 24-bit rows: white, with a black square at x 4..11, y 4..11 of the
    /// bitmap and a dark teal one (no black) at x 20..27 (blue, green, red
    /// bytes).
    static std::string design()
    {
        const unsigned stride = tavtest::bmpStride(kW, 24);
        std::string rows(stride * kH, '\xFF');
        for (unsigned y = 4; y < 12; ++y)
            for (unsigned x = 4; x < 12; ++x)
                rows.replace(y * stride + 3 * x, 3, std::string(3, '\0'));
        for (unsigned y = 4; y < 12; ++y)
            for (unsigned x = 20; x < 28; ++x)
                rows.replace(y * stride + 3 * x, 3, std::string("\x80\x80\0", 3));
        return rows;
    }

    bool run(FaceSupervisor& f, std::string rows, int bpp = 24, graphic::rectangle::StdLGRect* rects = nullptr)
    {
        return f.runGraphicalProcessing(reinterpret_cast<unsigned char*>(rows.data()), static_cast<unsigned>(rows.size()),
                                        kW, kH, bpp, rects, 3);
    }

    static Items items(const tavtest::FaceOutput& out)
    {
        const tavtest::PrnStream stream = tavtest::readTavPrn(out.bytes);
        EXPECT_TRUE(stream.ok()) << stream.error;
        // Invariant commands by their name only, once per run.
        Items all;
        for (std::string item : tavtest::summary(stream)) {
            if (item.rfind("cmd:Psp", 0) == 0 || item.rfind("cmd:Pida", 0) == 0)
                item = item.substr(0, item.find(';', 4));
            if (all.empty() || all.back() != item || item.rfind("cmd:P", 0) != 0)
                all.push_back(item);
        }
        return all;
    }
};

} // namespace

TEST_F(MainFace, ColourFaceWritesItsPanelsInOrderEachFramed)
{
    // Every panel at once: black over the whole face, a full overlay, a second
    // overlay and a UV panel from their bitmaps.
    options.setOption(TavGdiOptions::BlackManagement, TavGdiOptions::AllBlackPoint);
    options.setOption(TavGdiOptions::OverlayManagement, TavGdiOptions::Full);
    options.setOption(TavGdiOptions::OverlaySecondManagement, TavGdiOptions::Bitmap);
    options.setOption(TavGdiOptions::UvManagement, TavGdiOptions::BmpUv);
    FixedReader second(tavtest::bmpRows(kW, kH, 1, 5));
    FixedReader uv(tavtest::bmpRows(kW, kH, 8, 6));
    for (int premium : {0, 1}) {
        SCOPED_TRACE(premium);
        options.setOption(TavGdiOptions::UvPremium, premium);
        auto f = face();
        f->setResourceReader(FaceResourceReader::SecondOverlay, &second);
        f->setResourceReader(FaceResourceReader::Uv, &uv);
        ASSERT_TRUE(run(*f, design()));
        EXPECT_EQ(options.getOption(TavGdiOptions::BitmapColorMode), TavGdiOptions::ColorPrinting);
        EXPECT_EQ(second.lastType, 9); // 1 bit
        EXPECT_EQ(uv.lastType, 7);     // 8 bits
        EXPECT_EQ(f->getFaceNumber(), 3u);
        const auto out = tavtest::writeFace(*f, "\x1B" "Fh\r", "\x1B" "Ft\r");
        ASSERT_EQ(out.result, 0);
        const Items colour = {"cmd:Fh", "cmd:Pspolc", "cmd:Psplc", "cmd:Psp", "cmd:Pida", "bin:y"};
        Items expected = colour;
        if (premium == 0)
            expected.insert(expected.end(), {"bin:f", "cmd:Psplc", "bin:k"});
        else
            expected.insert(expected.end(), {"cmd:Psplc", "bin:k", "tag:<RETRANSFER>", "cmd:Sret;;N", "cmd:Si;f",
                                             "tag:</RETRANSFER>", "bin:f"});
        expected.insert(expected.end(), {"bin:o", "bin:l", "cmd:Ft"});
        EXPECT_EQ(items(out), expected);
    }
}

TEST_F(MainFace, BlankAndMissingPanels)
{
    // A white face: no colour ink, so no frame at all for YMC; a UV bitmap of
    // zeros: neither the retransfer block nor a frame.
    options.setOption(TavGdiOptions::UvManagement, TavGdiOptions::BmpUv);
    options.setOption(TavGdiOptions::UvPremium, 1);
    FixedReader uv(std::string(tavtest::bmpStride(kW, 8) * kH, '\xFF')); // white
    auto f = face();
    f->setResourceReader(FaceResourceReader::Uv, &uv);
    ASSERT_TRUE(run(*f, std::string(tavtest::bmpStride(kW, 24) * kH, '\xFF')));
    EXPECT_EQ(items(tavtest::writeFace(*f, "\x1B" "Fh\r", "\x1B" "Ft\r")),
              (Items{"cmd:Fh", "cmd:Pspolc", "cmd:Psplc", "cmd:Psp", "cmd:Pida", "cmd:Ft"}));

    // Full UV is not printed by this family: the face fails.
    options.setOption(TavGdiOptions::UvManagement, TavGdiOptions::FullUv);
    EXPECT_FALSE(run(*face(), design()));
    // A resource kind without reader fails its panel's processing.
    options.setOption(TavGdiOptions::UvManagement, 0);
    options.setOption(TavGdiOptions::OverlayManagement, TavGdiOptions::Bitmap);
    EXPECT_FALSE(run(*face(), design()));
}

TEST_F(MainFace, BlackFromTextRectanglesTheFaceOrTheResource)
{
    options.setOption(TavGdiOptions::BlackManagement, TavGdiOptions::TextInBlack);
    // Text in black without any rectangle: black comes from the whole face,
    // but option 21 becomes 0, so no K panel is sent for this colour face.
    {
        auto f = face();
        ASSERT_TRUE(run(*f, design()));
        EXPECT_EQ(options.getOption(TavGdiOptions::BlackManagement), 0);
        EXPECT_EQ(items(tavtest::writeFace(*f, "\x1B" "Fh\r", "\x1B" "Ft\r")).back(), "cmd:Ft");
    }
    // Rectangles: black only inside them. One over the black square, one over
    // the teal square (nothing black there), one elsewhere.
    const struct {
        uint32_t left, right, top, bottom;
        bool black;
    } cases[] = {{2, 14, 2, 14, true}, {18, 30, 2, 14, false}, {14, 18, 0, 16, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        options.setOption(TavGdiOptions::BlackManagement, TavGdiOptions::TextInBlack);
        graphic::rectangle::StdLGRect rects;
        rects.Add(new graphic::rectangle::GRect(c.left, c.right, c.top, c.bottom));
        auto f = face();
        ASSERT_TRUE(run(*f, design(), 24, &rects));
        const Items all = items(tavtest::writeFace(*f, "\x1B" "Fh\r", "\x1B" "Ft\r"));
        EXPECT_EQ(std::count(all.begin(), all.end(), "bin:k"), c.black ? 1 : 0);
    }

    // The black resource: its reader's bytes; too few of them for a 1-bit
    // panel fail the face and take the panel out of the face.
    options.setOption(TavGdiOptions::BlackManagement, TavGdiOptions::BmpBlack);
    FixedReader black(tavtest::bmpRows(kW, kH, 1, 9));
    auto f = face();
    f->setResourceReader(FaceResourceReader::Black, &black);
    ASSERT_TRUE(run(*f, design()));
    EXPECT_EQ(black.lastType, 9);
    const Items all = items(tavtest::writeFace(*f, "\x1B" "Fh\r", "\x1B" "Ft\r"));
    EXPECT_EQ(std::count(all.begin(), all.end(), "bin:k"), 1);
    black.data.resize(10);
    f = face();
    f->setResourceReader(FaceResourceReader::Black, &black);
    EXPECT_FALSE(run(*f, design()));
    EXPECT_EQ(options.getOption(TavGdiOptions::BlackManagement), 0);
}

TEST_F(MainFace, MonochromeFacesAndTheirHalftoning)
{
    options.setOption(TavGdiOptions::ColorMode, TavGdiOptions::MonochromePrinting);
    // A 1-bit face is copied into K; the K panel is sent for a monochrome face.
    {
        auto f = face();
        ASSERT_TRUE(run(*f, tavtest::bmpRows(kW, kH, 1, 4), 1));
        EXPECT_EQ(options.getOption(TavGdiOptions::BitmapColorMode), TavGdiOptions::MonochromePrinting);
        EXPECT_EQ(items(tavtest::writeFace(*f, "\x1B" "Fh\r", "\x1B" "Ft\r")),
                  (Items{"cmd:Fh", "cmd:Psplc", "bin:k", "cmd:Ft"}));
    }
    // A 24-bit face is read grey and halftoned by option 29.
    const struct {
        int option29;
        const char* operation;
    } cases[] = {{17, "DitheringRasterOperation"},
                 {18, "FloydRasterOperation"},
                 {19, "ThresholdingRasterOperation"},
                 {20, "OrderedClusteredDotDitheringRasterOperation"},
                 {21, "StandardRasterOperation"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        options.setOption(TavGdiOptions::Halftoning, c.option29);
        tavtest::PrnLogCapture log(tavprn::log::Trace);
        auto f = face();
        ASSERT_TRUE(run(*f, design()));
        const std::string lines = log.text();
        EXPECT_NE(lines.find(std::string("[+") + c.operation + " ("), std::string::npos);
        EXPECT_NE(lines.find("type:8, family:0]"), std::string::npos); // a grey design device
        const Items all = items(tavtest::writeFace(*f, "\x1B" "Fh\r", "\x1B" "Ft\r"));
        EXPECT_EQ(std::count(all.begin(), all.end(), "bin:k"), 1);
    }
    // Only 24 or 1 bits per pixel.
    for (int bpp : {8, 32, 0}) {
        options.setOption(TavGdiOptions::BitmapColorMode, 0);
        EXPECT_FALSE(run(*face(), design(), bpp)) << bpp;
        EXPECT_EQ(options.getOption(TavGdiOptions::BitmapColorMode), 0);
    }
}

TEST_F(MainFace, PixelLevelsAndTheColourProfile)
{
    options.setOption(TavGdiOptions::ThresholdValue, 300);
    options.setOption(TavGdiOptions::BlackLevelValue, 260);
    options.setOption(TavGdiOptions::DarkLevelValue, 0x1C8);
    options.setOption(TavGdiOptions::ColorProfileMode, TavGdiOptions::DriverProfile);
    FixedReader profile;
    const tavtest::icc::Bytes curves = tavtest::icc::toneCurves();
    profile.data.assign(curves.begin(), curves.end());
    const std::string original = tavtest::bmpRows(kW, kH, 24, 12);
    // Both intents convert (what the face prints changes), the third value
    // none; the design handed over is only read.
    std::vector<std::string> printed;
    for (int rendering : {int(TavGdiOptions::Perceptual), int(TavGdiOptions::Saturation), 0}) {
        SCOPED_TRACE(rendering);
        options.setOption(TavGdiOptions::ColorProfileRendering, rendering);
        auto f = face();
        f->setResourceReader(FaceResourceReader::ColorProfile, &profile);
        std::string rows = original;
        ASSERT_TRUE(f->runGraphicalProcessing(reinterpret_cast<unsigned char*>(rows.data()),
                                              static_cast<unsigned>(rows.size()), kW, kH, 24, nullptr, 0));
        EXPECT_EQ(rows, original);
        EXPECT_EQ(graphic::pixel::IPixel::Threshold.load(), 255);
        EXPECT_EQ(graphic::pixel::IPixel::BlackLevel.load(), 255);
        EXPECT_EQ(graphic::pixel::IPixel::DarkLevel.load(), 0xC8);
        printed.push_back(tavtest::writeFace(*f, "\x1B" "Fh\r", "\x1B" "Ft\r").bytes);
    }
    EXPECT_NE(printed[0], printed[2]);
    EXPECT_NE(printed[1], printed[2]);
    // A 1-bit face is too small for a colour conversion: processed as it is.
    auto f = face();
    f->setResourceReader(FaceResourceReader::ColorProfile, &profile);
    EXPECT_TRUE(run(*f, tavtest::bmpRows(kW, kH, 1, 2), 1));
}

TEST_F(MainFace, LegacyDriverWritesPanelsUnframed)
{
    options.setOption(TavGdiOptions::BlackManagement, TavGdiOptions::AllBlackPoint);
    options.setOption(TavGdiOptions::OverlayManagement, TavGdiOptions::Full);
    options.setOption(TavGdiOptions::UvManagement, TavGdiOptions::BmpUv);
    FixedReader uv(tavtest::bmpRows(kW, kH, 8, 6));
    auto f = face();
    f->setIsLegacyDriver(true);
    EXPECT_TRUE(f->isLegacyDriver());
    f->setResourceReader(FaceResourceReader::Uv, &uv);
    ASSERT_TRUE(run(*f, design()));
    const auto out = tavtest::writeFace(*f, "\x1B" "Fh\r", "\x1B" "Ft\r");
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(out.bytes.find("<BINARY"), std::string::npos);
    EXPECT_EQ(out.bytes.find("Psp"), std::string::npos);
    // Head, the y, m, c, k and o blocks one after the other, tail: no UV.
    std::string letters;
    for (std::size_t at = out.bytes.find("\x1B" "Dbxs;"); at != std::string::npos;
         at = out.bytes.find("\x1B" "Dbxs;", at + 1))
        letters += out.bytes[at + 6];
    EXPECT_EQ(letters, "ymcko");
    EXPECT_EQ(out.bytes.substr(0, 4), "\x1B" "Fh\r");
    EXPECT_EQ(out.bytes.substr(out.bytes.size() - 4), "\x1B" "Ft\r");
}

TEST_F(MainFace, AFaceIsWrittenWholeOrFails)
{
    options.setOption(TavGdiOptions::BlackManagement, TavGdiOptions::AllBlackPoint);
    options.setOption(TavGdiOptions::OverlayManagement, TavGdiOptions::Full);
    auto f = face();
    ASSERT_TRUE(run(*f, design()));
    const auto whole = tavtest::writeFace(*f, "\x1B" "Fh\r", "\x1B" "Ft\r");
    ASSERT_EQ(whole.result, 0);

    // Each block of the processor's allocator failing in turn while the face
    // is written (raster copies, output blocks): 61, or the whole face.
    int failures = 0;
    for (long at = 0;; ++at) {
        Allocator::failFrom(at);
        const auto out = tavtest::writeFace(*f, "\x1B" "Fh\r", "\x1B" "Ft\r", 1u << 20);
        const long made = Allocator::attemptsSinceHook();
        Allocator::failFrom(-1);
        if (out.result == 0) {
            EXPECT_EQ(out.bytes, whole.bytes) << at;
        } else {
            EXPECT_EQ(out.result, 61) << at;
            ++failures;
        }
        if (made <= at)
            break;
    }
    EXPECT_GT(failures, 0);

    // A card buffer too small for the head, or for a panel: 61.
    EXPECT_EQ(tavtest::writeFace(*f, "\x1B" "Fh\r", "\x1B" "Ft\r", 2).result, 61);
    EXPECT_EQ(tavtest::writeFace(*f, "\x1B" "Fh\r", "\x1B" "Ft\r", 200).result, 61);
    // No head or tail.
    tavprn::processor::raw::output::BufferedOutputWriter writer(1024);
    unsigned char byte = 0;
    EXPECT_EQ(f->sendFace(&writer, nullptr, nullptr, 0, &byte, 1), 61);
    EXPECT_EQ(f->sendFace(&writer, nullptr, &byte, 1, nullptr, 0), 61);
}
