// The settings handle's exported functions: each forwards to its
// tavrel::SettingsManager (the functions ending in 2 to the per-model
// catalogue). They answer booleans, counts, texts, keys or -1, never a return
// code (but TavSettings_ApplyColorConfig): so no -6 for a bad argument, no
// -60 preset and no connection opened. Every function writes one entry line,
// then answers its fixed null result for a null handle or pointer, or for
// anything the manager throws (after an error line).
#include "tavrel/tavrel_settings.h"

#include "logging/LogSite.h"
#include "logging/StringUtils.h"
#include "src/settings/AllSettings.h"
#include "src/settings/SettingsManager.h"
#include "src/settings/SettingsUtils.h"
#include "src/tavrel_p.h"
#include "src/utils/FileUtils.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <string>

// Names the log source that every entry line and error line below uses.
TAVREL_LOG_SOURCE("../../src/c/settings")

using tavrel::SettingsManager;

// Applications lay the option records out as 512 bytes: a name, then a value.
static_assert(sizeof(tavsettings_option_s) == 512 && offsetof(tavsettings_option_s, value) == 256);

namespace {

/// The frame of a settings function: the entry line at debug level on
/// construction, then `run` or `on` around the body.
class SettingsFrame {
public:
    /// Entry line: name "(...)".
    SettingsFrame(int line, const char* name) noexcept : _line(line), _name(name)
    {
        // The entry line is written in the constructor, so it is logged even when `on` then
        // rejects a null handle.
        enter([](tavcore::LogStream& s) { s << "(...)"; });
    }
    /// Entry line: name " key=" and the key's name, "(NULL)" when it has none.
    SettingsFrame(int line, const char* name, tavsettings_key_e key) noexcept : _line(line), _name(name)
    {
        enter([key](tavcore::LogStream& s) {
            // keyToString can give null for a key it does not know.
            const char* keyName = tavrel::SettingsUtils::keyToString(key);
            s << " key=" << (keyName ? keyName : "(NULL)");
        });
    }
    /// Entry line: name "(printerName=" name ", connection=" context ")".
    SettingsFrame(int line, const char* name, const char* printerName, const void* context) noexcept
        : _line(line), _name(name)
    {
        // The lambda captures by reference, which holds only because enter runs inside the
        // constructor while the arguments are still alive.
        enter([&](tavcore::LogStream& s) {
            s << "(printerName=" << (printerName ? printerName : "(NULL)") << ", connection=" << context << ")";
        });
    }

    /// The body's result, or `nullResult` when it throws.
    template <typename R, typename F>
    R run(R nullResult, F&& body) const noexcept
    {
        // run is noexcept, so nothing may leave it. Poco::Exception derives from std::exception,
        // so it must be caught first to log its fuller displayText.
        return tavrel::guarded(nullResult, [&]() -> R {
            try {
                return body();
            } catch (const Poco::Exception& e) {
                failed(e.displayText().c_str());
            } catch (const std::exception& e) {
                failed(e.what());
            } catch (...) {
                failed(nullptr);
            }
            // This point is reached only after one of the handlers has written its error line.
            return nullResult;
        });
    }

    /// The body run on the handle's manager; `nullResult` for a null handle.
    template <typename R, typename F>
    R on(tavsettings_t* settings, R nullResult, F&& body) const noexcept
    {
        // A null handle returns nullResult with only the entry line logged and no error line.
        if (settings == nullptr)
            return nullResult;
        // The handle is the SettingsManager pointer itself cast back (handleOf does the reverse);
        // nothing besides null is checked.
        return run(nullResult, [&]() -> R { return body(*reinterpret_cast<SettingsManager*>(settings)); });
    }

