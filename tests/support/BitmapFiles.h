// Bitmaps made by tests: rows of seeded bytes, BMP files around them, bitmap
// bundles (the payload of the print session's bitmap bundles), and the
// bitmap parser of a family.
//
//     std::string rows = tavtest::bmpRows(1016, 648, 24, 7);       // 648 rows of 3048 bytes
//     std::string file = tavtest::bmpFile(1016, 648, 24, rows);    // "BM", 54-byte header
//     tavprn::bundle::Bundle* b = tavtest::bitmapBundle(9, 1016, 648, 1, rows1); // owned by the caller
#pragma once

#include "rasterprocessor/bundle/Bundle.h"
#include "rasterprocessor/bundle/ByteOrder.h"
#include "rasterprocessor/input/BmpParsers.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>

namespace tavtest {

/// Bytes of one bitmap row of `width` pixels at `bits`, padded to 32 bits.
inline uint32_t bmpStride(uint32_t width, unsigned bits)
{
    return static_cast<uint32_t>((uint64_t(width) * bits + 31) / 32 * 4);
}

/// height rows of bmpStride(width, bits) seeded bytes.
inline std::string bmpRows(uint32_t width, uint32_t height, unsigned bits, uint32_t seed)
{
    std::string rows(uint64_t(bmpStride(width, bits)) * height, '\0');
    std::mt19937 rng(seed);
    for (char& c : rows)
        c = static_cast<char>(rng());
    return rows;
}

/// The fields a test may change in a BMP file's headers.
struct BmpHeader {
    char signature[3] = "BM";
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
};

/// A BMP file: the 14-byte file header, the 40-byte information header, a
/// palette for 8 bits (256 greys) and 1 bit (black, white), then `rows`.
inline std::string bmpFile(const BmpHeader& h, const std::string& rows)
{
    const uint32_t palette = h.bits == 8 ? 1024 : (h.bits == 1 ? 8 : 0);
    std::string file(54 + palette, '\0');
    auto* at = reinterpret_cast<unsigned char*>(file.data());
    at[0] = static_cast<unsigned char>(h.signature[0]);
    at[1] = static_cast<unsigned char>(h.signature[1]);
    tavprn::bundle::putU32(at + 2, static_cast<uint32_t>(54 + palette + rows.size()));
    tavprn::bundle::putU32(at + 10, 54 + palette);
    tavprn::bundle::putU32(at + 14, 40);
    tavprn::bundle::putU32(at + 18, static_cast<uint32_t>(h.width));
    tavprn::bundle::putU32(at + 22, static_cast<uint32_t>(h.height));
    at[26] = static_cast<unsigned char>(h.planes);
    at[27] = static_cast<unsigned char>(h.planes >> 8);
    at[28] = static_cast<unsigned char>(h.bits);
    at[29] = static_cast<unsigned char>(h.bits >> 8);
    tavprn::bundle::putU32(at + 30, h.compression);
    tavprn::bundle::putU32(at + 34, static_cast<uint32_t>(rows.size()));
    tavprn::bundle::putU32(at + 38, 11811);
    tavprn::bundle::putU32(at + 42, 11811);
    for (uint32_t i = 0; h.bits == 8 && i < 256; ++i)
        at[54 + 4 * i] = at[55 + 4 * i] = at[56 + 4 * i] = static_cast<unsigned char>(i);
    if (h.bits == 1)
        at[58] = at[59] = at[60] = 255;
    return file + rows;
}

inline std::string bmpFile(int32_t width, int32_t height, uint16_t bits, const std::string& rows)
{
    BmpHeader h;
    h.width = width;
    h.height = height;
    h.bits = bits;
    return bmpFile(h, rows);
}

/// A BMP file with BI_BITFIELDS pixels as ImageMagick writes any image with
/// alpha (32 bits, masks 00FF0000, 0000FF00, 000000FF and FF000000) and
/// `-define bmp:subtype=RGB565` (16 bits, masks F800, 07E0, 001F): a 124-byte
/// information header holding the masks, colour space "BGRs" (sRGB), intent 4
/// (images), no palette, then `rows`.
inline std::string bitfieldsBmpFile(int32_t width, int32_t height, uint16_t bits, const std::string& rows)
{
    constexpr uint32_t kOffset = 14 + 124;
    std::string file(kOffset, '\0');
    auto* at = reinterpret_cast<unsigned char*>(file.data());
    using tavprn::bundle::putU32;
    at[0] = 'B';
    at[1] = 'M';
    putU32(at + 2, static_cast<uint32_t>(kOffset + rows.size()));
    putU32(at + 10, kOffset);
    putU32(at + 14, 124);
    putU32(at + 18, static_cast<uint32_t>(width));
    putU32(at + 22, static_cast<uint32_t>(height));
    at[26] = 1;
    at[28] = static_cast<unsigned char>(bits);
    putU32(at + 30, 3); // BI_BITFIELDS
    putU32(at + 34, static_cast<uint32_t>(rows.size()));
    const uint32_t masks[] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u, 0xF800u, 0x07E0u, 0x001Fu, 0u};
    for (int i = 0; i < 4; ++i)
        putU32(at + 54 + 4 * i, masks[(bits == 16 ? 4 : 0) + i]);
    putU32(at + 70, 0x73524742u); // "BGRs"
    putU32(at + 122, 4);
    return file + rows;
}

