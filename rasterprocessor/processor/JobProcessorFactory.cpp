/*
 * Maps a processor type and printer family to a new job processor that the caller owns; only the
 * raw type yields one.
 */
#include "rasterprocessor/processor/JobProcessorFactory.h"

#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/processor/RawProcessor.h"

#include <new>

namespace tavprn::processor {

using tavprn::log::InternalLog;

IJobProcessor* JobProcessorFactory::build(PrintJobProcessorType type, raw::PrinterFamily::PrinterFamilyName family)
{
    if (type != Raw) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [JobProcessorFactory::build] [WARNING unknown processor type %d]",
                           static_cast<int>(type));
        return nullptr;
    }
    // A nothrow allocation, so running out of memory gives null instead of throwing.
    return new (std::nothrow) raw::RawProcessor(family);
}

} // namespace tavprn::processor
