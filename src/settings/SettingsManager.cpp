/*
 * Binds the settings of one printer model to the stores that hold their values: the printer
 * itself, CUPS, a configuration file and single files. Initialisation finds the model and store
 * name, loads the model's settings, then registers one reader and one writer per connector and
 * selects the driver connectors. Pull, Push and Sync move values between the in-memory records in
 * `_settings` and whichever stores are selected. Single writes and reads check that the selected
 * stores cover the key, and check a text value's length and XML-safety, before a value is kept.
 * One of the Initialize overloads must run before the other methods, because it is what fills
 * `_settings` and the stores.
 */
#include "src/settings/SettingsManager.h"

#include "logging/LogSite.h"
#include "src/com/Cache.h"
#include "src/com/Connection.h"
#include "src/com/Context.h"
#include "src/com/Device.h"
#include "src/com/DeviceFinder.h"
#include "src/com/TavConnection.h"
#include "src/com/io/ConnectionIo.h"
#include "src/settings/SettingIo/PrinterSettingStore.h"
#include "src/settings/SettingIo/ValueFormattor.h"
#include "src/settings/SettingIo/unix/CupsSettingStore.h"
#include "src/settings/SettingIo/unix/FileKeyValueBuffer.h"
#include "src/settings/SettingIo/unix/FileSettingStores.h"
#include "src/settings/SettingsUtils.h"

#include <algorithm>
#include <list>
#include <type_traits>
#include <utility>

TAVREL_LOG_SOURCE("../../src/settings/SettingsManager")

