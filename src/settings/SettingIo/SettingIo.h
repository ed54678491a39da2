// The store interface: a store (the printer, CUPS, the configuration files,
// one file per large setting) is reached through a reader, which fills a
// setting with the value the store holds, and a writer, which puts a setting's
// value into the store. Each store is one connector bit; it can carry the
// settings whose connector mask holds that bit.
#pragma once

#include "tavrel/tavrel_settings.h"

#include <list>
#include <map>
#include <memory>
#include <optional>

namespace tavrel {

class Setting;

class SettingIo {
public:
    explicit SettingIo(tavsettings_connector_e connector);
    SettingIo(const SettingIo&) = delete;
    SettingIo& operator=(const SettingIo&) = delete;
    virtual ~SettingIo();

    /// The store's connector.
    virtual tavsettings_connector_e GetType() const;
    /// The store can carry the setting: every bit of its connector is in the
    /// setting's connectors (a store of connector 0 carries every setting).
    /// A null setting is compatible with no store.
    virtual bool IsCompatible(const Setting* setting) const;

private:
    tavsettings_connector_e _connector;
};

class SettingReader : public SettingIo {
public:
    explicit SettingReader(tavsettings_connector_e connector);
    /// True when the store delivered a value, put into the setting.
    virtual bool Get(Setting* setting) = 0;
};

class SettingWriter : public SettingIo {
public:
    explicit SettingWriter(tavsettings_connector_e connector);
    /// True when the store took the setting's current value.
    virtual bool Set(Setting* setting) = 0;
};

/// The stores of a composite: owned by connector, and the selection, the
/// registered stores whose connector lies in the last selected mask, in
/// ascending connector order. A registration selects again with the last
/// mask, so the selection never refers to a replaced store.
template <class Store>
class StoreSelection {
public:
    StoreSelection();
    StoreSelection(const StoreSelection&) = delete;
    StoreSelection& operator=(const StoreSelection&) = delete;
    ~StoreSelection();

    /// Takes the store; one registered under the same connector is destroyed.
    /// A null store registers nothing.
    void add(tavsettings_connector_e connector, Store* store);
    /// `mask` may hold the aliases DRIVER and PRINTER; a store of connector 0
    /// is always selected.
    void select(int mask);
    /// The first selected store that can carry the setting; null when none.
    Store* firstCompatible(const Setting* setting) const;
    /// `operation` (Get or Set) of the first selected store that can carry
    /// the setting: false without a log line when none can; its failure is
    /// logged as `failure` followed by the key's name.
    bool decide(Setting* setting, bool (Store::*operation)(Setting*), const char* failure) const;
    /// Whether any store is registered (selected or not).
    bool hasStores() const { return !_registered.empty(); }

private:
    std::map<tavsettings_connector_e, std::unique_ptr<Store>> _registered;
    std::list<Store*> _selection;
    std::optional<int> _mask; // none before the first selection
};

/// The no-op stores' rule: a print option, and nothing else.
bool isNoOpCompatible(const Setting* setting);

extern template class StoreSelection<SettingReader>;
extern template class StoreSelection<SettingWriter>;

} // namespace tavrel
