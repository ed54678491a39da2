/*
 * Decodes the 14-byte file header and the first 40 bytes of the information header from
 * little-endian bytes into BmpHeaders, then checks the field rules in a fixed order.
 * readBmpHeaders reads every field first and only then names the first broken rule, so a refused
 * header still comes back with its values for the caller to log.
 */
#include "rasterprocessor/input/BmpHeader.h"

#include "rasterprocessor/bundle/ByteOrder.h"

namespace tavprn::processor::raw::input {

namespace {

constexpr std::size_t kFileHeaderSize = 14;

uint16_t getU16(const unsigned char* at)
{
    // Low byte first: the bytes 0x34, 0x12 give 0x1234.
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

const char* brokenRule(const BmpHeaders& h, std::size_t size)
{
    switch (h.infoSize) {
    case 40:
    case 52:
    case 56:
    case 108:
    case 124:
        break;
    default:
        return "biSize";
    }
    // Callers reach this only with size at least 54, so the subtraction cannot wrap; with 100
    // bytes, a biSize of 108 exceeds 86 and is refused.
    if (h.infoSize > size - kFileHeaderSize)
        return "biSize";
    if (h.info.biPlanes != 1)
        return "biPlanes";
    switch (h.info.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return "biBitCount";
    }
    if (h.info.biCompression != 0)
        return "biCompression";
    // With a biSize of 40, the pixels may start no earlier than offset 54.
    if (h.dataOffset < kFileHeaderSize + h.infoSize || h.dataOffset > size)
        return "bfOffBits";
    return nullptr;
}

} // namespace

BmpHeaders readBmpHeaders(const unsigned char* bytes, std::size_t size)
{
    BmpHeaders h;
    if (bytes == nullptr || size < kBmpHeadersSize) {
        h.badField = "biSize";
        return h;
    }
    using tavprn::bundle::getU32;
    h.dataOffset = getU32(bytes + 10);
    h.infoSize = getU32(bytes + 14);
    TAVBMPINFOHEADER_S& info = h.info;
    info.biWidth = static_cast<int32_t>(getU32(bytes + 18));
    info.biHeight = static_cast<int32_t>(getU32(bytes + 22));
    info.biPlanes = getU16(bytes + 26);
    info.biBitCount = getU16(bytes + 28);
    info.biCompression = getU32(bytes + 30);
    info.biSizeImage = getU32(bytes + 34);
    info.biXPelsPerMeter = static_cast<int32_t>(getU32(bytes + 38));
    info.biYPelsPerMeter = static_cast<int32_t>(getU32(bytes + 42));
    info.biClrUsed = getU32(bytes + 46);
    info.biClrImportant = getU32(bytes + 50);
    h.badField = brokenRule(h, size);
    return h;
}

} // namespace tavprn::processor::raw::input
