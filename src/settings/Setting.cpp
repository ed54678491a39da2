/*
 * Implements Setting, a key's metadata with a text default and a text value that is checked by
 * type before it is stored. The catalogue constructors copy a master entry from AllSettings::Get()
 * and then replace its default or allowed values; the int and enum constructors delegate there
 * first and build their texts afterwards. Reads fall back from the value to the constant default
 * and then to the default text. IsValidValue gates every SetValue overload, and GetPrnOption
 * chooses a form from the connector bits.
 */
#include "src/settings/Setting.h"

#include "logging/LogSite.h"
#include "logging/StringUtils.h"
#include "src/settings/AllSettings.h"
#include "src/settings/SettingIo/ValueFormattor.h"
#include "src/settings/SettingsUtils.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

TAVREL_LOG_SOURCE("../../src/settings/Setting")

namespace tavrel {

Setting::Setting() = default;

Setting::Setting(tavsettings_key_e key, bool prnOption, int connectors, tavsettings_type_e type,
                 const DefaultValue& def, const std::string& allowedValues, SaveBehavior saveBehavior)
    : _key(key), _prnOption(prnOption), _connectors(connectors), _type(type), _saveBehavior(saveBehavior)
{
    SetDefaultValue(def);
    SetAllowedValues(allowedValues);
}

Setting::Setting(tavsettings_key_e key, const DefaultValue& def, const std::string& allowedValues) : _key(key)
{
    const auto& catalogue = AllSettings::Get();
    const auto it = catalogue.find(key);
    if (it == catalogue.end())
        throw std::runtime_error("Setting not referenced in AllSettings::Get() map.");
    // Every field but the key and the value comes from the master, so a setting made here starts
    // unset.
    const Setting& master = it->second;
    _prnOption = master._prnOption;
    _saveBehavior = master._saveBehavior;
    _connectors = master._connectors;
    _type = master._type;
    _defaultValue = master._defaultValue;
    _constDefaultValue = master._constDefaultValue;
    _allowedValuesString = master._allowedValuesString;
    _allowedValues = master._allowedValues;
    // A null constant with an empty text means "keep the master's", so an empty default cannot be
    // given through this constructor.
    if (def.constant != nullptr || !def.text.empty())
        SetDefaultValue(def);
    if (!allowedValues.empty())
        SetAllowedValues(allowedValues);
}

Setting::Setting(tavsettings_key_e key, int def) : Setting(key, DefaultValue{}, std::string())
{
    // The delegation supplies the master's type and connectors; the number then replaces any
    // constant default too.
    SetDefaultIntValue(def);
}

Setting::Setting(tavsettings_key_e key, int def, int first, int second) : Setting(key, DefaultValue{}, std::string())
{
    SetDefaultIntValue(def);
    // The bounds are stored as given, e.g. "10,1"; _IsValidIntValue orders them itself.
    SetAllowedValues(_FromInt(first) + "," + _FromInt(second));
}

template <SettingValueEnum E>
Setting::Setting(tavsettings_key_e key, E def, const std::list<E>& allowed)
    : Setting(key, DefaultValue{AllSettings::toString(def)}, std::string())
{
    // A "," follows a text only when another element follows and something
    // was written already: non-members add empty texts, and may leave empty
    // entries or a trailing ",".
    std::string joined;
    // For example, if the first element's text is empty, nothing is written yet and no ","
    // follows, so {non-member, B} joins to "B".
    for (auto it = allowed.begin(); it != allowed.end(); ++it) {
        joined += AllSettings::toString(*it);
        if (std::next(it) != allowed.end() && !joined.empty())
            joined += ',';
    }
    SetAllowedValues(joined);
}

#define TAVREL_TYPED_SETTING(id, type) template Setting::Setting(tavsettings_key_e, type, const std::list<type>&);
TAVREL_SETTING_VALUE_ENUMS(TAVREL_TYPED_SETTING)
#undef TAVREL_TYPED_SETTING

const char* Setting::GetKeyName() const
{
    return SettingsUtils::keyToString(_key);
}

const char* Setting::GetDefaultConstCharValue() const
{
    // The constant wins even over a non-empty default text.
    return _constDefaultValue != nullptr ? _constDefaultValue : _defaultValue.c_str();
}

void Setting::SetDefaultValue(const DefaultValue& def)
{
    _defaultValue = def.text;
    _constDefaultValue = def.constant;
}

void Setting::SetDefaultIntValue(int value)
{
    _defaultValue = _FromInt(value);
    _constDefaultValue = nullptr;
}

int Setting::GetDefaultIntValue() const
{
    int value = 0;
    // A default that is no number, such as "ON" for a LIST, reads as 0.
    return _ToInt(_defaultValue, &value) ? value : 0;
}

bool Setting::GetDefaultBoolValue() const
{
    // Only the default text is read, never the constant default.
    return _ToBool(_defaultValue);
}

void Setting::SetAllowedValues(const std::string& allowedValues)
{
    std::vector<std::string> pieces = tavcore::StringUtils::split(allowedValues, ',');
    _allowedValuesString = allowedValues;
    _allowedValues = std::move(pieces);
}

const char* Setting::GetValueOrDefault() const
{
    // An empty value counts as unset, so a stored empty text also yields the default.
    return _value.empty() ? GetDefaultConstCharValue() : _value.c_str();
}

bool Setting::IsValidValue(const std::string& text) const
{
    switch (_type) {
    case TAVSETTINGS_TYPE_INT:
        return _IsValidIntValue(text);
    case TAVSETTINGS_TYPE_LIST:
        return _IsValidListValue(text);
    default: // BLOB, TEXT, UNKNOWN and any other number
        return true;
    }
}

bool Setting::SetValue(const std::string& text)
{
    if (!IsValidValue(text))
        return false;
    _value = text;
    return true;
}

bool Setting::SetValue(const char* text)
{
    // A null pointer is refused before a std::string is built from it, because building one from
    // null is undefined.
    return text != nullptr && SetValue(std::string(text));
}

bool Setting::SetValue(int value)
{
    return SetValue(_FromInt(value));
}

bool Setting::SetValue(bool value)
{
    // For other types the empty text is always valid, so this leaves the value unset.
    return SetValue(_FromBool(value));
}

int Setting::GetIntValue() const
{
    int value = 0;
    if (_ToInt(_value, &value))
        return value;
    TAV_LOG_ERROR << "GetIntValue: " << _value << " is not a valid int value";
    // A bad value falls back to the default number, which is itself 0 when not numeric.
    return GetDefaultIntValue();
}

bool Setting::GetBoolValue() const
{
    return _ToBool(_value);
}

bool Setting::IsDefaultValue() const
{
    // An unset value equals the default only when the effective default is empty.
    return _constDefaultValue != nullptr ? _value == _constDefaultValue : _value == _defaultValue;
}

void Setting::ResetToDefault()
{
    if (_constDefaultValue != nullptr)
        _value = _constDefaultValue;
    else
        _value = _defaultValue;
}

std::string Setting::GetPrnOption() const
{
    return _ToPrnOption(_value.c_str());
}

std::string Setting::GetDefaultPrnOption() const
{
    return _ToPrnOption(GetDefaultConstCharValue());
}

std::string Setting::_ToPrnOption(const char* text) const
{
    const std::string value = text != nullptr ? text : "";
    // Order matters: DEV or DEVG wins over DRV bits, and REG or REG2 counts only alone, so REG
    // with any other bit gives the empty text.
    if ((_connectors & (TAVSETTINGS_CONNECTOR_DEV | TAVSETTINGS_CONNECTOR_DEVG)) != 0)
        return value;
    if ((_connectors & (TAVSETTINGS_CONNECTOR_DRV | TAVSETTINGS_CONNECTOR_DRVP)) != 0) {
        // The driver's writing formatter, also for a setting of DRVP alone.
        const DrvValueFormattor formatter(false);
        return formatter.Format(*this, value);
    }
    if (_connectors == TAVSETTINGS_CONNECTOR_REG || _connectors == TAVSETTINGS_CONNECTOR_REG2)
        return value;
    return std::string();
}

bool Setting::_IsValidListValue(const std::string& text) const
{
    return std::find(_allowedValues.begin(), _allowedValues.end(), text) != _allowedValues.end();
}

bool Setting::_IsValidIntValue(const std::string& text) const
{
    int a = 0;
    int b = 0;
    int v = 0;
    // INT needs exactly two numeric bounds, e.g. "1,10": "5" passes, "11" fails, and one bad bound
    // refuses every text.
    if (_allowedValues.size() != 2 || !_ToInt(_allowedValues[0], &a) || !_ToInt(_allowedValues[1], &b) ||
        !_ToInt(text, &v))
        return false;
    return std::min(a, b) <= v && v <= std::max(a, b);
}

bool Setting::_ToBool(const std::string& text) const
{
    switch (_type) {
    case TAVSETTINGS_TYPE_LIST:
        // Exact and case-sensitive: "on" is false.
        return text == "ON";
    case TAVSETTINGS_TYPE_INT:
        return text == "1";
    default:
        return false;
    }
}

std::string Setting::_FromBool(bool value) const
{
    switch (_type) {
    case TAVSETTINGS_TYPE_LIST:
        return value ? "ON" : "OFF";
    case TAVSETTINGS_TYPE_INT:
        return value ? "1" : "0";
    default:
        return std::string();
    }
}

bool Setting::_ToInt(const std::string& text, int* out)
{
    return out != nullptr && tavcore::StringUtils::toInt(text, *out);
}

std::string Setting::_FromInt(int value)
{
    // Sixteen bytes hold the longest 32-bit int text, "-2147483648", with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

} // namespace tavrel
