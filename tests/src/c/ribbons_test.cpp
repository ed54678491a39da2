/*
 * Finds a function by name in the shared library and checks the ribbon type it gives each code:
 * exact codes get their type, and any other spelling, empty or null gets -1.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using RibbonByGpdCode = int(const char*);

TEST(RibbonByGpdCode, TypesAndMisses)
{
    auto* byCode = tavtest::sharedFunction<RibbonByGpdCode>("_tavrel_ribbon_by_gpd_code");
    ASSERT_NE(byCode, nullptr);
    struct Case {
        const char* code;
        int type;
    } cases[] = {
        {"RC_YMCKO", 0}, {"RM_HOLO", 91}, {"RT_CLEAR", 2000}, {"UNKNOWN", -1}, {"rc_ymcko", -1},
        {"YMCKO", -1},   {"", -1},        {"RC_YMCK_A", -1},  {nullptr, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(byCode(c.code), c.type) << (c.code ? c.code : "(null)");
}
