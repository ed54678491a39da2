// Black extraction: the black pixels of a colour panel (the source) move to
// the black panel (the target, through the pixel operation, normally
// `PixelOperation::copyBlackPoint`) and something else takes their place in
// the colour panel.
//
// Both operations work on the source's medium (W x H from the source), walk
// the given rectangles or one covering that medium, each normalised (min to
// max of each pair) and limited to W x H; the source pixel (x, y) is read
// into a local colour pixel, and its target coordinates are (first(x, y, W,
// H), second(x, y, W, H)). A pixel is black when the mean of its inks reaches
// `IPixel::BlackLevel` (which a text-rectangle iterator sets per rectangle),
// dark when it reaches `IPixel::DarkLevel`. Excluded pixels (the mask of
// `apply`) are never moved and count as not black.
//
//   StandardRasterOperationWithFixedColor  option 75 is 1: every black pixel
//       becomes the fixed colour (Y, M, C) = options 76, 77, 78 of the
//       source's option set.
//   StandardRasterOperationWithMem, standard algorithm (option 92 is 44, or
//       no options): per column, a black pixel takes the last pixel above it
//       that was not dark, or the column's first pixel ((0, 0, 0) when that
//       one is black).
//   StandardRasterOperationWithMem, advanced algorithm (any other option 92):
//       a vertical pass (lines are columns) moves the black pixels, then a
//       horizontal pass (lines are rows) clears them to (0, 0, 0); in each
//       pass the colour next to every black run is stretched into the run
//       from both edges, n = option 94 pixels deep, every channel times the
//       gain floor(option 93 / 100).
//
// Where the colour panel is the library's own (DirectViews.h) over a
// rectangle, all three read and write its planes directly, and a black pixel
// goes straight into the bits of a black panel of the library's own when the
// pixel operation is `PixelOperation::copyBlackPoint`; the advanced passes
// first compute the mean ink of every pixel of the rectangle into one buffer
// in the order of the pass's lines (kept up to date by every write), so that
// the run logic tests one byte per pixel and passes over the pixels that are
// not black a byte at a time. Without that buffer (no memory) they test
// the planes; on other devices everything goes through `getPixel` and
// `setPixel`. The bytes written are the same.
#pragma once

#include "rasterprocessor/goperation/GRasterOperation.h"
#include "rasterprocessor/option/GDataOptions.h"

namespace tavprn::processor::raw::goperation {

class StandardRasterOperationWithFixedColor final : public GRasterOperationBase {
public:
    explicit StandardRasterOperationWithFixedColor(IGDataSupervisor* target);
    ~StandardRasterOperationWithFixedColor() override;
    const char* getName() const override { return "StandardRasterOperationWithFixedColor"; }

protected:
    /// False (logged) for a null input, a source without options or medium.
    bool _apply(IGDataSupervisor* source, PixelFunction operation, ILGRectIterator* rects, Projection first,
                Projection second) override;
};

class StandardRasterOperationWithMem final : public GRasterOperationBase {
public:
    enum Orientation : int {
        Vertical = 0,   ///< lines are columns
        Horizontal = 1, ///< lines are rows
    };

    /// `options`: the target device's options (may be null: standard algorithm).
    StandardRasterOperationWithMem(IGDataSupervisor* target, option::IGDataOptions* options);
    ~StandardRasterOperationWithMem() override;
    const char* getName() const override { return "StandardRasterOperationWithMem"; }

    option::IGDataOptions* getOptions() const { return _options; }

    /// Both walk the rectangles of `rects` (null: the whole medium) over the
    /// source's W x H; false when the iterator's `init` fails.
    bool applyWithStandardAlgo(IGDataSupervisor* source, PixelFunction operation, ILGRectIterator* rects,
                               Projection first, Projection second, uint32_t width, uint32_t height);
    bool applyWithAdvancedAlgo(IGDataSupervisor* source, PixelFunction operation, ILGRectIterator* rects,
                               Projection first, Projection second, uint32_t width, uint32_t height);
    /// One pass of the advanced algorithm over x in [xFrom, xTo), y in
    /// [yFrom, yTo) of the source's medium.
    void processOrientation(IGDataSupervisor* source, PixelFunction operation, Projection first, Projection second,
                            Orientation orientation, int xFrom, int xTo, int yFrom, int yTo);
    /// Copies the colour beyond one edge of a black run into the run, along
    /// `line` (a row when `horizontal`, else a column) of t in [low, high):
    /// the targets run from `to` back to `from`, the sources (at most
    /// `length`, up to the first black one, excluded or not; the line's first
    /// and last pixel never) away from `from` on its other side.
    void colorStretch(IGDataSupervisor* source, bool horizontal, int line, int from, int to, int64_t length, int low,
                      int high, unsigned char gain);
    /// low when v < low, v when v < high, else high - 1.
    static int rangeClip(int64_t v, int low, int high)
    {
        return v < low ? low : v < high ? static_cast<int>(v) : high - 1;
    }

protected:
    /// False for a null input, or a source without medium (logged).
    bool _apply(IGDataSupervisor* source, PixelFunction operation, ILGRectIterator* rects, Projection first,
                Projection second) override;

private:
    option::IGDataOptions* _options;
};

} // namespace tavprn::processor::raw::goperation
