// Builds the card supervisor of a printer family.
#pragma once

#include "rasterprocessor/processor/PrinterFamily.h"
#include "rasterprocessor/workflow/card/AbstractCardSupervisor.h"

namespace tavprn::processor::raw::workflow::card {

class CardSupervisorFactory {
public:
    CardSupervisorFactory() = delete;

    /// A new `CardSupervisor` (family 0, with main-family faces) or
    /// `KelCardSupervisor` (family 1), owned by the caller; null for any other
    /// family or when memory runs out.
    static AbstractCardSupervisor* build(PrinterFamily::PrinterFamilyName family, option::IGDataOptions* card,
                                         option::IGDataOptions* front, option::IGDataOptions* back,
                                         output::ExternalBufferAggregator* aggregator, input::ResourceReaders* readers,
                                         graphic::rectangle::StdLGRectManager* rects, graphic::MediaDefinition* media);
};

} // namespace tavprn::processor::raw::workflow::card
