// The print job's bitmap parser: BMP files and raw bitmaps made here at 1, 8
// and 24 bits, a table of malformed headers, and hostile bytes, whose every
// accepted image lies inside the buffer.
#include "src/print/BmpParser.h"
#include "support/BitmapFiles.h"
#include "support/HostileInput.h"
#include "support/JobImageInvariants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Writes v little-endian at offset at; for example 0x01020304 gives the bytes 04 03 02 01.
void putU32(std::string& s, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// Builds a 12-byte raw header followed by rows: width at offset 0, height at 4, and bits as a
// little-endian 16-bit value at 8, with bytes 10 and 11 left zero.
std::string rawBitmap(int32_t width, int32_t height, uint16_t bits, const std::string& rows)
{
    std::string raw(12, '\0');
    putU32(raw, 0, static_cast<uint32_t>(width));
    putU32(raw, 4, static_cast<uint32_t>(height));
    raw[8] = static_cast<char>(bits);
    raw[9] = static_cast<char>(bits >> 8);
    return raw + rows;
}

bool parse(tavrel::BmpParser& p, const std::string& bytes)
{
    return p.parse(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

} // namespace

TEST(BmpParser, ReadsFilesAndRawBitmaps)
{
    // Each depth is checked both as a BMP file and as a raw bitmap with the same rows.
    for (uint16_t bits : {1, 8, 24}) {
        SCOPED_TRACE(bits);
        const std::string rows = tavtest::bmpRows(13, 5, bits, bits);
        const std::string file = tavtest::bmpFile(13, 5, bits, rows);
        tavrel::BmpParser p;
        ASSERT_TRUE(parse(p, file));
        EXPECT_FALSE(p.isRaw);
        EXPECT_EQ(p.width, 13);
        EXPECT_EQ(p.height, 5);
        EXPECT_EQ(p.bpp, bits);
        // data must point past the header and palette, at exactly the row bytes.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data), p.size), rows) << "after header and palette";

        tavrel::BmpParser r;
        // A negative height in a raw bitmap is kept as it is, not flipped.
        const std::string raw = rawBitmap(13, -5, bits, rows);
        ASSERT_TRUE(parse(r, raw));
        EXPECT_TRUE(r.isRaw);
        EXPECT_EQ(r.height, -5);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data), r.size), rows);
        // A raw bitmap must be exactly header plus rows, so one extra byte is refused.
        EXPECT_FALSE(parse(r, raw + "x")) << "one byte more than announced";
    }

    // A zero image size is computed from the geometry.
    std::string file = tavtest::bmpFile(4, 4, 24, tavtest::bmpRows(4, 4, 24, 9));
    // Offset 34 holds the image size; with it zeroed the size is computed, here 4 pixels times 3
    // bytes is a 12-byte row, already 4-aligned, times 4 rows gives 48.
    putU32(file, 34, 0);
    tavrel::BmpParser p;
    ASSERT_TRUE(parse(p, file));
    EXPECT_EQ(p.size, 48u);
    // A null buffer is refused whatever the length passed.
    EXPECT_FALSE(p.parse(nullptr, 100));
}

TEST(BmpParser, RefusesMalformedHeaders)
{
    // Rows are 8 times 3 = 24 bytes, 4-aligned, times 4 rows gives 96, after a 54-byte header.
    const std::string good = tavtest::bmpFile(8, 4, 24, tavtest::bmpRows(8, 4, 24, 3)); // 54 + 96 bytes
    struct Case {
        const char* name;
        std::size_t at;  // field changed (0: none)
        uint32_t value;
        std::size_t cut; // bytes removed from the end
    } cases[] = {
        {"width 0", 18, 0, 0},
        {"negative width", 18, uint32_t(-8), 0},
        {"height 0", 22, 0, 0},
        {"huge negative height", 22, 0x80000000u, 0},
        {"depth 0", 28, 0, 0},
        {"depth 33", 28, 33, 0},
        {"offset past the end", 10, 1000, 0},
        {"size past the end", 34, 97, 0},
        {"size below the rows", 34, 95, 0},
        {"huge width wraps", 18, 0x7FFFFFFFu, 0},
        {"rows cut short", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        // The depth field at 28 is 16 bits wide, so only two bytes are written; every other field
        // here is 32 bits.
        if (c.at == 28) {
            bytes[28] = static_cast<char>(c.value);
            bytes[29] = static_cast<char>(c.value >> 8);
        } else if (c.at != 0) {
            putU32(bytes, c.at, c.value);
        }
        bytes.resize(bytes.size() - c.cut);
        // Zeroing the size field makes the parser compute the size from the geometry, so the cut
        // rows are what it must catch.
        if (c.cut != 0)
            putU32(bytes, 34, 0); // the size computed from the geometry
        tavrel::BmpParser p;
        EXPECT_FALSE(parse(p, bytes));
    }
    // 0x40000000 pixels at 32 bits make a row size that wraps in 32 bits; the parser must refuse
    // it.
    const std::string raw = rawBitmap(0x40000000, 4, 32, std::string(64, '\0'));
    tavrel::BmpParser p;
    EXPECT_FALSE(parse(p, raw)) << "a width whose rows wrap in 32 bits";
    EXPECT_FALSE(parse(p, std::string(12, '\0'))) << "a header alone";
    // Under 54 bytes a file starting with "BM" is still read as raw, and this zeroed raw header is
    // refused.
    EXPECT_FALSE(parse(p, "BM" + std::string(52, '\0'))) << "a short file is read as raw";
}

TEST(BmpParser, HostileInputsStayInsideTheBuffer)
{
    const std::vector<std::string> samples = {
        tavtest::bmpFile(8, 4, 24, tavtest::bmpRows(8, 4, 24, 1)),
        tavtest::bmpFile(9, 3, 1, tavtest::bmpRows(9, 3, 1, 2)),
        rawBitmap(5, 2, 8, tavtest::bmpRows(5, 2, 8, 3)),
    };
    int accepted = 0;
    // For each of 20000 mutated inputs, jobImageFault must return an empty string, meaning every
    // accepted image stays within the buffer.
    tavtest::forEachHostileInput(samples, 20000, [&](const std::string& input) {
        EXPECT_EQ(tavtest::jobImageFault(input), "");
        tavrel::BmpParser p;
        accepted += parse(p, input) ? 1 : 0;
    });
    // At least one mutation must still parse, so the loop does not pass merely because everything
    // was refused.
    EXPECT_GT(accepted, 0) << "some mutations keep a valid image";
}
