// The order in which the driver-feature converters run over one job. The
// order is part of the result: later converters read keys earlier ones wrote
// (the driver type first of all), override colour mode and halftoning
// (ribbon, then duplex, then printing mode, then halftoning on every face),
// and add their commands in table order.
#pragma once

#include "rasterprocessor/option/converter/OptionsConverterData.h"

namespace tavprn::processor::raw::option {

class OptionsConverterIterator {
public:
    OptionsConverterIterator() = delete;

    using Converter = void (*)(converter::OptionsConverterData* data);
    static constexpr int kConverters = 63;
    /// Slots 6 and 29 convert nothing; they keep their places.
    static const Converter mapping[kConverters];
};

} // namespace tavprn::processor::raw::option
