// Media sizes, their cap, and format compatibility.
#include "rasterprocessor/graphic/MediaDefinition.h"
#include "support/PrnLogCapture.h"

#include <gtest/gtest.h>

using tavprn::processor::raw::graphic::MediaDefinition;

// Expected sizes: Width = ceil(dpiX x CRWidth / 300), Height likewise, length = Width x Height,
// colorLength = 3 x length, monoLength = length / 8 rounded down; at 260 dpi, 1016 gives 881, and
// 881 x 562 = 495122, which over 8 is 61890.
TEST(Media, SizesFromResolutionAndCard)
{
    struct Case {
        uint32_t dpiX, dpiY, crWidth, crHeight;
        uint32_t width, height, length, colorLength, monoLength;
    } cases[] = {
        {300, 300, 1016, 648, 1016, 648, 658368, 1975104, 82296},
        {600, 600, 1024, 650, 2048, 1300, 2662400, 7987200, 332800},
        {260, 260, 1016, 648, 881, 562, 495122, 1485366, 61890},   // ceil(880.53), ceil(561.6)
        {1200, 300, 1016, 648, 4064, 648, 2633472, 7900416, 329184},
        {1, 1, 1, 1, 1, 1, 1, 3, 0},
        // Custom forms at 1200 dpi: 131068 x 131068 would wrap in 32 bits; past the cap: no media.
        {1200, 1200, 32767, 32767, 0, 0, 0, 0, 0},
        {0, 300, 1016, 648, 0, 0, 0, 0, 0},
        {300, 300, 1016, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        MediaDefinition m;
        m.setResolution(c.dpiX, c.dpiY, c.crWidth, c.crHeight);
        EXPECT_EQ(m.Width, c.width) << c.dpiX << " " << c.crWidth;
        EXPECT_EQ(m.Height, c.height) << c.dpiY << " " << c.crHeight;
        EXPECT_EQ(m.length, c.length);
        EXPECT_EQ(m.colorLength, c.colorLength);
        EXPECT_EQ(m.monoLength, c.monoLength);
        // Validity follows Width alone; an overflowing size, a zero dpi or a zero card edge leaves
        // every size at 0.
        EXPECT_EQ(m.isValid(), c.width != 0);
        // dpiX and CRHeight are stored as passed even when the sizes come out zero.
        EXPECT_EQ(m.dpiX, c.dpiX);
        EXPECT_EQ(m.CRHeight, c.crHeight);
    }
}

TEST(Media, CapIsOnTheColourRaster)
{
    // 2^28 bytes at most for three bytes a pixel.
    EXPECT_TRUE(MediaDefinition::withinCap(1, (1u << 28) / 3));
    // (2^28)/3 = 89478485 pixels take 268435455 bytes, within 2^28, and one more pixel passes it;
    // 9000 x 9000 x 3 = 243 million fits, 9500 x 9500 x 3 = 270.75 million does not.
    EXPECT_FALSE(MediaDefinition::withinCap(1, (1u << 28) / 3 + 1));
    EXPECT_TRUE(MediaDefinition::withinCap(9000, 9000));
    EXPECT_FALSE(MediaDefinition::withinCap(9500, 9500));
    EXPECT_FALSE(MediaDefinition::withinCap(0, 10));
    EXPECT_FALSE(MediaDefinition::withinCap(UINT64_MAX, UINT64_MAX));
    EXPECT_FALSE(MediaDefinition::withinCap(1ull << 32, 1ull << 32)); // a product that wraps in 64 bits
    MediaDefinition m;
    m.setResolution(1200, 1200, 7200, 7200); // 28800 x 28800: 2.5 GB
    EXPECT_FALSE(m.isValid());
    m.setResolution(600, 600, 1024, 650);
    EXPECT_TRUE(m.isValid());
}

TEST(Media, CompatibleFormatsAndTheirLogLines)
{
    tavtest::PrnLogCapture capture(tavprn::log::Debug);
    MediaDefinition m;
    m.setResolution(300, 300, 1016, 648);
    const auto set = capture.lines();
    // setResolution writes two Debug lines: its arguments with the object's address, then the
    // computed Width and Height.
    ASSERT_EQ(set.size(), 2u);
    EXPECT_NE(set[0].find("[MediaDefinition::setResolution] [ptr:"), std::string::npos);
    EXPECT_NE(set[0].find(", dpiX:300, dpiY:300, CRWidth:1016, CRHeight:648]"), std::string::npos);
    EXPECT_EQ(set[1], "DEBUG:   [TAVPRN] [RAWPROCESSOR] [MediaDefinition::setResolution] [Length Computation from DPI - "
                      "Width:1016 Height:648]");
    EXPECT_TRUE(m.isCompatibleFormat(1016, 648));
    // Either orientation of the card matches.
    EXPECT_TRUE(m.isCompatibleFormat(648, 1016));
    EXPECT_FALSE(m.isCompatibleFormat(1016, 640));
    // Only the failed check's warning comes back, so lines() does not return the two lines read
    // before.
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"WARNING: [TAVPRN] [RAWPROCESSOR] [MediaDefinition::isCompatibleFormat] "
                                                          "[WARNING - return FALSE - Width:1016 Height:640]"}));
    MediaDefinition none;
    // A media never given a resolution matches no format, not even 0 x 0.
    EXPECT_FALSE(none.isCompatibleFormat(0, 0));
}
