// The fifty settings functions of the built library, called the way a C
// application calls them, with a null handle and with null pointers: each
// gives its fixed result, writes no byte into the caller's outputs (guard
// bytes behind every one) and creates no file.
#include "tavrel/tavrel_settings.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace settings_arguments_test {

namespace {

/// An exported function of the shared library, typed by its declaration.
#define SO(fn) tavtest::sharedFunction<decltype(fn)>(#fn)
// Pastes a key name onto TAVSETTINGS_KEY_, so K(Duplex) becomes TAVSETTINGS_KEY_Duplex.
#define K(name) TAVSETTINGS_KEY_##name

// Every output byte starts as this guard value; any other value afterwards means a call wrote that
// byte.
constexpr unsigned char kFill = 0xA5;

/// Room for outputs, all bytes kFill.
struct Outputs {
    // Room for two tavsettings_option_s, aligned to 16 so that each as<T> cast is aligned for the
    // types the cases use.
    alignas(16) unsigned char bytes[2 * sizeof(tavsettings_option_s)];
    Outputs() { std::memset(bytes, kFill, sizeof bytes); }
    template <typename T>
    T* as()
    {
        // Every output of one call points into this same room; several outputs of a call sit side
        // by side in it.
        return reinterpret_cast<T*>(bytes);
    }
    // True only if no byte differs from kFill.
    bool untouched() const
    {
        for (unsigned char b : bytes)
            if (b != kFill)
                return false;
        return true;
    }
};

/// The outputs of a call: the guarded room, or none (null pointers).
template <typename T>
T* out(Outputs* o)
{
    // A null Outputs gives a null pointer, so one lambda serves both the pass with real outputs
    // and the pass with null ones.
    return o ? o->as<T>() : nullptr;
}

// The shown overloads turn each result into text, so results of every type compare against one
// string field. A null text shows as "null".
std::string shown(const char* text)
{
    return text ? std::string(text) : "null";
}
std::string shown(bool value)
{
    return value ? "true" : "false";
}
std::string shown(int value)
{
    return std::to_string(value);
}

// One exported function: how to call it, and the text it must give in each pass.
struct Case {
    const char* name;
    // Takes the handle and the outputs, either of which may be null, and returns the result as
    // text.
    std::function<std::string(tavsettings_t*, Outputs*)> call;
    std::string withNullHandle;    ///< the result with a null handle and real outputs
    std::string withNullPointers;  ///< with a handle and null outputs; "" when not asked
};

} // namespace

