/*
 * Holds the converters' shared helpers: a check that the job options and all four sets exist,
 * which callers need before using the header's unchecked accessors, and the ways a converter adds
 * a command to a tag's aggregator or binds a file to a resource slot.
 */
#include "rasterprocessor/option/converter/ConverterSupport.h"

#include "rasterprocessor/output/ExternalBufferAggregator.h"

#include <cstdarg>
#include <cstdio>

namespace tavprn::processor::raw::option::converter {

bool usable(const OptionsConverterData* data)
{
    const JobOptions* options = data != nullptr ? data->jobOptions : nullptr;
    return options != nullptr && options->getDocumentOptions() != nullptr && options->getCardOptions() != nullptr &&
           options->getFrontFaceOptions() != nullptr && options->getBackFaceOptions() != nullptr;
}

bool addCommand(const OptionsConverterData* data, tavprn::type::PrintingTagsType tag, const void* bytes, int length,
                unsigned short priority, Persistence persistence)
{
    if (data->aggregator == nullptr)
        return false;
    // Each tag has its own restricted aggregator; a tag without one yields null, and the add
    // answers false.
    output::InternalBufferAggregator* aggregator = data->aggregator->taggedRestrictedAggregator(tag);
    return aggregator != nullptr &&
           aggregator->add(static_cast<const unsigned char*>(bytes), length, priority, persistence, false);
}

bool addFormatted(const OptionsConverterData* data, tavprn::type::PrintingTagsType tag, unsigned short priority,
                  Persistence persistence, const char* format, ...)
{
    char command[256];
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf answers the length the whole text needs, so a 300-character command answers 300
    // and the next line adds only the 255 bytes that fit.
    const int length = std::vsnprintf(command, sizeof command, format, arguments);
    va_end(arguments);
    if (length < 0)
        return false;
    return addCommand(data, tag, command, length < static_cast<int>(sizeof command) ? length : sizeof command - 1, priority,
                      persistence);
}

void bindFile(const OptionsConverterData* data, const char* path, input::ResourceReaders::ResourceType slot)
{
    // Without resource readers the path is dropped and no failure is reported.
    if (data->resourceReaders != nullptr)
        data->resourceReaders->set(const_cast<char*>(path), slot, input::IResourceReader::File);
}

} // namespace tavprn::processor::raw::option::converter
