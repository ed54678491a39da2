// One driver setting: its key, the stores that carry it, how its value is
// typed and checked, its default, its allowed values and its current value.
// Every value is text; an empty value means "not set". A plain copyable
// value: a copy copies the constant default's pointer, never its text (the
// built-in overlay bitmaps are held that way).
#pragma once

#include "src/settings/SettingValues.h"
#include "tavrel/tavrel_settings.h"

#include <list>
#include <string>
#include <vector>

namespace tavrel {

/// How the configuration-file store saves a setting.
enum SaveBehavior : int {
    SaveAlways = 0,
    RemoveWhenDefault = 1, // removed from the file while the value equals the default
};

class Setting {
public:
    /// A default for a constructor: a text, and a constant text with static
    /// lifetime that overrides it when not null. An empty text with a null
    /// pointer keeps the catalogue's default.
    struct DefaultValue {
        std::string text;
        const char* constant = nullptr;
    };

    /// Key 0, no connectors, type UNKNOWN, empty texts, SaveAlways.
    Setting();
    /// The master catalogue's constructor: the value stays empty.
    Setting(tavsettings_key_e key, bool prnOption, int connectors, tavsettings_type_e type, const DefaultValue& def,
            const std::string& allowedValues, SaveBehavior saveBehavior);
    /// A setting of `key` made from its master entry (never its value); a given
    /// default replaces the master's, a non-empty allowed-values text replaces
    /// the master's. Throws std::runtime_error for a key the master lacks.
    Setting(tavsettings_key_e key, const DefaultValue& def, const std::string& allowedValues);
    /// From the master entry, with the default number `def`.
    Setting(tavsettings_key_e key, int def);
    /// From the master entry, with the default number `def` and the bounds
    /// "first,second".
    Setting(tavsettings_key_e key, int def, int first, int second);
    /// From the master entry, with the text of `def` as default (a non-member
    /// keeps the master's) and the texts of `allowed` in list order, joined by
    /// "," (a non-member adds an empty text).
    template <SettingValueEnum E>
    Setting(tavsettings_key_e key, E def, const std::list<E>& allowed);

    Setting(const Setting&) = default;
    Setting(Setting&&) = default;
    Setting& operator=(const Setting&) = default;
    Setting& operator=(Setting&&) = default;
    ~Setting() = default;

    tavsettings_key_e GetKey() const { return _key; }
    void SetKey(tavsettings_key_e key) { _key = key; }
    /// The key's name; null for a key without one.
    const char* GetKeyName() const;

    bool IsPrnOption() const { return _prnOption; }
    void SetPrnOption(bool prnOption) { _prnOption = prnOption; }
    int GetConnectors() const { return _connectors; }
    void SetConnectors(int connectors) { _connectors = connectors; }
    tavsettings_type_e GetType() const { return _type; }
    void SetType(tavsettings_type_e type) { _type = type; }
    SaveBehavior GetSaveBehavior() const { return _saveBehavior; }

    /// The default text; the constant default is not consulted.
    const std::string& GetDefaultStringValue() const { return _defaultValue; }
    /// The effective default: the constant default when set, else the default text.
    const char* GetDefaultConstCharValue() const;
    /// Both parts replaced; a null pointer clears the constant default.
    void SetDefaultValue(const DefaultValue& def);
    /// The decimal text of `value`; clears the constant default.
    void SetDefaultIntValue(int value);
    /// The default text as a number; 0 when it is none.
    int GetDefaultIntValue() const;
    bool GetDefaultBoolValue() const;

    const std::vector<std::string>& GetAllowedValues() const { return _allowedValues; }
    const std::string& GetAllowedValuesString() const { return _allowedValuesString; }
    /// The text and its split at every "," (empty pieces kept, nothing trimmed).
    void SetAllowedValues(const std::string& allowedValues);

    bool IsEmpty() const { return _value.empty(); }
    const std::string& GetValue() const { return _value; }
    const char* GetConstCharValue() const { return _value.c_str(); }
    /// The value when set, else the effective default.
    const char* GetValueOrDefault() const;

    /// Checked by type: BLOB, TEXT and UNKNOWN take any text; LIST one of the
    /// allowed texts exactly; INT a number between the two allowed bounds.
    bool IsValidValue(const std::string& text) const;
    /// Stores the text exactly as given when it is valid; otherwise false and
    /// the value unchanged.
    bool SetValue(const std::string& text);
    /// A null pointer gives false.
    bool SetValue(const char* text);
    bool SetValue(int value);
    /// "ON"/"OFF" for a LIST, "1"/"0" for an INT, the empty text otherwise.
    bool SetValue(bool value);
    /// The value as a number; otherwise an error line and the default number.
    int GetIntValue() const;
    /// True for "ON" in a LIST and "1" in an INT.
    bool GetBoolValue() const;
    /// The value equals the effective default.
    bool IsDefaultValue() const;
    /// The value becomes the effective default.
    void ResetToDefault();

    /// The value as a print job receives it: unchanged for the printer's own
    /// settings (DEV, DEVG), in the driver's form for the driver's (DRV,
    /// DRVP), unchanged for a setting of exactly REG or exactly REG2, empty
    /// otherwise.
    std::string GetPrnOption() const;
    /// The effective default in the same form.
    std::string GetDefaultPrnOption() const;

private:
    std::string _ToPrnOption(const char* text) const;
    bool _IsValidListValue(const std::string& text) const;
    bool _IsValidIntValue(const std::string& text) const;
    bool _ToBool(const std::string& text) const;
    std::string _FromBool(bool value) const;
    static bool _ToInt(const std::string& text, int* out);
    static std::string _FromInt(int value);

    tavsettings_key_e _key = TAVSETTINGS_KEY_Unknown;
    bool _prnOption = false;
    int _connectors = 0;
    tavsettings_type_e _type = TAVSETTINGS_TYPE_UNKNOWN;
    std::string _defaultValue;
    const char* _constDefaultValue = nullptr;
    std::string _allowedValuesString;
    std::vector<std::string> _allowedValues;
    std::string _value;
    SaveBehavior _saveBehavior = SaveAlways;
};

} // namespace tavrel
