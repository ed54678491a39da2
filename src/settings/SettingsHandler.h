// The settings interface of one printer or of one print job. The settings
// rules and the colour presets work on this interface only; a rules run keeps
// the keys it changed in the handler.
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

    /// The handler offers the key.
    virtual bool IsSettingAvailable(tavsettings_key_e key) const = 0;
    /// Sets the value of the handler's record (and wherever the handler keeps
    /// it); false when the key is not held, the value refused or not stored.
    virtual bool WriteSetting(tavsettings_key_e key, const std::string& value) = 0;
    /// The handler's own record, changeable in place; null when not held.
    virtual Setting* ReadSetting(tavsettings_key_e key) = 0;
    /// Card flipper, JIS magnetic encoder, rewritable 2-in-1 mode; false (and
    /// the outputs untouched) when they cannot be learned.
    virtual bool GetPrinterOptions(bool& hasFlip, bool& hasJisMagEnc, bool& rw2in1Mode) const = 0;
    /// The ribbon type the printer reports; -1 when unknown.
    virtual int GetRibbonType() const = 0;
    virtual tavrel_model_e GetModel() const = 0;

    /// Runs the settings rules at the level computed from the handler's own
    /// settings (`automatic`: also the duplex presets, and the panels when the
    /// ribbon is detected). True when the run left at least one changed key.
    bool ApplyRules(bool automatic);
    /// Runs the settings rules at the given level bits (tavrel_settings_rules_level_e).
    bool ApplyRules(int level);
    /// Writes a colour preset to the keys of one face: TAVREL_RC_OK, -1 when
    /// a write was refused, -5 when the model has no such preset.
    int ApplyColorConfig(tavrel_color_config_e config, tavrel_face_e face);

    /// The keys the last rules run changed, in the order it changed them.
    std::list<tavsettings_key_e>& GetKeysUpdatedByRules() { return keysUpdatedByRules; }

protected:
    std::list<tavsettings_key_e> keysUpdatedByRules;
};

} // namespace tavrel
