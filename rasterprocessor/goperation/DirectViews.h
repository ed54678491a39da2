// The bytes behind the panel devices, for the raster operations' row and
// column paths (for their source files only).
//
// A raster operation walks card coordinates and reaches every pixel through
// the devices' virtual `getPixel`/`setPixel`. When a device is the one
// implementation (`MonoDeviceSupervisor`) over one of the data managers
// below, where a pixel lies is a plain function of its card coordinates, and
// a projection pair of the four in graphic/MediaDefinition.h keeps it so: the
// position of card pixel (x, y) of the walk is `origin + x * dx + y * dy`
// units (a byte of a plane, a pixel of three bytes, a bit), valid over a
// rectangle of the walk. A path built on a view reads and writes exactly the
// bytes the device's own calls would, and is taken only where every position
// it visits is valid; anything else (another device, manager or projection,
// a raster shorter than its layout) has no view, and the operation keeps its
// per-pixel walk.
//
//   kind     managers                 unit                 values
//   Planes   CR80YMCManager           byte of each plane   planes Y, M, C
//   Planes   KelCR80YMCManager        byte of each plane   planes Y, M, C (stored C, M, Y)
//   Bgr      CR80ColorBmpManager      3 bytes              255 - Y, 255 - M, 255 - C
//   Bits     CR80MonoDataManager,     bit (most            1 black, unless `inverted`
//            KelCR80MonoDataManager   significant first)
#pragma once

#include "rasterprocessor/graphic/MediaDefinition.h"
#include "rasterprocessor/workflow/IGDataSupervisor.h"

#include <cstdint>
#include <optional>

namespace tavprn::processor::raw::goperation::direct {

/// Positions of a device's pixels in card coordinates (x', y') of the device.
struct View {
    enum class Kind { Planes, Bgr, Bits };
    Kind kind = Kind::Planes;
    unsigned char* bytes = nullptr;
    /// Planes: where the Y, M and C bytes of unit 0 lie.
    unsigned char* plane[3] = {};
    /// Bits: 0xFF when a set bit is white.
    unsigned char inverted = 0;
    /// The kind of the pixel object the device hands out.
    enum class Pixel { None, Color, Mono } pixel = Pixel::None;
    /// unit of (x', y') = origin + x' * ux + y' * uy, for 0 <= x' < xs, 0 <= y' < ys.
    int64_t origin = 0;
    int64_t ux = 0;
    int64_t uy = 0;
    uint32_t xs = 0;
    uint32_t ys = 0;
};

/// The view of `device`, or none (see the file's opening comment).
std::optional<View> viewOf(workflow::IGDataSupervisor* device);

/// A projection of the walk's coordinate as sign and offset: the coordinate
/// read in the device is `offset + sign * c`.
struct Axis {
    int64_t offset;
    int64_t sign;
};

/// The axes of a projection pair over a width x height walk: `first` one of
/// proj1, negLproj1, `second` one of proj2, negLproj2; none otherwise.
std::optional<Axis> firstAxis(graphic::Projection first, uint32_t width);
std::optional<Axis> secondAxis(graphic::Projection second, uint32_t height);

/// A view seen through a projection pair: the unit of walk pixel (x, y) is
/// origin + x * dx + y * dy.
struct Walk {
    View view;
    int64_t origin;
    int64_t dx;
    int64_t dy;
    Axis x;
    Axis y;

    int64_t at(uint32_t cx, uint32_t cy) const { return origin + dx * int64_t{cx} + dy * int64_t{cy}; }
    /// Whether every walk pixel of [x0, x1) x [y0, y1) (non-empty) is valid.
    bool covers(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) const;
};

/// The inks of walk pixels (x, y0) ... (x, y0 + count - 1), valid ones, into
/// `yInk`, `mInk`, `cInk` as the device's `getPixel` gives them (a 1-bit
/// pixel as 255 or 0 in all three).
void readColumn(const Walk& walk, uint32_t x, uint32_t y0, uint32_t count, unsigned char* yInk, unsigned char* mInk,
                unsigned char* cInk);

/// Whether `copyArea` copies from `from` into `to` (the source's pixel
/// handed to the target): a 24-bit bitmap into colour planes, bits into bits.
bool copies(const View& from, const View& to);
/// Walk pixels of [x0, x1) x [y0, y1) copied from `from` into `to`, as the
/// target's `setPixel` of the source's `getPixel` pixel writes them, in tiles
/// so that neither side is walked across its lines pixel by pixel. Both walks
/// cover the area, and `copies` holds for their kinds.
void copyArea(const Walk& from, const Walk& to, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1);

/// `view` walked with `first` and `second` over width x height, or none when
/// a projection is not one of the four.
std::optional<Walk> walkOf(const View& view, graphic::Projection first, graphic::Projection second, uint32_t width,
                           uint32_t height);

} // namespace tavprn::processor::raw::goperation::direct