TEST(SettingsArguments, NullHandlesAndPointersGiveTheFixedResults)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("settings.xml");
    // path lives to the end of the test, so this pointer stays valid in every lambda that copies
    // it.
    const char* const file = path.c_str();
    constexpr auto model = TAVREL_MODEL_TAVREL_JT_CORNERITE;
    constexpr auto invalid = TAVREL_MODEL_INVALID;
    // Void functions return this through the comma operator, so they fit the text-returning call.
    constexpr const char* kVoid = "void";

    // Fifty cases, one per function. A case whose withNullPointers is empty runs only in the
    // null-handle pass.
    const Case cases[] = {
        {"TavSettings_GetVersion", [](auto, auto) { return shown(SO(TavSettings_GetVersion)()); }, "9.4.0.9022", ""},
        {"TavSettings_KeyToString", [](auto, auto) { return shown(SO(TavSettings_KeyToString)(K(GRibbonType))); },
         "GRibbonType", ""},
        {"TavSettings_KeyFromString", [](auto, auto) { return shown(SO(TavSettings_KeyFromString)(nullptr)); }, "0", ""},
        {"TavSettings_ConnectorToString",
         [](auto, auto) { return shown(SO(TavSettings_ConnectorToString)(TAVSETTINGS_CONNECTOR_CUPS)); }, "CUPS", ""},
        {"TavSettings_ConnectorFromString",
         [](auto, auto) { return shown(SO(TavSettings_ConnectorFromString)(nullptr)); }, "0", ""},
        {"TavSettings_Create", [](auto, auto) { return shown(SO(TavSettings_Create)(nullptr, nullptr) != nullptr); },
         "false", ""},
        {"TavSettings_Delete", [=](auto h, auto) { return SO(TavSettings_Delete)(h), kVoid; }, kVoid, ""},
        {"TavSettings_SelectReaders", [=](auto h, auto) { return SO(TavSettings_SelectReaders)(h, 8), kVoid; }, kVoid,
         ""},
        {"TavSettings_SelectWriters", [=](auto h, auto) { return SO(TavSettings_SelectWriters)(h, 8), kVoid; }, kVoid,
         ""},
        {"TavSettings_Pull", [](auto h, auto) { return shown(SO(TavSettings_Pull)(h)); }, "false", ""},
        {"TavSettings_Push", [](auto h, auto) { return shown(SO(TavSettings_Push)(h)); }, "false", ""},
        {"TavSettings_Sync", [](auto h, auto) { return shown(SO(TavSettings_Sync)(h)); }, "false", ""},
        {"TavSettings_ResetToDefault", [=](auto h, auto) { return SO(TavSettings_ResetToDefault)(h), kVoid; }, kVoid,
         ""},
        {"TavSettings_GetCollectionSize", [](auto h, auto) { return shown(SO(TavSettings_GetCollectionSize)(h)); }, "-1",
         ""},
        {"TavSettings_GetKey", [](auto h, auto) { return shown(SO(TavSettings_GetKey)(h, 0)); }, "0", ""},
        {"TavSettings_ContainsKey", [](auto h, auto) { return shown(SO(TavSettings_ContainsKey)(h, K(Duplex))); },
         "false", ""},
        {"TavSettings_IsReadable", [](auto h, auto) { return shown(SO(TavSettings_IsReadable)(h, K(Duplex))); },
         "false", ""},
        {"TavSettings_IsWritable", [](auto h, auto) { return shown(SO(TavSettings_IsWritable)(h, K(Duplex))); },
         "false", ""},
        {"TavSettings_GetConnectors", [](auto h, auto) { return shown(SO(TavSettings_GetConnectors)(h, K(Duplex))); },
         "-1", ""},
        {"TavSettings_CheckIfUpdatedByDrv",
         [](auto h, auto) { return shown(SO(TavSettings_CheckIfUpdatedByDrv)(h)); }, "false", ""},
        {"TavSettings_GetValue",
         [](auto h, auto o) { return shown(SO(TavSettings_GetValue)(h, K(Duplex), out<const char*>(o))); }, "false",
         "false"},
        {"TavSettings_GetBoolValue",
         [](auto h, auto o) { return shown(SO(TavSettings_GetBoolValue)(h, K(Duplex), out<bool>(o))); }, "false",
         "false"},
        {"TavSettings_GetIntValue",
         [](auto h, auto o) { return shown(SO(TavSettings_GetIntValue)(h, K(FColorBrightness), out<int>(o))); },
         "false", "false"},
        {"TavSettings_SetValue",
         [](auto h, auto o) { return shown(SO(TavSettings_SetValue)(h, K(Duplex), out<const char>(o))); }, "false",
         "false"},
        {"TavSettings_SetBoolValue", [](auto h, auto) { return shown(SO(TavSettings_SetBoolValue)(h, K(Duplex), true)); },
         "false", ""},
        {"TavSettings_SetIntValue",
         [](auto h, auto) { return shown(SO(TavSettings_SetIntValue)(h, K(FColorBrightness), 5)); }, "false", ""},
        {"TavSettings_SetValue_WithRules",
         [](auto h, auto o) { return shown(SO(TavSettings_SetValue_WithRules)(h, K(Duplex), out<const char>(o))); },
         "false", "false"},
        {"TavSettings_SetBoolValue_WithRules",
         [](auto h, auto) { return shown(SO(TavSettings_SetBoolValue_WithRules)(h, K(Duplex), true)); }, "false", ""},
        {"TavSettings_SetIntValue_WithRules",
         [](auto h, auto) { return shown(SO(TavSettings_SetIntValue_WithRules)(h, K(FColorBrightness), 5)); }, "false",
         ""},
        {"TavSettings_GetValueType2",
         [=](auto, auto) { return shown(static_cast<int>(SO(TavSettings_GetValueType2)(invalid, K(Duplex)))); }, "0",
         ""},
        {"TavSettings_GetValueType",
         [](auto h, auto) { return shown(static_cast<int>(SO(TavSettings_GetValueType)(h, K(Duplex)))); }, "0", ""},
        {"TavSettings_GetValueRange2",
         [=](auto, auto) { return shown(SO(TavSettings_GetValueRange2)(model, K(GMagCoercivity), nullptr, 5)); }, "3",
         ""},
        {"TavSettings_GetValueRange",
         [](auto h, auto o) { return shown(SO(TavSettings_GetValueRange)(h, K(Duplex), out<const char*>(o), 2)); },
         "-1", "2"},
        {"TavSettings_GetIntValueRange2",
         [=](auto, auto o) {
             // This range call takes a model, not a handle. Its one output is the guarded room,
             // which must stay untouched while the call returns false.
             return shown(SO(TavSettings_GetIntValueRange2)(model, K(FColorBrightness), nullptr, out<int>(o)));
         },
         "false", ""},
        {"TavSettings_GetIntValueRange",
         [](auto h, auto o) {
             // Two int outputs placed side by side in the same room.
             return shown(SO(TavSettings_GetIntValueRange)(h, K(FColorBrightness), out<int>(o), out<int>(o) + 1));
         },
         "false", "false"},
        {"TavSettings_GetDefaultValue2",
         [=](auto, auto) { return shown(SO(TavSettings_GetDefaultValue2)(invalid, K(Duplex))); }, "null", ""},
        {"TavSettings_GetDefaultValue", [](auto h, auto) { return shown(SO(TavSettings_GetDefaultValue)(h, K(Duplex))); },
         "null", ""},
        {"TavSettings_GetDefaultBoolValue2",
         [=](auto, auto) { return shown(SO(TavSettings_GetDefaultBoolValue2)(invalid, K(Duplex))); }, "false", ""},
        {"TavSettings_GetDefaultBoolValue",
         [](auto h, auto) { return shown(SO(TavSettings_GetDefaultBoolValue)(h, K(FPageRotate180))); }, "false", ""},
        {"TavSettings_GetDefaultIntValue2",
         [=](auto, auto) { return shown(SO(TavSettings_GetDefaultIntValue2)(invalid, K(FColorBrightness))); }, "0", ""},
        {"TavSettings_GetDefaultIntValue",
         [](auto h, auto) { return shown(SO(TavSettings_GetDefaultIntValue)(h, K(FColorBrightness))); }, "0", ""},
        {"TavSettings_ApplyRules", [](auto h, auto) { return shown(SO(TavSettings_ApplyRules)(h)); }, "false", ""},
        {"TavSettings_GetKeysUpdatedByRules",
         [](auto h, auto o) { return shown(SO(TavSettings_GetKeysUpdatedByRules)(h, out<int>(o))); }, "0", "0"},
        {"TavSettings_ApplyColorConfig",
         [](auto h, auto) {
             return shown(SO(TavSettings_ApplyColorConfig)(h, TAVREL_COLOR_CONFIG_STANDARD, TAVREL_FACE_FRONT));
         },
         "-1", ""},
        {"TavSettings_Export",
         [](auto h, auto o) {
             // A size_t output at the start of the room and a character buffer right after it,
             // passed with a size of 64.
             return shown(SO(TavSettings_Export)(h, out<size_t>(o), out<char>(o) + sizeof(size_t), 64));
         },
         "false", "false"},
        {"TavSettings_Import", [](auto h, auto o) { return shown(SO(TavSettings_Import)(h, out<const char>(o))); },
         "false", "false"},
        {"TavSettings_ExportFile2",
         [=](auto h, auto o) {
             // The path is given only with real outputs, so the null-pointer pass also passes a
             // null path.
             const char* where = o ? file : nullptr;
             return shown(SO(TavSettings_ExportFile2)(h, where, out<tavsettings_option_s>(o), 1));
         },
         "false", "false"},
        {"TavSettings_ExportFile",
         [=](auto h, auto o) { return shown(SO(TavSettings_ExportFile)(h, o ? file : nullptr)); }, "false", "false"},
        {"TavSettings_ImportFile2",
         [=](auto h, auto o) {
             // Passes a count of 2 option structs. The call must give -1 in both passes.
             return shown(SO(TavSettings_ImportFile2)(h, o ? file : nullptr, out<tavsettings_option_s>(o), 2));
         },
         "-1", "-1"},
        {"TavSettings_ImportFile",
         [=](auto h, auto o) { return shown(SO(TavSettings_ImportFile)(h, o ? file : nullptr)); }, "false", "false"},
    };

    // Collecting names in a set catches a case listed twice, and each name must be an exported
    // symbol.
    std::set<std::string> names;
    for (const Case& c : cases) {
        names.insert(c.name);
        EXPECT_NE(tavtest::sharedSymbol(c.name), nullptr) << c.name;
    }
    // Fifty different names, one per exported settings function under test.
    EXPECT_EQ(names.size(), 50u);

    // A null handle, with real outputs that must stay as they are.
    for (const Case& c : cases) {
        // Fresh guard bytes for each case, so any write is traced to the call that made it.
        Outputs outputs;
        // In the null-handle pass, both the result and the untouched outputs are checked.
        EXPECT_EQ(c.call(nullptr, &outputs), c.withNullHandle) << c.name;
        EXPECT_TRUE(outputs.untouched()) << c.name;
    }
    // A handle of a model, with null outputs and paths.
    using FromModel = void*(tavrel_model_e);
    // A real handle for the model, made by the exported _TavSettings_Create_From_Model, which is
    // declared here as returning void*.
    auto* handle = static_cast<tavsettings_t*>(tavtest::sharedFunction<FromModel>("_TavSettings_Create_From_Model")(model));
    ASSERT_NE(handle, nullptr);
    // Only cases with an expected null-pointer result run in this pass.
    for (const Case& c : cases)
        if (!c.withNullPointers.empty()) {
            EXPECT_EQ(c.call(handle, nullptr), c.withNullPointers) << c.name;
        }
    // The handle is deleted through the library.
    SO(TavSettings_Delete)(handle);
    // Neither pass may create the settings file, including the export calls that are given its
    // path with a null handle.
    EXPECT_FALSE(tavtest::exists(path)) << "no file was made";
}

} // namespace settings_arguments_test
