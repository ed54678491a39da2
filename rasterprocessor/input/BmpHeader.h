// The headers of a BMP file and the rules their fields keep, read by every
// reader of BMP files: the raster processor's bitmap parsers and the print
// job's image parser. A file whose headers break a rule is refused whatever
// its reader, so that header or compressed bytes are never taken for pixels.
//
// Rules, in the order they are checked (the first broken one is named):
//   biSize         40, 52, 56, 108 or 124 (the Windows information headers,
//                  whose first 40 bytes share one layout), within the bytes
//   biPlanes       1
//   biBitCount     1, 4, 8, 16, 24 or 32
//   biCompression  0, none
//   bfOffBits      past both headers and within the bytes
// Width, height and the size of the pixel rows are the reader's to check.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavprn::processor::raw::input {

/// The fields of a BMP file's 40-byte information header (little-endian, at
/// file offsets 18 to 53).
struct TAVBMPINFOHEADER_S {
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

/// What `readBmpHeaders` found.
struct BmpHeaders {
    uint32_t dataOffset = 0; ///< bfOffBits (file offset 10): the first pixel byte
    uint32_t infoSize = 0;   ///< biSize (file offset 14)
    TAVBMPINFOHEADER_S info;
    /// The name of the first field that breaks a rule (above); null when the
    /// headers hold.
    const char* badField = nullptr;
};

/// Bytes of the file header and the 40-byte information header.
constexpr std::size_t kBmpHeadersSize = 54;

/// Reads the headers of the BMP file of `size` bytes at `bytes` (at least
/// kBmpHeadersSize; the signature is the caller's to check) and checks their
/// rules. Fewer bytes name "biSize".
BmpHeaders readBmpHeaders(const unsigned char* bytes, std::size_t size);

} // namespace tavprn::processor::raw::input
