// Builds the invariant chain of a face's panel from the job options and the
// medium: the colour chain (head first "Pspolc", "Psplc;c", "Psp", "Pida") for
// the colour panel, the monochrome one ("Psplc;k") for the black panel.
#pragma once

#include "rasterprocessor/goperation/invariant/InvariantProcessors.h"
#include "rasterprocessor/graphic/MediaDefinition.h"
#include "rasterprocessor/option/GDataOptions.h"

namespace tavprn::processor::raw::goperation::invariant {

class GDInvariantProcessorIFactory {
public:
    enum IProcessorType : int {
        Color = 0,
        Monochrome = 1,
    };

    /// The head of a new chain owned by the caller, or null.
    virtual IGDInvariantProcessor* build(option::IGDataOptions* options, graphic::MediaDefinition* media,
                                         IProcessorType type) = 0;
    virtual ~GDInvariantProcessorIFactory() = default;
};

class GDInvariantProcessorFactory final : public GDInvariantProcessorIFactory {
public:
    /// Type 0 the colour chain, type 1 the monochrome one, any other null.
    IGDInvariantProcessor* build(option::IGDataOptions* options, graphic::MediaDefinition* media,
                                 IProcessorType type) override;

    /// Null (logged) without options or medium, or when memory runs out.
    static IGDInvariantProcessor* colorBuild(option::IGDataOptions* options, graphic::MediaDefinition* media);
    static IGDInvariantProcessor* monoBuild(option::IGDataOptions* options, graphic::MediaDefinition* media);
};

} // namespace tavprn::processor::raw::goperation::invariant
