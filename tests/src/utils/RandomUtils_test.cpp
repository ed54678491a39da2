/*
 * Checks by sampling 20000 draws that the random helpers stay inside their inclusive bounds and
 * actually vary.
 */
#include "src/utils/RandomUtils.h"

#include <gtest/gtest.h>

#include <set>

using tavrel::RandomUtils;

TEST(RandomUtils, SessionIdsStayInRange)
{
    std::set<int> seen;
    for (int i = 0; i < 20000; ++i) {
        const int sid = RandomUtils::randomSid();
        ASSERT_GE(sid, 11);
        ASSERT_LE(sid, 65535);
        seen.insert(sid);
    }
    // More than 10000 distinct values rule out a constant or a narrow range.
    EXPECT_GT(seen.size(), 10000u); // spread over the range, not a constant
}

TEST(RandomUtils, RangeIncludesBothBounds)
{
    std::set<int> seen;
    for (int i = 0; i < 20000; ++i) {
        const int v = RandomUtils::randomRange(150, 300);
        ASSERT_GE(v, 150);
        ASSERT_LE(v, 300);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 151u);
    EXPECT_EQ(RandomUtils::randomRange(5, 5), 5);
    // Bounds given in reverse order still answer a value between them.
    const int swapped = RandomUtils::randomRange(10, 1);
    EXPECT_GE(swapped, 1);
    EXPECT_LE(swapped, 10);
}
