// Tracked pixels are read from their source and logged with their inks and
// their dark and black tests; with none tracked, only the first line.
#include "rasterprocessor/log/PixelTracker.h"
#include "support/PrnLogCapture.h"

#include <gtest/gtest.h>

using tavprn::log::PixelTracker;
using tavprn::processor::raw::graphic::pixel::IPixel;

TEST(PixelTracker, LogsEachTrackedPixelOfTheSource)
{
    tavtest::PrnLogCapture capture(tavprn::log::Debug);
    // A source whose pixel (x, y) has the inks (x, y, 250).
    auto read = [](void*, int x, int y, IPixel* pixel) {
        pixel->set(static_cast<unsigned char>(x), static_cast<unsigned char>(y), 250);
    };
    int source = 0;
    PixelTracker::trackPixels(L"IGDataManager", &source, read, L"none");
    ASSERT_EQ(capture.lines().size(), 1u);

    PixelTracker::addTrackedPixel(253, 253);
    PixelTracker::addTrackedPixel(10, 200);
    PixelTracker::trackPixels(L"IGDataSupervisor", &source, read, L"copy");
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("DEBUG:   [TAVPRN] [RAWPROCESSOR] [PixelTracker::trackPixel] with IGDataSupervisor ", 0), 0u);
    EXPECT_EQ(lines[1], "DEBUG:   [TAVPRN] [RAWPROCESSOR] [PixelTracker] [copy] pixel (x=253, y=253) ==> Y=253, M=253, "
                        "C=250, Dark=1, Black=0");
    EXPECT_EQ(lines[2], "DEBUG:   [TAVPRN] [RAWPROCESSOR] [PixelTracker] [copy] pixel (x=10, y=200) ==> Y=10, M=200, "
                        "C=250, Dark=0, Black=0");

    PixelTracker::clearTrackedPixels();
    EXPECT_TRUE(PixelTracker::trackedPixels().empty());
    PixelTracker::trackPixels(L"IGDataManager", &source, read, L"copy");
    EXPECT_EQ(capture.lines().size(), 1u);
}