    /// The same for a body without result.
    template <typename F>
    void on(tavsettings_t* settings, F&& body) const noexcept
    {
        // A body without a result is adapted to the int form, and its 0 is discarded.
        on(settings, 0, [&](SettingsManager& m) {
            body(m);
            return 0;
        });
    }

private:
    template <typename Args>
    void enter(Args&& writeArgs) noexcept
    {
        // The level is checked before the message is built, so a disabled debug level costs no
        // formatting.
        if (!tavcore::logPasses(7))
            return;
        // Logging failures are swallowed, since the constructors that call this are noexcept.
        try {
            auto s = tavcore::LogMessage("LibTavrel", 7, kLogSource, _line).log();
            s << _name;
            writeArgs(s);
        } catch (...) {
        }
    }

    void failed(const char* what) const
    {
        // `what` is null only from the catch-all branch, which leaves just "unexpected exception".
        TAV_LOG_ERROR << _name << ": unexpected exception" << (what ? ": " : "") << (what ? what : "");
    }

    int _line;
    // Points at the caller's __func__ string, which lives for the whole run of the program.
    const char* _name;
};

// Passes the call site's line and function name; __VA_OPT__ drops the comma when no arguments are
// given, so SETTINGS_FRAME() picks the name-only constructor and SETTINGS_FRAME(key) picks the key
// one.
#define SETTINGS_FRAME(...) SettingsFrame(__LINE__, __func__ __VA_OPT__(, ) __VA_ARGS__)

tavsettings_t* handleOf(SettingsManager* manager)
{
    return reinterpret_cast<tavsettings_t*>(manager);
}

/// The model's catalogue entry of `key`, or null.
const tavrel::Setting* catalogued(tavrel_model_e model, tavsettings_key_e key)
{
    // The lookup needs only the model's table, not a handle, which is what lets the functions
    // ending in 2 work without one.
    const tavrel::SettingsTable& table = tavrel::AllSettings::ByModel(model);
    const auto it = table.find(key);
    return it == table.end() ? nullptr : &it->second;
}

/// A field of an option record: its text up to the first NUL, within the field.
template <std::size_t N>
std::string fieldText(const char (&field)[N])
{
    // strnlen keeps the read inside the field, so a field filled to its end without a NUL yields
    // all N characters.
    return std::string(field, ::strnlen(field, N));
}

/// A field of an option record: zeroed, then at most N - 1 bytes of `text`.
template <std::size_t N>
void setField(char (&field)[N], const std::string& text)
{
    // Zeroing first leaves no bytes of earlier content after the new text.
    std::memset(field, 0, N);
    tavrel::copyText(field, text);
}

/// The write of a _WithRules function, after emptying the keys of the last
/// rules run, followed by the rules (automatic for the ribbon type) when it
/// went through; true then, whatever the rules did.
template <typename Write>
bool withRules(SettingsManager& m, tavsettings_key_e key, Write&& write)
{
    // The list is cleared before the write, so after a failed write it is empty rather than still
    // holding the previous run's keys.
    m.GetKeysUpdatedByRules().clear();
    if (!write())
        return false;
    // ApplyRules's own result is ignored.
    m.ApplyRules(key == TAVSETTINGS_KEY_GRibbonType);
    return true;
}

} // namespace

// ---- Names ----

extern "C" const char* TavSettings_GetVersion(void)
{
    return SETTINGS_FRAME().run<const char*>(nullptr, [] { return tavrel_version(); });
}

extern "C" const char* TavSettings_KeyToString(tavsettings_key_e key)
{
    return SETTINGS_FRAME(key).run<const char*>(nullptr, [&] { return tavrel::SettingsUtils::keyToString(key); });
}

extern "C" tavsettings_key_e TavSettings_KeyFromString(const char* name)
{
    return SETTINGS_FRAME().run(TAVSETTINGS_KEY_Unknown, [&] {
        // A null name answers Unknown without reaching keyFromString.
        return name ? tavrel::SettingsUtils::keyFromString(name) : TAVSETTINGS_KEY_Unknown;
    });
}

extern "C" const char* TavSettings_ConnectorToString(int connector)
{
    return SETTINGS_FRAME().run<const char*>(nullptr, [&] {
        // The int is cast to the enum unchecked; connectorToString alone decides what an
        // out-of-range value gives.
        return tavrel::SettingsUtils::connectorToString(static_cast<tavsettings_connector_e>(connector));
    });
}

