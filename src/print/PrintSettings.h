// The settings of one print job, kept by its print session: the job's print
// settings (records of the keys the connected model offers as print options,
// each value checked by the model's record) and the forced settings (free
// name and value texts handed on without any check).
//
// Every value enters the job through one storing rule (`set`): a key the
// model does not offer as a print option, or a value its record refuses,
// changes nothing. A ribbon type or a rewritable card type that enters the
// job also sets the printing mode that goes with it; storing over an entry
// already in the job changes that entry alone.
//
// Values and forced names are kept as given, line breaks included (a
// passthrough value read from a command file holds some): the exported job
// configuration escapes them (PrintExecutionData::settingsToLines), and a
// value that cannot reach the printer fails the job when it is prepared.
#pragma once

#include "src/ribbons/Ribbon.h"
#include "src/settings/AllSettings.h"
#include "src/settings/Setting.h"
#include "src/settings/SettingValues.h"
#include "src/settings/SettingsHandler.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace tavrel {

class Connection;

class PrintSettings : public SettingsHandler {
public:
    /// Empty and not initialised, on the table of the model the connection's
    /// transport reports. The connection outlives the settings.
    explicit PrintSettings(Connection& connection);
    ~PrintSettings() override;

    // ---- Settings-handler operations ----
    /// The model's table holds the key, print option or not.
    bool IsSettingAvailable(tavsettings_key_e key) const override;
    /// The storing rule.
    bool WriteSetting(tavsettings_key_e key, const std::string& value) override;
    /// The job's entry; null when absent (the model's table is not consulted).
    Setting* ReadSetting(tavsettings_key_e key) override;
    /// Card flipper, JIS magnetic encoder and rewritable 2-in-1 mode from the
    /// printer's status; false, outputs untouched, when it cannot be read.
    bool GetPrinterOptions(bool& hasFlip, bool& hasJisMagEnc, bool& rw2in1Mode) const override;
    int GetRibbonType() const override;
    tavrel_model_e GetModel() const override;

    // ---- Initialisations: each starts from empty settings and forced settings ----
    /// The model's defaults, Duplex when the model allows it, then every rule;
    /// the rules' result.
    bool init_auto();
    /// The driver stores' values over the defaults, then the rules at level 0;
    /// false when a setting with more than one allowed value could not be read.
    bool init_from_driver();
    /// The defaults, Duplex, "D2T2" and the ribbon of that type; false (the
    /// ribbon left out) when the catalogue or the model refuses it.
    bool init_with_ribbon(Ribbon::Type type);
    /// The defaults, "RW_2IN1" and the card; false (the card left out) when
    /// the model refuses either.
    bool init_with_rw_card(GRwCard card);

    /// Reads the key again from the printer (its model default when that
    /// fails) and stores it by the storing rule.
    void sync(tavsettings_key_e key);

    // ---- Settings ----
    /// The model offers the key as a print option.
    bool isKeyValid(tavsettings_key_e key) const;
    bool hasKey(tavsettings_key_e key) const { return _settings.count(key) != 0; }
    std::size_t count() const { return _settings.size(); }
    bool hasKeyAt(int index) const { return index >= 0 && static_cast<std::size_t>(index) < _settings.size(); }
    /// The key at that position in key order; 0 when out of range.
    tavsettings_key_e keyAt(int index) const;
    /// No setting and no forced setting.
    bool isEmpty() const { return _settings.empty() && _forcedSettings.empty(); }
    /// The entry's value; the shared empty text when absent.
    const std::string& value(tavsettings_key_e key) const;
    /// 0 when absent.
    int intValue(tavsettings_key_e key) const;
    /// false when absent.
    bool boolValue(tavsettings_key_e key) const;
    /// The model's default; the shared empty text when the model lacks the key.
    const std::string& getDefaultValue(tavsettings_key_e key) const;
    /// The model's record; a shared empty record when the model lacks the key.
    const Setting& getModelSetting(tavsettings_key_e key) const;

    /// The storing rule, for any value `Setting::SetValue` takes (text,
    /// NUL-terminated text, int, bool).
    template <typename Value>
    bool set(tavsettings_key_e key, const Value& value);
    /// True when an entry was erased.
    bool remove(tavsettings_key_e key) { return _settings.erase(key) != 0; }
    /// Empties settings and forced settings; the settings count as initialised.
    void clear();

    // ---- Forced settings, ordered byte-wise by name ----
    /// Inserts or overwrites. A change that cannot be made (memory ran out)
    /// leaves the entries as they were, marks them lost (forcedSettingLost)
    /// and passes the exception on.
    void setForcedSetting(std::string_view name, std::string_view value);
    /// True when an entry was erased; a removal that cannot be made marks the
    /// entries lost as above.
    bool removeForcedSetting(std::string_view name);
    /// Whether a change of the forced settings could not be made since they
    /// were last emptied: the job would print without it, so it is refused.
    bool forcedSettingLost() const { return _forcedSettingLost; }
    /// Marks the forced settings lost (a change that may not have been made).
    void loseForcedSetting() { _forcedSettingLost = true; }
    bool hasForcedSetting(const std::string& name) const { return _forcedSettings.count(name) != 0; }
    /// The shared empty text when absent.
    const std::string& forcedSetting(const std::string& name) const;
    std::size_t forcedSettingsCount() const { return _forcedSettings.size(); }
    bool hasForcedSetting(std::size_t index) const { return index < _forcedSettings.size(); }
    /// The name at that position; the shared empty text when out of range.
    const std::string& forcedSettingKey(int index) const;
    const std::map<std::string, std::string>& forcedSettings() const { return _forcedSettings; }

    bool isInitialised() const { return _initialised; }

private:
    static const SettingsTable& _getModelSettings(Connection& connection);
    /// What a key entering the job brings with it.
    void _entered(tavsettings_key_e key);
    bool _load(bool fromDriver);
    void _enableDuplex();

    Connection& _connection;
    const SettingsTable* _modelSettings;
    bool _initialised = false;
    std::map<tavsettings_key_e, Setting> _settings;
    std::map<std::string, std::string> _forcedSettings;
    bool _forcedSettingLost = false;
};

template <typename Value>
bool PrintSettings::set(tavsettings_key_e key, const Value& value)
{
    if (!isKeyValid(key))
        return false;
    if (const auto it = _settings.find(key); it != _settings.end())
        return it->second.SetValue(value);
    Setting entry = _modelSettings->at(key);
    if (!entry.SetValue(value))
        return false;
    _settings.emplace(key, std::move(entry));
    _entered(key);
    return true;
}

} // namespace tavrel
