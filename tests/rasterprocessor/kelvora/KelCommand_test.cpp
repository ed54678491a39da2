// The second family's command blocks: the fixed table, the magnetic-encoding
// block and the no-transfer-area block.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/kelvora/KelCommand.h"
#include "rasterprocessor/kelvora/NoTransferArea.h"
#include "support/PrnLogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using tavprn::alloc::Allocator;
using tavprn::processor::raw::kelvora::KelCommand;
using tavprn::processor::raw::kelvora::NoTransferArea;

namespace {

/// The block handed out, released.
std::string taken(unsigned char* block, int length)
{
    // Copies exactly `length` bytes and then frees the block with the library allocator, so every
    // test releases what the builder handed out; a null block becomes the "<null>" marker that the
    // rows use for a refused command.
    std::string bytes = block != nullptr ? std::string(reinterpret_cast<char*>(block), static_cast<std::size_t>(length)) : "<null>";
    Allocator::dealloc(block);
    return bytes;
}

std::string head(unsigned length)
{
    // Builds the six-byte head: FS, 'P', then the length as four bytes with the most significant
    // first, each char keeping only the low byte of its shift; head(17) gives 1C 50 00 00 00 11.
    return std::string("\x1C" "P", 2) + char(length >> 24) + char(length >> 16) + char(length >> 8) + char(length);
}

/// The block of a command text (ESC to '.'): its head, the text, LF.
std::string areaBlock(const std::string& command)
{
    // The length counts the command text but not the trailing LF: "\x1BP1,0,0,5,10." is 13
    // characters, so the block is head(13), the text and "\n".
    return head(static_cast<unsigned>(command.size())) + command + "\n";
}

std::string noTransferBlock(const char* text)
{
    // The outputs start as null and -1 so that a call which writes nothing yields "<null>".
    unsigned char* out = nullptr;
    int length = -1;
    KelCommand::getNoTransferAreaCommand(&out, &length, text);
    return taken(out, length);
}

} // namespace

TEST(KelCommand, FixedBlocks)
{
    struct Row {
        KelCommand::Tag tag;
        std::string bytes;
    };
    // Status and RequestSense use 'T' and 'S' with a fixed value and no body. Every other head
    // counts its body, except TransferData, whose 2662426 is 26 shown bytes plus 2662400 bytes of
    // data. A string literal is split after "\x1B" so that the hex escape does not swallow the
    // next character.
    const std::vector<Row> rows = {
        {KelCommand::Status, std::string("\x1C" "T\0\0\0\x3C", 6)},
        {KelCommand::RequestSense, std::string("\x1C" "S\0\0\0\x16", 6)},
        {KelCommand::StartPrint, head(2) + "\x1B>"},
        {KelCommand::Reset, head(4) + "\x1B@1."},
        {KelCommand::CopiesCount, head(4) + "\x1BN1."},
        {KelCommand::Flip, head(2) + "\x1BT"},
        {KelCommand::PreTransferColor, head(24) + "\x1BI0,0,2048,1300,7987200."},
        {KelCommand::PreTransferMonochrome, head(24) + "\x1B" "C0,0,2048,1300,2662400."},
        {KelCommand::PreTransferUv, head(26) + "\x1B" "C0,0,2048,1300,2662400,1."},
        {KelCommand::TransferData, head(2662426) + "\x1BJ" + std::string(24, '\0')},
        {KelCommand::Hologram, head(2) + "\x1BH"},
        {KelCommand::PreTransferSilver, head(26) + "\x1B" "C0,0,2048,1300,2662400,3."},
    };
    for (const Row& row : rows) {
        unsigned char* out = nullptr;
        int length = 0;
        KelCommand::getCommand(&out, &length, row.tag, nullptr, 0);
        EXPECT_EQ(taken(out, length), row.bytes) << "tag " << row.tag;
    }
    std::vector<uint32_t> order;
    for (const auto& command : KelCommand::commandsMap)
        order.push_back(command.tag);
    // Tag 11 sits between 8 and 9, so the table's position is not its tag; this pins that order.
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 9, 10}));

    // Extra bytes follow the block; its length field stays.
    unsigned char* out = nullptr;
    int length = 0;
    const unsigned char lf = '\n';
    // 11 = 6 head bytes + 4 body bytes + 1 extra LF, while the head still says 4.
    KelCommand::getCommand(&out, &length, KelCommand::Reset, &lf, 1);
    EXPECT_EQ(taken(out, length), head(4) + "\x1B@1.\n");
    EXPECT_EQ(length, 11);
    // An unknown tag leaves the outputs untouched.
    out = reinterpret_cast<unsigned char*>(&length);
    length = 77;
    KelCommand::getCommand(&out, &length, static_cast<KelCommand::Tag>(12), nullptr, 0);
    EXPECT_EQ(length, 77);
}

