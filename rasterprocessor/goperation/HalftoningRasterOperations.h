// The plain copy and the four halftonings of a grey design raster into a
// one-bit panel.
//
// A halftoning writes its decision into the source pixel object the source
// device handed out: full ink (type 1, which the pixel reports as black) where
// the paper stays white, no ink (type 0) where a dot is printed; the face
// supervisors pass `PixelOperation::copyColorBW`, which writes the opposite
// into the target, so that the target gets ink exactly at the dots. The grey
// value g of a source pixel is its third ink (`getC`), 0 white to 255 full ink.
//
//   StandardRasterOperation       s unchanged
//   ThresholdingRasterOperation   a dot where 255 - g < IPixel::Threshold
//   DitheringRasterOperation      a dot where 255 - g <= D[y % 8][x % 8]
//   OrderedClustered...           a dot where g > 2 and g >= T[y % 8][x % 8]
//   FloydRasterOperation          error diffusion over the whole target in
//                                 row order, rectangles ignored
//
// The matrix cell is chosen by the target's (x, y), never by the projected
// source coordinates. The first four walk the rectangles x outer, y inner;
// Floyd walks every row of the target left to right, carrying two rows of
// W + 16 errors from the processor's allocator, its shares divided with
// truncation toward zero.
//
// The plain copy (`PixelOperation::copy`) of a 24-bit bitmap into colour
// planes, or of a 1-bit raster into another (the face's design pass, the
// black and overlay bitmaps), goes by tiles of bytes where both devices have
// views (DirectViews.h) over the rectangle, with the bytes the walk would
// write; everything else goes pixel by pixel.
#pragma once

#include "rasterprocessor/goperation/GRasterOperation.h"

namespace tavprn::processor::raw::goperation {

class StandardRasterOperation final : public GRasterOperationBase {
public:
    explicit StandardRasterOperation(IGDataSupervisor* target);
    ~StandardRasterOperation() override;
    const char* getName() const override { return "StandardRasterOperation"; }

protected:
    bool _apply(IGDataSupervisor* source, PixelFunction operation, ILGRectIterator* rects, Projection first,
                Projection second) override;
};

class ThresholdingRasterOperation final : public GRasterOperationBase {
public:
    explicit ThresholdingRasterOperation(IGDataSupervisor* target);
    ~ThresholdingRasterOperation() override;
    const char* getName() const override { return "ThresholdingRasterOperation"; }

protected:
    bool _apply(IGDataSupervisor* source, PixelFunction operation, ILGRectIterator* rects, Projection first,
                Projection second) override;
};

class DitheringRasterOperation final : public GRasterOperationBase {
public:
    /// The ordered-dither matrix, row y % 8, column x % 8.
    static constexpr int32_t D[8][8] = {
        {0, 112, 28, 140, 7, 119, 35, 147},    {168, 56, 196, 84, 175, 63, 203, 78},
        {42, 154, 14, 126, 49, 161, 21, 114},  {210, 98, 182, 70, 217, 105, 189, 77},
        {11, 123, 39, 151, 4, 116, 32, 143},   {179, 67, 207, 95, 172, 59, 200, 88},
        {53, 165, 24, 137, 46, 158, 18, 111},  {221, 109, 193, 81, 214, 102, 159, 74},
    };

    explicit DitheringRasterOperation(IGDataSupervisor* target);
    ~DitheringRasterOperation() override;
    const char* getName() const override { return "DitheringRasterOperation"; }

protected:
    bool _apply(IGDataSupervisor* source, PixelFunction operation, ILGRectIterator* rects, Projection first,
                Projection second) override;
};

class OrderedClusteredDotDitheringRasterOperation final : public GRasterOperationBase {
public:
    /// The clustered-dot screen, row y % 8, column x % 8: 8 times the ranks 0
    /// to 31, each twice; rows 4 to 7 are rows 0 to 3 with their halves
    /// swapped, two dot centres per tile.
    static constexpr int32_t T[8][8] = {
        {144, 160, 152, 128, 104, 88, 96, 120}, {216, 224, 232, 176, 32, 24, 16, 72},
        {208, 248, 240, 168, 40, 0, 8, 80},     {184, 200, 192, 136, 64, 48, 56, 112},
        {104, 88, 96, 120, 144, 160, 152, 128}, {32, 24, 16, 72, 216, 224, 232, 176},
        {40, 0, 8, 80, 208, 248, 240, 168},     {64, 48, 56, 112, 184, 200, 192, 136},
    };

    explicit OrderedClusteredDotDitheringRasterOperation(IGDataSupervisor* target);
    ~OrderedClusteredDotDitheringRasterOperation() override;
    const char* getName() const override { return "OrderedClusteredDotDitheringRasterOperation"; }

protected:
    bool _apply(IGDataSupervisor* source, PixelFunction operation, ILGRectIterator* rects, Projection first,
                Projection second) override;
};

class FloydRasterOperation final : public GRasterOperationBase {
public:
    explicit FloydRasterOperation(IGDataSupervisor* target);
    ~FloydRasterOperation() override;
    const char* getName() const override { return "FloydRasterOperation"; }

protected:
    /// The rectangles are ignored. False, with nothing written, when the two
    /// error rows cannot be allocated (logged).
    bool _apply(IGDataSupervisor* source, PixelFunction operation, ILGRectIterator* rects, Projection first,
                Projection second) override;
};

} // namespace tavprn::processor::raw::goperation
