/*
 * Wraps each processor's own step in debug lines and two pixel-tracker passes, and ties the
 * lifetimes of a chain's links together. A concrete _process ends in handOn, so a processor's
 * second tracker pass runs only after every later processor has returned. Deleting the head frees
 * the whole chain, because each destructor deletes its successor.
 */
#include "rasterprocessor/gprocessor/DataProcessor.h"

#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/log/PixelTracker.h"

namespace tavprn::processor::raw::gprocessor {

using tavprn::log::addr;
using tavprn::log::InternalLog;

bool GDataProcessorBase::process(IGDataManager* data, IGDataMemoryManager* memory, MediaDefinition* media)
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [GDataProcessorBase::process] START");
    // Names are short ASCII texts.
    wchar_t label[64] = {};
    const char* name = getName();
    // At most 63 characters are copied, each through unsigned char so bytes above 127 stay
    // positive. The zeroed array keeps a terminator, and a null name gives an empty label.
    for (std::size_t i = 0; name != nullptr && name[i] != '\0' && i + 1 < sizeof label / sizeof label[0]; ++i)
        label[i] = static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
    log::PixelTracker::trackPixels(data, label);
    const bool result = _process(data, memory, media);
    log::PixelTracker::trackPixels(data, label);
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [GDataProcessorBase::process] END");
    return result;
}

GenericCompositeProcessor::GenericCompositeProcessor(IGDataProcessor* next, const wchar_t* lifeName)
    : _next(next), _lifeName(lifeName)
{
    if (_lifeName != nullptr)
        log::lifeLine(_lifeName, this, true);
}

GenericCompositeProcessor::~GenericCompositeProcessor()
{
    if (_lifeName != nullptr)
        log::lifeLine(_lifeName, this, false);
    if (_next != nullptr) {
        InternalLog::print(log::Trace,
                           L"[RAWPROCESSOR] [GenericCompositeProcessor::~GenericCompositeProcessor] [MEM] [IGDataProcessor FREE - \tPTR: %lx]",
                           addr(_next));
        delete _next;
    }
}

} // namespace tavprn::processor::raw::gprocessor
