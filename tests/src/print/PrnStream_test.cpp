// The tests' reader of both families' job streams: items, framing checks,
// and hostile input.
#include "support/HostileInput.h"
#include "support/PrnStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;
using tavtest::PrnItem;
using tavtest::PrnStream;
using tavtest::readKelPrn;
using tavtest::readTavPrn;
using Kind = tavtest::PrnItem::Kind;

namespace {

// The main-family stream: an ESC command ended by CR, tags, a BINARY block whose three payload
// bytes are ESC, CR and '<', and a MAG block whose Size=21 covers exactly its two commands (11 +
// 10 bytes). The literal is split after \x1b because a hex escape would otherwise swallow the D
// that follows.
const std::string kTav = "\x1bPcla;1\r<HEADER><BINARY Size=3>\x1b\r<</BINARY>\x1bPsync;7;1\r<MAG Size=21>"
                         "\x1bPsync;7;0\r\x1b" "Dm;1;ABC\r</MAG><END>"s;
// The second family: D lines end at LF, and B,<n>, is followed by n raw bytes and then an LF. The
// s suffix keeps the embedded NULs, which a plain literal would cut off. The second block's two
// bytes are themselves LFs, ahead of its closing LF.
const std::string kKel = "D,HEADER_BEGIN\nB,10,\x1c\x50\0\0\0\x04\x1b@1.\nD,CARD_BEGIN\nB,2,\n\n\nD,\n"s;

} // namespace

TEST(PrnStream, ReadsTheItemsOfAMainFamilyStream)
{
    const PrnStream s = readTavPrn(kTav);
    ASSERT_TRUE(s.ok()) << s.error;
    ASSERT_EQ(s.items.size(), 9u);
    EXPECT_TRUE(s.items[0].is(Kind::Command, "Pcla;1"));
    EXPECT_TRUE(s.items[1].is(Kind::Tag, "<HEADER>"));
    EXPECT_TRUE(s.items[2].is(Kind::Binary, "\x1b\r<"));
    // The payload bytes would each start an item outside a block, so the size alone frames them.
    // The block starts after the 8-byte command and the 8-byte <HEADER>, at offset 16, and spans
    // the 15-byte opening tag, 3 bytes and the 9-byte </BINARY>.
    EXPECT_EQ(s.items[2].offset, 16u);
    EXPECT_EQ(s.items[2].size, 15u + 3 + 9);
    EXPECT_TRUE(s.items[4].is(Kind::Tag, "<MAG Size=21>"));
    EXPECT_TRUE(s.items[8].is(Kind::Tag, "<END>"));
    // The MAG block's bytes are read as items, so its two commands join the list.
    EXPECT_EQ(s.commands(), (std::vector<std::string>{"Pcla;1", "Psync;7;1", "Psync;7;0", "Dm;1;ABC"}));
    EXPECT_EQ(s.of(Kind::Binary).size(), 1u);
    EXPECT_EQ(s.consumed, kTav.size());
}

TEST(PrnStream, ReadsTheItemsOfASecondFamilyStream)
{
    const PrnStream s = readKelPrn(kKel);
    ASSERT_TRUE(s.ok()) << s.error;
    ASSERT_EQ(s.items.size(), 5u);
    EXPECT_TRUE(s.items[0].is(Kind::Line, "HEADER_BEGIN"));
    EXPECT_TRUE(s.items[1].is(Kind::Block, "\x1c\x50\0\0\0\x04\x1b@1."s));
    EXPECT_TRUE(s.items[2].is(Kind::Line, "CARD_BEGIN"));
    EXPECT_TRUE(s.items[3].is(Kind::Block, "\n\n")) << "a block's bytes may hold LF";
    // D, with nothing after the comma is still a line, with empty text.
    EXPECT_TRUE(s.items[4].is(Kind::Line, ""));
}

