// The one byte layout of every 1-bit raster of the processor: the 1-bit data
// managers store it, the panel-data and bitmap parsers fill it, the converters
// and the output builders read it.
//
// A raster of `width` x `height` pixels is one continuous stream of bits, row 0
// first, each row `width` bits long and following the previous one without
// padding: pixel `col` of row `row` is bit k = row x width + col of the stream,
// that is bit 7 - (k mod 8) of byte k / 8 (the most significant bit first).
// The raster takes ceil(width x height / 8) bytes; unused low bits of the last
// byte carry no pixel.
//
// For a width that is a multiple of 8 this is rows of width / 8 whole bytes,
// pixel (col, row) at byte row x width / 8 + col / 8, bit 7 - (col mod 8). For
// any other width (the main family's black panel at 300 x 260 dpi is 562
// pixels wide) no pixel is lost and no byte is shared by mistake: a row simply
// starts inside the byte where the previous one ends, and the raster keeps the
// size width x height / 8 that the printer is sent. Bitmap files pad rows to
// 32 bits instead; `copyRowBits` and `putRowBits` move one row between the two.
#pragma once

#include <cstdint>

namespace tavprn::processor::raw::datamanager::mono {

/// Bytes of a 1-bit raster of width x height pixels.
constexpr uint32_t rasterBytes(uint32_t width, uint32_t height)
{
    return static_cast<uint32_t>((uint64_t(width) * height + 7) / 8);
}

/// Bytes of one bitmap-file row of `width` pixels, padded to 32 bits.
constexpr uint32_t bmpStride(uint32_t width)
{
    return static_cast<uint32_t>((uint64_t(width) + 31) / 32 * 4);
}

/// The stream position of pixel (col, row).
constexpr uint64_t bitIndex(uint32_t col, uint32_t row, uint32_t width)
{
    return uint64_t(row) * width + col;
}

/// Copies `bits` bits of `stream` (of `streamBytes` bytes) from stream bit
/// `start` into `target` as ceil(bits / 8) whole bytes, most significant bit
/// first; the unused low bits of the last byte are cleared. Bits past the end
/// of the stream read as 0.
void copyRowBits(const unsigned char* stream, uint32_t streamBytes, uint64_t start, uint32_t bits,
                 unsigned char* target);

/// The reverse: writes the first `bits` bits of `source` (most significant
/// bit first) into `stream` from bit `start`, leaving every other bit of the
/// stream as it was. Bits past the end of the stream are dropped.
void putRowBits(unsigned char* stream, uint32_t streamBytes, uint64_t start, uint32_t bits,
                const unsigned char* source);

} // namespace tavprn::processor::raw::datamanager::mono
