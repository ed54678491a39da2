// The conversion of one options bundle: the options text is read into its
// own settings reader (owned here), the default options are loaded, and
// `convert` runs every converter of OptionsConverterIterator.h in table
// order over the job's options, aggregators, rectangles and resource slots.
#pragma once

#include "rasterprocessor/option/converter/OptionsConverterData.h"
#include "rasterprocessor/processor/PrinterFamily.h"

#include <string>

namespace tavprn::bundle {
class Bundle;
}

namespace tavprn::processor::raw::option {

class OptionsConverter {
public:
    /// Reads the bundle's payload as the options text (when a bundle is
    /// given) and logs it; the other arguments are borrowed.
    OptionsConverter(tavprn::bundle::Bundle* bundle, JobOptions* jobOptions, output::ExternalBufferAggregator* aggregator,
                     graphic::rectangle::StdLGRectManager* rectManager, void* driverContext,
                     PrinterFamily::PrinterFamilyName family, std::string* defaultOptions,
                     input::ResourceReaders* resourceReaders);
    OptionsConverter(const OptionsConverter&) = delete;
    OptionsConverter& operator=(const OptionsConverter&) = delete;
    virtual ~OptionsConverter();

    /// Runs the 63 converters: 0, or 1 (nothing run) without the job options
    /// and their four sets or without an options text; 1 too when an option
    /// or a command could not be stored (memory ran out).
    int convert();
    /// The value of a feature of the options text, or null.
    const char* getFeatureOption(const char* key) const;

    converter::OptionsConverterData* data() { return &_data; }

private:
    converter::OptionsConverterData _data;
};

} // namespace tavprn::processor::raw::option
