#include "src/print/BmpParser.h"

#include "rasterprocessor/input/BmpHeader.h"

#include <cstring>

namespace tavrel {

namespace {

using tavprn::processor::raw::input::BmpHeaders;
using tavprn::processor::raw::input::kBmpHeadersSize;
using tavprn::processor::raw::input::readBmpHeaders;

uint32_t u32At(const unsigned char* bytes, std::size_t at)
{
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

bool BmpParser::parse(const unsigned char* bytes, std::size_t length)
{
    if (bytes == nullptr)
        return false;
    badField = nullptr;
    if (length > kBmpHeadersSize && bytes[0] == 'B' && bytes[1] == 'M') {
        const BmpHeaders headers = readBmpHeaders(bytes, length);
        width = headers.info.biWidth;
        height = headers.info.biHeight;
        bpp = headers.info.biBitCount;
        size = headers.info.biSizeImage;
        badField = headers.badField;
        const uint64_t offset = headers.dataOffset;
        const uint64_t rows = rowSize(width, bpp) * uint64_t(height < 0 ? -int64_t(height) : int64_t(height));
        if (size == 0 && _validGeometry() && rows <= UINT32_MAX)
            size = static_cast<uint32_t>(rows);
        data = offset <= length ? bytes + offset : nullptr;
        isRaw = false;
        return _validGeometry() && offset <= length && size <= length - offset && size >= rows;
    }
    if (length > tavrelHeaderSize()) {
        width = static_cast<int32_t>(u32At(bytes, 0));
        height = static_cast<int32_t>(u32At(bytes, 4));
        bpp = u16At(bytes, 8);
        isRaw = true;
        data = bytes + tavrelHeaderSize();
        const uint64_t rows = rowSize(width, bpp) * uint64_t(height < 0 ? -int64_t(height) : int64_t(height));
        size = rows <= UINT32_MAX ? static_cast<uint32_t>(rows) : 0;
        return _validGeometry() && rows + tavrelHeaderSize() == length;
    }
    return false;
}

} // namespace tavrel
