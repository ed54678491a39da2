// Colour presets: named bundles of colour settings (profile mode and profile,
// brightness, contrast, image density, heat levels, IQLA) written to the front
// or the back keys of a settings handler. The seven presets exist for some
// models only; every other model sees the invalid preset.
#pragma once

#include "tavrel/tavrel_device.h"
#include "tavrel/tavrel_settings.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tavrel {

class SettingsHandler;

/// The settings a preset may carry, in the order they are written.
enum class ColorConfigSetting : int {
    ColorProfileMode = 0,
    ColorProfile = 1,
    ColorBrightness = 2,
    ColorContrast = 3,
    ImageDensity = 4,
    HeatLevel = 5,
    SendIQLA = 6,
    Iqla = 7,
};

struct ColorConfig {
    tavrel_color_config_e id;
    /// Texts written as they stand (profile mode, profile, brightness, contrast).
    std::map<ColorConfigSetting, const std::string> settings;
    bool hasDensity;
    unsigned int density[4];
    /// All three 0: the preset carries no heat values.
    unsigned int heat[3];
    bool hasIqla;
    unsigned int iqla[6];
    std::set<tavrel_model_e> models;

    /// The preset `id` of `model`; the invalid preset for any other id or model.
    static const ColorConfig& get(tavrel_color_config_e id, tavrel_model_e model);
    static const ColorConfig& getStandard(tavrel_model_e model);
    static const ColorConfig& getIntenseColors(tavrel_model_e model);
    static const ColorConfig& getColorHarmony(tavrel_model_e model);
    static const ColorConfig& getSolidColors(tavrel_model_e model);
    static const ColorConfig& getGreyShades(tavrel_model_e model);
    static const ColorConfig& getIdPictureStd(tavrel_model_e model);
    static const ColorConfig& getIdPictureAdobe(tavrel_model_e model);
    /// Id -1, nothing to write, no model.
    static const ColorConfig& getInvalid();

    static bool isCompatibleWith(tavrel_color_config_e id, tavrel_model_e model);
    /// The presets of the model in ascending order; empty for a model without presets.
    static const std::vector<tavrel_color_config_e>& listForModel(tavrel_model_e model);

    /// "STANDARD" ...; "UNKNOWN" for any other id.
    static const std::string& keyOf(tavrel_color_config_e id);
    /// "Standard" ...; "Invalid color_cfg" for any other id.
    static const std::string& nameOf(tavrel_color_config_e id);
    static const std::string& description(tavrel_color_config_e id);

    /// Writes the preset to the keys of `face` (0 the front, any other value
    /// the back): TAVREL_RC_OK; TAVREL_RC_EUNDEFINED when a write was refused
    /// (the writes before it stay); TAVREL_RC_EUNSUPPORTED, with nothing
    /// written, when the handler's model has no such preset.
    static int apply(SettingsHandler& handler, tavrel_color_config_e id, tavrel_face_e face);
};

/// The key of `setting` on `face`; Unknown for a value outside the list.
tavsettings_key_e settingKeyForFace(ColorConfigSetting setting, tavrel_face_e face);
/// Writes one value through the handler; a refusal is logged as an error.
bool setSettingForFace(SettingsHandler& handler, ColorConfigSetting setting, const std::string& value,
                       tavrel_face_e face);

} // namespace tavrel
