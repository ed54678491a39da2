// Builds the job processor of a print job.
#pragma once

#include "rasterprocessor/processor/IJobProcessor.h"
#include "rasterprocessor/processor/PrinterFamily.h"

namespace tavprn::processor {

class JobProcessorFactory {
public:
    enum PrintJobProcessorType : int {
        Raw = 0, ///< the raster processor
    };

    JobProcessorFactory() = delete;

    /// A new processor owned by the caller: type 0 gives the raster processor
    /// of `family`; any other type, or no memory, gives null.
    static IJobProcessor* build(PrintJobProcessorType type, raw::PrinterFamily::PrinterFamilyName family);
};

} // namespace tavprn::processor
