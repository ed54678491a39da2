// The raster operations that feed an invariant processor
// (invariant/InvariantProcessors.h) with every pixel of a panel.
//
//   StandardRasterOperationWithInvariant  copies like StandardRasterOperation
//       and hands each source pixel to the processor on the way.
//   TrivialRasterOperationWithInvariant   reads only its own device (the
//       target) at the projected coordinates and hands each pixel to the
//       processor; the source is not used. The face supervisors run it once
//       over the colour panel with the colour chain and once over the black
//       panel with the monochrome chain, then ask the chain for its text.
//
// Both reset the processor's counters first, walk the rectangles (or the
// whole medium of the target) x outer, y inner, and hand the processor the
// target coordinates (x, y) with a local colour pixel that starts every pixel
// at (0, 0, 0), so that a read the device refuses counts as no ink.
//
// The trivial feed goes by columns where it can: when its device has a view
// (DirectViews.h) over a rectangle and the chain takes columns, each column's
// inks are read into three arrays in the walk's order and handed to the chain
// at once (InvariantProcessors.h), with the result of the per-pixel walk.
#pragma once

#include "rasterprocessor/goperation/GRasterOperation.h"
#include "rasterprocessor/goperation/invariant/InvariantProcessors.h"

namespace tavprn::processor::raw::goperation {

/// The invariant processor an operation feeds (not owned).
class GRasterOperationWithInvariant : public GRasterOperationBase {
public:
    invariant::IGDInvariantProcessor* getInvariantProcessor() const { return _processor; }

protected:
    /// Logs the life-line of `className` with both dependencies.
    GRasterOperationWithInvariant(const wchar_t* className, IGDataSupervisor* target,
                                  invariant::IGDInvariantProcessor* processor);

    invariant::IGDInvariantProcessor* _processor;
};

class StandardRasterOperationWithInvariant final : public GRasterOperationWithInvariant {
public:
    StandardRasterOperationWithInvariant(IGDataSupervisor* target, invariant::IGDInvariantProcessor* processor);
    ~StandardRasterOperationWithInvariant() override;
    const char* getName() const override { return "StandardRasterOperationWithInvariant"; }

protected:
    bool _apply(IGDataSupervisor* source, PixelFunction operation, ILGRectIterator* rects, Projection first,
                Projection second) override;
};

class TrivialRasterOperationWithInvariant final : public GRasterOperationWithInvariant {
public:
    TrivialRasterOperationWithInvariant(IGDataSupervisor* target, invariant::IGDInvariantProcessor* processor);
    ~TrivialRasterOperationWithInvariant() override;
    const char* getName() const override { return "TrivialRasterOperationWithInvariant"; }

protected:
    /// `source` is not used; `operation` must be given but is not called.
    bool _apply(IGDataSupervisor* source, PixelFunction operation, ILGRectIterator* rects, Projection first,
                Projection second) override;
};

} // namespace tavprn::processor::raw::goperation
