/*
 * Checks three StringUtils helpers by their results. Splitting keeps every piece, including empty
 * ones at the ends and between two separators. Widening and narrowing turn each byte into one
 * character and back. toInt skips leading blanks, fails on overflow or a leading control
 * character, and leaves its output and errno untouched when it fails.
 */
#include "logging/StringUtils.h"

#include <gtest/gtest.h>

#include <cerrno>

using tavcore::StringUtils;
using Pieces = std::vector<std::string>;

TEST(StringUtils, SplitKeepsEveryPiece)
{
    const std::pair<std::string, Pieces> cases[] = {
        {"1.2.3", {"1", "2", "3"}},
        {"", {""}},
        {"abc", {"abc"}},
        {".", {"", ""}},
        {".a..b.", {"", "a", "", "b", ""}},
        {" a . b ", {" a ", " b "}},
    };
    for (const auto& [text, pieces] : cases)
        EXPECT_EQ(StringUtils::split(text, '.'), pieces) << text;
    EXPECT_EQ(StringUtils::split("a,,b,", ','), (Pieces{"a", "", "b", ""}));
}

TEST(StringUtils, WideningAndNarrowingAreByteForCharacter)
{
    const std::wstring wide = StringUtils::toWString(std::string("A\xE9\0z", 4));
    ASSERT_EQ(wide.size(), 4u);
    EXPECT_EQ(wide[0], L'A');
    EXPECT_EQ(wide[1], static_cast<wchar_t>(-23)); // 0xE9 as a signed byte
    EXPECT_EQ(wide[2], L'\0');
    EXPECT_EQ(StringUtils::toWString("abc"), L"abc");
    EXPECT_EQ(StringUtils::toWString(static_cast<const char*>(nullptr)), L"");

    // Narrowing keeps only the low byte of each wide character: 0x263A becomes the byte 0x3A.
    EXPECT_EQ(StringUtils::toString(std::wstring(1, static_cast<wchar_t>(0x263A))), "\x3A");
    EXPECT_EQ(StringUtils::toString(wide), std::string("A\xE9\0z", 4));
}

// The full grammar is checked through its first user, the key-value buffer
// (TavrelKeyValueBuffer_test.cpp); here what that user cannot show.
TEST(StringUtils, ToIntSkipsEveryBlankAndKeepsErrno)
{
    int out = 555;
    errno = 0;
    EXPECT_TRUE(StringUtils::toInt(" \t\n\v\f\r-12x", out));
    EXPECT_EQ(out, -12);
    EXPECT_FALSE(StringUtils::toInt("", out));
    // A value beyond int's range is a failure, not a clamped number.
    EXPECT_FALSE(StringUtils::toInt("99999999999", out));
    // The bell character is not one of the blanks skipped above, so nothing is parsed and the
    // earlier -12 stays in out.
    EXPECT_FALSE(StringUtils::toInt("\a1", out));
    EXPECT_EQ(out, -12);
    EXPECT_EQ(errno, 0);
}
