// The passthrough grammar: each text of the table is parsed to its end and
// gives exactly the listed commands.
#include "rasterprocessor/input/PassthroughOptionsParser.h"
#include "support/PrnLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tavprn::processor::raw::input::PassthroughOptionsParser;
namespace type = tavprn::type;

namespace {

// One command as the parser reports it. The defaulted == lets whole vectors be compared in a
// single EXPECT_EQ.
struct Command {
    int tag;
    unsigned short priority;
    int persistence;
    std::string bytes;
    bool operator==(const Command&) const = default;
};

// Collects commands until next() returns false. A refused begin gives an empty list.
std::vector<Command> parse(PassthroughOptionsParser& parser, const std::string& text)
{
    std::vector<Command> commands;
    if (!parser.begin(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size())))
        return commands;
    while (parser.next())
        commands.push_back({parser.getPrintingTag(), parser.getPriority(), parser.getPersistence(),
                            std::string(reinterpret_cast<const char*>(parser.getCommand()),
                                        static_cast<std::size_t>(parser.getCommandSize()))});
    // Once the text is exhausted, next() must stay false and getCommand must return null.
    EXPECT_FALSE(parser.next());
    EXPECT_EQ(parser.getCommand(), nullptr);
    return commands;
}

} // namespace

TEST(PassthroughOptionsParser, Grammar)
{
    struct Row {
        std::string text;
        std::vector<Command> commands;
    };
    // Priorities are kept modulo 65536: 70000 gives 70000 − 65536 = 4464. Two hundred nines give
    // 65535, because 10^200 is a multiple of 65536. 'o' or 'O' sets persistence to 1. After a
    // first good command, a malformed bracket or an empty command ends the list. A tag or priority
    // of 256 characters yields nothing at all. Text with no leading bracket is one command of the
    // default tag, NUL bytes included.
    const std::vector<Row> rows = {
        {"Pabc", {{type::DH, 0, 0, "Pabc"}}},
        {"[fh,8000,o]Pxyz|[CT,10]Pq", {{type::FH, 8000, 1, "Pxyz"}, {type::CT, 10, 0, "Pq"}}},
        {"  [ bt , 12 , A ]   P 1  \t|  [dt]X", {{type::BT, 12, 0, "P 1"}, {type::DT, 0, 0, "X"}}},
        {"[ch,]A|[BH,5]B", {{type::CH, 0, 0, "A"}, {type::BH, 5, 0, "B"}}},
        {"[ft,1,O]A|", {{type::FT, 1, 1, "A"}}},
        {"[dh,70000]A", {{type::DH, 4464, 0, "A"}}},
        {"[dh," + std::string(200, '9') + "]A", {{type::DH, 65535 & 0xFFFF, 0, "A"}}},
        {"A|[XX]B|C", {{type::DH, 0, 0, "A"}}},
        {"A|[fh", {{type::DH, 0, 0, "A"}}},
        {"A|[fh,1", {{type::DH, 0, 0, "A"}}},
        {"A|[fh,1,x]B", {{type::DH, 0, 0, "A"}}},
        {"A|[fh,1,o B", {{type::DH, 0, 0, "A"}}},
        {"A||B", {{type::DH, 0, 0, "A"}}},
        {"A|[fh]", {{type::DH, 0, 0, "A"}}},
        {"[" + std::string(256, 'F') + "]A", {}},
        {"[fh," + std::string(256, '1') + "]A", {}},
        {"   ", {}},
        {std::string("\x1B" "A\0\x7F[]" "\xFF", 7), {{type::DH, 0, 0, std::string("\x1B" "A\0\x7F[]" "\xFF", 7)}}},
    };
    PassthroughOptionsParser parser;
    for (const Row& row : rows)
        EXPECT_EQ(parse(parser, row.text), row.commands) << row.text;

    // 255 nines: the value taken modulo 65536 digit by digit.
    unsigned expected = 0;
    // Repeats the digit-by-digit reduction. Since 10^255 is a multiple of 65536, the result is
    // 65535.
    for (int k = 0; k < 255; ++k)
        expected = (expected * 10 + 9) & 0xFFFF;
    EXPECT_EQ(parse(parser, "[dh," + std::string(255, '9') + "]A"),
              (std::vector<Command>{{type::DH, static_cast<unsigned short>(expected), 0, "A"}}));

    // Custom characters: ';' separates commands, '<' and '>' bracket the options and '/' separates
    // fields, so '|' becomes an ordinary byte of "B|C".
    PassthroughOptionsParser custom(';', '<', '>', '/');
    EXPECT_EQ(parse(custom, "<ft/3/o>A;B|C"), (std::vector<Command>{{type::FT, 3, 1, "A"}, {type::DH, 0, 0, "B|C"}}));
}

TEST(PassthroughOptionsParser, RefusesNothingToRead)
{
    tavtest::PrnLogCapture capture(tavprn::log::Debug);
    PassthroughOptionsParser parser;
    EXPECT_FALSE(parser.begin(nullptr, 4));
    EXPECT_FALSE(parser.begin(reinterpret_cast<const unsigned char*>("A"), 0));
    EXPECT_FALSE(parser.next());
    EXPECT_EQ(parser.getPrintingTag(), type::InvalidTag);
    // Each of the two refused begins logs this line once.
    EXPECT_EQ(capture.linesWith("[PassthroughOptionsParser::begin] [Null or zero length input]").size(), 2u);
    EXPECT_STREQ(PassthroughOptionsParser::FRONTFACEHEAD_DESC, "FH");
    // placeOf compares exactly the given length, so "DTX" of length 3 names no tag.
    EXPECT_EQ(PassthroughOptionsParser::placeOf("DT", 2), type::DT);
    EXPECT_EQ(PassthroughOptionsParser::placeOf("DTX", 3), type::InvalidTag);
}
