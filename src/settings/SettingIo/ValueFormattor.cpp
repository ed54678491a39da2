/*
 * Implements the store formatters: Build picks one by connector, the base passes names and text
 * through, and the subclasses rewrite them from constant tables. The single-file formatter maps
 * setting names to file names and moves contents between raw bytes and Base64. The driver
 * formatter adds or strips "VAL" for a fixed key list. The CUPS formatter renames one option and
 * swaps some values for choice words, falling back to the driver's rule. Static assertions keep
 * the tables sorted and sized, because lookups use binary search.
 */
#include "src/settings/SettingIo/ValueFormattor.h"

#include "logging/Base64Utils.h"
#include "src/settings/Setting.h"
#include "src/settings/SettingIo/PrnValueFormattor.h"
#include "src/settings/SettingsUtils.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace tavrel {

namespace {

// The key's name as the tables spell it; empty for a key without one.
std::string_view nameOf(const Setting& setting)
{
    // A null key name becomes empty, which matches no table row, so such settings pass through
    // unchanged.
    const char* name = setting.GetKeyName();
    return name != nullptr ? std::string_view(name) : std::string_view();
}

// The settings whose driver values carry the prefix, in key order.
constexpr tavsettings_key_e kDriverTargetKeys[] = {
    TAVSETTINGS_KEY_BColorBrightness,     TAVSETTINGS_KEY_BColorContrast,
    TAVSETTINGS_KEY_BMonochromeContrast,  TAVSETTINGS_KEY_BOverlayContrast,
    TAVSETTINGS_KEY_BRwErasingSpeed,      TAVSETTINGS_KEY_BRwErasingTemperature,
    TAVSETTINGS_KEY_BRwPrintingSpeed,     TAVSETTINGS_KEY_BRwPrintingTemperature,
    TAVSETTINGS_KEY_FColorBrightness,     TAVSETTINGS_KEY_FColorContrast,
    TAVSETTINGS_KEY_FMonochromeContrast,  TAVSETTINGS_KEY_FOverlayContrast,
    TAVSETTINGS_KEY_FRwErasingSpeed,      TAVSETTINGS_KEY_FRwErasingTemperature,
    TAVSETTINGS_KEY_FRwPrintingSpeed,     TAVSETTINGS_KEY_FRwPrintingTemperature,
    TAVSETTINGS_KEY_IGIQLABC,             TAVSETTINGS_KEY_IGIQLABM,
    TAVSETTINGS_KEY_IGIQLABY,             TAVSETTINGS_KEY_IGIQLACC,
    TAVSETTINGS_KEY_IGIQLACM,             TAVSETTINGS_KEY_IGIQLACY,
    TAVSETTINGS_KEY_IGMonochromeSpeed,
};
static_assert(std::size(kDriverTargetKeys) == 23);
// binary_search in isDriverTarget and _IsTargetKey needs the keys in ascending enum order.
static_assert(std::is_sorted(std::begin(kDriverTargetKeys), std::end(kDriverTargetKeys)));

// A setting's key names it one to one, so the key decides as its name would.
bool isDriverTarget(const Setting& setting)
{
    return std::binary_search(std::begin(kDriverTargetKeys), std::end(kDriverTargetKeys), setting.GetKey());
}

struct NamePair {
    std::string_view setting;
    std::string_view store;
};

// The single-file store's files, by setting name in byte order.
constexpr NamePair kSoloFiles[] = {
    {"IBColorProfileContent", "custom_backColorProfile"},
    {"IBOverlayDefaultContent", "backOverlay"},
    {"IBOverlaySecondDefaultContent", "backOverlaySecond"},
    {"IBRwCustomBitmap", "IBRwCustomBitmap"},
    {"IBUvContent", "backUvCustom"},
    {"IFColorProfileContent", "custom_frontColorProfile"},
    {"IFOverlayDefaultContent", "overlay"},
    {"IFOverlaySecondDefaultContent", "overlaySecond"},
    {"IFRwCustomBitmap", "IFRwCustomBitmap"},
    {"IFUvContent", "uvCustom"},
    {"IGColorProfileContent", "custom_colorprofile"},
    {"IOverlayCustomContentAfnor", "custom_afnor"},
    {"IOverlayCustomContentIso", "custom_iso"},
    {"IOverlayCustomContentMag", "custom_mag"},
};
// Ties the table to the count published in the header.
static_assert(std::size(kSoloFiles) == SoloFileFormattor::kContentFiles);
// soloFileOf's lower_bound needs the setting names in byte order.
static_assert(std::is_sorted(std::begin(kSoloFiles), std::end(kSoloFiles),
                             [](const NamePair& a, const NamePair& b) { return a.setting < b.setting; }));

// The single-file row of a setting; null for a setting kept elsewhere.
const NamePair* soloFileOf(std::string_view setting)
{
    // Example: "IFUvContent" finds its row and the file "uvCustom"; a name falling between rows
    // lands on a neighbour and fails the equality test.
    const auto it = std::lower_bound(std::begin(kSoloFiles), std::end(kSoloFiles), setting,
                                     [](const NamePair& row, std::string_view name) { return row.setting < name; });
    return it != std::end(kSoloFiles) && it->setting == setting ? it : nullptr;
}

// CUPS option names that differ from the setting name.
constexpr NamePair kCupsOptions[] = {
    {"PaperSize", "PageSize"},
};

struct ChoiceWord {
    std::string_view setting;
    std::string_view value;
    std::string_view choice;
};

// CUPS choice words, by setting and then setting value, in byte order: a
// reading walks one setting's values in that order.
constexpr ChoiceWord kCupsChoices[] = {
    {"Duplex", "HORIZONTAL", "DuplexNoTumble"},
    {"Duplex", "NONE", "None"},
    {"GColorProfileMode", "CUSTOM", "CUSTOMMGT"},
    {"GShortPanelManagement", "CUSTOM", "CUSTOMMGT"},
    {"Resolution", "DPI1200300", "1200dpi"},
    {"Resolution", "DPI300", "300dpi"},
    {"Resolution", "DPI300260", "260dpi"},
    {"Resolution", "DPI600", "600dpi"},
    {"Resolution", "DPI600300", "600dpi"},
};
constexpr bool choicesAreOrdered()
{
    for (std::size_t i = 1; i < std::size(kCupsChoices); ++i) {
        const ChoiceWord& a = kCupsChoices[i - 1];
        const ChoiceWord& b = kCupsChoices[i];
        // Strictly ascending pairs also rule out a repeated setting and value, so each value
        // writes one choice word.
        if (a.setting > b.setting || (a.setting == b.setting && a.value >= b.value))
            return false;
    }
    return true;
}
static_assert(choicesAreOrdered());

} // namespace