extern "C" tavsettings_connector_e TavSettings_ConnectorFromString(const char* name)
{
    return SETTINGS_FRAME().run(TAVSETTINGS_CONNECTOR_UNKNOWN, [&] {
        return name ? tavrel::SettingsUtils::connectorFromString(name) : TAVSETTINGS_CONNECTOR_UNKNOWN;
    });
}

// ---- The handle ----

extern "C" tavsettings_t* TavSettings_Create(const char* printerName, tavrel_t* ctx)
{
    return SETTINGS_FRAME(printerName, ctx).run<tavsettings_t*>(nullptr, [&]() -> tavsettings_t* {
        if (printerName == nullptr)
            return nullptr;
        // The unique_ptr frees the manager if Initialize fails or throws; release hands ownership
        // to the caller, who gives it back through TavSettings_Delete.
        auto manager = std::make_unique<SettingsManager>();
        if (!manager->Initialize(printerName, ctx)) {
            TAV_LOG_ERROR << "Failed to initialize manager";
            return nullptr;
        }
        TAV_LOG_INFO << "Successfully created manager";
        return handleOf(manager.release());
    });
}

extern "C" void TavSettings_Delete(tavsettings_t* settings)
{
    // A null handle does nothing, because `on` returns before the body runs.
    SETTINGS_FRAME().on(settings, [](SettingsManager& m) { delete &m; });
}

// ---- Stores and transfers ----

extern "C" void TavSettings_SelectReaders(tavsettings_t* settings, int connectors)
{
    SETTINGS_FRAME().on(settings, [&](SettingsManager& m) { m.SelectReaders(connectors); });
}

extern "C" void TavSettings_SelectWriters(tavsettings_t* settings, int connectors)
{
    SETTINGS_FRAME().on(settings, [&](SettingsManager& m) { m.SelectWriters(connectors); });
}

extern "C" bool TavSettings_Pull(tavsettings_t* settings)
{
    // False covers a failed pull, a null handle and any exception alike.
    return SETTINGS_FRAME().on(settings, false, [](SettingsManager& m) { return m.Pull(); });
}

extern "C" bool TavSettings_Push(tavsettings_t* settings)
{
    return SETTINGS_FRAME().on(settings, false, [](SettingsManager& m) { return m.Push(); });
}

extern "C" bool TavSettings_Sync(tavsettings_t* settings)
{
    return SETTINGS_FRAME().on(settings, false, [](SettingsManager& m) { return m.Sync(); });
}

extern "C" void TavSettings_ResetToDefault(tavsettings_t* settings)
{
    SETTINGS_FRAME().on(settings, [](SettingsManager& m) { m.ResetToDefault(); });
}

// ---- The collection ----

extern "C" int TavSettings_GetCollectionSize(tavsettings_t* settings)
{
    // -1 keeps a null handle or an exception apart from an empty collection, which answers 0.
    return SETTINGS_FRAME().on(settings, -1, [](SettingsManager& m) { return static_cast<int>(m.GetCollectionSize()); });
}

extern "C" tavsettings_key_e TavSettings_GetKey(tavsettings_t* settings, int index)
{
    return SETTINGS_FRAME().on(settings, TAVSETTINGS_KEY_Unknown, [&](SettingsManager& m) {
        // A negative index is refused before the unsigned conversion, where -1 would become a huge
        // index.
        return index < 0 ? TAVSETTINGS_KEY_Unknown : m.GetKey(static_cast<unsigned long>(index));
    });
}

extern "C" bool TavSettings_ContainsKey(tavsettings_t* settings, tavsettings_key_e key)
{
    return SETTINGS_FRAME(key).on(settings, false, [&](SettingsManager& m) { return m.ContainsKey(key); });
}

