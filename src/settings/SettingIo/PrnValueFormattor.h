// The printer store's formatter: the printer's commands and codes of the
// settings it keeps.
#pragma once

#include "src/settings/SettingIo/ValueFormattor.h"

namespace tavrel {

class PrnValueFormattor : public ValueFormattor {
public:
    explicit PrnValueFormattor(bool read);

    /// A reading formatter: the printer's read command of the setting. A
    /// writing formatter, and a setting without a printer command: the name.
    std::string FormatKey(const std::string& name) const override;

protected:
    /// The printer's reply as the setting's value.
    std::string _FormatRead(const Setting& setting, const std::string& text) const override;
    /// The printer's complete write command of the value.
    std::string _FormatWrite(const Setting& setting, const std::string& text) const override;
};

} // namespace tavrel
