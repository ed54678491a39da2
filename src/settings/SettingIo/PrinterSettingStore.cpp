#include "src/settings/SettingIo/PrinterSettingStore.h"

#include "logging/LogSite.h"
#include "src/com/ErrorManagementLocker.h"
#include "src/com/SessionLocker.h"
#include "src/com/TavConnection.h"
#include "src/settings/Setting.h"
#include "src/settings/SettingIo/PrnValueFormattor.h"

#include <algorithm>

TAVREL_LOG_SOURCE("../../src/settings/SettingIo/PrinterSettingStore")

namespace tavrel {

namespace {

constexpr int kSession = 0;
constexpr int kSessionWaitMs = 5000;
constexpr int kTimeoutMs = 30000;
constexpr std::size_t kReplyCapacity = 16;

// The printer's commands of a setting it keeps; null for any other setting.
// A setting of the printer store without commands (the UV contrasts and
// brightnesses) has no command the printer knows, so it is refused rather
// than sent by name.
const PrnValueFormattor::Command* commandOf(const Setting& setting)
{
    const char* name = setting.GetKeyName();
    return name != nullptr ? PrnValueFormattor::FindCommand(name) : nullptr;
}

// A code travels inside a framed command whose fields ';' separates: a
// control byte or ';' in it would end or split the command.
bool isPlainCode(std::string_view code)
{
    return std::ranges::none_of(code, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || c == ';';
    });
}

// One exchange inside the printer session and the application's error
// management, both released before the caller looks at the reply. The
// command goes out even when the error management could not be switched.
// False without a session or when the exchange fails.
bool exchange(TavConnection& connection, const std::string& command, std::string& reply)
{
    SessionLocker session(connection, kSession, kSessionWaitMs);
    if (!session.isReserved())
        return false;
    ErrorManagementLocker errors(connection, kTimeoutMs);
    char buffer[kReplyCapacity] = {};
    if (connection.sendCommand(command.c_str(), buffer, sizeof buffer, kTimeoutMs) <= 0)
        return false;
    reply.assign(buffer);
    reply.erase(reply.find_last_not_of(" \t\r\n\v\f") + 1);
    return true;
}

} // namespace

PrinterSettingReader::PrinterSettingReader(TavConnection* connection)
    : SettingReader(TAVSETTINGS_CONNECTOR_PRN), _connection(connection),
      _formatter(ValueFormattor::Build(TAVSETTINGS_CONNECTOR_PRN, true))
{
}

PrinterSettingReader::~PrinterSettingReader() = default;

bool PrinterSettingReader::Get(Setting* setting)
{
    if (!IsCompatible(setting) || commandOf(*setting) == nullptr)
        return false;
    const std::string command = _formatter->FormatKey(setting->GetKeyName());
    std::string reply;
    if (command.empty() || _connection == nullptr || !exchange(*_connection, command, reply))
        return false;
    // A reply the setting refuses leaves its value as it was.
    setting->SetValue(_formatter->Format(*setting, reply));
    return true;
}

PrinterSettingWriter::PrinterSettingWriter(TavConnection* connection)
    : SettingWriter(TAVSETTINGS_CONNECTOR_PRN), _connection(connection),
      _formatter(ValueFormattor::Build(TAVSETTINGS_CONNECTOR_PRN, false))
{
}

PrinterSettingWriter::~PrinterSettingWriter() = default;

bool PrinterSettingWriter::Set(Setting* setting)
{
    const PrnValueFormattor::Command* row = IsCompatible(setting) ? commandOf(*setting) : nullptr;
    if (row == nullptr)
        return false;
    const std::string command = _formatter->Format(*setting, setting->GetValue());
    if (command.empty())
        return true; // the value has no code: the printer needs nothing
    if (!isPlainCode(PrnValueFormattor::CodeOf(*row, setting->GetValue()))) {
        TAV_LOG_ERROR << "Set: the value of " << setting->GetKeyName()
                      << " holds a control byte or ';' and is not sent to the printer";
        return false;
    }
    std::string reply;
    if (_connection == nullptr || !exchange(*_connection, command, reply))
        return false;
    return reply == "OK";
}

} // namespace tavrel
