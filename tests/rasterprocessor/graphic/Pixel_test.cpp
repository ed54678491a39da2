// Colour and monochrome pixels against the process-wide levels.
#include "rasterprocessor/graphic/Pixel.h"
#include "support/PrnLogCapture.h"

#include <gtest/gtest.h>

using namespace tavprn::processor::raw::graphic::pixel;

TEST(Pixel, ColorPixelAgainstTheLevels)
{
    EXPECT_EQ(IPixel::Threshold, 126);
    EXPECT_EQ(IPixel::DarkLevel, 200);
    EXPECT_EQ(IPixel::BlackLevel, 253);
    // isDark and isBlack compare the integer mean of the three inks with DarkLevel and BlackLevel,
    // inclusive: 252+253+253 = 758, mean 252, is dark but not black; 199+200+200 = 599, mean 199,
    // is not dark.
    struct Case {
        unsigned char y, m, c;
        bool dark, black;
    } cases[] = {
        {253, 253, 253, true, true},  {252, 253, 253, true, false}, // mean 252
        {255, 255, 251, true, true},  {200, 200, 200, true, false}, {199, 200, 200, false, false},
        {0, 0, 0, false, false},      {255, 255, 255, true, true},
    };
    ColorPixel p;
    EXPECT_TRUE(p.isColorDevice());
    for (const Case& c : cases) {
        p.set(c.y, c.m, c.c);
        EXPECT_EQ(p.isDark(), c.dark) << int(c.y) << "," << int(c.m) << "," << int(c.c);
        EXPECT_EQ(p.isBlack(), c.black) << int(c.y) << "," << int(c.m) << "," << int(c.c);
        // The getters give back the three values exactly as set.
        EXPECT_EQ(p.getY() * 65536 + p.getM() * 256 + p.getC(), c.y * 65536 + c.m * 256 + c.c);
    }
    tavtest::PrnLogCapture capture(tavprn::log::Debug);
    IPixel::setBlackLevel(200);
    IPixel::setDarkLevel(100);
    IPixel::setThreshold(7);
    // setThreshold logs nothing at Debug; the levels are process-wide, so code run later sees
    // these values.
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"DEBUG:   [TAVPRN] [RAWPROCESSOR] [IPixel::setBlackLevel] [BlackLevel - 200]",
                                                          "DEBUG:   [TAVPRN] [RAWPROCESSOR] [IPixel::setDarkLevel] [DarkLevel - 100]"}));
    p.set(200, 200, 200);
    // A mean of 200 now reaches the lowered BlackLevel.
    EXPECT_TRUE(p.isBlack());
    p.set(PixelColor::Black);
    EXPECT_EQ(p.getY() + p.getM() + p.getC(), 765);
    // A colour value outside the known ones leaves all three inks at 0, while Black sets each to
    // 255.
    p.set(static_cast<PixelColor::PixelColorType>(7));
    EXPECT_EQ(p.getY() + p.getM() + p.getC(), 0);
}

TEST(Pixel, MonochromePixelIsInkOrNoInk)
{
    MonochromePixel p;
    EXPECT_FALSE(p.isColorDevice());
    EXPECT_FALSE(p.isBlack());
    // Any non-zero C makes a monochrome pixel ink, both black and dark, and getY and getC then
    // report 255.
    p.set(0, 0, 1);
    EXPECT_TRUE(p.isBlack());
    EXPECT_TRUE(p.isDark());
    EXPECT_EQ(p.getY(), 255);
    EXPECT_EQ(p.getC(), 255);
    p.set(0, 0, 0);
    EXPECT_FALSE(p.isDark());
    EXPECT_EQ(p.getM(), 0);
    p.set(PixelColor::Black);
    EXPECT_TRUE(p.isBlack());
    p.set(static_cast<PixelColor::PixelColorType>(2)); // stored as it is: neither ink nor black
    EXPECT_FALSE(p.isBlack());
    EXPECT_EQ(p.getY(), 0);
}
