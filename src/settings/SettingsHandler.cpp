#include "src/settings/SettingsHandler.h"

namespace tavrel {

SettingsHandler::~SettingsHandler() = default;

bool SettingsHandler::ApplyRules(int /*level*/)
{
    keysUpdatedByRules.clear();
    return false;
}

} // namespace tavrel
