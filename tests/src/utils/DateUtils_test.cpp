#include "src/utils/DateUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using tavrel::date::formatUtcSeconds;
using tavrel::date::kMaxUtcSeconds;

TEST(DateUtils, FormatsSecondsInUtcWithGmtZone)
{
    struct Case {
        int64_t seconds;
        const char* text; // "" for no date
    } cases[] = {
        {0, "1970-01-01T00:00:00 GMT"},
        {86399, "1970-01-01T23:59:59 GMT"},
        {951782400, "2000-02-29T00:00:00 GMT"},
        {4102444800, "2100-01-01T00:00:00 GMT"}, // past 32 bits
        {kMaxUtcSeconds, "9999-12-31T23:59:59 GMT"},
        {kMaxUtcSeconds + 1, ""},
        {-1, ""},
        {INT64_MAX, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatUtcSeconds(c.seconds), c.text) << c.seconds;
}

TEST(DateUtils, LocalTimeZoneDoesNotMatter)
{
    ::setenv("TZ", "Pacific/Kiritimati", 1);
    ::tzset();
    EXPECT_EQ(formatUtcSeconds(0), "1970-01-01T00:00:00 GMT");
}
