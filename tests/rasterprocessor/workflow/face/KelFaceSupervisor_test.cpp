// The second family's face on its 2048 x 1300 card: colour, black, UV and
// silver panels as unframed blocks, the resources they come from, the turn
// by 180 degrees, monochrome faces, and the faces that fail.
#include "rasterprocessor/workflow/MonoDeviceSupervisor.h"
#include "rasterprocessor/workflow/face/KelFaceSupervisor.h"
#include "support/BitmapFiles.h"
#include "support/FaceFixtures.h"
#include "support/PrnLogCapture.h"
#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace KelFaceSupervisor_test {

using namespace tavprn::processor::raw;
using namespace tavprn::processor::raw::workflow::face;
using graphic::MediaDefinition;
using option::GDataOptions;
using option::TavGdiOptions;
using tavtest::FixedReader;
using Items = std::vector<std::string>;

namespace {

constexpr unsigned kW = 2048;
constexpr unsigned kH = 1300;
const std::string kHead = "D,FACE_BEGIN\n";
const std::string kTail = "D,FACE_END\n";

struct KelFace : ::testing::Test {
    MediaDefinition md = tavtest::media(600, 600, 1024, 650);
    GDataOptions options;

    KelFace()
    {
        options.setOption(TavGdiOptions::BlackLevelValue, 249);
        options.setOption(TavGdiOptions::DarkLevelValue, 200);
        options.setOption(TavGdiOptions::ColorMode, TavGdiOptions::ColorPrinting);
    }

    std::unique_ptr<KelFaceSupervisor> face() { return std::make_unique<KelFaceSupervisor>(&options, &md); }

    /// White 24-bit rows with a black band (rows 100..199) and a dark teal one
    /// (rows 600..699, no black), over the left half only.
    static std::string design()
    {
        const unsigned stride = tavtest::bmpStride(kW, 24);
        std::string rows(std::size_t(stride) * kH, '\xFF');
        for (unsigned y = 100; y < 200; ++y)
            std::fill_n(rows.begin() + std::size_t(y) * stride, 3 * kW / 2, '\0');
        for (unsigned y = 600; y < 700; ++y)
            for (unsigned x = 0; x < kW / 2; ++x)
                rows.replace(std::size_t(y) * stride + 3 * x, 3, std::string("\x80\x80\0", 3));
        return rows;
    }

    bool run(KelFaceSupervisor& f, std::string rows, int bpp = 24)
    {
        return f.runGraphicalProcessing(reinterpret_cast<unsigned char*>(rows.data()), static_cast<unsigned>(rows.size()),
                                        kW, kH, bpp, nullptr, 1);
    }

    /// The raster of a panel device.
    static std::string panelBytes(workflow::IGDataSupervisor* panel)
    {
        auto* m = static_cast<workflow::MonoDeviceSupervisor*>(panel)->getMemoryManager();
        return std::string(reinterpret_cast<const char*>(m->getBuffer(0)), m->getSize());
    }

    static tavtest::PrnStream stream(KelFaceSupervisor& f)
    {
        const auto out = tavtest::writeFace(f, kHead, kTail);
        EXPECT_EQ(out.result, 0);
        tavtest::PrnStream s = tavtest::readKelPrn(out.bytes);
        EXPECT_TRUE(s.ok()) << s.error;
        return s;
    }
};

} // namespace

TEST_F(KelFace, EveryPanelAsItsOwnBlocks)
{
    options.setOption(TavGdiOptions::BlackManagement, TavGdiOptions::AllBlackPoint);
    options.setOption(TavGdiOptions::UvManagement, TavGdiOptions::FullUv);
    options.setOption(TavGdiOptions::SilverManagement, TavGdiOptions::BmpSilver);
    FixedReader silver(tavtest::bmpRows(kW, kH, 1, 4));
    FixedReader overlay("never read");
    auto f = face();
    f->setResourceReader(FaceResourceReader::Silver, &silver);
    f->setResourceReader(FaceResourceReader::Overlay, &overlay);
    ASSERT_TRUE(run(*f, design()));
    EXPECT_EQ(silver.lastType, 9);
    EXPECT_EQ(overlay.reads, 0); // a full UV panel reads no resource
    const tavtest::PrnStream s = stream(*f);
    EXPECT_EQ(tavtest::summary(s), (Items{"line:FACE_BEGIN", "block:pre", "block:y", "block:m", "block:c", "block:pre",
                                          "block:k", "block:pre", "block:o", "block:pre", "block:s", "line:FACE_END"}));
    // The full UV panel: every byte set.
    const std::string& uv = s.items[8].bytes;
    EXPECT_EQ(uv.size(), 2662436u);
    EXPECT_EQ(uv.find_first_not_of('\xFF', 36), std::string::npos);
}

TEST_F(KelFace, ColourPanelsTurnWithTheCard)
{
    // Any medium does for the panels themselves (only their blocks need the
    // 600-dpi card): the colour planes, y x W + x, turned by 180 degrees.
    md = tavtest::media(300, 300, 32, 16);
    std::string planes[2];
    for (int turned : {0, 1}) {
        options.setOption(TavGdiOptions::PageRotate180, turned);
        auto f = face();
        std::string rows = tavtest::bmpRows(32, 16, 24, 3);
        ASSERT_TRUE(f->runGraphicalProcessing(reinterpret_cast<unsigned char*>(rows.data()),
                                              static_cast<unsigned>(rows.size()), 32, 16, 24, nullptr, 0));
        EXPECT_EQ(f->getOrientation(), turned ? tavprn::type::Landscape180 : tavprn::type::Landscape);
        planes[turned] = panelBytes(f->getYmcDevice());
    }
    ASSERT_EQ(planes[0].size(), 3u * 32 * 16);
    for (unsigned i = 0; i < 3; ++i) {
        const std::string straight = planes[0].substr(i * 512, 512);
        EXPECT_NE(straight, std::string(512, '\0')) << i;
        EXPECT_TRUE(std::equal(straight.begin(), straight.end(), planes[1].rbegin() + (2 - i) * 512)) << i;
    }
}

