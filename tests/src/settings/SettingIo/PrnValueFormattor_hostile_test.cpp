// Hostile printer replies and setting values through the printer formatter:
// each answer is checked against a plain reading of the table (the first pair
// whose code is the reply, else the reply; the write format around the first
// code of the value, else around the value).
#include "src/settings/SettingIo/PrnValueFormattor.h"

#include "src/settings/AllSettings.h"
#include "src/settings/Setting.h"
#include "support/HostileInput.h"
#include "support/ReferenceReaders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using tavrel::AllSettings;
using tavrel::PrnValueFormattor;
using tavrel::Setting;
using tavrel::ValueFormattor;

TEST(PrnValueFormattorHostile, RepliesAndValuesOfAnyText)
{
    tavtest::HostileInputs inputs({"af2", "1050", "rw custom", "CR80 10mil", "cI", "OK", "15", "", "MBLACK",
                                   "CUSTOM_DUPLEX", "PRINTER", "NONE", "RC_YMCKO", "-1"});
    const auto reading = ValueFormattor::Build(TAVSETTINGS_CONNECTOR_PRN, true);
    const auto writing = ValueFormattor::Build(TAVSETTINGS_CONNECTOR_PRN, false);
    for (int i = 0; i < 1000; ++i) {
        const std::string text = inputs.next();
        for (const PrnValueFormattor::Command& c : PrnValueFormattor::Commands()) {
            const Setting& setting = AllSettings::GetGlobalSetting(std::string(c.name));

            ASSERT_EQ(reading->Format(setting, text), tavtest::reference::printerValue(c.codes, text))
                << c.name << " " << tavtest::shown(text);

            std::string code = text;
            for (const auto& pair : c.codes)
                if (pair.value == text) {
                    code = pair.code;
                    break;
                }
            std::string command;
            if (!code.empty()) {
                const std::string write(c.write);
                command = write.substr(0, write.find("%s")) + code + write.substr(write.find("%s") + 2);
            }
            ASSERT_EQ(writing->Format(setting, text), command) << c.name << " " << tavtest::shown(text);
        }
    }
}
