// What every option converter receives: the default options, the job's
// options, its options text, command aggregators, text rectangles, printer
// family and resource slots. The converter frame (OptionsConverter.h) owns
// the options text; everything else is borrowed from the job.
#pragma once

#include "rasterprocessor/processor/PrinterFamily.h"

#include <functional>
#include <map>
#include <string>

namespace tavprn::processor::raw {
namespace option {
class JobOptions;
class IExternalInterSettingsReader;
} // namespace option
namespace output {
class ExternalBufferAggregator;
}
namespace graphic::rectangle {
class StdLGRectManager;
}
namespace input {
class ResourceReaders;
}
} // namespace tavprn::processor::raw

namespace tavprn::processor::raw::option::converter {

class OptionsConverterData {
public:
    /// Fills the default options from a text of lines (LF), read two at a
    /// time, a key line then a value line: a pair with an empty line as read
    /// is skipped, every white-space character is removed from both, and the
    /// first occurrence of a key wins; a last key line alone is dropped. A
    /// null or empty text leaves the map empty, with a warning.
    void setDefaultOptions(const std::string* text);
    /// The default value of a key, or null.
    const char* getDefaultValue(const char* key) const;

    std::map<std::string, std::string, std::less<>> defaultOptions;
    JobOptions* jobOptions = nullptr;
    /// Null when the job has no options bundle.
    IExternalInterSettingsReader* settings = nullptr;
    output::ExternalBufferAggregator* aggregator = nullptr;
    graphic::rectangle::StdLGRectManager* rectManager = nullptr;
    /// Always null in this library.
    void* driverContext = nullptr;
    PrinterFamily::PrinterFamilyName family = PrinterFamily::Tav;
    input::ResourceReaders* resourceReaders = nullptr;
};

} // namespace tavprn::processor::raw::option::converter
