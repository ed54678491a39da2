/*
 * Holds a job's print settings for one connection: the model's table of allowed settings, picked
 * once from the connection's model, and the job's own values copied from that table. The init_
 * functions reset the values through _load, from the defaults or from the driver stores, then add
 * Duplex, a ribbon or a rewritable card, and run the rules. A second map of forced settings, keyed
 * by name, sits beside the values; a flag records that a change to it threw. The settings-handler
 * operations answer lookups on values and on the printer's options, ribbon and model.
 */
#include "src/print/PrintSettings.h"

#include "logging/LogSite.h"
#include "src/com/Connection.h"
#include "src/com/HardwareStatus.h"
#include "src/com/io/ConnectionIo.h"
#include "src/ribbons/Ribbons.h"
#include "src/settings/SettingsManager.h"
#include "src/settings/SettingsUtils.h"

#include <iterator>
#include <memory>

TAVREL_LOG_SOURCE("../../src/print/PrintSettings")

namespace tavrel {

namespace {

// A static empty string, so the references that lookups return for missing keys stay valid.
const std::string& emptyText()
{
    static const std::string empty;
    return empty;
}

const char* keyName(tavsettings_key_e key)
{
    return SettingsUtils::keyToString(key);
}

} // namespace

// The model table is chosen once here; a connection without io gets the table of
// TAVREL_MODEL_INVALID.
PrintSettings::PrintSettings(Connection& connection)
    : _connection(connection), _modelSettings(&_getModelSettings(connection))
{
}

PrintSettings::~PrintSettings() = default;

const SettingsTable& PrintSettings::_getModelSettings(Connection& connection)
{
    ConnectionIo* io = connection.io();
    return AllSettings::ByModel(io != nullptr ? io->model() : TAVREL_MODEL_INVALID);
}

// ---- Settings-handler operations ----

bool PrintSettings::IsSettingAvailable(tavsettings_key_e key) const
{
    // Asks the model table, not the job's values, so a key counts as available even before it is
    // loaded.
    return _modelSettings->count(key) != 0;
}

bool PrintSettings::WriteSetting(tavsettings_key_e key, const std::string& value)
{
    return set(key, value);
}

Setting* PrintSettings::ReadSetting(tavsettings_key_e key)
{
    const auto it = _settings.find(key);
    // A pointer into the map: it stays valid until its entry is removed or clear() runs.
    return it != _settings.end() ? &it->second : nullptr;
}

bool PrintSettings::GetPrinterOptions(bool& hasFlip, bool& hasJisMagEnc, bool& rw2in1Mode) const
{
    const std::unique_ptr<HardwareStatus> status = _connection.allocStatusPtr();
    // The three outputs are left untouched unless a status is allocated and the status read
    // returns 0.
    if (!status || _connection.getStatus(status.get(), Connection::STATUS_INTERNAL) != 0)
        return false;
    hasFlip = status->isOn(TAVREL_FLAG_CFG_20);      // card flipper present
    hasJisMagEnc = status->isOn(TAVREL_FLAG_CFG_06); // JIS magnetic encoder
    rw2in1Mode = status->isOn(TAVREL_FLAG_CFG_16);   // rewritable printing mode on
    return true;
}

int PrintSettings::GetRibbonType() const
{
    return _connection.getRibbonType();
}

tavrel_model_e PrintSettings::GetModel() const
{
    return _connection.model();
}

// ---- Initialisations ----

bool PrintSettings::init_auto()
{
    // Unlike init_from_driver, the result is only that of the rules, run here with 0xFFFF.
    _load(false);
    _enableDuplex();
    return ApplyRules(0xFFFF);
}

bool PrintSettings::init_from_driver()
{
    const bool result = _load(true);
    // The result reports only whether every setting was read; the rules run either way.
    ApplyRules(0);
    return result;
}

bool PrintSettings::init_with_ribbon(Ribbon::Type type)
{
    _load(false);
    _enableDuplex();
    set(TAVSETTINGS_KEY_GPrintingMode, AllSettings::toString(GPrintingMode_D2T2));
    const auto ribbon = Ribbons::itByType(type);
    if (ribbon == Ribbons::allRibbons().end()) {
        TAV_LOG_ERROR << "Invalid ribbon value: " << static_cast<int>(type);
        type = Ribbon::UNKNOWN;
    }
    // type is UNKNOWN whenever the lookup found nothing, so the && stops before ribbon->second is
    // read from the end iterator.
    if (type != Ribbon::UNKNOWN && set(TAVSETTINGS_KEY_GRibbonType, ribbon->second.gpdCode))
        return true;
    TAV_LOG_WARN << "Could not set ribbon " << static_cast<int>(type) << " the GRibbonType setting will be left empty";
    remove(TAVSETTINGS_KEY_GRibbonType);
    ApplyRules(0);
    return false;
}

bool PrintSettings::init_with_rw_card(GRwCard card)
{
    _load(false);
    const std::string& cardText = AllSettings::toString(card);
    // If the printing mode cannot be set, the card is not tried; either failure removes GRwCard
    // and runs the rules.
    if (set(TAVSETTINGS_KEY_GPrintingMode, AllSettings::toString(GPrintingMode_RW_2IN1)) &&
        set(TAVSETTINGS_KEY_GRwCard, cardText)) {
        ApplyRules(0);
        return true;
    }
    TAV_LOG_WARN << "Could not set rw card type " << cardText << " the GRwCard setting will be left empty";
    remove(TAVSETTINGS_KEY_GRwCard);
    ApplyRules(0);
    return false;
}

void PrintSettings::sync(tavsettings_key_e key)
{
    // Starts from the model default and replaces it only when the printer answers, so an unread
    // setting goes back to its default; a failed set is not reported.
    std::string text = getDefaultValue(key);
    SettingsManager manager;
    manager.Initialize(_connection);
    manager.SelectReaders(TAVSETTINGS_CONNECTOR_PRINTER);
    if (const Setting* read = manager.ReadSetting(key))
        text = read->GetValue();
    set(key, text);
}

bool PrintSettings::_load(bool fromDriver)
{
    // clear() also drops the forced settings and their lost flag before anything is loaded.
    clear();
    // The manager reads the driver stores, the ones it selects by default.
    std::unique_ptr<SettingsManager> manager;
    if (fromDriver) {
        manager = std::make_unique<SettingsManager>();
        manager->Initialize(_connection);
    }
    bool result = true;
    for (const auto& [key, record] : *_modelSettings) {
        // Only PRN options become job settings; the model's other records are skipped.
        if (!record.IsPrnOption())
            continue;
        // Copies the model record and resets it, so a reload never keeps a value from before.
        Setting& entry = _settings.insert_or_assign(key, record).first->second;
        entry.ResetToDefault();
        if (!manager)
            continue;
        const Setting* read = manager->ReadSetting(key);
        if (read == nullptr) {
            // A setting with a single allowed value cannot differ from its
            // default. A free-text setting counts: its empty allowed-values
            // text is one allowed value, the empty text.
            if (record.GetAllowedValues().size() == 1) {
                TAV_LOG_INFO << "Could not read setting " << keyName(key)
                             << " but it only has a single possible value";
            } else {
                TAV_LOG_WARN << "Could not read setting " << keyName(key) << " the default value will be used instead";
                // Only an unread setting with more than one allowed value makes the load report
                // failure.
                result = false;
            }
            continue;
        }
        set(key, read->GetValue());
    }
    _initialised = true;
    return result;
}

void PrintSettings::_enableDuplex()
{
    // A model without Duplex gets an empty record, which takes any text.
    Setting& duplex = _settings.try_emplace(TAVSETTINGS_KEY_Duplex).first->second;
    const std::string& horizontal = AllSettings::toString(Duplex_HORIZONTAL);
    // Where HORIZONTAL is not allowed, the value is left as it was.
    if (duplex.IsValidValue(horizontal))
        duplex.SetValue(horizontal);
}

void PrintSettings::_entered(tavsettings_key_e key)
{
    // A ribbon type means D2T2 printing, and the rules run with 3 after it; a rewritable card sets
    // the RW_2IN1 mode and runs no rules.
    if (key == TAVSETTINGS_KEY_GRibbonType) {
        set(TAVSETTINGS_KEY_GPrintingMode, AllSettings::toString(GPrintingMode_D2T2));
        ApplyRules(3);
    } else if (key == TAVSETTINGS_KEY_GRwCard) {
        set(TAVSETTINGS_KEY_GPrintingMode, AllSettings::toString(GPrintingMode_RW_2IN1));
    }
}

// ---- Settings ----

bool PrintSettings::isKeyValid(tavsettings_key_e key) const
{
    const auto it = _modelSettings->find(key);
    // True only for keys this model knows and that are PRN options; it says nothing about whether
    // the job holds a value.
    return it != _modelSettings->end() && it->second.IsPrnOption();
}

tavsettings_key_e PrintSettings::keyAt(int index) const
{
    if (!hasKeyAt(index))
        return TAVSETTINGS_KEY_Unknown;
    // The index counts in the map's key order, walking from the start each time; hasKeyAt sets the
    // range.
    return std::next(_settings.begin(), index)->first;
}

const std::string& PrintSettings::value(tavsettings_key_e key) const
{
    const auto it = _settings.find(key);
    return it != _settings.end() ? it->second.GetValue() : emptyText();
}

int PrintSettings::intValue(tavsettings_key_e key) const
{
    const auto it = _settings.find(key);
    // A missing key reads as 0 here and as false in boolValue.
    return it != _settings.end() ? it->second.GetIntValue() : 0;
}

bool PrintSettings::boolValue(tavsettings_key_e key) const
{
    const auto it = _settings.find(key);
    return it != _settings.end() && it->second.GetBoolValue();
}

const std::string& PrintSettings::getDefaultValue(tavsettings_key_e key) const
{
    const auto it = _modelSettings->find(key);
    return it != _modelSettings->end() ? it->second.GetDefaultStringValue() : emptyText();
}

const Setting& PrintSettings::getModelSetting(tavsettings_key_e key) const
{
    // Unknown keys get one shared, default-built Setting rather than an error.
    static const Setting empty;
    const auto it = _modelSettings->find(key);
    return it != _modelSettings->end() ? it->second : empty;
}

void PrintSettings::clear()
{
    _settings.clear();
    _forcedSettings.clear();
    _forcedSettingLost = false;
    // An emptied set counts as initialised, so settings() does not load the defaults into it
    // again.
    _initialised = true;
}

// ---- Forced settings ----

void PrintSettings::setForcedSetting(std::string_view name, std::string_view value)
{
    try {
        // The value first: an entry is never left half made (an empty value).
        std::string text(value);
        // The value string is built before the entry exists, then swapped in, so an entry is never
        // left holding a partial value.
        _forcedSettings.try_emplace(std::string(name)).first->second.swap(text);
    } catch (...) {
        // Any throw, even one raised before the map changed, marks the forced set as lost and is
        // passed on to the caller.
        _forcedSettingLost = true;
        throw;
    }
}

bool PrintSettings::removeForcedSetting(std::string_view name)
{
    try {
        // Answers whether a name was there; building the key string can throw, which also sets the
        // lost flag.
        return _forcedSettings.erase(std::string(name)) != 0;
    } catch (...) {
        _forcedSettingLost = true;
        throw;
    }
}

const std::string& PrintSettings::forcedSetting(const std::string& name) const
{
    const auto it = _forcedSettings.find(name);
    return it != _forcedSettings.end() ? it->second : emptyText();
}

const std::string& PrintSettings::forcedSettingKey(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= _forcedSettings.size())
        return emptyText();
    // Indices count in name order; one out of range gives the empty text.
    return std::next(_forcedSettings.begin(), index)->first;
}

} // namespace tavrel
