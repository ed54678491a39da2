// The writer side of a bundle, the one message format between a print
// session and the raster processor:
//
//   offset 0  u32 LE  total length = payload length + 8
//   offset 4  u32 LE  declaration type
//   offset 8          payload
//
// One encoder builds one bundle. Its buffer comes from the processor's
// allocator; with `owns` false it passes to whoever takes it (an owning
// `Bundle`), with `owns` true the encoder frees it.
#pragma once

#include <sstream>

namespace tavprn::bundle {

class BufferBundleEncoder {
public:
    /// Values 0, 1, 11 and 13 to 16 are not used.
    enum DeclarationType : unsigned int {
        Options = 2,          ///< job options text: key NUL value NUL ...
        PublicDevMode = 3,    ///< opaque bytes
        MagneticData = 4,     ///< track character, then the track data
        PassthroughData = 5,  ///< command bytes sent unchanged
        TextRectangle = 6,    ///< records of five s32 LE: left, top, right, bottom, band id
        ColorBitmap = 7,      ///< u32 width, height, bits per pixel, then the rows
        OverlayBitmap = 8,
        BlackBitmap = 9,
        SilverBitmap = 10,
        ColorProfile = 12,    ///< the bytes of one ICC profile
        UvBitmap = 17,
        Undefined = 18,       ///< a bundle that could not be decoded
    };

    /// Header bytes before the payload, and the bitmap payload's own header.
    static constexpr unsigned kHeaderSize = 8;
    static constexpr unsigned kBitmapHeaderSize = 12;
    static constexpr unsigned kRectangleSize = 20;

    explicit BufferBundleEncoder(bool owns);
    BufferBundleEncoder(const BufferBundleEncoder&) = delete;
    BufferBundleEncoder& operator=(const BufferBundleEncoder&) = delete;
    virtual ~BufferBundleEncoder();

    /// A buffer of n + 8 bytes with its total length written: answers 4 (the
    /// offset of the type field), or 0 when it cannot be had (also when n + 8
    /// does not fit 32 bits).
    unsigned int declareSize(unsigned int n);

    /// Each `digest` writes the type and the payload into a new buffer and
    /// answers true; with no content (length or stream size 0) it makes no
    /// buffer and still answers true. False only when the buffer cannot be
    /// had, or when content is announced with a null pointer.
    bool digest(DeclarationType type, unsigned char* data, unsigned int length);
    bool digest(DeclarationType type, std::stringstream* stream);
    bool digest(DeclarationType type, unsigned char* pixels, unsigned int length, unsigned int width,
                unsigned int height, unsigned int bitsPerPixel);
    bool digest(DeclarationType type, unsigned char first, unsigned char* data, unsigned int length);
    bool digest(DeclarationType type, int left, int top, int right, int bottom, int band);

    /// The bundle built (null when none) and its total length.
    unsigned char* getBuffer() const { return _buffer; }
    unsigned int getLength() const { return _length; }

private:
    /// Drops a previous buffer (freed when owned) and prepares one for a
    /// payload of `payload` bytes of `type`; the payload's first byte, or null.
    unsigned char* start(DeclarationType type, unsigned long long payload);
    bool empty();

    unsigned char* _buffer = nullptr;
    unsigned int _length = 0;
    bool _owns;
};

} // namespace tavprn::bundle
