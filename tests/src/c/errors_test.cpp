/*
 * Checks every entry of tavrel::kReturnCodes against two lookups: the exported
 * tavrel_get_error_name and the internal Utils::rcCodeToString. Unknown values get different
 * answers from the two: the exported one gives "Unknown error", while the internal one embeds the
 * value.
 */
#include "src/ReturnCodes.h"
#include "src/Utils.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

using GetErrorName = const char*(int);

TEST(ReturnCodes, EveryCodeHasItsNameThroughTheSharedLibrary)
{
    auto* name = tavtest::sharedFunction<GetErrorName>("tavrel_get_error_name");
    ASSERT_NE(name, nullptr);
    std::set<int> codes;
    for (const auto& rc : tavrel::kReturnCodes) {
        EXPECT_STREQ(name(rc.code), rc.name);
        EXPECT_EQ(tavrel::Utils::rcCodeToString(rc.code), rc.name);
        codes.insert(rc.code);
    }
    // Collecting the codes in a set makes a duplicate code in the table show up as a smaller
    // count.
    EXPECT_EQ(codes.size(), 70u);
    EXPECT_STREQ(name(0), "TAVREL_RC_OK");
    EXPECT_STREQ(name(-20500), "TAVREL_RC_HTTP_ERROR");
    EXPECT_STREQ(name(TAVREL_RC_PRINT_NEEDACTION), "TAVREL_RC_PRINT_NEEDACTION");
    // This compares pointers, so the same code must return the same address each time.
    EXPECT_EQ(name(-60), name(-60)) << "the text is stored once";
}

TEST(ReturnCodes, UnknownValues)
{
    struct Case {
        int value;
        const char* internal;
    } cases[] = {
        {-9, "TAVREL_RC_EUDEFINED(-9)"},
        {12, "TAVREL_RC_EUDEFINED(12)"},
        {-66, "TAVREL_RC_EUDEFINED(-66)"},
        {INT_MIN, "TAVREL_RC_EUDEFINED(-2147483648)"},
        {INT_MAX, "TAVREL_RC_EUDEFINED(2147483647)"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(tavrel_get_error_name(c.value), "Unknown error") << c.value;
        // The decimal value is written in full, even at INT_MIN and INT_MAX.
        EXPECT_EQ(tavrel::Utils::rcCodeToString(c.value), c.internal);
    }
}
