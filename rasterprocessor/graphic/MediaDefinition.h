// The media of a job: card size in 300-dpi dots, resolution, and the pixel
// sizes that follow from them. Every raster of a job is measured against it.
//
// Sizes are computed in 64 bits and capped: a media whose 24-bit raster
// (`colorLength`) would pass 2^28 bytes, or that has no pixel, is invalid and
// reports every size as 0, so that nothing is ever sized from a wrapped
// product. Parsers check an image against the same cap with `withinCap`.
#pragma once

#include <cstdint>

namespace tavprn::processor::raw::graphic {

class MediaDefinition {
public:
    /// Largest 24-bit raster, in bytes.
    static constexpr uint64_t kMaxColorLength = 1ull << 28;

    MediaDefinition() = default;
    virtual ~MediaDefinition() = default;

    /// Stores the four values and computes the sizes: Width = ceil(dpiX ×
    /// CRWidth / 300), Height = ceil(dpiY × CRHeight / 300), length = Width ×
    /// Height, colorLength = 3 × length, monoLength = length / 8.
    void setResolution(uint32_t dpiX, uint32_t dpiY, uint32_t crWidth, uint32_t crHeight);
    /// Whether (width, height) is (Width, Height) or (Height, Width); false is logged.
    bool isCompatibleFormat(uint32_t width, uint32_t height) const;
    /// Whether the sizes are within the cap and not empty.
    bool isValid() const { return Width != 0 && Height != 0; }
    /// Whether a raster of width × height pixels is not empty and its 24-bit
    /// form is within the cap.
    static bool withinCap(uint64_t width, uint64_t height);

    uint32_t Width = 0;
    uint32_t Height = 0;
    uint32_t length = 0;
    uint32_t colorLength = 0;
    uint32_t monoLength = 0;
    uint32_t dpiX = 0;
    uint32_t dpiY = 0;
    uint32_t CRWidth = 0;
    uint32_t CRHeight = 0;
};

/// Coordinate projections between rasters of one card, as functions of
/// (x, y, width, height).
inline uint32_t proj1(uint32_t x, uint32_t, uint32_t, uint32_t)
{
    return x;
}
inline uint32_t proj2(uint32_t, uint32_t y, uint32_t, uint32_t)
{
    return y;
}
inline uint32_t negLproj1(uint32_t x, uint32_t, uint32_t width, uint32_t)
{
    return width - x - 1;
}
inline uint32_t negLproj2(uint32_t, uint32_t y, uint32_t, uint32_t height)
{
    return height - y - 1;
}
using Projection = uint32_t (*)(uint32_t x, uint32_t y, uint32_t width, uint32_t height);

} // namespace tavprn::processor::raw::graphic
