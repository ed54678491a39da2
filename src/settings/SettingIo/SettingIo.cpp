/*
 * Holds a store's connector and its compatibility test, and manages the stores of a composite.
 * StoreSelection owns those stores by connector and keeps a list of the ones the last mask
 * selected. Its decide routes each Get or Set to the first selected store that can carry the
 * setting.
 */
#include "src/settings/SettingIo/SettingIo.h"

#include "logging/LogSite.h"
#include "src/settings/Setting.h"
#include "src/settings/SettingsUtils.h"

TAVREL_LOG_SOURCE("../../src/settings/SettingIo/SettingIo")

namespace tavrel {

SettingIo::SettingIo(tavsettings_connector_e connector) : _connector(connector) {}

SettingIo::~SettingIo() = default;

tavsettings_connector_e SettingIo::GetType() const
{
    return _connector;
}

bool SettingIo::IsCompatible(const Setting* setting) const
{
    // Example: a store of connector PRN carries a setting whose connectors include PRN; the & test
    // makes connector 0 match any non-null setting.
    return setting != nullptr && (setting->GetConnectors() & _connector) == _connector;
}

SettingReader::SettingReader(tavsettings_connector_e connector) : SettingIo(connector) {}

SettingWriter::SettingWriter(tavsettings_connector_e connector) : SettingIo(connector) {}

template <class Store>
StoreSelection<Store>::StoreSelection() = default;

template <class Store>
StoreSelection<Store>::~StoreSelection() = default;

template <class Store>
void StoreSelection<Store>::add(tavsettings_connector_e connector, Store* store)
{
    // Owned before the map may run out of memory making the slot.
    std::unique_ptr<Store> owned(store);
    if (owned == nullptr)
        return;
    // Assignment destroys any store previously under this connector; before the first select the
    // selection stays empty.
    _registered[connector] = std::move(owned);
    if (_mask)
        select(*_mask);
}

template <class Store>
void StoreSelection<Store>::select(int mask)
{
    // The caller's mask is kept before expandAliases gets the local copy, so a reselect expands it
    // afresh.
    _mask = mask;
    _selection.clear();
    const int expanded = SettingsUtils::expandAliases(&mask);
    // The map iterates in ascending connector order, which sets the order in which firstCompatible
    // tries stores.
    for (const auto& [connector, store] : _registered)
        if ((expanded & connector) == connector)
            _selection.push_back(store.get());
}

template <class Store>
Store* StoreSelection<Store>::firstCompatible(const Setting* setting) const
{
    for (Store* store : _selection)
        if (store->IsCompatible(setting))
            return store;
    return nullptr;
}

template <class Store>
bool StoreSelection<Store>::decide(Setting* setting, bool (Store::*operation)(Setting*), const char* failure) const
{
    Store* store = firstCompatible(setting);
    if (store == nullptr)
        return false;
    if ((store->*operation)(setting))
        return true;
    TAV_LOG_ERROR << failure << SettingsUtils::keyToString(setting->GetKey());
    return false;
}

bool isNoOpCompatible(const Setting* setting)
{
    return setting != nullptr && setting->IsPrnOption();
}

// Explicit instantiations matching the header's extern declarations; the member templates are
// defined only here.
template class StoreSelection<SettingReader>;
template class StoreSelection<SettingWriter>;

} // namespace tavrel
