// What the converters do with their data besides reading features: reach the
// option sets, add printer commands to the aggregators, bind files to
// resource slots.
#pragma once

#include "rasterprocessor/input/ResourceReaders.h"
#include "rasterprocessor/option/JobOptions.h"
#include "rasterprocessor/option/converter/OptionsConverterData.h"
#include "rasterprocessor/output/InternalBufferAggregator.h"
#include "rasterprocessor/utils/Types.h"

namespace tavprn::processor::raw::option::converter {

using Keys = TavGdiOptions::Keys;
using Persistence = output::AggregatePersistence::AggregatePersistenceType;

/// The two faces, front first.
inline constexpr tavprn::type::CardFace kFaces[] = {tavprn::type::Front, tavprn::type::Back};

/// Whether the data has job options with their four sets.
bool usable(const OptionsConverterData* data);

inline IGDataOptions* documentSet(const OptionsConverterData* data)
{
    return data->jobOptions->getDocumentOptions();
}
inline IGDataOptions* cardSet(const OptionsConverterData* data)
{
    return data->jobOptions->getCardOptions();
}
inline IGDataOptions* faceSet(const OptionsConverterData* data, tavprn::type::CardFace face)
{
    return face == tavprn::type::Back ? data->jobOptions->getBackFaceOptions() : data->jobOptions->getFrontFaceOptions();
}
inline void setBothFaces(const OptionsConverterData* data, Keys key, int value)
{
    data->jobOptions->setBothFacesOptions(key, value);
}
inline int documentOption(const OptionsConverterData* data, Keys key)
{
    return documentSet(data)->getOption(key);
}
inline bool isMainFamily(const OptionsConverterData* data)
{
    return data->family == PrinterFamily::Tav;
}
/// The head (FH, BH) or tail (FT, BT) place of a face.
inline tavprn::type::PrintingTagsType facePlace(tavprn::type::CardFace face, bool head)
{
    if (face == tavprn::type::Back)
        return head ? tavprn::type::BH : tavprn::type::BT;
    return head ? tavprn::type::FH : tavprn::type::FT;
}

/// Adds the bytes as one entry (no framing) to the aggregator of `tag`;
/// false when that place has no aggregator or memory runs out.
bool addCommand(const OptionsConverterData* data, tavprn::type::PrintingTagsType tag, const void* bytes, int length,
                unsigned short priority, Persistence persistence);
/// A printf-style command formatted into 256 bytes and added without its NUL.
bool addFormatted(const OptionsConverterData* data, tavprn::type::PrintingTagsType tag, unsigned short priority,
                  Persistence persistence, const char* format, ...) __attribute__((format(printf, 5, 6)));

/// Puts a file reader of the path into the resource slot.
void bindFile(const OptionsConverterData* data, const char* path, input::ResourceReaders::ResourceType slot);

} // namespace tavprn::processor::raw::option::converter