extern "C" bool TavSettings_IsReadable(tavsettings_t* settings, tavsettings_key_e key)
{
    return SETTINGS_FRAME(key).on(settings, false, [&](SettingsManager& m) { return m.IsReadable(key); });
}

extern "C" bool TavSettings_IsWritable(tavsettings_t* settings, tavsettings_key_e key)
{
    return SETTINGS_FRAME(key).on(settings, false, [&](SettingsManager& m) { return m.IsWritable(key); });
}

extern "C" int TavSettings_GetConnectors(tavsettings_t* settings, tavsettings_key_e key)
{
    return SETTINGS_FRAME(key).on(settings, -1, [&](SettingsManager& m) {
        const tavrel::Setting* setting = m.GetSetting(key);
        // -1 also covers a key this handle's collection does not hold.
        return setting ? setting->GetConnectors() : -1;
    });
}

extern "C" bool TavSettings_CheckIfUpdatedByDrv(tavsettings_t* settings)
{
    return SETTINGS_FRAME().on(settings, false, [](SettingsManager& m) { return m.CheckIfUpdatedByDrv(); });
}

// ---- Values ----

extern "C" bool TavSettings_GetValue(tavsettings_t* settings, tavsettings_key_e key, const char** value)
{
    return SETTINGS_FRAME(key).on(settings, false, [&](SettingsManager& m) {
        // A null output pointer counts as a failed read: ReadSetting is not called, and on any
        // failure the output is left untouched.
        const tavrel::Setting* setting = value ? m.ReadSetting(key) : nullptr;
        if (setting == nullptr)
            return false;
        *value = setting->GetConstCharValue();
        return true;
    });
}

extern "C" bool TavSettings_GetBoolValue(tavsettings_t* settings, tavsettings_key_e key, bool* value)
{
    return SETTINGS_FRAME(key).on(settings, false, [&](SettingsManager& m) {
        const tavrel::Setting* setting = value ? m.ReadSetting(key) : nullptr;
        if (setting == nullptr)
            return false;
        *value = setting->GetBoolValue();
        return true;
    });
}

extern "C" bool TavSettings_GetIntValue(tavsettings_t* settings, tavsettings_key_e key, int* value)
{
    return SETTINGS_FRAME(key).on(settings, false, [&](SettingsManager& m) {
        const tavrel::Setting* setting = value ? m.ReadSetting(key) : nullptr;
        if (setting == nullptr)
            return false;
        *value = setting->GetIntValue();
        return true;
    });
}

extern "C" bool TavSettings_SetValue(tavsettings_t* settings, tavsettings_key_e key, const char* value)
{
    // A null value fails before WriteSetting is called.
    return SETTINGS_FRAME(key).on(settings, false,
                                  [&](SettingsManager& m) { return value != nullptr && m.WriteSetting(key, value); });
}

extern "C" bool TavSettings_SetBoolValue(tavsettings_t* settings, tavsettings_key_e key, bool value)
{
    return SETTINGS_FRAME(key).on(settings, false, [&](SettingsManager& m) { return m.WriteBoolSetting(key, value); });
}

extern "C" bool TavSettings_SetIntValue(tavsettings_t* settings, tavsettings_key_e key, int value)
{
    return SETTINGS_FRAME(key).on(settings, false, [&](SettingsManager& m) { return m.WriteIntSetting(key, value); });
}

extern "C" bool TavSettings_SetValue_WithRules(tavsettings_t* settings, tavsettings_key_e key, const char* value)
{
    return SETTINGS_FRAME(key).on(settings, false, [&](SettingsManager& m) {
        // A null value is refused before withRules, so the list of keys updated by rules is left
        // as it was.
        return value != nullptr && withRules(m, key, [&] { return m.WriteSetting(key, value); });
    });
}

extern "C" bool TavSettings_SetBoolValue_WithRules(tavsettings_t* settings, tavsettings_key_e key, bool value)
{
    return SETTINGS_FRAME(key).on(settings, false, [&](SettingsManager& m) {
        return withRules(m, key, [&] { return m.WriteBoolSetting(key, value); });
    });
}

