/*
 * Resizes bottom-up bitmaps with rows padded to 32 bits by nearest neighbour. resize checks its
 * arguments and the source size, takes the bit depth from the data type and dispatches to the 24,
 * 8 or 1 bit instance of nearest. nearest builds a column map once, then fills target rows in
 * order. When two target rows fall on the same source row, it copies the previous target row. The
 * window-system path only logs and fails. The two monochrome helpers address single bits, most
 * significant first, within a row.
 */
#include "rasterprocessor/graphic/Resizer.h"

#include "rasterprocessor/alloc/Block.h"
#include "rasterprocessor/graphic/MediaDefinition.h"
#include "rasterprocessor/log/InternalLog.h"

#include <algorithm>
#include <cstring>

namespace tavprn::processor::raw::graphic::resizer {

using datamanager::Data;
using tavprn::alloc::Allocator;
using tavprn::alloc::Block;
using tavprn::log::InternalLog;

namespace {

/// One target row from one source row; `columns` holds, per target pixel,
/// the source pixel's byte offset (24 and 8 bits) or its index (1 bit).
template <unsigned Bits>
void resizeRow(const uint8_t* source, uint8_t* target, const uint32_t* columns, uint32_t targetWidth)
{
    // At 24 bits the map holds byte offsets, so the three bytes of each pixel are copied in their
    // stored order.
    if constexpr (Bits == 24) {
        for (uint32_t i = 0; i < targetWidth; ++i) {
            const uint8_t* pixel = source + columns[i];
            target[3 * i] = pixel[0];
            target[3 * i + 1] = pixel[1];
            target[3 * i + 2] = pixel[2];
        }
    } else if constexpr (Bits == 8) {
        for (uint32_t i = 0; i < targetWidth; ++i)
            target[i] = source[columns[i]];
    } else {
        // Packs eight source bits into each target byte, most significant first. E.g. column index
        // 13 is bit 7 - 5 = 2 of source byte 1.
        uint32_t i = 0;
        for (; i + 8 <= targetWidth; i += 8) {
            unsigned byte = 0;
            for (uint32_t k = 0; k < 8; ++k) {
                const uint32_t c = columns[i + k];
                byte = (byte << 1) | ((source[c >> 3] >> (7 - (c & 7))) & 1u);
            }
            target[i >> 3] = static_cast<uint8_t>(byte);
        }
        // The last partial byte holds its pixels in the high bits and leaves the low bits zero.
        // E.g. a width of 10 puts pixels 8 and 9 in bits 7 and 6 of byte 1.
        if (i < targetWidth) {
            unsigned byte = 0;
            for (uint32_t k = 0; i + k < targetWidth; ++k) {
                const uint32_t c = columns[i + k];
                byte |= ((source[c >> 3] >> (7 - (c & 7))) & 1u) << (7 - k);
            }
            target[i >> 3] = static_cast<uint8_t>(byte);
        }
    }
}

const wchar_t* logTextOf(unsigned bits)
{
    switch (bits) {
    case 24:
        return L"[RAWPROCESSOR] [Resizer::resizeNearestColorNeighbour] [(24bpp) ptr:%p srcW:%lu srcH:%lu dstW:%lu dstH:%lu]";
    case 8:
        return L"[RAWPROCESSOR] [Resizer::resizeNearestColorNeighbour] [(8bpp) ptr:%p srcW:%lu srcH:%lu dstW:%lu dstH:%lu]";
    default:
        return L"[RAWPROCESSOR] [Resizer::resizeNearestMonochromeNeighbour] [(1bpp) ptr:%p srcW:%lu srcH:%lu dstW:%lu dstH:%lu]";
    }
}

template <unsigned Bits>
bool nearest(const uint8_t* source, uint32_t width, uint32_t height, uint8_t** out, uint32_t targetWidth,
             uint32_t targetHeight, unsigned* outSize)
{
    // Example stride: 5 pixels at 24 bits is (120 + 31) / 32 x 4 = 16 bytes.
    const uint64_t sourceStride = Resizer::stride(Bits, width);
    const uint64_t targetStride = Resizer::stride(Bits, targetWidth);
    const uint64_t size = targetStride * targetHeight;
    Block columns(static_cast<unsigned>(targetWidth * sizeof(uint32_t)));
    Block target(static_cast<unsigned>(size));
    // Both blocks are checked before anything is written; on failure *out and *outSize are left
    // untouched.
    if (!columns || !target)
        return false;
    auto* map = reinterpret_cast<uint32_t*>(columns.get());
    // Example: width 100 resized to 40 gives a step of 2.5, so target column 3 reads source column
    // trunc(7.5) = 7, byte offset 21 at 24 bits. The min keeps floating-point error from reaching
    // column width.
    const double columnStep = static_cast<double>(width) / static_cast<double>(targetWidth);
    for (uint32_t i = 0; i < targetWidth; ++i) {
        const uint32_t c = std::min(static_cast<uint32_t>(columnStep * i), width - 1);
        map[i] = Bits == 1 ? c : c * (Bits / 8);
    }
    const double rowStep = static_cast<double>(height) / static_cast<double>(targetHeight);
    // height is never a valid row index, so the first target row is always computed.
    uint32_t previous = height; // no row yet
    for (uint32_t j = 0; j < targetHeight; ++j) {
        const uint32_t r = std::min(static_cast<uint32_t>(rowStep * j), height - 1);
        uint8_t* row = target.get() + j * targetStride;
        // The row just written came from the same source row, so copying it gives the same result
        // without the per-pixel work.
        if (r == previous) { // the same source row again: the same target row
            std::memcpy(row, row - targetStride, targetStride);
            continue;
        }
        // Clearing first makes the padding bytes, and the unused low bits of a 1-bit row, zero.
        std::memset(row, 0, targetStride);
        resizeRow<Bits>(source + r * sourceStride, row, map, targetWidth);
        previous = r;
    }
    InternalLog::print(log::Debug, logTextOf(Bits), static_cast<const void*>(source), static_cast<unsigned long>(width),
                       static_cast<unsigned long>(height), static_cast<unsigned long>(targetWidth),
                       static_cast<unsigned long>(targetHeight));
    *out = target.release();
    *outSize = static_cast<unsigned>(size);
    return true;
}

} // namespace

unsigned Resizer::bitsOf(Data::DataType type)
{
    switch (type) {
    case Data::Color24:
    case Data::ColorOneInk:
        return 24;
    case Data::Color8:
        return 8;
    default:
        return 1;
    }
}

bool Resizer::resizeWin()
{
    InternalLog::print(log::Warning,
                       L"[RAWPROCESSOR] [Resizer::resizeWin] [WARNING - not implemented on this plateform - return false]");
    return false;
}

bool Resizer::resize(ResizeAlgorithm algorithm, const uint8_t* source, int width, int height, Data::DataType type,
                     uint8_t** out, int targetWidth, int targetHeight, unsigned* outSize, uint64_t sourceSize)
{
    // The window-system resize is refused for every type. 1 and 8 bit types log their own warning
    // instead of calling resizeWin.
    if (algorithm == WinResize) {
        if (type == Data::Mono1)
            InternalLog::print(log::Warning,
                               L"[RAWPROCESSOR] [Resizer::resize] [WARNING - not implemented for 1bpp bitmap - return false]");
        else if (type == Data::Color8)
            InternalLog::print(log::Warning,
                               L"[RAWPROCESSOR] [Resizer::resize] [WARNING - not implemented for 8bpp bitmap - return false]");
        else
            resizeWin();
        return false;
    }
    // The sizes are checked positive before the casts to unsigned below, and the media cap bounds
    // both images.
    if (algorithm != NearestNeighbour || source == nullptr || out == nullptr || outSize == nullptr || width <= 0 ||
        height <= 0 || targetWidth <= 0 || targetHeight <= 0 || !MediaDefinition::withinCap(width, height) ||
        !MediaDefinition::withinCap(targetWidth, targetHeight))
        return false;
    const unsigned bits = bitsOf(type);
    // Example: 10 x 10 at 8 bits needs a stride of 12 x 10 rows = 120 bytes, so a 100-byte source
    // is refused.
    if (stride(bits, static_cast<uint64_t>(width)) * static_cast<uint64_t>(height) > sourceSize) {
        InternalLog::print(log::Warning,
                           L"[RAWPROCESSOR] [Resizer::resize] [WARNING - %llu bytes hold no %d x %d bitmap at %u bpp]",
                           static_cast<unsigned long long>(sourceSize), width, height, bits);
        return false;
    }
    const auto w = static_cast<uint32_t>(width);
    const auto h = static_cast<uint32_t>(height);
    const auto tw = static_cast<uint32_t>(targetWidth);
    const auto th = static_cast<uint32_t>(targetHeight);
    switch (bits) {
    case 24:
        return nearest<24>(source, w, h, out, tw, th, outSize);
    case 8:
        return nearest<8>(source, w, h, out, tw, th, outSize);
    default:
        return nearest<1>(source, w, h, out, tw, th, outSize);
    }
}

void Resizer::setMonochromePixel(int x, int y, int stride, uint8_t* buffer, bool bit)
{
    // y counts rows from the start of the buffer, which for these bitmaps is the bottom row.
    // Example: x = 10 uses mask 0x80 >> 2 = 0x20 in byte 1 of the row.
    uint8_t& byte = buffer[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x / 8)];
    const auto mask = static_cast<uint8_t>(0x80u >> (x % 8));
    byte = bit ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

bool Resizer::getMonochromePixel(int x, int y, int stride, const uint8_t* buffer)
{
    // Reads the same bit that setMonochromePixel writes for the same x, y and stride.
    return (buffer[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x / 8)] >>
            (7 - x % 8)) & 1u;
}

} // namespace tavprn::processor::raw::graphic::resizer
