// The reading rules every converter shares, as one table per rule.
#include "rasterprocessor/option/converter/FeatureReading.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using namespace tavprn::processor::raw::option::converter;

// isOn and isOff match by case-sensitive prefix, so "ONLINE" counts as on and "OFFSET" as off,
// while "On" and the single "O" are neither; empty and null text are neither as well.
TEST(FeatureReading, SwitchesAndLiterals)
{
    struct Row {
        const char* text;
        bool on;
        bool off;
    };
    for (const Row& row : std::vector<Row>{{"ON", true, false},
                                           {"ONLINE", true, false},
                                           {"On", false, false},
                                           {"O", false, false},
                                           {"OFF", false, true},
                                           {"OFFSET", false, true},
                                           {"", false, false},
                                           {nullptr, false, false}}) {
        // The ternary keeps a null text from being streamed into the failure message.
        EXPECT_EQ(isOn(row.text), row.on) << (row.text ? row.text : "null");
        EXPECT_EQ(isOff(row.text), row.off) << (row.text ? row.text : "null");
    }
    // Rows are tried in order and match as prefixes, so "RC_YMCKO_X" takes row 1 although
    // "RC_YMCK" also prefixes it; "RC_YMCKI" only fits "RC_YMCK" and gets 2; a text shorter than
    // every literal, or in lower case, gets the fallback.
    static constexpr Literal kTable[] = {{"RC_YMCKO", 1}, {"RC_YMCK", 2}};
    EXPECT_EQ(firstMatchOr("RC_YMCKO_X", kTable, 0), 1);
    EXPECT_EQ(firstMatchOr("RC_YMCKI", kTable, 0), 2);
    EXPECT_EQ(firstMatchOr("RC_YMC", kTable, 7), 7);
    EXPECT_EQ(firstMatchOr("rc_ymcko", kTable, 7), 7);
    EXPECT_EQ(firstMatch(nullptr, kTable), nullptr);
}

TEST(FeatureReading, Numbers)
{
    struct Small {
        const char* text;
        int value;
    };
    // readSmallNumber accepts one or two digits, bare or after "VAL", and answers 10 for anything
    // else: three digits, a sign, a blank, a trailing letter, a missing number or null.
    for (const Small& row : std::vector<Small>{{"7", 7},      {"42", 42},    {"VAL5", 5},  {"VAL42", 42}, {"VAL", 10},
                                               {"VAL123", 10}, {"VALx", 10},  {"123", 10}, {"-1", 10},    {"", 10},
                                               {" 5", 10},    {"5a", 10},    {nullptr, 10}})
        EXPECT_EQ(readSmallNumber(row.text), row.value) << (row.text ? row.text : "null");

    struct Decimal {
        const char* text;
        int value;
    };
    // readDecimal skips leading blanks, takes one optional sign, stops at the first non-digit and
    // clamps to the int range; text with no digits, such as "--5", gives 0.
    for (const Decimal& row : std::vector<Decimal>{{"12", 12},
                                                   {"  -34xyz", -34},
                                                   {"+5", 5},
                                                   {"abc", 0},
                                                   {"--5", 0},
                                                   {"", 0},
                                                   {"2147483647", INT_MAX},
                                                   {"99999999999999999999", INT_MAX},
                                                   {"-2147483648", INT_MIN},
                                                   {"-99999999999999999999", INT_MIN}})
        EXPECT_EQ(readDecimal(row.text), row.value) << row.text;

    // Starting from -1 shows that even the empty text writes 0; an overflowing run of digits
    // clamps to INT_MAX and still succeeds, while a sign or null fails.
    int value = -1;
    EXPECT_TRUE(readDigitsOnly("", &value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(readDigitsOnly("0042", &value));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(readDigitsOnly("123456789012", &value));
    EXPECT_EQ(value, INT_MAX);
    EXPECT_FALSE(readDigitsOnly("+5", &value));
    EXPECT_FALSE(readDigitsOnly(nullptr, &value));

    struct List {
        const char* text;
        int wanted;
        std::vector<int> numbers;
    };
    // At most `wanted` numbers are read; signs and letters around digits are dropped, so "1:-2"
    // gives 1 and 2; an empty field between two ';' gives 0, a trailing ';' adds nothing, and an
    // overflowing field clamps to INT_MAX.
    for (const List& row : std::vector<List>{{"1;2;3", 3, {1, 2, 3}},
                                             {"1:-2;3;4;5", 3, {1, 2, 3}},
                                             {"1;;3", 3, {1, 0, 3}},
                                             {"1;2;", 3, {1, 2}},
                                             {"a1b;2", 2, {1, 2}},
                                             {"", 3, {}},
                                             {"99999999999;1", 2, {INT_MAX, 1}}}) {
        // Only the first `count` entries are compared, so the zeroed slots beyond them never
        // matter.
        int out[6] = {};
        const int count = readNumberList(row.text, out, row.wanted);
        EXPECT_EQ(std::vector<int>(out, out + count), row.numbers) << row.text;
    }
}
