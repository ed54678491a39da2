// Value formatters: how one store names a setting and writes its value. A
// formatter works in one direction, fixed when it is built: a reading one
// turns store text into a setting value, a writing one a setting value into
// store text. The formatters keep no state besides that direction, and their
// tables are constant, so any thread may use them.
#pragma once

#include "tavrel/tavrel_settings.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace tavrel {

class Setting;

/// The identity formatter, and the base of every store's formatter.
class ValueFormattor {
public:
    explicit ValueFormattor(bool read);
    ValueFormattor(const ValueFormattor&) = delete;
    ValueFormattor& operator=(const ValueFormattor&) = delete;
    virtual ~ValueFormattor();

    /// The formatter of a store: DRV and DRVP the driver's, PRN the
    /// printer's, REG and SOLO the single-file store's, CUPS the CUPS
    /// store's; the identity formatter for any other connector.
    static std::unique_ptr<ValueFormattor> Build(tavsettings_connector_e connector, bool read);

    /// Store text to setting value when reading, setting value to store text
    /// when writing.
    std::string Format(const Setting& setting, const std::string& text) const;
    /// The name under which the store knows the setting named `name`.
    virtual std::string FormatKey(const std::string& name) const;

    bool IsRead() const { return _read; }

protected:
    virtual std::string _FormatRead(const Setting& setting, const std::string& text) const;
    virtual std::string _FormatWrite(const Setting& setting, const std::string& text) const;

private:
    bool _read;
};

/// The single-file store: the settings of its name table live in one file
/// each, raw; their setting value is the file's Base64 text.
class SoloFileFormattor : public ValueFormattor {
public:
    explicit SoloFileFormattor(bool read);

    /// Setting name to file name, in ascending order of the setting name.
    static const std::map<std::string, std::string>& GetConversionMap();
    /// The settings of that table: contents kept one file each, in Base64.
    static constexpr std::size_t kContentFiles = 14;

    /// The file name of a setting of the table; other names unchanged.
    std::string FormatKey(const std::string& name) const override;

protected:
    std::string _FormatRead(const Setting& setting, const std::string& text) const override;
    std::string _FormatWrite(const Setting& setting, const std::string& text) const override;
};

/// The driver's stores mark the values of some numeric settings with "VAL".
class DrvValueFormattor : public ValueFormattor {
public:
    explicit DrvValueFormattor(bool read);

    static constexpr std::string_view kPrefix = "VAL";
    /// The 23 settings whose values carry the prefix, by name.
    static bool _IsTargetKey(std::string_view name);

protected:
    /// "VAL10" of a target key reads as "10"; every other text unchanged.
    std::string _FormatRead(const Setting& setting, const std::string& text) const override;
    /// A target key's value gets the prefix; every other value unchanged.
    std::string _FormatWrite(const Setting& setting, const std::string& text) const override;
};

/// CUPS: its own name for the paper size and its own choice words for a few
/// values; every other value as the driver writes it.
class CupsValueFormattor : public DrvValueFormattor {
public:
    explicit CupsValueFormattor(bool read);

    std::string FormatKey(const std::string& name) const override;

protected:
    /// The first setting value (in byte order) whose choice word is the text
    /// and that the setting allows; else the driver's reading of the text.
    std::string _FormatRead(const Setting& setting, const std::string& text) const override;
    std::string _FormatWrite(const Setting& setting, const std::string& text) const override;
};

} // namespace tavrel
