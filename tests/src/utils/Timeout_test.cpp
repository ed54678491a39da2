#include "src/utils/Timeout.h"

#include "support/Elapsed.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>

using std::chrono::milliseconds;
using tavrel::Timeout;

TEST(Timeout, IntZeroMeansDefaultButDurationZeroStaysZero)
{
    // 30 s, less what a loaded machine may take before the read.
    constexpr int kAlmostDefaultMs = static_cast<int>(tavtest::kFixedWaitMs - tavtest::kLoadSlackMs);
    const Timeout fromInt(0);
    EXPECT_GT(fromInt.remainingMs(), kAlmostDefaultMs);
    EXPECT_LE(fromInt.remainingMs(), 30000);

    const Timeout fromDuration(milliseconds(0));
    EXPECT_LE(fromDuration.remainingMs(), 0);

    // An expired remaining time of exactly 0 passed down as an int lasts 30000 ms again.
    bool sawZero = false;
    for (int attempt = 0; attempt < 100 && !sawZero; ++attempt) {
        const int remaining = *Timeout(milliseconds(0));
        if (remaining == 0) {
            sawZero = true;
            EXPECT_GT(*Timeout(remaining), kAlmostDefaultMs);
        }
    }
    EXPECT_TRUE(sawZero);
}

TEST(Timeout, NegativeHasAlreadyPassed)
{
    const Timeout passed(-5);
    EXPECT_LE(passed.remainingMs(), -5);
    EXPECT_LE(Timeout(milliseconds(-1)).remainingMs(), -1);
}

// A wait for all of a deadline ("until nothing remains") lasts all of it on
// the steady clock, whatever fraction of a millisecond the deadline began in.
TEST(Timeout, ADeadlineIsNeverOverEarly)
{
    for (const int ms : {1, 2, 3, 5, 7}) {
        const auto start = std::chrono::steady_clock::now();
        const Timeout t(ms);
        while (t.remainingMs() > 0) {
        }
        EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(ms)) << ms << " ms";
    }
}

TEST(Timeout, ElapsedAndRemainingFollowTheSteadyClock)
{
    // Remaining read before elapsed: however long a loaded machine takes
    // between the two, they add up to at least the whole time-out.
    const Timeout t(60000);
    std::this_thread::sleep_for(milliseconds(30));
    const int remaining = t.remainingMs();
    const int elapsed = t.elapsedMs();
    EXPECT_GE(elapsed, 30);
    EXPECT_LT(elapsed, tavtest::kBelowFixedWaitMs) << "milliseconds, not a finer unit";
    EXPECT_LE(remaining, 60000 - 30);
    EXPECT_GE(remaining + elapsed, 59999);
    EXPECT_LE(*t, remaining);
}

TEST(Timeout, ExtremeDurationsSaturate)
{
    EXPECT_EQ(Timeout(milliseconds::max()).remainingMs(), INT_MAX);
    EXPECT_EQ(Timeout(milliseconds::min()).remainingMs(), INT_MIN);
}

TEST(Timeout, RemainingTimeOrWarnsOnlyWhenOver)
{
    tavtest::TempDir dir;
    const std::string log = dir.file("t.log");
    ASSERT_EQ(0, tavtest::runInChild([&] {
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_TRACE);
        const Timeout live(10000);
        const int r = live.remainingTimeOr(500);
        if (r <= 9000 || r > 10000)
            return 1;
        if (!tavtest::readAll(log).empty())
            return 2;
        if (Timeout(-1).remainingTimeOr(500) != 500 || Timeout(milliseconds(0)).remainingTimeOr(7) != 7)
            return 3;
        return 0;
    }));
    const auto lines = tavtest::readLines(log);
    ASSERT_EQ(lines.size(), 2u) << tavtest::readAll(log);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("W>", 0), 0u) << line;
        EXPECT_NE(line.find("The timeout is already over, but is used in a context that needs a strictly positive "
                            "value (Timeout:"),
                  std::string::npos)
            << line;
    }
}
