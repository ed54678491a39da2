// Builds the raster operation of one pass for a target device:
//
//   type   operation
//   1      TrivialRasterOperationWithInvariant (target, invariant)
//   3      StandardRasterOperationWithFixedColor (target) when the target's
//          options exist and their option 75 is 1; otherwise
//          StandardRasterOperationWithMem (target, the target's options or null)
//   4      StandardRasterOperationWithInvariant (target, invariant)
//   5      FloydRasterOperation
//   6      DitheringRasterOperation
//   7      ThresholdingRasterOperation
//   8      OrderedClusteredDotDitheringRasterOperation
//   other  StandardRasterOperation (0 and 2 included)
//
// The face supervisors choose 5 to 8 from job option 29 (17 Dithering 6,
// 18 ErrorDiffusion 5, 19 Threshold 7, 20 ClusteredDithering 8).
#pragma once

#include "rasterprocessor/goperation/GRasterOperation.h"
#include "rasterprocessor/goperation/invariant/InvariantProcessors.h"

namespace tavprn::processor::raw::goperation {

class GRasterOperationFactory {
public:
    GRasterOperationFactory() = delete;

    enum Type : int {
        Default = 0,
        TrivialWithInvariant = 1,
        Standard = 2,
        BlackExtraction = 3,
        StandardWithInvariant = 4,
        Floyd = 5,
        Dithering = 6,
        Thresholding = 7,
        ClusteredDot = 8,
    };

    /// A new operation owned by the caller (null only when memory runs out,
    /// logged). The operation keeps `target` and `invariant` without owning them.
    static IGRasterOperation* build(IGDataSupervisor* target, Type type, invariant::IGDInvariantProcessor* invariant);
};

} // namespace tavprn::processor::raw::goperation
