/*
 * Chooses and allocates the card supervisor for a printer family. Tav gets a `CardSupervisor` that
 * is also given the family as its faces' family, Kel gets a `KelCardSupervisor`, and any other
 * family gets none. Both use nothrow `new`, so a failed allocation gives null rather than
 * throwing, and each outcome is logged.
 */
#include "rasterprocessor/workflow/card/CardSupervisorFactory.h"

#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/workflow/card/CardSupervisor.h"

#include <new>

namespace tavprn::processor::raw::workflow::card {

using tavprn::log::addr;
using tavprn::log::InternalLog;

AbstractCardSupervisor* CardSupervisorFactory::build(PrinterFamily::PrinterFamilyName family,
                                                     option::IGDataOptions* card, option::IGDataOptions* front,
                                                     option::IGDataOptions* back,
                                                     output::ExternalBufferAggregator* aggregator,
                                                     input::ResourceReaders* readers,
                                                     graphic::rectangle::StdLGRectManager* rects,
                                                     graphic::MediaDefinition* media)
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [CardSupervisorFactory::build]");
    AbstractCardSupervisor* built = nullptr;
    switch (family) {
    case PrinterFamily::Tav:
        // Passing `family` again as the faces' family means a card built here always gets faces of
        // its own family.
        built = new (std::nothrow) CardSupervisor(card, front, back, aggregator, readers, rects, media, family);
        InternalLog::print(log::Trace,
                           L"[RAWPROCESSOR] [CardSupervisorFactory::build] [MEM] [ALLOC - NEW CardSupervisor \tPTR: %lx]",
                           addr(built));
        break;
    case PrinterFamily::Kel:
        // The Kel supervisor takes no family argument; its faces are settled by its own class.
        built = new (std::nothrow) KelCardSupervisor(card, front, back, aggregator, readers, rects, media);
        InternalLog::print(log::Trace,
                           L"[RAWPROCESSOR] [CardSupervisorFactory::build] [MEM] [ALLOC - NEW KelCardSupervisor \tPTR: %lx]",
                           addr(built));
        break;
    // An unknown family leaves `built` null, the same result as a failed allocation, so the caller
    // cannot tell the two apart from the return value.
    default:
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [CardSupervisorFactory::build] [WARNING - unknown family %d]",
                           static_cast<int>(family));
        break;
    }
    return built;
}

} // namespace tavprn::processor::raw::workflow::card