TEST(KelCommand, MagneticEncodingBlock)
{
    const auto block = [](const std::string& data, char type) {
        unsigned char* out = nullptr;
        int length = -1;
        KelCommand::getMagEncodingCommand(&out, &length, reinterpret_cast<const unsigned char*>(data.data()),
                                          static_cast<unsigned>(data.size()), static_cast<unsigned char>(type));
        const std::string bytes = taken(out, length);
        // The reported length must match the bytes returned, except when the command is refused.
        EXPECT_TRUE(bytes == "<null>" || static_cast<int>(bytes.size()) == length);
        return bytes;
    };
    // "\x1BM1,3.123" is 9 bytes, so the head ends in 09 and the block totals 15.
    EXPECT_EQ(block("123", '1'), std::string("\x1C" "P\0\0\0\x09\x1B" "M1,3.123", 15));
    // 247 data bytes plus the 8-byte "\x1BM2,247." give 255 in the last head byte; 248 would give
    // 256, and the block is refused.
    const std::string longest = block(std::string(247, 'A'), '2');
    ASSERT_EQ(longest.size(), 261u);
    EXPECT_EQ(static_cast<unsigned char>(longest[5]), 255);
    EXPECT_EQ(longest.substr(6, 8), "\x1BM2,247.");
    EXPECT_EQ(block(std::string(248, 'A'), '2'), "<null>");
    EXPECT_EQ(block("", '3'), std::string("\x1C" "P\0\0\0\x06\x1B" "M3,0.", 12));
}

TEST(KelCommand, NoTransferAreas)
{
    struct Row {
        const char* text;
        std::string block;
    };
    // "10x20x110x70" becomes 10,20,100,50 (width 110-10, height 70-20); two numbers get origin
    // 0,0; areas are written last first; a right edge left of the left edge, a unit suffix, five
    // numbers, empty text and null are refused.
    const std::vector<Row> rows = {
        {"10x20x110x70", head(17) + "\x1BP1,10,20,100,50.\n"},
        {"5x10", areaBlock("\x1BP1,0,0,5,10.")},
        {"1x2x3x4;10x20x30x40", areaBlock("\x1BP2,10,20,20,20,1,2,2,2.")},
        {"1x2x3x4(7)", areaBlock("\x1BP1,1,2,2,2.")},
        {"(7)1x2x3x4", areaBlock("\x1BP1,0,2,3,2.")},
        {"10x20x5x70", "<null>"},
        {"10x20x110x70mm", "<null>"},
        {"1x2x3x4x5", "<null>"},
        {"", "<null>"},
        {nullptr, "<null>"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(noTransferBlock(row.text), row.block) << (row.text ? row.text : "null");

    // Seven areas: the sixth and seventh (in reading order, from the end) took slots 0 and 1.
    NoTransferArea seven("0x0x1x1;0x0x2x2;0x0x3x3;0x0x4x4;0x0x5x5;0x0x6x6;0x0x7x7");
    seven.parse();
    EXPECT_EQ(seven.getNoTransferAreasCount(), 7);
    EXPECT_EQ(seven.area(0).width, 2);
    EXPECT_EQ(seven.area(1).width, 1);
    EXPECT_EQ(seven.area(2).width, 5);
    unsigned char* out = nullptr;
    int length = 0;
    seven.getNoTransferAreaCmd(&out, &length);
    const std::string bytes = taken(out, length);
    EXPECT_EQ(seven.getNoTransferAreasCount(), 5);
    EXPECT_EQ(bytes.substr(6, 4), "\x1BP5,");

    // Five areas of nine-digit numbers, the widest there are, still fit the
    // length byte; a tenth digit (even a leading zero) is a parsing error
    // that keeps the areas read before it, from the end of the text.
    const std::string n9 = "999999999";
    std::string widest;
    for (int k = 0; k < 5; ++k)
        widest += std::string(k ? ";" : "") + "100000000x100000000x" + n9 + "x" + n9;
    const std::string wide = noTransferBlock(widest.c_str());
    ASSERT_NE(wide, "<null>");
    // The length byte excludes the six head bytes and the trailing LF; 899999999 is 999999999 -
    // 100000000.
    EXPECT_EQ(static_cast<unsigned char>(wide[5]), wide.size() - 7);
    EXPECT_EQ(wide.substr(6, 44), "\x1BP5,100000000,100000000,899999999,899999999,");
    struct Digits {
        const char* text;
        std::string block;
    } digits[] = {
        {"1x2x3x999999999", areaBlock("\x1BP1,1,2,2,999999997.")},
        {"1x2x3x1000000000", "<null>"},
        {"1x2x3x0999999999", "<null>"},
        {"1x2x3x4(12345678)", areaBlock("\x1BP1,1,2,2,2.")}, // '(' drops the digits and their count
        {"1x2x3x4(1234567890)", "<null>"},
        {"1x2x3x4;5x6x7x99999999999", "<null>"},
        {"5x6x70000000000x8;1x2x3x4", areaBlock("\x1BP1,1,2,2,2.")},
    };
    for (const Digits& d : digits)
        EXPECT_EQ(noTransferBlock(d.text), d.block) << d.text;

    // The warnings name their method, and the invalid area lists its numbers from the end of the
    // text: 10x20x5x70 is logged as 70,5,20,10.
    tavtest::PrnLogCapture capture(tavprn::log::Warning);
    noTransferBlock("10x20x5x70");
    noTransferBlock("1x2x3x4x5");
    const std::string log = capture.text();
    EXPECT_NE(log.find("[NoTransferArea::addArea] [WARNING - Invalid no-transfer area: 70,5,20,10]"), std::string::npos);
    EXPECT_NE(log.find("[NoTransferArea::parse] [WARNING - Parsing error (1x2x3x4x5)]"), std::string::npos);
}
