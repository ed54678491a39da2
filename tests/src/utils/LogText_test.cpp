// Outside text made fit for one log line: control and non-ASCII bytes as
// \xNN, every other byte as it is.
#include "src/utils/LogText.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;
using tavrel::LogText;

TEST(LogText, EscapesControlAndNonAsciiBytes)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {"OK 1.2;a=b \\x41 ~", "OK 1.2;a=b \\x41 ~"},
        {"5\r\n3|forged", "5\\x0D\\x0A3|forged"},
        {"a\0b"s, "a\\x00b"},
        {"\x1b\x1f\x7f", "\\x1B\\x1F\\x7F"},
        {"caf\xc3\xa9 \xff", "caf\\xC3\\xA9 \\xFF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogText::printable(c.in), c.out) << c.out;
    EXPECT_EQ(LogText::printable(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(LogText::printable("x\ty"), "x\\x09y");
}
