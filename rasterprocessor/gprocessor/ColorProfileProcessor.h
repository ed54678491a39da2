// Converts a face's 24-bit design bitmap in place from sRGB to the printer's
// colour space described by the job's ICC profile, with Little CMS 2.
//
// The raster is `height` rows of `width` pixels, three bytes each in the order
// blue, green, red, every row padded to a multiple of 4 bytes (bitmap row
// layout). The transformation is the process's own for the profile and the
// intent (ColorTransformCache.h), built at the first face that asks for it.
// Every check comes before the first pixel changes and nothing can fail once
// the transformation exists, so the rows are converted in place, in one pass,
// and on any failure the raster is left exactly as it was. The padding bytes
// are never touched. `processInto` converts a raster it only reads into a
// block of its own, the same bytes. Nothing throws out of either.
#pragma once

#include <cstdint>

namespace tavprn::processor::raw::gprocessor {

class ColorProfileProcessor {
public:
    /// Little CMS rendering intents; 99 means none was chosen (refused).
    enum RenderingType : int {
        Perceptual = 0,
        Saturation = 2,
        NoRendering = 99,
    };

    ColorProfileProcessor();
    ColorProfileProcessor(const ColorProfileProcessor&) = delete;
    ColorProfileProcessor& operator=(const ColorProfileProcessor&) = delete;
    virtual ~ColorProfileProcessor();

    /// Remembers the profile's bytes; the caller keeps them alive during `process`.
    void setOutputProfile(unsigned char* profile, unsigned int size);
    void setRendering(RenderingType rendering);

    /// Converts the raster of `length` bytes in place; true on success. Refused
    /// (false, logged) without a profile or intent, or when `length` is short
    /// of height rows; false when the profile cannot be read or transformed to,
    /// or memory runs out.
    bool process(unsigned char** raster, unsigned int length, unsigned int width, unsigned int height);
    /// As `process`, the raster only read: its conversion goes into a new
    /// block of `length` bytes from the processor's allocator (`*converted`,
    /// the caller's to free; padding and the bytes after the rows copied as
    /// they are). False, nothing made, where `process` fails, and when the
    /// block cannot be had (logged).
    bool processInto(const unsigned char* raster, unsigned int length, unsigned int width, unsigned int height,
                     unsigned char** converted);

    /// Whether the last conversion failed because memory ran out (rather than
    /// for its profile, intent or raster).
    bool ranOutOfMemory() const { return _outOfMemory; }

    /// Bytes of one raster row of `width` pixels: 3 x width rounded up to 4.
    static uint64_t stride(unsigned int width) { return (uint64_t{width} * 3 + 3) / 4 * 4; }

private:
    /// Both conversions: into `*out` itself when `in` is null, else into a
    /// new block made for `*out`.
    bool convert(const unsigned char* in, unsigned char** out, unsigned int length, unsigned int width,
                 unsigned int height);

    unsigned char* _profile = nullptr;
    unsigned int _size = 0;
    RenderingType _rendering = NoRendering;
    bool _outOfMemory = false;
};

} // namespace tavprn::processor::raw::gprocessor
