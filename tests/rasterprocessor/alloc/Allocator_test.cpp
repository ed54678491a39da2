// The processor's allocator: its log lines, its accounting and its failure
// hook (the hook other tests use to run out of memory on purpose).
#include "rasterprocessor/alloc/Allocator.h"
#include "support/PrnLogCapture.h"

#include <gtest/gtest.h>

#include <regex>

using tavprn::alloc::Allocator;

TEST(Allocator, LogsAndCountsEveryBlock)
{
    tavtest::PrnLogCapture capture;
    EXPECT_TRUE(Allocator::create());
    Allocator::destroy(true);
    const std::size_t before = Allocator::liveBytes();
    Allocator::resetPeak();
    unsigned char* a = Allocator::alloc(1000);
    unsigned char* b = Allocator::alloc(3000);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_GE(Allocator::liveBytes(), before + 4000);
    b = Allocator::realloc(b, 100000);
    ASSERT_NE(b, nullptr);
    b[99999] = 1;
    EXPECT_GE(Allocator::liveBytes(), before + 101000);
    Allocator::dealloc(a);
    Allocator::dealloc(b);
    Allocator::dealloc(nullptr);
    EXPECT_EQ(Allocator::liveBytes(), before);
    EXPECT_GE(Allocator::peakBytes(), before + 101000);

    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(TRACE:   \[TAVPRN\] \[Allocator::alloc\] \[MEM\] \[ALLOC: 1000 bytes\] \[PTR: 0x[0-9A-F]+\])")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(DEBUG:   \[TAVPRN\] \[Allocator::desalloc\] \[MEM\] \[FREE\] \[PTR: 0x[0-9A-F]+\])")))
        << lines[2];
}

TEST(Allocator, HookFailsTheChosenAllocations)
{
    tavtest::PrnLogCapture capture(tavprn::log::Warning);
    // The third allocation from now fails alone.
    Allocator::failFrom(2);
    unsigned char* kept[4] = {};
    for (unsigned char*& p : kept)
        p = Allocator::alloc(16);
    EXPECT_NE(kept[0], nullptr);
    EXPECT_NE(kept[1], nullptr);
    EXPECT_EQ(kept[2], nullptr);
    EXPECT_NE(kept[3], nullptr);
    EXPECT_EQ(Allocator::attemptsSinceHook(), 4);
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"WARNING: [TAVPRN] [Allocator::alloc] [fail] [ALLOC: 16 bytes]"}));

    // From the next one on, every one fails; a failed realloc keeps the block.
    Allocator::failFrom(0, true);
    EXPECT_EQ(Allocator::alloc(1), nullptr);
    EXPECT_EQ(Allocator::realloc(kept[0], 64), nullptr);
    kept[0][15] = 7;
    EXPECT_EQ(Allocator::alloc(1), nullptr);

    Allocator::failFrom(-1);
    for (unsigned char* p : kept)
        Allocator::dealloc(p);
    unsigned char* p = Allocator::alloc(1);
    EXPECT_NE(p, nullptr);
    Allocator::dealloc(p);
    EXPECT_EQ(Allocator::attemptsSinceHook(), 1);
}
