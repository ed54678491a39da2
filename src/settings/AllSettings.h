// The driver's settings vocabulary: the master catalogue of every setting
// (one entry per key, with its type, default, allowed values and stores) and
// the texts of the value enumerations.
#pragma once

#include "src/settings/Setting.h"
#include "src/settings/SettingValues.h"

#include <map>
#include <string>

namespace tavrel {

class AllSettings {
public:
    AllSettings() = delete;

    /// The master catalogue: keys 1 to 165, each entry with an empty value.
    /// Built on the first call, read-only afterwards.
    static const std::map<tavsettings_key_e, Setting>& Get();
    /// The key's entry; the shared empty setting (key 0) when it has none.
    static const Setting& GetGlobalSetting(tavsettings_key_e key);
    /// The same by key name; an unknown name gives the empty setting.
    static const Setting& GetGlobalSetting(const std::string& name);

    /// The member's text; the shared empty text for a number that is no
    /// member. The reference stays valid until the process exits.
    template <SettingValueEnum E>
    static const std::string& toString(E value);
    /// True with `*out` set when `text` is exactly a member's text; otherwise
    /// false and `*out` untouched.
    template <SettingValueEnum E>
    static bool fromString(const std::string& text, E* out);
};

} // namespace tavrel
