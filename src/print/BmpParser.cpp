/*
 * Locates the pixels of a BMP file or of a raw bitmap with a 12-byte header. parse reads the
 * header fields into the public members, fills in a missing image size, finds a colour table
 * through _findPalette, and checks the rows against the buffer. greyRows then turns those rows
 * into one grey byte a pixel, through that table or a default ramp. greyRows reads only what the
 * last successful parse pointed at, so the buffer must outlive both calls.
 */
#include "src/print/BmpParser.h"

#include "rasterprocessor/graphic/MediaDefinition.h"
#include "rasterprocessor/input/BmpHeader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tavrel {

namespace {

// This is the size of the BMP file header; the info header and then the colour table follow it.
constexpr uint64_t kFileHeaderSize = 14;

using tavprn::processor::raw::input::BmpHeaders;
using tavprn::processor::raw::input::kBmpHeadersSize;
using tavprn::processor::raw::input::readBmpHeaders;

uint32_t u32At(const unsigned char* bytes, std::size_t at)
{
    // Both formats store integers little-endian: {0x10, 0, 0, 0} gives 16.
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

uint16_t u16At(const unsigned char* bytes, std::size_t at)
{
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

} // namespace

bool BmpParser::_validGeometry() const
{
    return width > 0 && height != 0 && bpp != 0 && bpp <= 32;
}

void BmpParser::_findPalette(const unsigned char* bytes, std::size_t length, uint64_t infoSize, uint64_t coloursUsed,
                             uint64_t offset)
{
    if (bpp != 1 && bpp != 4 && bpp != 8)
        return;
    const uint64_t most = uint64_t(1) << bpp;
    // A nonzero biClrUsed below 2^bpp limits the table; 0 means the full 2^bpp entries.
    const uint64_t entries = coloursUsed != 0 && coloursUsed < most ? coloursUsed : most;
    const uint64_t at = kFileHeaderSize + infoSize;
    // The table lies between the headers and the pixels; a shorter room
    // holds the entries that fit.
    const uint64_t end = std::min<uint64_t>(offset, length);
    if (at >= end)
        return;
    palette = bytes + at;
    // Example: 8 bpp, infoSize 40, offset 600. The table starts at 54 and has 546 bytes of room,
    // so 136 of the 256 entries are kept.
    paletteEntries = static_cast<uint32_t>(std::min(entries, (end - at) / 4));
}

bool BmpParser::greyRows(std::vector<unsigned char>& rows) const
{
    rows.clear();
    const uint64_t lines = height < 0 ? uint64_t(-int64_t(height)) : uint64_t(height);
    if (!_parsed || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) ||
        !tavprn::processor::raw::graphic::MediaDefinition::withinCap(uint64_t(width), lines))
        return false;
    std::array<unsigned char, 256> grey{};
    for (unsigned i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<unsigned char>(bpp == 1 ? (i != 0 ? 255 : 0) : bpp == 4 ? i * 17 : i);
    for (uint32_t i = 0; i < paletteEntries; ++i) {
        const unsigned char* entry = palette + 4 * i;
        // Each palette entry present overrides the ramp at its index.
        grey[i] = static_cast<unsigned char>((entry[0] + entry[1] + entry[2]) / 3);
    }
    const uint64_t from = rowSize(width, bpp);
    const uint64_t to = rowSize(width, 8);
    // Output rows are padded like 8-bit BMP rows, and the padding stays 0.
    rows.assign(to * lines, 0);
    for (uint64_t y = 0; y < lines; ++y) {
        const unsigned char* in = data + y * from;
        unsigned char* out = rows.data() + y * to;
        switch (bpp) {
        case 24:
            for (int32_t x = 0; x < width; ++x, in += 3)
                out[x] = static_cast<unsigned char>((in[0] + in[1] + in[2]) / 3);
            break;
        case 8:
            for (int32_t x = 0; x < width; ++x)
                out[x] = grey[in[x]];
            break;
        case 4:
            for (int32_t x = 0; x < width; ++x)
                out[x] = grey[(in[x / 2] >> (x % 2 != 0 ? 0 : 4)) & 0x0F];
            break;
        default:
            for (int32_t x = 0; x < width; ++x)
                out[x] = grey[(in[x / 8] >> (7 - x % 8)) & 1];
            break;
        }
    }
    return true;
}

bool BmpParser::parse(const unsigned char* bytes, std::size_t length)
{
    if (bytes == nullptr)
        return false;
    badField = nullptr;
    _parsed = false;
    palette = nullptr;
    paletteEntries = 0;
    if (length > kBmpHeadersSize && bytes[0] == 'B' && bytes[1] == 'M') {
        const BmpHeaders headers = readBmpHeaders(bytes, length);
        width = headers.info.biWidth;
        height = headers.info.biHeight;
        bpp = headers.info.biBitCount;
        size = headers.info.biSizeImage;
        badField = headers.badField;
        const uint64_t offset = headers.dataOffset;
        // Example: width 3 at 24 bpp gives (72+31)/32*4 = 12 bytes a row. Height -2 (a top-down
        // image) then needs 24 bytes.
        const uint64_t rows = rowSize(width, bpp) * uint64_t(height < 0 ? -int64_t(height) : int64_t(height));
        // A stored size of 0 takes the computed one.
        if (size == 0 && _validGeometry() && rows <= UINT32_MAX)
            size = static_cast<uint32_t>(rows);
        data = offset <= length ? bytes + offset : nullptr;
        isRaw = false;
        _findPalette(bytes, length, headers.infoSize, headers.info.biClrUsed, offset);
        // offset <= length is tested first, so length - offset cannot wrap.
        _parsed = _validGeometry() && offset <= length && size <= length - offset && size >= rows;
        return _parsed;
    }
    // In a raw bitmap, width and height take 4 bytes each and bpp takes 2, all little-endian;
    // bytes 10 and 11 are not read.
    if (length > tavrelHeaderSize()) {
        width = static_cast<int32_t>(u32At(bytes, 0));
        height = static_cast<int32_t>(u32At(bytes, 4));
        bpp = u16At(bytes, 8);
        isRaw = true;
        data = bytes + tavrelHeaderSize();
        const uint64_t rows = rowSize(width, bpp) * uint64_t(height < 0 ? -int64_t(height) : int64_t(height));
        // A size over 32 bits is stored as 0.
        size = rows <= UINT32_MAX ? static_cast<uint32_t>(rows) : 0;
        // The rows must end exactly at the buffer's end: a 2x2 image at 8 bpp needs 4*2 + 12 = 20
        // bytes.
        _parsed = _validGeometry() && rows + tavrelHeaderSize() == length;
        return _parsed;
    }
    return false;
}

} // namespace tavrel
