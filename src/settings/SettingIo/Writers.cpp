/*
 * Implements the composite writer, which hands every check and write to its store selection, and
 * the no-op writer, whose write reports only compatibility.
 */
#include "src/settings/SettingIo/Writers.h"

namespace tavrel {

CompositeSettingWriter::CompositeSettingWriter() : SettingWriter(TAVSETTINGS_CONNECTOR_COMPOSITE) {}

CompositeSettingWriter::~CompositeSettingWriter() = default;

void CompositeSettingWriter::AddWriter(tavsettings_connector_e connector, SettingWriter* writer)
{
    _writers.add(connector, writer);
}

void CompositeSettingWriter::SelectWriters(int mask)
{
    _writers.select(mask);
}

bool CompositeSettingWriter::IsCompatible(const Setting* setting) const
{
    // Compatible exactly when the selection finds a writer that can carry the setting.
    return _writers.firstCompatible(setting) != nullptr;
}

bool CompositeSettingWriter::Set(Setting* setting)
{
    // The selection calls Set on the chosen writer; the text heads its failure log line.
    return _writers.decide(setting, &SettingWriter::Set, "Set: error setting ");
}

NoOpSettingWriter::NoOpSettingWriter() : SettingWriter(TAVSETTINGS_CONNECTOR_UNKNOWN) {}

bool NoOpSettingWriter::IsCompatible(const Setting* setting) const
{
    return isNoOpCompatible(setting);
}

bool NoOpSettingWriter::Set(Setting* setting)
{
    return IsCompatible(setting);
}

} // namespace tavrel
