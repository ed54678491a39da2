// Colour correction of the second family's colour planes: every byte of plane
// 0 (C), 1 (M) and 2 (Y) goes through its ink's table (GammaTable.h), with
// the job's contrast (option 30), brightness (31) and gamma (switch 32, level
// 33) folded in at construction.
#pragma once

#include "rasterprocessor/gprocessor/DataProcessor.h"
#include "rasterprocessor/gprocessor/GammaTable.h"
#include "rasterprocessor/option/GDataOptions.h"

namespace tavprn::processor::raw::gprocessor {

class GammaCorrectionProcessor final : public GenericCompositeProcessor {
public:
    /// Option 30 v != 0: contrast v x 100 / 20 - 50 (10 is no change); option
    /// 31 likewise for brightness; option 32 = 1 with option 33 v != 0: gamma
    /// (v - 5) x 1.8 / 15 + 0.4 (5 gives 0.4, 10 gives 1, 20 gives 2.2).
    GammaCorrectionProcessor(IGDataProcessor* next, option::IGDataOptions* options);

    /// False, the chain stopped, without memory or medium, when the memory
    /// holds fewer than three planes, or when the tables could not be had.
    bool _process(IGDataManager* data, IGDataMemoryManager* memory, MediaDefinition* media) override;
    const char* getName() const override { return "GammaCorrectionProcessor"; }

    gammatable::GammaTable& table() { return _table; }

private:
    gammatable::GammaTable _table;
};

} // namespace tavprn::processor::raw::gprocessor
