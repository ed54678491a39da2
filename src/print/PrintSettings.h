// The settings of one print job, kept by its print session.
#pragma once

#include "src/settings/SettingsHandler.h"

namespace tavrel {

class Connection;

class PrintSettings : public SettingsHandler {
public:
    explicit PrintSettings(Connection& connection);
    ~PrintSettings() override;

    bool IsSettingAvailable(tavsettings_key_e key) const override;
    bool WriteSetting(tavsettings_key_e key, const std::string& value) override;
    Setting* ReadSetting(tavsettings_key_e key) override;
    bool GetPrinterOptions(bool& hasFlip, bool& hasJisMagEnc, bool& rw2in1Mode) const override;
    int GetRibbonType() const override;
    tavrel_model_e GetModel() const override;

    /// Initialises the settings from the defaults and the rules; the rules' result.
    bool init_auto();
    /// Reads one setting again from the printer's driver settings.
    void sync(tavsettings_key_e key);

    bool isInitialised() const { return _initialised; }

private:
    Connection& _connection;
    bool _initialised = false;
};

} // namespace tavrel
