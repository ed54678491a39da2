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
#pragma once

#include "rasterprocessor/goperation/GRasterOperation.h"
#include "rasterprocessor/goperation/invariant/InvariantProcessors.h"

namespace tavprn::processor::raw::goperation {

class StandardRasterOperationWithInvariant final : public GRasterOperationBase {
public:
    StandardRasterOperationWithInvariant(IGDataSupervisor* target, invariant::IGDInvariantProcessor* processor);
    ~StandardRasterOperationWithInvariant() override;
    const char* getName() const override { return "StandardRasterOperationWithInvariant"; }

    invariant::IGDInvariantProcessor* getInvariantProcessor() const { return _processor; }

protected:
    bool _apply(IGDataSupervisor* source, PixelFunction operation, ILGRectIterator* rects, Projection first,
                Projection second) override;

private:
    invariant::IGDInvariantProcessor* _processor;
};

class TrivialRasterOperationWithInvariant final : public GRasterOperationBase {
public:
    TrivialRasterOperationWithInvariant(IGDataSupervisor* target, invariant::IGDInvariantProcessor* processor);
    ~TrivialRasterOperationWithInvariant() override;
    const char* getName() const override { return "TrivialRasterOperationWithInvariant"; }

    invariant::IGDInvariantProcessor* getInvariantProcessor() const { return _processor; }

protected:
    /// `source` is not used; `operation` must be given but is not called.
    bool _apply(IGDataSupervisor* source, PixelFunction operation, ILGRectIterator* rects, Projection first,
                Projection second) override;

private:
    invariant::IGDInvariantProcessor* _processor;
};

} // namespace tavprn::processor::raw::goperation
