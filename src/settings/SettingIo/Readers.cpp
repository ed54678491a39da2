/*
 * Combines several setting readers behind one, and supplies a reader that accepts print options
 * without reading anything.
 */
#include "src/settings/SettingIo/Readers.h"

namespace tavrel {

CompositeSettingReader::CompositeSettingReader() : SettingReader(TAVSETTINGS_CONNECTOR_COMPOSITE) {}

CompositeSettingReader::~CompositeSettingReader() = default;

void CompositeSettingReader::AddReader(tavsettings_connector_e connector, SettingReader* reader)
{
    _readers.add(connector, reader);
}

void CompositeSettingReader::SelectReaders(int mask)
{
    _readers.select(mask);
}

bool CompositeSettingReader::IsCompatible(const Setting* setting) const
{
    return _readers.firstCompatible(setting) != nullptr;
}

bool CompositeSettingReader::Get(Setting* setting)
{
    // Only the first compatible selected reader is asked; a failure logs "Get: error getting " and
    // the key name.
    return _readers.decide(setting, &SettingReader::Get, "Get: error getting ");
}

NoOpSettingReader::NoOpSettingReader() : SettingReader(TAVSETTINGS_CONNECTOR_UNKNOWN) {}

bool NoOpSettingReader::IsCompatible(const Setting* setting) const
{
    return isNoOpCompatible(setting);
}

bool NoOpSettingReader::Get(Setting* setting)
{
    // Leaves the setting untouched; the answer is just its compatibility.
    return IsCompatible(setting);
}

} // namespace tavrel
