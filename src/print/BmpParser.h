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
#include <vector>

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

    /// The rows of the image the last parse took (false when it took none)
    /// as a grey mask of one byte a pixel (8-bit rows padded to 32 bits, in
    /// the image's own row order), as UV panels read it: each pixel's grey is
    /// the mean of its red, green and blue, taken from the palette for 1, 4
    /// and 8 bits a pixel (without one, 1-bit pixels are black (0) and white
    /// (1), 4- and 8-bit pixels greys from black to white), from the pixel
    /// for 24 bits. False, `rows` empty, for any other depth (16 and 32 bits
    /// a pixel among them, whose channels and alpha readers take in ways of
    /// their own) and past the raster processor's size cap.
    bool greyRows(std::vector<unsigned char>& rows) const;

    static constexpr std::size_t tavrelHeaderSize() { return 12; }
    /// Bytes of one row, padded to 32 bits.
    static uint64_t rowSize(int64_t width, uint64_t bitsPerPixel) { return (uint64_t(width) * bitsPerPixel + 31) / 32 * 4; }

    int32_t width = 0;
    int32_t height = 0;
    uint16_t bpp = 0;
    const unsigned char* data = nullptr; ///< the first pixel byte, inside the parsed buffer
    uint32_t size = 0;                   ///< pixel bytes
    bool isRaw = false;
    /// A BMP file's colour table (blue, green, red, unused per entry) for 1,
    /// 4 and 8 bits a pixel; null when there is none inside the headers' room.
    const unsigned char* palette = nullptr;
    uint32_t paletteEntries = 0;
    /// The first BMP header field that breaks the raster processor's rules
    /// ("biCompression"...), null when none does (always null for a raw bitmap).
    const char* badField = nullptr;

private:
    bool _validGeometry() const;
    /// The colour table of a BMP file of 1, 4 or 8 bits a pixel: the entries
    /// that lie between the headers and the pixels.
    void _findPalette(const unsigned char* bytes, std::size_t length, uint64_t infoSize, uint64_t coloursUsed,
                      uint64_t offset);

    bool _parsed = false; ///< the last parse took the bytes
};

} // namespace tavrel
