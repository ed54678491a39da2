// Store texts read into setting values by the value formatters: the driver's
// "VAL" prefix of a numeric setting, the choice words CUPS keeps (a shared
// word resolved by the setting's allowed values), and the raw bytes of a
// single file, kept as their Base64 text. The first byte picks the reading.
#include "fuzz/FuzzTarget.h"
#include "src/settings/AllSettings.h"
#include "src/settings/Setting.h"
#include "src/settings/SettingIo/ValueFormattor.h"
#include "support/ReferenceReaders.h"

#include <string>

using tavrel::AllSettings;
using tavrel::Setting;
using tavrel::ValueFormattor;

TAVREL_FUZZ_TARGET(data, size)
{
    if (size == 0)
        return;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0: { // a prefixed setting, through the driver and the CUPS readers
        const Setting contrast = AllSettings::GetGlobalSetting(TAVSETTINGS_KEY_FColorContrast);
        const std::string expected = tavtest::reference::driverValue(text);
        FUZZ_CHECK_EQ(ValueFormattor::Build(TAVSETTINGS_CONNECTOR_DRV, true)->Format(contrast, text), expected);
        FUZZ_CHECK_EQ(ValueFormattor::Build(TAVSETTINGS_CONNECTOR_CUPS, true)->Format(contrast, text), expected);
        break;
    }
    case 1: { // a CUPS choice word of a model that allows one of the two "600dpi" values
        Setting resolution = AllSettings::GetGlobalSetting(TAVSETTINGS_KEY_Resolution);
        resolution.SetAllowedValues("DPI300,DPI600300");
        const std::string expected = text == "600dpi" ? "DPI600300" : text == "300dpi" ? "DPI300" : text;
        FUZZ_CHECK_EQ(ValueFormattor::Build(TAVSETTINGS_CONNECTOR_CUPS, true)->Format(resolution, text), expected);
        break;
    }
    default: { // a single file's bytes: Base64 text that gives the bytes back
        const Setting overlay = AllSettings::GetGlobalSetting(TAVSETTINGS_KEY_IFOverlayDefaultContent);
        const std::string value = ValueFormattor::Build(TAVSETTINGS_CONNECTOR_SOLO, true)->Format(overlay, text);
        FUZZ_CHECK_EQ(value.size(), (text.size() + 2) / 3 * 4);
        FUZZ_CHECK(value.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
                   std::string::npos);
        const auto writing = ValueFormattor::Build(TAVSETTINGS_CONNECTOR_SOLO, false);
        FUZZ_CHECK_EQ(writing->Format(overlay, value), text);
        // The input taken as a value an application gave decodes without harm.
        FUZZ_CHECK(writing->Format(overlay, text).size() <= text.size());
        break;
    }
    }
}