TEST(PrnStream, StopsAtBadFramingAndKeepsTheItemsBefore)
{
    struct Case {
        const char* name;
        std::string stream;
        bool tav;
        std::size_t items;
        const char* error; // part of the message
    };
    // Eleven digits, one more than a size may have.
    const std::string big = "99999999999";
    // Each case names the reader, how many items survive before the failure and a piece of the
    // error text. For "size shorter than the block", <A> is kept, Size=2 takes "ab", and the "c"
    // after it is not </BINARY>; 4000000000 has few enough digits but asks for more bytes than
    // remain.
    const Case cases[] = {
        {"size shorter than the block", "<A><BINARY Size=2>abc</BINARY>"s, true, 1, "not followed by </BINARY>"},
        {"size longer than the block", "<BINARY Size=4>abc</BINARY>xx"s, true, 0, "not followed by </BINARY>"},
        {"size past the end", "<BINARY Size=4000000000>ab"s, true, 0, "runs past the stream"},
        {"size of eleven digits", "<BINARY Size=" + big + ">"s, true, 0, "1 to 10 digits"},
        {"size not decimal", "<BINARY Size=-1>x</BINARY>"s, true, 0, "1 to 10 digits"},
        {"empty size", "<BINARY Size=></BINARY>"s, true, 0, "1 to 10 digits"},
        {"command without CR", "\x1bPcla;1"s, true, 0, "without CR"},
        {"command running into another", "\x1bPcla;1\x1bSt\r"s, true, 0, "another ESC"},
        {"tag without >", "<A><END"s, true, 1, "without '>'"},
        {"tag running into another", "<A<B>"s, true, 0, "another '<'"},
        {"closing tag alone", "</BINARY>"s, true, 0, "without its block"},
        {"magnetic size wrong", "<MAG Size=3>\x1bXY\r</MAG>"s, true, 2, "block's size ends at"},
        {"magnetic block open", "<MAG Size=0>"s, true, 1, "without </MAG>"},
        {"foreign byte", "<A>x"s, true, 1, "0x78"},
        {"NUL between items", "<A>\0<B>"s, true, 1, "0x00"},
        {"line without LF", "D,CARD_BEGIN"s, false, 0, "without LF"},
        {"line without comma", "DCARD\n"s, false, 0, "not followed by ','"},
        {"block without LF", "B,2,ab"s, false, 0, "runs past the stream"},
        {"block size wrong", "B,2,abc\n"s, false, 0, "not followed by LF"},
        {"block size not decimal", "B,x,\n"s, false, 0, "1 to 10 digits"},
        {"block size of eleven digits", "B," + big + ",\n"s, false, 0, "1 to 10 digits"},
        {"second-family foreign byte", "D,A\nC,1\n"s, false, 1, "0x43"},
    };
    for (const Case& c : cases) {
        const PrnStream s = c.tav ? readTavPrn(c.stream) : readKelPrn(c.stream);
        EXPECT_EQ(s.items.size(), c.items) << c.name;
        // The error is matched by substring, so a reworded message only has to keep these
        // fragments.
        EXPECT_NE(s.error.find(c.error), std::string::npos) << c.name << ": " << s.error;
    }
}

TEST(PrnStream, APeerSkipsTheTransportsNulsAndStopsQuietlyAtOtherData)
{
    // The NULs sit at offsets 3 and 9; with skipNul both are passed over, firstNul keeps the
    // earlier, and consumed still counts the trailing one.
    const std::string request = "<A>\0\x1bRfv\r\0"s;
    const PrnStream s = readTavPrn(request, {.skipNul = true});
    ASSERT_TRUE(s.ok()) << s.error;
    EXPECT_EQ(s.commands(), (std::vector<std::string>{"Rfv"}));
    EXPECT_EQ(s.firstNul, 3u);
    EXPECT_EQ(s.consumed, request.size());

    // With stopAtForeignByte the 0x01 after <A> ends the read without an error, and consumed stops
    // at 3, before the unread bytes.
    const PrnStream other = readTavPrn("<A>\x01\x02"s, {.stopAtForeignByte = true});
    EXPECT_TRUE(other.ok());
    EXPECT_EQ(other.items.size(), 1u);
    EXPECT_EQ(other.consumed, 3u);
}

TEST(PrnStream, HostileStreamsStayInsideTheirBytes)
{
    // Every item lies inside the stream, in order, and what was read is
    // never past the end.
    const auto check = [](const std::string& input, const PrnStream& s) {
        // end is where the previous item finished; each item must start at or after it, so items
        // neither overlap nor go backwards.
        std::size_t end = 0;
        for (const PrnItem& item : s.items) {
            ASSERT_GE(item.offset, end);
            ASSERT_LE(item.offset + item.size, input.size());
            // bytes holds an item's payload or text, never more than the span it was framed in.
            ASSERT_LE(item.bytes.size(), item.size);
            end = item.offset + item.size;
        }
        ASSERT_LE(s.consumed, input.size());
        ASSERT_GE(s.consumed, end);
    };
    // The seeds add blocks whose only payload byte is NUL. Each input is read by both readers,
    // including the family it was not written for, with and without their options.
    tavtest::forEachHostileInput({kTav, kKel, "<BINARY Size=1>\0</BINARY>"s, "B,1,\0\n"s}, 4000,
                                 [&](const std::string& input) {
                                     check(input, readTavPrn(input));
                                     check(input, readTavPrn(input, {.skipNul = true, .stopAtForeignByte = true}));
                                     check(input, readKelPrn(input));
                                     check(input, readKelPrn(input, {.skipNul = true}));
                                 });
}