extern "C" bool TavSettings_SetIntValue_WithRules(tavsettings_t* settings, tavsettings_key_e key, int value)
{
    return SETTINGS_FRAME(key).on(settings, false, [&](SettingsManager& m) {
        return withRules(m, key, [&] { return m.WriteIntSetting(key, value); });
    });
}

// ---- The catalogue of a model ----

extern "C" tavsettings_type_e TavSettings_GetValueType2(tavrel_model_e model, tavsettings_key_e key)
{
    return SETTINGS_FRAME(key).run(TAVSETTINGS_TYPE_UNKNOWN, [&] {
        // Reads only the model's catalogue, so it gives the same answer for every handle of that
        // model.
        const tavrel::Setting* setting = catalogued(model, key);
        return setting ? setting->GetType() : TAVSETTINGS_TYPE_UNKNOWN;
    });
}

extern "C" tavsettings_type_e TavSettings_GetValueType(tavsettings_t* settings, tavsettings_key_e key)
{
    // The handle forms take the handle's model and call the form ending in 2, whose frame writes a
    // second entry line.
    return SETTINGS_FRAME(key).on(settings, TAVSETTINGS_TYPE_UNKNOWN,
                                  [&](SettingsManager& m) { return TavSettings_GetValueType2(m.GetModel(), key); });
}

extern "C" int TavSettings_GetValueRange2(tavrel_model_e model, tavsettings_key_e key, const char** values, int count)
{
    return SETTINGS_FRAME(key).run(-1, [&] {
        const tavrel::Setting* setting = catalogued(model, key);
        // Only list settings have a value range here; every other type answers -1.
        if (setting == nullptr || setting->GetType() != TAVSETTINGS_TYPE_LIST)
            return -1;
        const std::vector<std::string>& allowed = setting->GetAllowedValues();
        // A null array or a count below 1 asks only for the number of allowed values.
        if (values == nullptr || count < 1)
            return static_cast<int>(allowed.size());
        const int written = std::min(count, static_cast<int>(allowed.size()));
        for (int i = 0; i < written; ++i)
            values[i] = allowed[static_cast<std::size_t>(i)].c_str();
        // Returns the index of the last value written, not a count: with 5 allowed values, count 3
        // fills 3 entries and returns 2, and count 10 fills 5 and returns 4. An empty list returns
        // -1, the same as a failure.
        return written - 1;
    });
}

extern "C" int TavSettings_GetValueRange(tavsettings_t* settings, tavsettings_key_e key, const char** values, int count)
{
    return SETTINGS_FRAME(key).on(settings, -1, [&](SettingsManager& m) {
        return TavSettings_GetValueRange2(m.GetModel(), key, values, count);
    });
}

extern "C" bool TavSettings_GetIntValueRange2(tavrel_model_e model, tavsettings_key_e key, int* min, int* max)
{
    return SETTINGS_FRAME(key).run(false, [&] {
        const tavrel::Setting* setting = catalogued(model, key);
        // The outputs are left untouched when the entry or a pointer is missing; past this point
        // they are zeroed even if the call then fails.
        if (setting == nullptr || min == nullptr || max == nullptr)
            return false;
        *min = 0;
        *max = 0;
        const std::vector<std::string>& bounds = setting->GetAllowedValues();
        if (setting->GetType() != TAVSETTINGS_TYPE_INT || bounds.empty())
            return false;
        int first = 0;
        int last = 0;
        // The first and last allowed values act as bounds in either order: "100" then "10" gives
        // min 10 and max 100.
        tavcore::StringUtils::toInt(bounds.front(), first); // 0 when there is no number
        tavcore::StringUtils::toInt(bounds.back(), last);
        *min = std::min(first, last);
        *max = std::max(first, last);
        return true;
    });
}

extern "C" bool TavSettings_GetIntValueRange(tavsettings_t* settings, tavsettings_key_e key, int* min, int* max)
{
    return SETTINGS_FRAME(key).on(settings, false, [&](SettingsManager& m) {
        return TavSettings_GetIntValueRange2(m.GetModel(), key, min, max);
    });
}

