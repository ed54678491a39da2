// Passthrough commands: the features "passthrough" and "RawData" carry
// printer commands that go into the job unchanged, each framed by ESC and CR
// in the aggregator of its place (grammar in PassthroughOptionsParser.h).
// Only the application's own forced settings carry them; their bytes are not
// examined.
#include "rasterprocessor/input/PassthroughOptionsParser.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/option/GpdFeatures.h"
#include "rasterprocessor/option/converter/ConverterSupport.h"
#include "rasterprocessor/option/converter/FeatureReading.h"
#include "rasterprocessor/output/ExternalBufferAggregator.h"

#include <cstring>
#include <new>

namespace tavprn::processor::raw::option {

using namespace converter;
using tavprn::log::addr;
using tavprn::log::InternalLog;

// Each parsed entry goes to the aggregator chosen by its printing tag. The first entry that has no
// aggregator, or that add refuses, stops the loop and returns false. Entries added before it are
// not taken back out, so a failed value can still leave some of its commands in the job.
bool gpd_feature_passthrough::update(OptionsConverterData* data, const char* value)
{
    auto* parser = new (std::nothrow) input::PassthroughOptionsParser();
    InternalLog::print(log::Trace, L"[RAWPROCESSOR] [IPassthroughOptionsParserFactory::build] [MEM] [ALLOC - NEW PassthroughOptionsParser \tPTR: %lx]",
                       addr(parser));
    if (parser == nullptr)
        return false;
    // A value the parser rejects at begin adds no command, yet it still returns true because
    // nothing failed to store.
    if (parser->begin(reinterpret_cast<const unsigned char*>(value), static_cast<int>(std::strlen(value)))) {
        while (parser->next()) {
            output::InternalBufferAggregator* aggregator =
                data->aggregator != nullptr ? data->aggregator->taggedRestrictedAggregator(parser->getPrintingTag()) : nullptr;
            if (aggregator == nullptr || !aggregator->add(parser->getCommand(), parser->getCommandSize(), parser->getPriority(),
                                                          parser->getPersistence(), true)) {
                InternalLog::print(log::Warning, L"[RAWPROCESSOR] [gpd_feature_passthrough::update] [WARNING - Failed to fill aggregator - Abort]");
                InternalLog::print(log::Trace, L"[RAWPROCESSOR] [gpd_feature_passthrough::update][MEM]  [FREE - \t PTR: %lx]",
                                   addr(parser));
                delete parser;
                return false;
            }
        }
    }
    InternalLog::print(log::Trace, L"[RAWPROCESSOR] [gpd_feature_passthrough::update] [MEM] [FREE - \t PTR: %lx]", addr(parser));
    delete parser;
    return true;
}

void gpd_feature_passthrough::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    // Both features are read and added in this order, passthrough first. update's result is
    // ignored, so a failure in one feature does not stop the other.
    for (const char* feature : {"passthrough", "RawData"})
        if (const char* value = readFeature(data, feature))
            update(data, value);
}

} // namespace tavprn::processor::raw::option
