/*
 * Builds the seven colour presets from a constant row table, hands them out per printer model, and
 * writes a chosen preset to a settings handler. Each preset getter goes through presetFor, which
 * builds its ColorConfig once from kPresetRows and returns it only when the model is in
 * presetModels(); any other model gets the shared invalid preset. get maps an id onto those
 * getters, and isCompatibleWith and listForModel answer from the same model set. apply fetches the
 * preset for the handler's model and sends each value through setSettingForFace, which picks the
 * front or back key from kFaceKeys by the ColorConfigSetting value. The key, name and description
 * texts are looked up by id in eight-entry arrays whose last entry serves any id outside 0 to 6.
 */
#include "src/settings/ColorConfig.h"

#include "logging/LogSite.h"
#include "src/settings/SettingsHandler.h"
#include "src/settings/SettingsUtils.h"
#include "tavrel/tavrel_rc.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <utility>

TAVREL_LOG_SOURCE("../../src/settings/ColorConfig")

namespace tavrel {

namespace {

using S = ColorConfigSetting;

// The models that have the presets.
const std::set<tavrel_model_e>& presetModels()
{
    // Never destroyed, like every static object of this file: threads may still use them while the process exits.
    static const auto& models = *new const std::set<tavrel_model_e>{
        TAVREL_MODEL_TAVREL_OBRISA, TAVREL_MODEL_RSV_RSV600, TAVREL_MODEL_TAVREL_KELVORA2};
    return models;
}

// The preset for the models that have it, else the invalid preset.
const ColorConfig& forModel(const ColorConfig& preset, tavrel_model_e model)
{
    // Every preset built by makePreset holds a copy of presetModels() as its models, so this test
    // admits exactly the three models of that set. Any other model gets the invalid preset, whose
    // id makes apply return TAVREL_RC_EUNSUPPORTED.
    return preset.models.count(model) != 0 ? preset : ColorConfig::getInvalid();
}

// Front and back key of each preset setting, in ColorConfigSetting order.
constexpr tavsettings_key_e kFaceKeys[][2] = {
    {TAVSETTINGS_KEY_IFColorProfileMode, TAVSETTINGS_KEY_IBColorProfileMode},
    {TAVSETTINGS_KEY_IFColorProfile, TAVSETTINGS_KEY_IBColorProfile},
    {TAVSETTINGS_KEY_FColorBrightness, TAVSETTINGS_KEY_BColorBrightness},
    {TAVSETTINGS_KEY_FColorContrast, TAVSETTINGS_KEY_BColorContrast},
    {TAVSETTINGS_KEY_IFImageDensity, TAVSETTINGS_KEY_IBImageDensity},
    {TAVSETTINGS_KEY_IFHeatLevel, TAVSETTINGS_KEY_IBHeatLevel},
    {TAVSETTINGS_KEY_IFSendIQLA, TAVSETTINGS_KEY_IBSendIQLA},
    {TAVSETTINGS_KEY_IFIqla, TAVSETTINGS_KEY_IBIqla},
};

// Preset texts, ids 0 to 6, then the text of any other id.
constexpr std::size_t kTextRows = 8;

// Serves keyOf, nameOf and description. Ids 0 to N-2 pick their own entry, and every other id,
// negative or too large, picks the last one. With N = 8, id 4 gives texts[4], while id 7 and id -1
// both give texts[7].
template <std::size_t N>
const std::string& textOf(const std::array<std::string, N>& texts, tavrel_color_config_e id)
{
    // The id >= 0 test in the next line keeps a negative id on the last entry, whatever size_t
    // value the id converts to here.
    const auto index = static_cast<std::size_t>(id);
    return id >= 0 && index < N - 1 ? texts[index] : texts[N - 1];
}

// Numbers as the settings take them: unsigned decimal joined by ";".
template <std::size_t N>
std::string joined(const unsigned int (&numbers)[N])
{
    // Builds "100;180;115;115" from {100, 180, 115, 115} and "119402;0;0" from the heat array
    // {119402, 0, 0}. The first number gets no separator and each later one is prefixed by ';'.
    std::string text;
    for (std::size_t i = 0; i < N; ++i) {
        // Sixteen bytes hold the longest 32-bit unsigned int text (ten digits) plus the ';' and
        // the terminating null.
        char number[16];
        std::snprintf(number, sizeof number, i == 0 ? "%u" : ";%u", numbers[i]);
        text += number;
    }
    return text;
}

} // namespace

// ---- the presets ------------------------------------------------------------

namespace {

// One preset as constant data; null texts are not part of the preset.
struct PresetRow {
    // Must equal the row's position in kPresetRows; presetFor checks this at compile time.
    tavrel_color_config_e id;
    // A null text means the preset writes nothing for that setting. The intense-colours row has no
    // profile, and the grey-shades row has no brightness or contrast.
    const char* profileMode;
    const char* profile;
    const char* brightness;
    const char* contrast;
    // Always written, because makePreset sets hasDensity for every preset.
    unsigned int density[4];
    // Becomes heat[0] of the preset, with heat[1] and heat[2] left 0. A non-zero value makes apply
    // write the three numbers joined, such as "119402;0;0".
    unsigned int heat;
    // When false, apply writes SendIQLA as OFF and ignores iqla, which such rows leave as all
    // zeros.
    bool hasIqla;
    unsigned int iqla[6];
};

// Ordered by id, because presetFor indexes this array with the enum value of the preset.
constexpr PresetRow kPresetRows[] = {
    {TAVREL_COLOR_CONFIG_STANDARD, "DRIVERPROFILE", "STDPROFILE", "10", "10", {100, 180, 115, 115}, 119402, false, {}},
    {TAVREL_COLOR_CONFIG_INTENSE_COLORS, "NOPROFILE", nullptr, "10", "10", {100, 180, 115, 115}, 119402, false, {}},
    {TAVREL_COLOR_CONFIG_COLOR_HARMONY, "DRIVERPROFILE", "STDPROFILE", "15", "12", {100, 180, 127, 127}, 107462, false,
     {}},
    {TAVREL_COLOR_CONFIG_SOLID_COLORS, "DRIVERPROFILE", "STDPROFILE", "15", "15", {100, 180, 127, 127}, 107462, false,
     {}},
    {TAVREL_COLOR_CONFIG_GREY_SHADES, "DRIVERPROFILE", "STDPROFILE", nullptr, nullptr, {100, 180, 127, 127}, 107462,
     true, {12, 20, 12, 20, 18, 20}},
    {TAVREL_COLOR_CONFIG_ID_PICTURE_STD, "DRIVERPROFILE", "STDPROFILE", "15", "5", {100, 180, 127, 127}, 107462, false,
     {}},
    {TAVREL_COLOR_CONFIG_ID_PICTURE_ADOBE, "DRIVERPROFILE", "ADOBEPROFILE", "10", "10", {100, 180, 127, 127}, 107462,
     false, {}},
};

// The aggregate initialiser below fills id, an empty settings map, hasDensity true, zeroed
// density, heat {row.heat, 0, 0}, hasIqla, zeroed iqla and a copy of the preset model set. These
// values are given in ColorConfig's member order, so reordering those members changes what lands
// where.
ColorConfig makePreset(const PresetRow& row)
{
    ColorConfig preset{row.id, {}, true, {}, {row.heat, 0, 0}, row.hasIqla, {}, presetModels()};
    // Only non-null texts are inserted. The map orders its keys by ColorConfigSetting, so apply
    // writes profile mode, profile, brightness and contrast in that order, whatever the insertion
    // order.
    const std::pair<S, const char*> texts[] = {{S::ColorProfileMode, row.profileMode},
                                               {S::ColorProfile, row.profile},
                                               {S::ColorBrightness, row.brightness},
                                               {S::ColorContrast, row.contrast}};
    for (const auto& [setting, text] : texts)
        if (text != nullptr)
            preset.settings.emplace(setting, text);
    // These copies fill the zeroed arrays; iqla is copied even when hasIqla is false.
    std::copy(std::begin(row.density), std::end(row.density), preset.density);
    std::copy(std::begin(row.iqla), std::end(row.iqla), preset.iqla);
    return preset;
}

// Preset `id` (0 to 6) of `model`: each preset is made from its row on its first use.
template <tavrel_color_config_e id>
const ColorConfig& presetFor(tavrel_model_e model)
{
    // Fails to compile when a row sits at an index other than its own id.
    static_assert(kPresetRows[id].id == id);
    // Built on the first call of each instantiation. C++ makes concurrent first callers wait for
    // that single initialisation.
    static const auto& preset = *new const ColorConfig(makePreset(kPresetRows[id]));
    return forModel(preset, model);
}

} // namespace

// Each named getter fixes the id as a template argument, so every preset has its own static in its
// own presetFor instantiation.
const ColorConfig& ColorConfig::getStandard(tavrel_model_e model)
{
    return presetFor<TAVREL_COLOR_CONFIG_STANDARD>(model);
}

const ColorConfig& ColorConfig::getIntenseColors(tavrel_model_e model)
{
    return presetFor<TAVREL_COLOR_CONFIG_INTENSE_COLORS>(model);
}

const ColorConfig& ColorConfig::getColorHarmony(tavrel_model_e model)
{
    return presetFor<TAVREL_COLOR_CONFIG_COLOR_HARMONY>(model);
}

const ColorConfig& ColorConfig::getSolidColors(tavrel_model_e model)
{
    return presetFor<TAVREL_COLOR_CONFIG_SOLID_COLORS>(model);
}

const ColorConfig& ColorConfig::getGreyShades(tavrel_model_e model)
{
    return presetFor<TAVREL_COLOR_CONFIG_GREY_SHADES>(model);
}

const ColorConfig& ColorConfig::getIdPictureStd(tavrel_model_e model)
{
    return presetFor<TAVREL_COLOR_CONFIG_ID_PICTURE_STD>(model);
}

const ColorConfig& ColorConfig::getIdPictureAdobe(tavrel_model_e model)
{
    return presetFor<TAVREL_COLOR_CONFIG_ID_PICTURE_ADOBE>(model);
}

const ColorConfig& ColorConfig::getInvalid()
{
    // Its model set is empty and its heat is all zero. Its id is the value that apply and
    // isCompatibleWith test to reject a request.
    static const auto& preset = *new const ColorConfig{TAVREL_COLOR_CONFIG_INVALID, {}, false, {}, {}, false, {}, {}};
    return preset;
}

// The default branch serves TAVREL_COLOR_CONFIG_INVALID and any value outside the seven preset
// ids.
const ColorConfig& ColorConfig::get(tavrel_color_config_e id, tavrel_model_e model)
{
    switch (id) {
    case TAVREL_COLOR_CONFIG_STANDARD:
        return getStandard(model);
    case TAVREL_COLOR_CONFIG_INTENSE_COLORS:
        return getIntenseColors(model);
    case TAVREL_COLOR_CONFIG_COLOR_HARMONY:
        return getColorHarmony(model);
    case TAVREL_COLOR_CONFIG_SOLID_COLORS:
        return getSolidColors(model);
    case TAVREL_COLOR_CONFIG_GREY_SHADES:
        return getGreyShades(model);
    case TAVREL_COLOR_CONFIG_ID_PICTURE_STD:
        return getIdPictureStd(model);
    case TAVREL_COLOR_CONFIG_ID_PICTURE_ADOBE:
        return getIdPictureAdobe(model);
    default:
        return getInvalid();
    }
}

bool ColorConfig::isCompatibleWith(tavrel_color_config_e id, tavrel_model_e model)
{
    // True only when the id is one of the seven and the model is in the preset model set. For
    // example, TAVREL_COLOR_CONFIG_GREY_SHADES with TAVREL_MODEL_RSV_RSV600 is compatible.
    return get(id, model).id != TAVREL_COLOR_CONFIG_INVALID;
}

const std::vector<tavrel_color_config_e>& ColorConfig::listForModel(tavrel_model_e model)
{
    static const auto& all = *new const std::vector<tavrel_color_config_e>{
        TAVREL_COLOR_CONFIG_STANDARD,       TAVREL_COLOR_CONFIG_INTENSE_COLORS, TAVREL_COLOR_CONFIG_COLOR_HARMONY,
        TAVREL_COLOR_CONFIG_SOLID_COLORS,   TAVREL_COLOR_CONFIG_GREY_SHADES,    TAVREL_COLOR_CONFIG_ID_PICTURE_STD,
        TAVREL_COLOR_CONFIG_ID_PICTURE_ADOBE};
    static const auto& none = *new const std::vector<tavrel_color_config_e>();
    // Uses the same set as the getters. So every listed id is one that isCompatibleWith accepts
    // for that model, and an empty list means none is accepted.
    return presetModels().count(model) != 0 ? all : none;
}

// ---- texts ------------------------------------------------------------------

const std::string& ColorConfig::keyOf(tavrel_color_config_e id)
{
    // The entries follow the ids 0 to 6 in enum order; the eighth is the fallback that textOf
    // returns for any other id.
    static const auto& texts = *new const std::array<std::string, kTextRows>{
        "STANDARD",       "INTENSE_COLORS", "COLOR_HARMONY",    "SOLID_COLORS",
        "GREY_SHADES",    "ID_PICTURE_STD", "ID_PICTURE_ADOBE", "UNKNOWN"};
    return textOf(texts, id);
}

const std::string& ColorConfig::nameOf(tavrel_color_config_e id)
{
    // Same layout as the key texts: seven names by id, then the fallback name.
    static const auto& texts = *new const std::array<std::string, kTextRows>{
        "Standard",    "Intense colors", "Color harmony",      "Solid colors",
        "Grey shades", "ID picture",     "ID picture (Adobe)", "Invalid color_cfg"};
    return textOf(texts, id);
}

const std::string& ColorConfig::description(tavrel_color_config_e id)
{
    // Same layout again: one description per preset id, and the last one for every other id.
    static const auto& texts = *new const std::array<std::string, kTextRows>{
        "Default configuration",
        "Alternative to the standard configuration that provides more intense colors",
        ("Balanced and polyvalent configuration adapted for designs with a mix of elements (photos, solid color "
         "areas, gradients)"),
        "Configuration for designs with several solid color areas",
        "Configuration for a better rendering of shades of grey (especially light greys)",
        "Configuration suitable for printing portraits, based on a custom Tavrel profile",
        "Configuration suitable for printing portraits, based on the Adobe 1998 profile",
        "Invalid color configuration"};
    return textOf(texts, id);
}

// ---- applying ---------------------------------------------------------------

tavsettings_key_e settingKeyForFace(ColorConfigSetting setting, tavrel_face_e face)
{
    // kFaceKeys has one row per ColorConfigSetting value, so the enum value is the row index. For
    // example, HeatLevel (5) on the back gives TAVSETTINGS_KEY_IBHeatLevel.
    const auto index = static_cast<std::size_t>(setting);
    if (static_cast<int>(setting) < 0 || index >= std::size(kFaceKeys))
        return TAVSETTINGS_KEY_Unknown;
    // Only TAVREL_FACE_FRONT selects column 0; every other face value selects the back key.
    return kFaceKeys[index][face == TAVREL_FACE_FRONT ? 0 : 1];
}

bool setSettingForFace(SettingsHandler& handler, ColorConfigSetting setting, const std::string& value,
                       tavrel_face_e face)
{
    const tavsettings_key_e key = settingKeyForFace(setting, face);
    // The key is written as returned, including TAVSETTINGS_KEY_Unknown for an out-of-range
    // setting. The handler's answer is the result.
    const bool written = handler.WriteSetting(key, value);
    if (!written)
        TAV_LOG_ERROR << "Failed to write setting " << SettingsUtils::keyToString(key);
    return written;
}

int ColorConfig::apply(SettingsHandler& handler, tavrel_color_config_e id, tavrel_face_e face)
{
    // The preset is chosen by the handler's own model. An id that is valid for another model still
    // yields the invalid preset here.
    const ColorConfig& preset = get(id, handler.GetModel());
    // Logged before the validity check, so an invalid id or model is logged with its fallback name
    // text too.
    TAV_LOG_INFO << "Applying configuration " << nameOf(id) << " for face "
                 << (face == TAVREL_FACE_FRONT ? "front" : "back");
    if (preset.id == TAVREL_COLOR_CONFIG_INVALID)
        return TAVREL_RC_EUNSUPPORTED;

    // After a refused write only the two writes that are made whatever
    // happened before (no heat values, IQLA off) still go out.
    bool ok = true;
    // Stops at the first refused write. Through ok, the later map entries and the density,
    // heat-number and IQLA writes are then skipped.
    for (const auto& [setting, text] : preset.settings) {
        ok = setSettingForFace(handler, setting, text, face);
        if (!ok)
            break;
    }
    if (preset.hasDensity && ok)
        ok = setSettingForFace(handler, S::ImageDensity, joined(preset.density), face);
    // Non-zero heat is written as the three joined numbers. An all-zero heat writes an empty text
    // instead, and that write's result does not change ok.
    if (preset.heat[0] != 0 || preset.heat[1] != 0 || preset.heat[2] != 0) {
        if (ok)
            ok = setSettingForFace(handler, S::HeatLevel, joined(preset.heat), face);
    } else {
        setSettingForFace(handler, S::HeatLevel, std::string(), face);
    }
    if (!preset.hasIqla) {
        // The result of this write is not folded into ok, so it cannot change the return code.
        setSettingForFace(handler, S::SendIQLA, "OFF", face);
    } else if (ok) {
        // The && skips the Iqla write when the ON write is refused. For grey shades on the front,
        // this writes IFSendIQLA "ON" and then IFIqla "12;20;12;20;18;20".
        ok = setSettingForFace(handler, S::SendIQLA, "ON", face) &&
             setSettingForFace(handler, S::Iqla, joined(preset.iqla), face);
    }
    return ok ? TAVREL_RC_OK : TAVREL_RC_EUNDEFINED;
}

} // namespace tavrel
