// Names of the setting keys, connectors and value types, and connector masks
// as text. The name tables are constant data, usable from the moment the
// library is loaded; names match exactly (case-sensitive, untrimmed).
#pragma once

#include "tavrel/tavrel_settings.h"

#include <string>
#include <string_view>

namespace tavrel {

class SettingsUtils {
public:
    SettingsUtils() = delete;

    /// The key's name; null for a number outside 0 to 166.
    static const char* keyToString(tavsettings_key_e key);
    /// The key of a name; 0 (Unknown) for an unknown name.
    static tavsettings_key_e keyFromString(const std::string& name);

    /// The name of one connector value; null for any other number (a mask of
    /// two or more flags has no name).
    static const char* connectorToString(tavsettings_connector_e connector);
    /// The connector of a name; 0 (UNKNOWN) for an unknown name.
    static tavsettings_connector_e connectorFromString(const std::string& name);
    /// The names of the flags in the mask, joined by ";" (aliases as they are).
    static std::string connectorsToString(int connectors);
    /// The OR of the flags named in a ";"-separated text; unknown and empty
    /// pieces add nothing.
    static int connectorsFromString(const std::string& text);

    /// The type's name; null for a number outside 0 to 4.
    static const char* typeToString(tavsettings_type_e type);
    /// The type of a name; 0 (UNKNOWN) for an unknown name.
    static tavsettings_type_e typeFromString(const std::string& name);

    /// Widens the aliases in place: DRIVER adds the driver stores, PRINTER adds
    /// PRN; the aliases stay set. The new mask; 0 for a null pointer.
    static int expandAliases(int* connectors);

    /// Whether an XML 1.0 document can carry `text` as an attribute value and
    /// give it back unchanged: UTF-8 throughout (no overlong form, surrogate
    /// or code point past U+10FFFF), and no character XML excludes (a byte
    /// below 0x20 other than tab, line feed and carriage return; U+FFFE and
    /// U+FFFF). Every value a setting holds is such a text.
    static bool isXmlText(std::string_view text);

    /// Document settings are not offered: always false.
    static bool isDocSettingsEnabled(const std::string& name);
};

} // namespace tavrel
