// Defaults of the information records and the two number readers they use.
#include "src/com/PrinterInfo.h"

#include <gtest/gtest.h>

using namespace tavrel;

TEST(PrinterInfo, Defaults)
{
    // Ribbon and film types default to -1 and the network interface to wired, not to zero-named
    // values.
    const PrinterInfo p;
    EXPECT_TRUE(p.name.empty());
    EXPECT_EQ(p.type, 0);
    EXPECT_EQ(p.model, 0);
    EXPECT_FALSE(p.hasScanner);
    EXPECT_EQ(p.insertionCaps, 0u);
    EXPECT_EQ(CleaningInfo().totalCardCount, 0);
    EXPECT_FALSE(CleaningInfo().printHeadUnderWarranty);
    EXPECT_EQ(NetworkInterfaceInfo().type, TAVREL_NETWORK_INTERFACE_WIRED);
    const ColorRibbonInfo ribbon;
    EXPECT_EQ(ribbon.type, -1);
    EXPECT_EQ(ribbon.capacity, 0);
    EXPECT_TRUE(ribbon.buildAt.empty());
    EXPECT_EQ(RetransferFilmInfo().type, -1);
}

// Reads a base-10 number like strtoll and keeps the low 32 bits. "-1" gives 0xFFFFFFFF and
// "4294967296" wraps to 0. "0x10" stops after its leading 0, and text with no digits gives 0.
TEST(PrinterInfo, LeadingNumberKeepsLow32Bits)
{
    struct Case {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"", 0},          {"abc", 0},         {"12abc", 12},      {"  7", 7},          {"+5", 5},
        {"-1", 0xFFFFFFFFu}, {"0x10", 0},     {"4294967295", 0xFFFFFFFFu}, {"4294967296", 0},
        {"99999999999999999999999", 0xF67FFFFFu}, {"-", 0},    {"1 2", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(info::leadingNumber(c.text), c.value) << c.text;
}

// The empty string counts as digits with value 0. Any sign, space or value above UINT32_MAX is
// refused, and a refused text must leave the 12345 sentinel untouched.
TEST(PrinterInfo, DigitsOnly)
{
    struct Case {
        const char* text;
        bool digits;
        uint32_t value;
    } cases[] = {
        {"", true, 0},      {"0", true, 0},       {"300", true, 300}, {"4294967295", true, 0xFFFFFFFFu},
        {"4294967296", false, 0}, {"3a", false, 0}, {" 3", false, 0}, {"-3", false, 0}, {"+3", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t value = 12345;
        EXPECT_EQ(info::digitsOnly(c.text, &value), c.digits) << c.text;
        EXPECT_EQ(value, c.digits ? c.value : 12345u) << c.text;
    }
}
