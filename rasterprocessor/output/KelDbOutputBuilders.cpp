#include "rasterprocessor/output/KelDbOutputBuilders.h"

#include "rasterprocessor/log/InternalLog.h"

namespace tavprn::processor::raw::output {

using tavprn::log::addr;
using tavprn::log::InternalLog;

AbstractKelGDataOutputBuilder::AbstractKelGDataOutputBuilder(const wchar_t* name, option::IGDataOptions* options,
                                                             datamanager::IGDataMemoryManager* memory,
                                                             graphic::MediaDefinition* media)
    : _name(name), _options(options), _memory(memory), _media(media)
{
    log::lifeLine(name, this, true);
}

AbstractKelGDataOutputBuilder::~AbstractKelGDataOutputBuilder()
{
    log::lifeLine(_name, this, false);
}

bool AbstractKelGDataOutputBuilder::init(gprocessor::IGDataProcessor*)
{
    _state = Failed;
    InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%ls::init] [WARNING - second-family panel blocks not available (ptr:%lx)]",
                       _name, addr(this));
    return false;
}

const char* AbstractKelGDataOutputBuilder::getBuffer()
{
    _state = Failed;
    return nullptr;
}

KelCR80YMCOutputBuilder::KelCR80YMCOutputBuilder(option::IGDataOptions* options,
                                                 datamanager::IGDataMemoryManager* memory,
                                                 graphic::MediaDefinition* media)
    : AbstractKelGDataOutputBuilder(L"KelCR80YMCOutputBuilder", options, memory, media)
{
}

KelCR80MonoDbOutputBuilder::KelCR80MonoDbOutputBuilder(datamanager::Data::DataType kind,
                                                       option::IGDataOptions* options,
                                                       datamanager::IGDataMemoryManager* memory,
                                                       graphic::MediaDefinition* media)
    : AbstractKelGDataOutputBuilder(L"KelCR80MonoDbOutputBuilder", options, memory, media), _kind(kind)
{
}

KelCR80UvDbOutputBuilder::KelCR80UvDbOutputBuilder(option::IGDataOptions* options,
                                                   datamanager::IGDataMemoryManager* memory,
                                                   graphic::MediaDefinition* media)
    : AbstractKelGDataOutputBuilder(L"KelCR80UvDbOutputBuilder", options, memory, media)
{
}

} // namespace tavprn::processor::raw::output
