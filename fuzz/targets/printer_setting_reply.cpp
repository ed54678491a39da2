// A printer's reply to a setting's read command, read into the setting's
// value by the printer formatter: the value of the first pair of the
// setting's codes that carries the reply, else the reply itself. The first
// byte picks the setting (in the command table's order), the rest is the reply.
#include "fuzz/FuzzTarget.h"
#include "src/settings/AllSettings.h"
#include "src/settings/Setting.h"
#include "src/settings/SettingIo/PrnValueFormattor.h"
#include "support/ReferenceReaders.h"

#include <string>

using tavrel::PrnValueFormattor;

TAVREL_FUZZ_TARGET(data, size)
{
    if (size == 0)
        return;
    const auto commands = PrnValueFormattor::Commands();
    const PrnValueFormattor::Command& command = commands[data[0] % commands.size()];
    const std::string reply(reinterpret_cast<const char*>(data) + 1, size - 1);
    const tavrel::Setting& setting = tavrel::AllSettings::GetGlobalSetting(std::string(command.name));
    PrnValueFormattor reading(true);
    FUZZ_CHECK_EQ(reading.Format(setting, reply), tavtest::reference::printerValue(command.codes, reply));
    // Offered to the setting, a reply it refuses changes nothing.
    tavrel::Setting read = setting;
    if (!read.SetValue(reading.Format(setting, reply)))
        FUZZ_CHECK_EQ(read.GetValue(), setting.GetValue());
}