extern "C" const char* TavSettings_GetDefaultValue2(tavrel_model_e model, tavsettings_key_e key)
{
    return SETTINGS_FRAME(key).run<const char*>(nullptr, [&]() -> const char* {
        const tavrel::Setting* setting = catalogued(model, key);
        return setting ? setting->GetDefaultConstCharValue() : nullptr;
    });
}

extern "C" const char* TavSettings_GetDefaultValue(tavsettings_t* settings, tavsettings_key_e key)
{
    return SETTINGS_FRAME(key).on<const char*>(settings, nullptr, [&](SettingsManager& m) {
        return TavSettings_GetDefaultValue2(m.GetModel(), key);
    });
}

extern "C" bool TavSettings_GetDefaultBoolValue2(tavrel_model_e model, tavsettings_key_e key)
{
    return SETTINGS_FRAME(key).run(false, [&] {
        const tavrel::Setting* setting = catalogued(model, key);
        // A missing entry answers false, which cannot be told apart from a default of false.
        return setting != nullptr && setting->GetDefaultBoolValue();
    });
}

extern "C" bool TavSettings_GetDefaultBoolValue(tavsettings_t* settings, tavsettings_key_e key)
{
    return SETTINGS_FRAME(key).on(settings, false, [&](SettingsManager& m) {
        return TavSettings_GetDefaultBoolValue2(m.GetModel(), key);
    });
}

extern "C" int TavSettings_GetDefaultIntValue2(tavrel_model_e model, tavsettings_key_e key)
{
    return SETTINGS_FRAME(key).run(0, [&] {
        const tavrel::Setting* setting = catalogued(model, key);
        // A missing or non-integer entry answers 0.
        return setting && setting->GetType() == TAVSETTINGS_TYPE_INT ? setting->GetDefaultIntValue() : 0;
    });
}

extern "C" int TavSettings_GetDefaultIntValue(tavsettings_t* settings, tavsettings_key_e key)
{
    return SETTINGS_FRAME(key).on(settings, 0, [&](SettingsManager& m) {
        return TavSettings_GetDefaultIntValue2(m.GetModel(), key);
    });
}

// ---- Rules and colour presets ----

extern "C" bool TavSettings_ApplyRules(tavsettings_t* settings)
{
    // Runs the rules in the form withRules uses for every key except the ribbon type.
    return SETTINGS_FRAME().on(settings, false, [](SettingsManager& m) { return m.ApplyRules(false); });
}

extern "C" int TavSettings_GetKeysUpdatedByRules(tavsettings_t* settings, int* keys)
{
    return SETTINGS_FRAME().on(settings, 0, [&](SettingsManager& m) {
        const std::list<tavsettings_key_e>& updated = m.GetKeysUpdatedByRules();
        // No capacity is passed, so the array must have room for every key in the list.
        if (keys != nullptr)
            std::copy(updated.begin(), updated.end(), keys); // the caller asked for the number first
        return static_cast<int>(updated.size());
    });
}

extern "C" int TavSettings_ApplyColorConfig(tavsettings_t* settings, tavrel_color_config_e config, tavrel_face_e face)
{
    // Unlike the other settings functions, this one returns a code, so it uses the general frame:
    // no connection, -1 as both preset and failure, and the exit logged by result name.
    tavrel::Frame frame = TAVREL_FRAME();
    frame.arg("mgr", tavrel::ptr(settings))
        .arg("cfg", config)
        .arg("face", face)
        .connect(tavrel::Connect::None)
        .preset(-1)
        .failure(-1)
        .exit(tavrel::ExitForm::ResultNameOrOk)
        .enter();
    if (settings == nullptr)
        return -1;
    return frame.run(
        [&] { return reinterpret_cast<SettingsManager*>(settings)->ApplyColorConfig(config, face); });
}

// ---- XML ----

