#include "src/print/PrintSettings.h"

#include "src/com/Connection.h"

namespace tavrel {

PrintSettings::PrintSettings(Connection& connection) : _connection(connection) {}

PrintSettings::~PrintSettings() = default;

// The per-model settings tables are not part of this build yet: a job offers
// no setting of its own.
bool PrintSettings::IsSettingAvailable(tavsettings_key_e /*key*/) const
{
    return false;
}

bool PrintSettings::WriteSetting(tavsettings_key_e /*key*/, const std::string& /*value*/)
{
    return false;
}

Setting* PrintSettings::ReadSetting(tavsettings_key_e /*key*/)
{
    return nullptr;
}

bool PrintSettings::GetPrinterOptions(bool& /*hasFlip*/, bool& /*hasJisMagEnc*/, bool& /*rw2in1Mode*/) const
{
    return false;
}

int PrintSettings::GetRibbonType() const
{
    return _connection.getRibbonType();
}

tavrel_model_e PrintSettings::GetModel() const
{
    return _connection.model();
}

bool PrintSettings::init_auto()
{
    _initialised = true;
    return ApplyRules(0xFFFF);
}

void PrintSettings::sync(tavsettings_key_e /*key*/)
{
    // Nothing to re-read while the job holds no setting.
}

} // namespace tavrel
