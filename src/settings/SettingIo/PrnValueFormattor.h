// The printer store's formatter: the printer's commands and codes of the
// settings it keeps.
#pragma once

#include "src/settings/SettingIo/ValueFormattor.h"

#include <span>
#include <string_view>

namespace tavrel {

class PrnValueFormattor : public ValueFormattor {
public:
    /// One setting value and the printer's code for it.
    struct CodePair {
        std::string_view value;
        std::string_view code;
    };

    /// The printer's commands of one setting: its read command, its write
    /// command with "%s" standing for the code, and the codes of its values
    /// (none: the value is the code). List order decides: a read takes the
    /// first pair of the code, a write the first pair of the value.
    struct Command {
        std::string_view name;
        std::string_view read;
        std::string_view write;
        std::span<const CodePair> codes;
    };

    explicit PrnValueFormattor(bool read);

    /// Every setting the printer keeps, in ascending byte order of the name.
    static std::span<const Command> Commands();
    /// The commands of the setting named `name`; null when the printer has none.
    static const Command* FindCommand(std::string_view name);
    /// The code a write sends for `value` (empty: nothing is sent).
    static std::string_view CodeOf(const Command& command, std::string_view value);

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