namespace tavrel {

namespace {

// Gives log lines an empty name instead of a null pointer for keys that keyToString cannot name.
const char* nameOf(tavsettings_key_e key)
{
    const char* name = SettingsUtils::keyToString(key);
    return name ? name : "";
}

// Every three input bytes, with the last group rounded up, become four characters; for example, 4
// bytes give (4 + 2) / 3 * 4 = 8.
constexpr std::size_t base64Size(std::size_t bytes)
{
    return (bytes + 2) / 3 * 4;
}

// The largest values a store gives back: a configuration file and a single
// file's content in Base64.
static_assert(FileKeyValueBuffer::kMaxFileBytes < SettingsManager::kMaxValueBytes);
// Because of these bounds, a value that the configuration-file or single-file store gives back is
// never refused by `_Holds` for its length alone.
static_assert(base64Size(SoloFileSettingReader::kMaxFileBytes) < SettingsManager::kMaxValueBytes);
static_assert(SettingsManager::kMaxValueBytes < SettingsManager::kMaxImportBytes);
// The largest export of what the stores give back: every single-file content
// in Base64; the single file kept as text (srvAddress) and the two
// configuration files with each byte written as a six-byte reference
// ("&quot;"); 64 KiB for the markup of every element and the printer's and
// CUPS's short values. Only setters and imports need to check the rest.
static_assert(SoloFileFormattor::kContentFiles * base64Size(SoloFileSettingReader::kMaxFileBytes) +
                  6 * (SoloFileSettingReader::kMaxFileBytes + 2 * FileKeyValueBuffer::kMaxFileBytes) +
                  (std::size_t{64} << 10) <=
              SettingsManager::kMaxSettingsExportBytes);

} // namespace

SettingsManager::SettingsManager() = default;
SettingsManager::~SettingsManager() = default;

// ---- Initialisation ----

bool SettingsManager::_InternalInitialize(const std::string& name, TavConnection* connection)
{
    // The device list is searched only for plain printer names; for a URI, the model comes from
    // the connection below.
    std::list<Device> devices;
    if (!Connection::nameIsUri(name))
        devices = DeviceFinder::findAll();

    // Stores can be added only once. This check comes before `_model` or `_settings` is touched,
    // so a second call leaves the first initialisation intact.
    if (_reader.HasStores() || _writer.HasStores()) {
        TAV_LOG_ERROR << "Trying to initialize a second time: initialization will fail";
        return false;
    }

    // When several devices have the same name, the last one sets the model and the device id
    // becomes the store name.
    _model = TAVREL_MODEL_INVALID;
    for (const Device& device : devices) {
        if (device.name() == name) { // the last match wins
            _model = device.model();
            _storeName = device.id();
        }
    }
    // Without a matching device and without a connection, the model stays TAVREL_MODEL_INVALID.
    if (connection != nullptr && _model == TAVREL_MODEL_INVALID) {
        _model = connection->io()->model();
        _storeName = name;
    }

    // The brand, derived from the model, is passed to the file stores and the Cache.
    _brand = Device::findBrand(_model);
    _settings = AllSettings::ByModel(_model);
    // Returning here leaves the printer name, the connection and the stores unset.
    if (_settings.empty()) {
        TAV_LOG_ERROR << "No settings found for model " << static_cast<int>(_model);
        return false;
    }

    _printerName = name;
    _connection = connection;

    // The printer store works through the connection, which may be null; the CUPS and file stores
    // are keyed by `_storeName`.
    _reader.AddReader(TAVSETTINGS_CONNECTOR_PRN, new PrinterSettingReader(connection));
    _writer.AddWriter(TAVSETTINGS_CONNECTOR_PRN, new PrinterSettingWriter(connection));
    _reader.AddReader(TAVSETTINGS_CONNECTOR_CUPS, new CupsSettingReader(_storeName));
    _writer.AddWriter(TAVSETTINGS_CONNECTOR_CUPS, new CupsSettingWriter(_storeName));
    _reader.AddReader(TAVSETTINGS_CONNECTOR_CONF, new ConfFileSettingReader(_storeName, _brand));
    _writer.AddWriter(TAVSETTINGS_CONNECTOR_CONF, new ConfFileSettingWriter(_storeName, _brand));
    _reader.AddReader(TAVSETTINGS_CONNECTOR_SOLO, new SoloFileSettingReader(_storeName, _brand));
    _writer.AddWriter(TAVSETTINGS_CONNECTOR_SOLO, new SoloFileSettingWriter(_storeName, _brand));

    // Only the driver connectors are active at first; SelectReaders and SelectWriters can change
    // the set later.
    _reader.SelectReaders(TAVSETTINGS_CONNECTOR_DRIVER);
    _writer.SelectWriters(TAVSETTINGS_CONNECTOR_DRIVER);
    return true;
}

bool SettingsManager::Initialize(Connection& connection)
{
    // If the connection is not a TavConnection, the dynamic_cast gives null, and the model must
    // then come from the device list.
    if (connection.type() != 1)
        return false;
    return _InternalInitialize(connection.io()->name(), dynamic_cast<TavConnection*>(&connection));
}

bool SettingsManager::Initialize(const std::string& name, void* context)
{
    // A context whose connection was closed holds none: it counts as no context.
    const Context* c = Context::fromHandle(context);
    // A handle that fromHandle does not resolve also counts as no context.
    return _InternalInitialize(name, c ? c->tavConnection() : nullptr);
}

void SettingsManager::Initialize(tavrel_model_e model)
{
    const char* modelName = tavrel_get_model_name(model);
    _printerName = std::string("model://") + (modelName ? modelName : "");
    _model = model;
    _settings = AllSettings::ByModel(model);
    if (_settings.empty())
        TAV_LOG_ERROR << "No settings found for model " << static_cast<int>(model);

    // No-op stores are added only when none exist yet, so a collection that already has real
    // stores keeps them.
    if (!_reader.HasStores() && !_writer.HasStores()) {
        _reader.AddReader(TAVSETTINGS_CONNECTOR_UNKNOWN, new NoOpSettingReader());
        _writer.AddWriter(TAVSETTINGS_CONNECTOR_UNKNOWN, new NoOpSettingWriter());
        _reader.SelectReaders(TAVSETTINGS_CONNECTOR_UNKNOWN);
        _writer.SelectWriters(TAVSETTINGS_CONNECTOR_UNKNOWN);
    }

    // The defaults are pushed, which goes to the no-op writer when this call added it.
    ResetToDefault();

    // If the collection has a Duplex key that accepts "HORIZONTAL", the rules run with every low
    // level bit set, so that the keys tied to duplex follow that value.
    const auto duplex = _settings.find(TAVSETTINGS_KEY_Duplex);
    if (duplex != _settings.end() && duplex->second.SetValue("HORIZONTAL"))
        ApplyRules(0xFFFF);
}

// ---- Stores and transfers ----

void SettingsManager::SelectReaders(int mask)
{
    _reader.SelectReaders(mask);
}

void SettingsManager::SelectWriters(int mask)
{
    _writer.SelectWriters(mask);
}

// A failed read does not stop the loop. A BLOB setting that fails falls back to its default
// without failing the pull; any other failure makes the result false.
bool SettingsManager::Pull()
{
    bool result = true;
    for (auto& [key, setting] : _settings) {
        if (!_reader.IsCompatible(&setting) || _Read(setting))
            continue;
        if (setting.GetType() == TAVSETTINGS_TYPE_BLOB) {
            TAV_LOG_WARN << "Couldn't obtain data setting " << nameOf(key) << ", using default value instead";
            setting.ResetToDefault();
        } else {
            TAV_LOG_ERROR << "Pull: error pulling key " << nameOf(key);
            result = false;
        }
    }
    return result;
}

// Stops at the first write that fails, so the settings after it in iteration order are not
// written.
bool SettingsManager::Push()
{
    for (auto& [key, setting] : _settings) {
        if (_writer.IsCompatible(&setting) && !_writer.Set(&setting)) {
            TAV_LOG_ERROR << "Push: error pushing key " << nameOf(key);
            return false;
        }
    }
    return true;
}

// A setting that either side does not cover is skipped and counts as a success.
bool SettingsManager::_SyncSingle(Setting& setting)
{
    if (!_reader.IsCompatible(&setting) || !_writer.IsCompatible(&setting))
        return true;
    if (!_Read(setting)) {
        TAV_LOG_ERROR << "Sync: error reading key " << nameOf(setting.GetKey());
        return false;
    }
    if (!_writer.Set(&setting)) {
        TAV_LOG_ERROR << "Sync: error writing key " << nameOf(setting.GetKey());
        return false;
    }
    return true;
}

bool SettingsManager::_SyncAllBut(std::initializer_list<tavsettings_key_e> skipped)
{
    bool result = true;
    // `_SyncSingle` is evaluated before `&&`, so every key is still synced after an earlier
    // failure.
    for (auto& [key, setting] : _settings)
        if (std::find(skipped.begin(), skipped.end(), key) == skipped.end())
            result = _SyncSingle(setting) && result;
    return result;
}

// The printing mode is synced first because its value decides which of the other two keys is
// synced. For example, with "RW_2IN1", GRwCard is synced and GRibbonType is skipped; with "D2T2",
// the reverse; with any other value, neither. If the mode itself fails, the other keys are still
// synced without both, and the result is false.
bool SettingsManager::Sync()
{
    constexpr tavsettings_key_e ribbon = TAVSETTINGS_KEY_GRibbonType;
    constexpr tavsettings_key_e rwCard = TAVSETTINGS_KEY_GRwCard;
    constexpr tavsettings_key_e mode = TAVSETTINGS_KEY_GPrintingMode;

    const auto printingMode = _settings.find(mode);
    if (printingMode == _settings.end())
        return _SyncAllBut({ribbon, rwCard});
    if (!_SyncSingle(printingMode->second)) {
        _SyncAllBut({ribbon, rwCard, mode});
        return false;
    }
    const std::string& value = printingMode->second.GetValue();
    if (value == "D2T2")
        return _SyncAllBut({rwCard, mode});
    if (value == "RW_2IN1")
        return _SyncAllBut({ribbon, mode});
    return _SyncAllBut({ribbon, rwCard, mode});
}

// Every in-memory value is reset first; the result is that of the push that follows.
bool SettingsManager::ResetToDefault()
{
    for (auto& [key, setting] : _settings)
        setting.ResetToDefault();
    return Push();
}

// ---- Single settings and queries ----

unsigned long SettingsManager::GetCollectionSize() const
{
    return _settings.size();
}

// The index counts along the collection's iteration order, stepping with `std::next`; an index
// past the end gives TAVREL_KEY_Unknown.
tavsettings_key_e SettingsManager::GetKey(unsigned long index) const
{
    if (index >= _settings.size())
        return TAVSETTINGS_KEY_Unknown;
    return std::next(_settings.begin(), static_cast<long>(index))->first;
}

bool SettingsManager::ContainsKey(tavsettings_key_e key) const
{
    return _settings.count(key) != 0;
}

Setting* SettingsManager::GetSetting(tavsettings_key_e key)
{
    const auto it = _settings.find(key);
    return it == _settings.end() ? nullptr : &it->second;
}

bool SettingsManager::IsReadable(tavsettings_key_e key) const
{
    const auto it = _settings.find(key);
    return it != _settings.end() && _reader.IsCompatible(&it->second);
}

bool SettingsManager::IsWritable(tavsettings_key_e key) const
{
    const auto it = _settings.find(key);
    return it != _settings.end() && _writer.IsCompatible(&it->second);
}

bool SettingsManager::IsSettingAvailable(tavsettings_key_e key) const
{
    return ContainsKey(key);
}

// Only text values get the length, XML and `_Fits` checks here; a bool or int value is left to
// `Setting::SetValue` to accept or refuse.
template <typename V>
bool SettingsManager::_WriteValue(tavsettings_key_e key, const V& value)
{
    Setting* setting = GetSetting(key);
    if (setting == nullptr || !_writer.IsCompatible(setting)) {
        TAV_LOG_WARN << "Setting " << static_cast<int>(key) << " is not compatible";
        return false;
    }
    TAV_LOG_TRACE << "Setting " << static_cast<int>(key) << " is compatible";
    if constexpr (std::is_same_v<V, std::string>) {
        if (!_Holds(*setting, value) || !_Fits(key, value))
            return false;
    }
    // A refused value keeps the old one; a failed write keeps the new one.
    return setting->SetValue(value) && _writer.Set(setting);
}

// Applies the same two tests as `_Holds`, without logging.
bool SettingsManager::MayHold(std::string_view value)
{
    return value.size() <= kMaxValueBytes && SettingsUtils::isXmlText(value);
}

bool SettingsManager::_Holds(const Setting& setting, std::string_view value)
{
    if (value.size() > kMaxValueBytes) {
        TAV_LOG_ERROR << "The value of " << nameOf(setting.GetKey()) << " is refused: " << value.size()
                      << " bytes, longer than " << kMaxValueBytes;
        return false;
    }
    if (!SettingsUtils::isXmlText(value)) {
        TAV_LOG_ERROR << "The value of " << nameOf(setting.GetKey())
                      << " is refused: it holds a byte an XML document cannot carry";
        return false;
    }
    return true;
}

// The copy lets a value refused by `_Holds` restore the previous record. A failed Get returns
// false without restoring it.
bool SettingsManager::_Read(Setting& setting)
{
    Setting before = setting;
    if (!_reader.Get(&setting))
        return false;
    if (_Holds(setting, setting.GetValue()))
        return true;
    setting = std::move(before);
    return false;
}

bool SettingsManager::WriteSetting(tavsettings_key_e key, const std::string& value)
{
    return _WriteValue(key, value);
}

bool SettingsManager::WriteBoolSetting(tavsettings_key_e key, bool value)
{
    return _WriteValue(key, value);
}

bool SettingsManager::WriteIntSetting(tavsettings_key_e key, int value)
{
    return _WriteValue(key, value);
}

// On success, answers the manager's own record, freshly read from the stores. The answer is null
// for an absent key, a key the readers do not cover, or a failed read.
Setting* SettingsManager::ReadSetting(tavsettings_key_e key)
{
    Setting* setting = GetSetting(key);
    if (setting == nullptr || !_reader.IsCompatible(setting) || !_Read(*setting))
        return nullptr;
    return setting;
}

// The rules run only when the UpdatedByDrv flag reads back as true; the answer is then whether
// that run changed any key.
bool SettingsManager::CheckIfUpdatedByDrv()
{
    const Setting* updated = ReadSetting(TAVSETTINGS_KEY_UpdatedByDrv);
    if (updated == nullptr || !updated->GetBoolValue())
        return false;
    return ApplyRules(false);
}

// The ribbon comes from the Cache for this printer name and brand, not from the settings; the
// answer is -1 when the cache holds no ribbon information.
int SettingsManager::GetRibbonType() const
{
    ColorRibbonInfo ribbon;
    if (!Cache(_printerName, _brand).get(&ribbon))
        return -1;
    return ribbon.type;
}

bool SettingsManager::GetPrinterOptions(bool& hasFlip, bool& hasJisMagEnc, bool& rw2in1Mode) const
{
    PrinterInfo info;
    if (!Cache(_printerName, _brand).get(&info))
        return false;
    hasFlip = info.hasFlip;
    hasJisMagEnc = info.hasJisMagEnc;
    rw2in1Mode = info.rw2In1Mode; // not kept by the cache: false
    return true;
}

tavrel_model_e SettingsManager::GetModel() const
{
    return _model;
}

} // namespace tavrel
