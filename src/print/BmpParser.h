// Reads the image bytes of a print job: a BMP file or the library's raw
// bitmap (width, height, bits per pixel, 12-byte header, then the rows), for
// the bitmap bundles handed to the raster processor.
//
// The parser only locates the pixel rows; it never copies them. A true
// answer always means `size` pixel bytes from `data` lie inside the buffer
// and cover height rows of the declared width and depth. All arithmetic is
// done in 64 bits, so no header can make a size wrap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrel {

class BmpParser {
public:
    BmpParser() = default;
    virtual ~BmpParser() = default;

    /// True when the bytes hold an image: a BMP file (more than 54 bytes
    /// starting "BM") or, for anything else over 12 bytes, a raw bitmap, whose
    /// rows must end exactly at the end of the buffer. Refused: width 0 or
    /// below, height 0, bits per pixel 0 or above 32, pixels outside the
    /// buffer or fewer than the rows need. The fields keep what was read even
    /// when the answer is false.
    ///
    /// A BMP file is taken whatever its compression and header kind: who
    /// reads its pixels decides. `badField` names the first header rule of
    /// rasterprocessor/input/BmpHeader.h that it breaks: the raster processor
    /// reads no such file (the job refuses it), while the local service takes
    /// the file as it is and decodes it itself.
    bool parse(const unsigned char* bytes, std::size_t length);

    static constexpr std::size_t tavrelHeaderSize() { return 12; }
    /// Bytes of one row, padded to 32 bits.
    static uint64_t rowSize(int64_t width, uint64_t bitsPerPixel) { return (uint64_t(width) * bitsPerPixel + 31) / 32 * 4; }

    int32_t width = 0;
    int32_t height = 0;
    uint16_t bpp = 0;
    const unsigned char* data = nullptr; ///< the first pixel byte, inside the parsed buffer
    uint32_t size = 0;                   ///< pixel bytes
    bool isRaw = false;
    /// The first BMP header field that breaks the raster processor's rules
    /// ("biCompression"...), null when none does (always null for a raw bitmap).
    const char* badField = nullptr;

private:
    bool _validGeometry() const;
};

} // namespace tavrel
