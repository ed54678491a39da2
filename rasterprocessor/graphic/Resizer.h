// Resizing of bitmap rasters to the card: bottom-up rows padded to 32 bits,
// at 24, 8 or 1 bits per pixel, the way bitmap files and bitmap bundles hold
// them. Nearest neighbour is the one algorithm: target pixel (i, j) takes
// source pixel (trunc(srcW / dstW x i), trunc(srcH / dstH x j)), both
// quotients in double precision. Rows stay bottom-up; the target's padding
// bytes and bits are zero and carry no meaning.
//
// The source is never read past `sourceSize`: a source of fewer than
// height x stride bytes, an empty or over-sized image (beyond the media cap of
// MediaDefinition.h) and a null source are refused before anything is
// allocated.
#pragma once

#include "rasterprocessor/datamanager/Data.h"

#include <cstdint>

namespace tavprn::processor::raw::graphic::resizer {

class Resizer {
public:
    Resizer() = delete;

    enum ResizeAlgorithm : int {
        WinResize = 0,       ///< the window system's resize: not available here
        NearestNeighbour = 1,
    };

    /// Resizes `source` (width x height pixels, `sourceSize` bytes) to
    /// targetWidth x targetHeight pixels at the depth of `type` (6 and 8: 24
    /// bits, 7: 8 bits, any other: 1 bit). On success `*out` is a new block of
    /// the processor's allocator (the caller releases it) of `*outSize` =
    /// targetHeight x target stride bytes. False, `*out` and `*outSize`
    /// untouched, for algorithm 0 (logged, as not available), any other
    /// algorithm, a refused source or target, or when memory runs out.
    static bool resize(ResizeAlgorithm algorithm, const uint8_t* source, int width, int height,
                       datamanager::Data::DataType type, uint8_t** out, int targetWidth, int targetHeight,
                       unsigned* outSize, uint64_t sourceSize);

    /// Bits per pixel the resizer reads for a data type: 24, 8 or 1.
    static unsigned bitsOf(datamanager::Data::DataType type);
    /// Bytes of one row of `width` pixels at `bits` per pixel, padded to 32 bits.
    static uint64_t stride(unsigned bits, uint64_t width) { return (width * bits + 31) / 32 * 4; }

    /// Bit 7 - (x mod 8) of byte y x stride + x / 8.
    static void setMonochromePixel(int x, int y, int stride, uint8_t* buffer, bool bit);
    static bool getMonochromePixel(int x, int y, int stride, const uint8_t* buffer);

private:
    static bool resizeWin();
};

} // namespace tavprn::processor::raw::graphic::resizer
