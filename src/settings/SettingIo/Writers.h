// The composite writer, through which a settings manager writes all its stores
// at once, and the no-op writer of a manager without a printer.
#pragma once

#include "src/settings/SettingIo/SettingIo.h"

namespace tavrel {

/// Of the selected writers, the first (in ascending connector order) that can
/// carry a setting writes it alone; its failure is logged and no other writer
/// is asked.
class CompositeSettingWriter : public SettingWriter {
public:
    CompositeSettingWriter();
    ~CompositeSettingWriter() override;

    /// Takes the writer; one registered under the same connector is destroyed.
    void AddWriter(tavsettings_connector_e connector, SettingWriter* writer);
    /// The writers whose connector lies in `mask` (aliases widened) take part.
    void SelectWriters(int mask);

    /// Whether any writer is registered (selected or not).
    bool HasStores() const { return _writers.hasStores(); }

    bool IsCompatible(const Setting* setting) const override;
    bool Set(Setting* setting) override;

private:
    StoreSelection<SettingWriter> _writers;
};

/// Compatible with every print option and nothing else; writes nothing and
/// answers whether the setting is compatible.
class NoOpSettingWriter : public SettingWriter {
public:
    NoOpSettingWriter();
    bool IsCompatible(const Setting* setting) const override;
    bool Set(Setting* setting) override;
};

} // namespace tavrel
