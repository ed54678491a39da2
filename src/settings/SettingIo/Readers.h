// The composite reader, through which a settings manager reads all its stores
// at once, and the no-op reader of a manager without a printer.
#pragma once

#include "src/settings/SettingIo/SettingIo.h"

namespace tavrel {

/// Of the selected readers, the first (in ascending connector order) that can
/// carry a setting reads it alone; its failure is logged and no other reader
/// is asked.
class CompositeSettingReader : public SettingReader {
public:
    CompositeSettingReader();
    ~CompositeSettingReader() override;

    /// Takes the reader; one registered under the same connector is destroyed.
    void AddReader(tavsettings_connector_e connector, SettingReader* reader);
    /// The readers whose connector lies in `mask` (aliases widened) take part.
    void SelectReaders(int mask);

    /// Whether any reader is registered (selected or not).
    bool HasStores() const { return _readers.hasStores(); }

    bool IsCompatible(const Setting* setting) const override;
    bool Get(Setting* setting) override;

private:
    StoreSelection<SettingReader> _readers;
};

/// Compatible with every print option and nothing else; reads nothing and
/// answers whether the setting is compatible.
class NoOpSettingReader : public SettingReader {
public:
    NoOpSettingReader();
    bool IsCompatible(const Setting* setting) const override;
    bool Get(Setting* setting) override;
};

} // namespace tavrel