// ---- identity -----------------------------------------------------------------

ValueFormattor::ValueFormattor(bool read) : _read(read) {}

ValueFormattor::~ValueFormattor() = default;

// Any connector not listed below gets the identity formatter.
std::unique_ptr<ValueFormattor> ValueFormattor::Build(tavsettings_connector_e connector, bool read)
{
    switch (connector) {
    case TAVSETTINGS_CONNECTOR_DRV:
    case TAVSETTINGS_CONNECTOR_DRVP:
        return std::make_unique<DrvValueFormattor>(read);
    case TAVSETTINGS_CONNECTOR_PRN:
        return std::make_unique<PrnValueFormattor>(read);
    case TAVSETTINGS_CONNECTOR_REG:
    case TAVSETTINGS_CONNECTOR_SOLO:
        return std::make_unique<SoloFileFormattor>(read);
    case TAVSETTINGS_CONNECTOR_CUPS:
        return std::make_unique<CupsValueFormattor>(read);
    default:
        return std::make_unique<ValueFormattor>(read);
    }
}

std::string ValueFormattor::Format(const Setting& setting, const std::string& text) const
{
    // The direction is fixed at construction, so a formatter only ever runs one of the two hooks.
    return _read ? _FormatRead(setting, text) : _FormatWrite(setting, text);
}

std::string ValueFormattor::FormatKey(const std::string& name) const
{
    return name;
}

std::string ValueFormattor::_FormatRead(const Setting& /*setting*/, const std::string& text) const
{
    return text;
}

std::string ValueFormattor::_FormatWrite(const Setting& /*setting*/, const std::string& text) const
{
    return text;
}