extern "C" bool TavSettings_Export(tavsettings_t* settings, size_t* size, char* buffer, size_t bufferSize)
{
    return SETTINGS_FRAME().on(settings, false, [&](SettingsManager& m) {
        std::string xml;
        // The export is made with no extra options.
        if (!m.Export({}, xml))
            return false;
        // A non-null size with no usable buffer is a size query; the size is written only on this
        // path.
        if (size != nullptr && (buffer == nullptr || bufferSize == 0)) {
            *size = xml.size();
            return true;
        }
        // The buffer must be strictly larger than the XML to leave room for a terminating zero:
        // 100 bytes of XML need a bufferSize of at least 101.
        if (buffer == nullptr || bufferSize <= xml.size())
            return false;
        std::memcpy(buffer, xml.data(), xml.size());
        // The rest of the buffer after the XML is zeroed.
        std::memset(buffer + xml.size(), 0, bufferSize - xml.size());
        return true;
    });
}

extern "C" bool TavSettings_Import(tavsettings_t* settings, const char* xml)
{
    return SETTINGS_FRAME().on(settings, false,
                               [&](SettingsManager& m) { return xml != nullptr && m.Import(xml, nullptr); });
}

extern "C" bool TavSettings_ExportFile2(tavsettings_t* settings, const char* path, const tavsettings_option_s* options,
                                        int count)
{
    return SETTINGS_FRAME().run(false, [&] {
        std::map<std::string, std::string> extra;
        // The options are collected before the handle is checked; a negative count gives no
        // options.
        for (int i = 0; options != nullptr && i < count; ++i)
            extra[fieldText(options[i].name)] = fieldText(options[i].value); // a later record wins
        if (settings == nullptr || path == nullptr)
            return false;
        // An option the document cannot carry, or a document the import would
        // not take back, writes nothing.
        std::string xml;
        // run is used here rather than `on`, so the null checks just above stand in for the one
        // that `on` would make.
        if (!reinterpret_cast<SettingsManager*>(settings)->Export(extra, xml))
            return false;
        return tavrel::FileUtils::writeFile(path, xml);
    });
}

extern "C" bool TavSettings_ExportFile(tavsettings_t* settings, const char* path)
{
    // The call passes through a second frame, so two entry lines are logged.
    return SETTINGS_FRAME().run(false, [&] { return TavSettings_ExportFile2(settings, path, nullptr, 0); });
}

extern "C" int TavSettings_ImportFile2(tavsettings_t* settings, const char* path, tavsettings_option_s* options,
                                       int count)
{
    return SETTINGS_FRAME().on(settings, -1, [&](SettingsManager& m) {
        std::string xml;
        // The file is read only up to kMaxImportBytes; EFBIG in errno marks a file over that
        // limit, which gets its own error line.
        if (path == nullptr || !tavrel::FileUtils::readRegularFile(path, xml, SettingsManager::kMaxImportBytes, true)) {
            if (path != nullptr && errno == EFBIG)
                TAV_LOG_ERROR << "Import: parse error: the document is larger than " << SettingsManager::kMaxImportBytes
                              << " bytes";
            return -1;
        }
        std::map<std::string, std::string> found;
        // Import also fills `found` with the extra options the document carries.
        if (!m.Import(xml, &found))
            return -1;
        int i = 0;
        // `found` is a std::map, so the records come out sorted by name and at most count are
        // written; the return is the total found. With 5 found and count 2, two records are
        // written and 5 is returned.
        for (auto it = found.begin(); options != nullptr && i < count && it != found.end(); ++it, ++i) {
            setField(options[i].name, it->first);
            setField(options[i].value, it->second);
        }
        return static_cast<int>(found.size());
    });
}

extern "C" bool TavSettings_ImportFile(tavsettings_t* settings, const char* path)
{
    // Any non-negative count, including zero options found, counts as success.
    return SETTINGS_FRAME().run(false, [&] { return TavSettings_ImportFile2(settings, path, nullptr, 0) >= 0; });
}
