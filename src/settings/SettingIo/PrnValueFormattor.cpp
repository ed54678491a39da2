#include "src/settings/SettingIo/PrnValueFormattor.h"

namespace tavrel {

// A setting without a printer command passes through unchanged: its name is
// the command, the reply its value and its value the command sent.

PrnValueFormattor::PrnValueFormattor(bool read) : ValueFormattor(read) {}

std::string PrnValueFormattor::FormatKey(const std::string& name) const
{
    return name;
}

std::string PrnValueFormattor::_FormatRead(const Setting& /*setting*/, const std::string& text) const
{
    return text;
}

std::string PrnValueFormattor::_FormatWrite(const Setting& /*setting*/, const std::string& text) const
{
    return text;
}

} // namespace tavrel
