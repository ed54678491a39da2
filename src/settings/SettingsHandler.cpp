/*
 * Runs the settings rules and colour presets against whichever handler calls them: each call
 * builds a SettingsRules over `*this` or passes `*this` to ColorConfig, so every derived handler
 * shares one implementation.
 */
#include "src/settings/SettingsHandler.h"

#include "src/settings/ColorConfig.h"
#include "src/settings/SettingsRules.h"

namespace tavrel {

SettingsHandler::~SettingsHandler() = default;

bool SettingsHandler::ApplyRules(bool automatic)
{
    SettingsRules rules(*this, automatic);
    return rules.Apply();
}

bool SettingsHandler::ApplyRules(int level)
{
    SettingsRules rules(*this, level);
    return rules.Apply();
}

int SettingsHandler::ApplyColorConfig(tavrel_color_config_e config, tavrel_face_e face)
{
    return ColorConfig::apply(*this, config, face);
}

} // namespace tavrel
