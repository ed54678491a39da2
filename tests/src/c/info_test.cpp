/*
 * Checks the ribbon catalogue through functions looked up in the shared library:
 * tavrel_get_ribbon_name maps a type to its code text or to null, and _tavrel_ribbon_by_gpd_code
 * maps the text back. The first test pins known pairs and rejected types, including the int
 * limits. The second walks every type from -1 to 2100 and requires each code found to map back to
 * its own type.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using RibbonName = const char*(int);
using RibbonByGpdCode = int(const char*);

TEST(RibbonNames, GpdCodeOfATypeThroughTheSharedLibrary)
{
    auto* ribbonName = tavtest::sharedFunction<RibbonName>("tavrel_get_ribbon_name");
    ASSERT_NE(ribbonName, nullptr);
    struct Case {
        int type;
        const char* code; // null: not catalogued
    } cases[] = {
        {-1, "UNKNOWN"},  {0, "RC_YMCKO"},    {1, "RM_KO"},  {100, "RM_KBLACK"}, {1100, "RM_KBLACK_R"},
        {2000, "RT_CLEAR"}, {2, nullptr},     {6, nullptr},  {-2, nullptr},      {INT_MAX, nullptr},
        {INT_MIN, nullptr},
    };
    for (const Case& c : cases) {
        if (c.code) {
            EXPECT_STREQ(ribbonName(c.type), c.code) << c.type;
        } else {
            EXPECT_EQ(ribbonName(c.type), nullptr) << c.type;
        }
    }
    EXPECT_EQ(ribbonName(1004), ribbonName(1004)) << "the text belongs to the catalogue";
}

TEST(RibbonNames, GpdCodesRoundTripToTheirTypes)
{
    auto* ribbonName = tavtest::sharedFunction<RibbonName>("tavrel_get_ribbon_name");
    auto* byCode = tavtest::sharedFunction<RibbonByGpdCode>("_tavrel_ribbon_by_gpd_code");
    ASSERT_NE(ribbonName, nullptr);
    ASSERT_NE(byCode, nullptr);
    // Counts every type in -1..2100 that has a code, so adding or removing one there changes the
    // expected 34.
    int catalogued = 0;
    for (int type = -1; type <= 2100; ++type) {
        const char* code = ribbonName(type);
        if (!code)
            continue;
        ++catalogued;
        EXPECT_EQ(byCode(code), type) << code;
    }
    EXPECT_EQ(catalogued, 34);
}
