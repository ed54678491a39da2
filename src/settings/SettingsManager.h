// The driver settings of one printer, or of one model without a printer.
#pragma once

#include "src/settings/SettingsHandler.h"

#include <string>

namespace tavrel {

class SettingsManager : public SettingsHandler {
public:
    SettingsManager();
    ~SettingsManager() override;

    bool IsSettingAvailable(tavsettings_key_e key) const override;
    bool WriteSetting(tavsettings_key_e key, const std::string& value) override;
    Setting* ReadSetting(tavsettings_key_e key) override;
    bool GetPrinterOptions(bool& hasFlip, bool& hasJisMagEnc, bool& rw2in1Mode) const override;
    int GetRibbonType() const override;
    tavrel_model_e GetModel() const override;

    /// Prepares the manager for a model without a printer: its printer name
    /// becomes "model://" and the model's name; nothing is read or written.
    void Initialize(tavrel_model_e model);

    const std::string& printerName() const { return _printerName; }

private:
    std::string _storeName;
    std::string _printerName;
    tavrel_model_e _model = TAVREL_MODEL_INVALID;
};

} // namespace tavrel
