// Printer-state names: the table, the name look-ups both ways and the major
// state of each minor state.
#include "src/PrinterStates.h"
#include "src/Utils.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using tavrel::Utils;

TEST(PrinterStateNames, TableIsCompleteAndEachNameRoundTrips)
{
    std::set<std::string> names;
    // perMajor is indexed by the MajorState value itself. The two ASSERTs before the increment
    // keep that value within the four slots, so an out-of-range major stops the test before it
    // could write outside the array.
    int perMajor[4] = {};
    for (int n = 0; n < 122; ++n) {
        const auto minor = static_cast<MinorState>(n);
        const char* name = Utils::minorToString(minor);
        ASSERT_NE(name, nullptr) << n;
        names.insert(name);
        // Each name must lead back to the number it came from, so two states can never resolve to
        // the same name text.
        EXPECT_EQ(Utils::minorFromString(name), minor) << name;
        const MajorState major = Utils::majorFromMinor(minor);
        ASSERT_GE(major, MAJOR_OFF);
        ASSERT_LE(major, MAJOR_ERROR);
        ++perMajor[major];
    }
    // A set size of 122 means no two minor states share a name. The four counts add up to
    // 7+17+55+43 = 122, so each minor state falls under exactly one major.
    EXPECT_EQ(names.size(), 122u);
    EXPECT_EQ(perMajor[MAJOR_OFF], 7);
    EXPECT_EQ(perMajor[MAJOR_READY], 17);
    EXPECT_EQ(perMajor[MAJOR_WARNING], 55);
    EXPECT_EQ(perMajor[MAJOR_ERROR], 43);

    // The major names are checked in both directions, indexed by enum value: 0 is "OFF" and 3 is
    // "ERROR".
    const char* majors[] = {"OFF", "READY", "WARNING", "ERROR"};
    for (int n = 0; n < 4; ++n) {
        EXPECT_STREQ(Utils::majorToString(static_cast<MajorState>(n)), majors[n]);
        EXPECT_EQ(Utils::majorFromString(majors[n]), n);
    }
}

// The major cannot be read off a name's prefix. Entry 44 (INF_) is OFF but 51 (INF_) is ERROR, 72
// (ERR_) is WARNING but 120 (ERR_) is ERROR, and 121 (INF_) is READY.
TEST(PrinterStateNames, SpotChecksOfTheTable)
{
    struct Case {
        int minor;
        const char* name;
        MajorState major;
    } cases[] = {
        {0, "PRINTER_UNKNOWN", MAJOR_OFF},        {6, "PRINTER_READY", MAJOR_READY},
        {44, "INF_SLEEP_MODE_FULL", MAJOR_OFF},   {51, "INF_WRONG_ZONE_CLEAR_EXPIRED", MAJOR_ERROR},
        {72, "ERR_BAD_CLEAR", MAJOR_WARNING},     {73, "ERR_BAD_RIBBON", MAJOR_WARNING},
        {95, "KELVORA_DEF_FEEDER_EMPTY", MAJOR_WARNING}, {119, "DEF_FEEDER_OPEN", MAJOR_WARNING},
        {120, "ERR_FEEDER_OPEN", MAJOR_ERROR},    {121, "INF_LAMI_CLEANING", MAJOR_READY},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(Utils::minorToString(static_cast<MinorState>(c.minor)), c.name);
        EXPECT_EQ(Utils::majorFromMinor(static_cast<MinorState>(c.minor)), c.major) << c.name;
    }
}

// Matching ignores case and reads a space as an underscore, but not a hyphen. It neither trims nor
// collapses spaces and accepts no shorter or longer name. Empty, null and unknown names all give
// 0, the same as PRINTER_UNKNOWN.
TEST(PrinterStateNames, LooseMatchingOfNames)
{
    struct Case {
        const char* name;
        int minor;
    } cases[] = {
        {"inf lami cleaning", 121},  {"Inf_Lami Cleaning", 121}, {"INF_LAMI_CLEANIN", 0},
        {"INF_LAMI_CLEANINGS", 0},   {"err cover open", 78},     {"err-cover-open", 0},
        {"", 0},                     {"PRINTER_READY ", 0},      {"printer  ready", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utils::minorFromString(c.name), c.minor) << (c.name ? c.name : "(null)");
    // Major names follow the same rules: any case, whole word only. "WARN" and null both fall back
    // to MAJOR_OFF.
    EXPECT_EQ(Utils::majorFromString("warning"), MAJOR_WARNING);
    EXPECT_EQ(Utils::majorFromString("WARN"), MAJOR_OFF);
    EXPECT_EQ(Utils::majorFromString(nullptr), MAJOR_OFF);
}

TEST(PrinterStateNames, NumbersWithoutANameGiveNullOrOff)
{
    // The smallest int is included, so negative and large numbers outside 0..121 are all refused
    // rather than indexed.
    for (int n : {-1, 122, 1000, -2147483647 - 1})
        EXPECT_EQ(Utils::minorToString(static_cast<MinorState>(n)), nullptr) << n;
    for (int n : {-1, 4, 99})
        EXPECT_EQ(Utils::majorToString(static_cast<MajorState>(n)), nullptr) << n;
    // With no table entry, majorFromMinor falls back to MAJOR_OFF and does not fail.
    EXPECT_EQ(Utils::majorFromMinor(static_cast<MinorState>(122)), MAJOR_OFF);
    EXPECT_EQ(Utils::majorFromMinor(static_cast<MinorState>(-1)), MAJOR_OFF);
}
