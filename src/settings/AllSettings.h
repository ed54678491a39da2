// The driver's settings vocabulary: the master catalogue of every setting
// (one entry per key, with its type, default, allowed values and stores) and
// the texts of the value enumerations; the settings table of each printer
// model, and the functions that assemble such tables.
#pragma once

#include "src/settings/Setting.h"
#include "src/settings/SettingValues.h"
#include "tavrel/tavrel_device.h"

#include <list>
#include <map>
#include <string>

namespace tavrel {

/// The settings one model offers: one record per key, in key order. A key
/// without a record is a setting the model does not offer.
using SettingsTable = std::map<tavsettings_key_e, Setting>;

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

    /// The settings table of `model` (1 to 51), its own copy made on the first
    /// call; every other number logs an error line and answers the shared
    /// empty table. The reference stays valid until the library is unloaded.
    /// Throws what building the per-model tables throws.
    static const SettingsTable& ByModel(tavrel_model_e model);
};

/// A table of `settings`; a later record of a key replaces an earlier one whole.
SettingsTable toMap(const std::list<Setting>& settings);
/// The union of `tables`: each key's record, whole, from the last table that has it.
SettingsTable merge(const std::list<SettingsTable>& tables);
/// `second` laid over `first`.
SettingsTable merge(SettingsTable first, SettingsTable second);
/// `third` laid over `second` laid over `first`.
SettingsTable merge(SettingsTable first, SettingsTable second, SettingsTable third);

} // namespace tavrel