/// What the headers of a BMP file of at least 54 bytes break, read plainly
/// (the rules of rasterprocessor/input/BmpHeader.h); empty when they hold.
inline std::string bmpHeaderFault(const std::string& file)
{
    const auto* at = reinterpret_cast<const unsigned char*>(file.data());
    const uint64_t infoSize = tavprn::bundle::getU32(at + 14);
    const unsigned planes = at[26] | at[27] << 8;
    const unsigned bits = at[28] | at[29] << 8;
    if ((infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124) ||
        14 + infoSize > file.size())
        return "a header size of no Windows information header";
    if (planes != 1)
        return "planes other than 1";
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return "a depth no BMP file has";
    if (tavprn::bundle::getU32(at + 30) != 0)
        return "compressed pixels";
    const uint64_t offset = tavprn::bundle::getU32(at + 10);
    if (offset < 14 + infoSize || offset > file.size())
        return "pixels inside the headers or past the end";
    return "";
}

/// A raw bitmap, the job image form without a file header: u32 width, u32
/// height, u16 bits per pixel, two spare bytes, then `rows`.
inline std::string rawBitmap(int32_t width, int32_t height, uint16_t bits, const std::string& rows)
{
    std::string raw(12, '\0');
    auto* at = reinterpret_cast<unsigned char*>(raw.data());
    tavprn::bundle::putU32(at, static_cast<uint32_t>(width));
    tavprn::bundle::putU32(at + 4, static_cast<uint32_t>(height));
    at[8] = static_cast<unsigned char>(bits);
    at[9] = static_cast<unsigned char>(bits >> 8);
    return raw + rows;
}

/// A bitmap bundle of `type` (7, 8, 9, 10 or 17), owning its buffer: u32
/// width, height and bits per pixel, then `rows`.
inline tavprn::bundle::Bundle* bitmapBundle(unsigned type, uint32_t width, uint32_t height, uint32_t bits,
                                            const std::string& rows)
{
    tavprn::bundle::BufferBundleEncoder encoder(false);
    std::string pixels = rows;
    encoder.digest(static_cast<tavprn::bundle::BufferBundleEncoder::DeclarationType>(type),
                   reinterpret_cast<unsigned char*>(pixels.data()), static_cast<unsigned>(pixels.size()), width, height,
                   bits);
    return new tavprn::bundle::Bundle(encoder.getBuffer(), encoder.getLength(), tavprn::bundle::Bundle::Owned);
}

/// The bitmap parser of `family` over `memory`.
inline std::unique_ptr<tavprn::processor::raw::input::AbstractCR80BmpParser>
bitmapParser(tavprn::processor::raw::PrinterFamily::PrinterFamilyName family,
             tavprn::processor::raw::datamanager::IGDataMemoryManager* memory,
             tavprn::processor::raw::input::IGDataParser::AlignmentOutputBuffer alignment =
                 tavprn::processor::raw::input::IGDataParser::Packed)
{
    using namespace tavprn::processor::raw;
    if (family == PrinterFamily::Kel)
        return std::make_unique<input::KelCR80BmpParser>(memory, alignment);
    return std::make_unique<input::CR80BmpParser>(memory, alignment);
}

} // namespace tavtest