// ---- single files -------------------------------------------------------------

SoloFileFormattor::SoloFileFormattor(bool read) : ValueFormattor(read) {}

const std::map<std::string, std::string>& SoloFileFormattor::GetConversionMap()
{
    // Never destroyed: threads may still use it while the process exits.
    static const auto& files = *new const std::map<std::string, std::string>([] {
        // Built once, on the first call, from kSoloFiles; the function-local static makes that
        // first construction thread-safe.
        std::map<std::string, std::string> out;
        for (const NamePair& row : kSoloFiles)
            out.emplace(row.setting, row.store);
        return out;
    }());
    return files;
}

std::string SoloFileFormattor::FormatKey(const std::string& name) const
{
    // The file name is used in both directions; a name outside the table stays as it is.
    const NamePair* row = soloFileOf(name);
    return row != nullptr ? std::string(row->store) : name;
}

std::string SoloFileFormattor::_FormatRead(const Setting& setting, const std::string& text) const
{
    if (soloFileOf(nameOf(setting)) == nullptr)
        return text;
    // Reading turns the file's raw bytes into Base64 text as the setting value; settings outside
    // the table keep the text.
    return tavcore::Base64Utils::encode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), false);
}

std::string SoloFileFormattor::_FormatWrite(const Setting& setting, const std::string& text) const
{
    if (soloFileOf(nameOf(setting)) == nullptr)
        return text;
    // Writing decodes the Base64 value back into the raw bytes the file holds.
    return tavcore::Base64Utils::decode(text);
}

// ---- driver -------------------------------------------------------------------

DrvValueFormattor::DrvValueFormattor(bool read) : ValueFormattor(read) {}

bool DrvValueFormattor::_IsTargetKey(std::string_view name)
{
    // Looks up by name through the key enum, so it agrees with isDriverTarget on the same list.
    const tavsettings_key_e key = SettingsUtils::keyFromString(std::string(name));
    return std::binary_search(std::begin(kDriverTargetKeys), std::end(kDriverTargetKeys), key);
}

std::string DrvValueFormattor::_FormatRead(const Setting& setting, const std::string& text) const
{
    // The prefix is stripped only when present: "VAL10" reads as "10", a bare "10" stays "10", and
    // a non-target key keeps "VAL10".
    if (isDriverTarget(setting) && text.starts_with(kPrefix))
        return text.substr(kPrefix.size());
    return text;
}

std::string DrvValueFormattor::_FormatWrite(const Setting& setting, const std::string& text) const
{
    // Example: a brightness of "10" is written as "VAL10".
    if (isDriverTarget(setting))
        return std::string(kPrefix) + text;
    return text;
}

// ---- CUPS ---------------------------------------------------------------------

CupsValueFormattor::CupsValueFormattor(bool read) : DrvValueFormattor(read) {}

std::string CupsValueFormattor::FormatKey(const std::string& name) const
{
    // Example: "PaperSize" is known to CUPS as "PageSize"; every other name is unchanged.
    for (const NamePair& row : kCupsOptions)
        if (row.setting == name)
            return std::string(row.store);
    return name;
}

std::string CupsValueFormattor::_FormatRead(const Setting& setting, const std::string& text) const
{
    const std::string_view name = nameOf(setting);
    // Example: Resolution "600dpi" tries DPI600 first and, if the setting refuses it, DPI600300;
    // with neither allowed, the text goes to the driver's rule.
    for (const ChoiceWord& row : kCupsChoices) {
        if (row.setting != name || row.choice != text)
            continue;
        const std::string value(row.value);
        if (setting.IsValidValue(value))
            return value;
    }
    return DrvValueFormattor::_FormatRead(setting, text);
}

std::string CupsValueFormattor::_FormatWrite(const Setting& setting, const std::string& text) const
{
    const std::string_view name = nameOf(setting);
    // Both DPI600 and DPI600300 write "600dpi"; values without a choice word still get the
    // driver's prefix when their key is a target.
    for (const ChoiceWord& row : kCupsChoices)
        if (row.setting == name && row.value == text)
            return std::string(row.choice);
    return DrvValueFormattor::_FormatWrite(setting, text);
}

} // namespace tavrel
