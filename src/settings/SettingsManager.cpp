#include "src/settings/SettingsManager.h"

namespace tavrel {

SettingsManager::SettingsManager() = default;
SettingsManager::~SettingsManager() = default;

// The settings tables of the models are not part of this build yet: a manager
// holds no setting, so every key is unavailable.
bool SettingsManager::IsSettingAvailable(tavsettings_key_e /*key*/) const
{
    return false;
}

bool SettingsManager::WriteSetting(tavsettings_key_e /*key*/, const std::string& /*value*/)
{
    return false;
}

Setting* SettingsManager::ReadSetting(tavsettings_key_e /*key*/)
{
    return nullptr;
}

bool SettingsManager::GetPrinterOptions(bool& /*hasFlip*/, bool& /*hasJisMagEnc*/, bool& /*rw2in1Mode*/) const
{
    return false;
}

int SettingsManager::GetRibbonType() const
{
    return -1;
}

tavrel_model_e SettingsManager::GetModel() const
{
    return _model;
}

void SettingsManager::Initialize(tavrel_model_e model)
{
    const char* name = tavrel_get_model_name(model);
    _printerName = std::string("model://") + (name ? name : "");
    _model = model;
}

} // namespace tavrel