TEST_F(KelFace, MonochromeAndBlankFaces)
{
    // A white colour face and nothing else: not even a pre-transfer block.
    {
        auto f = face();
        ASSERT_TRUE(run(*f, std::string(std::size_t(tavtest::bmpStride(kW, 24)) * kH, '\xFF')));
        EXPECT_EQ(tavtest::summary(stream(*f)), (Items{"line:FACE_BEGIN", "line:FACE_END"}));
    }
    md = tavtest::media(300, 300, 32, 16);
    options.setOption(TavGdiOptions::ColorMode, TavGdiOptions::MonochromePrinting);
    // A 24-bit monochrome face is read as colour (data type 6) and halftoned.
    {
        options.setOption(TavGdiOptions::Halftoning, TavGdiOptions::ErrorDiffusion);
        tavtest::PrnLogCapture log(tavprn::log::Trace);
        auto f = face();
        std::string rows = tavtest::bmpRows(32, 16, 24, 4);
        ASSERT_TRUE(f->runGraphicalProcessing(reinterpret_cast<unsigned char*>(rows.data()),
                                              static_cast<unsigned>(rows.size()), 32, 16, 24, nullptr, 0));
        const std::string lines = log.text();
        EXPECT_NE(lines.find("type:6, family:1]"), std::string::npos);
        EXPECT_NE(lines.find("[+FloydRasterOperation ("), std::string::npos);
        EXPECT_NE(panelBytes(f->getBlackDevice()), std::string(64, '\0'));
    }
    // A 1-bit face into the black panel.
    auto f = face();
    std::string rows = tavtest::bmpRows(32, 16, 1, 5);
    ASSERT_TRUE(f->runGraphicalProcessing(reinterpret_cast<unsigned char*>(rows.data()), static_cast<unsigned>(rows.size()),
                                          32, 16, 1, nullptr, 0));
    EXPECT_EQ(options.getOption(TavGdiOptions::BitmapColorMode), TavGdiOptions::MonochromePrinting);
    EXPECT_NE(panelBytes(f->getBlackDevice()), std::string(64, '\0'));
}

TEST_F(KelFace, ResourcesThatFailTheFace)
{
    md = tavtest::media(300, 300, 32, 16);
    const auto small = [](KelFaceSupervisor& f) {
        std::string rows = tavtest::bmpRows(32, 16, 24, 6);
        return f.runGraphicalProcessing(reinterpret_cast<unsigned char*>(rows.data()),
                                        static_cast<unsigned>(rows.size()), 32, 16, 24, nullptr, 0);
    };
    // Silver asked for without a silver resource.
    options.setOption(TavGdiOptions::SilverManagement, TavGdiOptions::BmpSilver);
    EXPECT_FALSE(small(*face()));
    options.setOption(TavGdiOptions::SilverManagement, 0);

    // UV from the overlay resource: read at one byte a pixel, as the UV
    // device copies it; fewer bytes than the card's pixels are refused and
    // the UV panel leaves the face.
    options.setOption(TavGdiOptions::UvManagement, TavGdiOptions::BmpUv);
    FixedReader overlay(tavtest::bmpRows(32, 16, 1, 6));
    auto f = face();
    f->setResourceReader(FaceResourceReader::Overlay, &overlay);
    EXPECT_FALSE(small(*f));
    EXPECT_EQ(overlay.lastType, 7);
    EXPECT_EQ(options.getOption(TavGdiOptions::UvManagement), 0);

    // The black resource: a whole 1-bit bitmap makes the K panel; a short one
    // fails the face and takes the panel out.
    options.setOption(TavGdiOptions::BlackManagement, TavGdiOptions::BmpBlack);
    FixedReader black(tavtest::bmpRows(32, 16, 1, 7));
    f = face();
    f->setResourceReader(FaceResourceReader::Black, &black);
    ASSERT_TRUE(small(*f));
    EXPECT_NE(panelBytes(f->getBlackDevice()), std::string(64, '\0'));
    black.data.resize(black.data.size() / 2);
    f = face();
    f->setResourceReader(FaceResourceReader::Black, &black);
    EXPECT_FALSE(small(*f));
    EXPECT_EQ(options.getOption(TavGdiOptions::BlackManagement), 0);
}

TEST_F(KelFace, OnlyTheSecondFamilysCardIsSent)
{
    // On any other card every panel's builder fails: the face fails at its
    // first panel, and the card supervisor drops what was written.
    md = tavtest::media(300, 300, 32, 16);
    auto f = face();
    std::string rows = tavtest::bmpRows(32, 16, 24, 8);
    ASSERT_TRUE(f->runGraphicalProcessing(reinterpret_cast<unsigned char*>(rows.data()), static_cast<unsigned>(rows.size()),
                                          32, 16, 24, nullptr, 0));
    const auto out = tavtest::writeFace(*f, kHead, kTail);
    EXPECT_EQ(out.result, 61);
    EXPECT_EQ(out.bytes, kHead);
}

} // namespace KelFaceSupervisor_test
