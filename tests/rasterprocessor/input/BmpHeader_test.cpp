// The header rules of a BMP file, through both of its readers: the raster
// processor's bitmap parsers (readBmpFile) and the print job's image parser
// (tavrel::BmpParser) name the same field of the same files.
#include "rasterprocessor/input/BmpHeader.h"
#include "rasterprocessor/input/BmpParsers.h"
#include "src/print/BmpParser.h"
#include "support/BitmapFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tavprn::bundle::putU32;
using tavprn::processor::raw::input::readBmpFile;

void putU16(std::string& s, std::size_t at, uint16_t v)
{
    s[at] = static_cast<char>(v);
    s[at + 1] = static_cast<char>(v >> 8);
}

void putU32At(std::string& s, std::size_t at, uint32_t v)
{
    putU32(reinterpret_cast<unsigned char*>(s.data() + at), v);
}

/// A 24-bit file whose information header is `infoSize` bytes (the fields
/// past the first 40 zero).
std::string fileWithInfoSize(uint32_t infoSize)
{
    const std::string rows = tavtest::bmpRows(8, 4, 24, 3);
    std::string file = tavtest::bmpFile(8, 4, 24, rows);
    file.insert(54, infoSize - 40, '\0');
    putU32At(file, 10, 14 + infoSize);
    putU32At(file, 14, infoSize);
    return file;
}

const char* jobParserField(const std::string& file, bool& accepted)
{
    tavrel::BmpParser p;
    accepted = p.parse(reinterpret_cast<const unsigned char*>(file.data()), file.size());
    return p.badField;
}

} // namespace

TEST(BmpHeader, BothReadersRefuseTheSameFields)
{
    const std::string good = tavtest::bmpFile(8, 4, 24, tavtest::bmpRows(8, 4, 24, 3)); // 54 + 96 bytes
    struct Case {
        std::size_t at;     // the field changed
        unsigned width;     // 2 or 4 bytes
        uint32_t value;
        const char* field;  // named by both readers
    } cases[] = {
        {30, 4, 4, "biCompression"},          {30, 4, 5, "biCompression"},
        {30, 4, 6, "biCompression"},          {30, 4, 1, "biCompression"},
        {30, 4, 0xFFFFFFFFu, "biCompression"}, {10, 4, 0, "bfOffBits"},
        {10, 4, 10, "bfOffBits"},             {10, 4, 14, "bfOffBits"},
        {10, 4, 53, "bfOffBits"},             {10, 4, 151, "bfOffBits"},
        {26, 2, 0, "biPlanes"},               {26, 2, 7, "biPlanes"},
        {14, 4, 0, "biSize"},                 {14, 4, 12, "biSize"},
        {14, 4, 64, "biSize"},                {14, 4, 0xFFFFFFFFu, "biSize"},
        {28, 2, 3, "biBitCount"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + std::to_string(c.value));
        std::string file = good;
        if (c.width == 2)
            putU16(file, c.at, static_cast<uint16_t>(c.value));
        else
            putU32At(file, c.at, c.value);
        const auto view = readBmpFile(reinterpret_cast<const unsigned char*>(file.data()), file.size());
        EXPECT_NE(view.error, 0);
        ASSERT_NE(view.badField, nullptr);
        EXPECT_STREQ(view.badField, c.field);
        // The job's parser names the field (the job refuses the file); it may
        // still read the file as an image, which the local service decodes itself.
        bool accepted = true;
        const char* field = jobParserField(file, accepted);
        ASSERT_NE(field, nullptr);
        EXPECT_STREQ(field, c.field);
    }
    // A 124-byte header that the file is too short to hold.
    std::string cut = good.substr(0, 120);
    putU32At(cut, 14, 124);
    bool accepted = true;
    EXPECT_STREQ(jobParserField(cut, accepted), "biSize");
    EXPECT_STREQ(readBmpFile(reinterpret_cast<const unsigned char*>(cut.data()), cut.size()).badField, "biSize");
}

TEST(BmpHeader, LaterWindowsHeadersAreRead)
{
    for (uint32_t infoSize : {40u, 52u, 56u, 108u, 124u}) {
        SCOPED_TRACE(infoSize);
        const std::string file = fileWithInfoSize(infoSize);
        const auto view = readBmpFile(reinterpret_cast<const unsigned char*>(file.data()), file.size());
        EXPECT_EQ(view.error, 0);
        EXPECT_EQ(view.raster, reinterpret_cast<const unsigned char*>(file.data()) + 14 + infoSize);
        bool accepted = false;
        EXPECT_EQ(jobParserField(file, accepted), nullptr);
        EXPECT_TRUE(accepted);
        EXPECT_EQ(tavtest::bmpHeaderFault(file), "");
    }
}
