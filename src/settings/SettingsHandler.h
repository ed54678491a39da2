// The settings interface of one printer or of one print job.
#pragma once

#include "tavrel/tavrel_device.h"
#include "tavrel/tavrel_settings.h"

#include <list>
#include <string>

namespace tavrel {

class Setting;

class SettingsHandler {
public:
    SettingsHandler() = default;
    SettingsHandler(const SettingsHandler&) = default;
    SettingsHandler& operator=(const SettingsHandler&) = default;
    virtual ~SettingsHandler();

    virtual bool IsSettingAvailable(tavsettings_key_e key) const = 0;
    virtual bool WriteSetting(tavsettings_key_e key, const std::string& value) = 0;
    virtual Setting* ReadSetting(tavsettings_key_e key) = 0;
    virtual bool GetPrinterOptions(bool& hasFlip, bool& hasJisMagEnc, bool& rw2in1Mode) const = 0;
    virtual int GetRibbonType() const = 0;
    virtual tavrel_model_e GetModel() const = 0;

    /// Runs the settings rules of the given level bits (3: the ribbon level);
    /// true when the run changed at least one key. Without settings rules in
    /// this build nothing runs: false.
    bool ApplyRules(int level);

    std::list<tavsettings_key_e>& GetKeysUpdatedByRules() { return keysUpdatedByRules; }

protected:
    std::list<tavsettings_key_e> keysUpdatedByRules;
};

} // namespace tavrel
