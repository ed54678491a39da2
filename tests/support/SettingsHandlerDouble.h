// A settings handler in memory, for the rules, the colour presets and
// whatever else works on the handler interface: a copy of one model's
// settings table with every value at its default, printer facts and ribbon
// type from knobs, writes refused by key or all, and every write recorded in
// order.
#pragma once

#include "src/settings/AllSettings.h"
#include "src/settings/Setting.h"
#include "src/settings/SettingsHandler.h"

#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavtest {

class SettingsHandlerDouble : public tavrel::SettingsHandler {
public:
    struct Facts {
        bool hasFlip = false;
        bool hasJisMagEnc = false;
        bool rw2in1Mode = false;
    };

    /// One call of WriteSetting: what was asked, and whether it was taken.
    struct Write {
        tavsettings_key_e key;
        std::string value;
        bool taken = true;
        bool operator==(const Write&) const = default;
    };

    explicit SettingsHandlerDouble(tavrel_model_e model) : _model(model), _table(tavrel::AllSettings::ByModel(model))
    {
        for (auto& [key, setting] : _table)
            setting.ResetToDefault();
    }

    /// The printer facts; none: they cannot be learned.
    std::optional<Facts> facts;
    /// What GetRibbonType answers.
    int ribbonType = -1;
    /// Keys whose writes are refused; refuseAll refuses every write.
    std::set<tavsettings_key_e> refused;
    bool refuseAll = false;
    /// Every WriteSetting, in order.
    std::vector<Write> writes;
    /// How often the printer facts and the ribbon type were asked for.
    mutable int factQueries = 0;
    mutable int ribbonQueries = 0;

    /// Sets a value as a store would, outside any write; throws for a key not
    /// held or a value the record refuses.
    SettingsHandlerDouble& set(tavsettings_key_e key, const std::string& value)
    {
        if (!record(key).SetValue(value))
            throw std::invalid_argument("value refused: " + value);
        return *this;
    }
    /// Empties a value, as a record never set.
    SettingsHandlerDouble& clear(tavsettings_key_e key)
    {
        const tavrel::SettingsTable& model = tavrel::AllSettings::ByModel(_model);
        const auto it = model.find(key);
        record(key) = it != model.end() ? it->second : tavrel::AllSettings::GetGlobalSetting(key);
        return *this;
    }
    /// The key is no longer offered.
    SettingsHandlerDouble& remove(tavsettings_key_e key)
    {
        _table.erase(key);
        return *this;
    }
    /// The key is offered with its master entry, at its default.
    SettingsHandlerDouble& add(tavsettings_key_e key)
    {
        tavrel::Setting s = tavrel::AllSettings::GetGlobalSetting(key);
        s.ResetToDefault();
        _table.insert_or_assign(key, s);
        return *this;
    }
    /// The current value; throws for a key not held.
    std::string value(tavsettings_key_e key) { return record(key).GetValue(); }
    const tavrel::SettingsTable& table() const { return _table; }

    bool IsSettingAvailable(tavsettings_key_e key) const override { return _table.count(key) != 0; }

    bool WriteSetting(tavsettings_key_e key, const std::string& value) override
    {
        const auto it = _table.find(key);
        const bool taken =
            !refuseAll && refused.count(key) == 0 && it != _table.end() && it->second.SetValue(value);
        writes.push_back({key, value, taken});
        return taken;
    }

    tavrel::Setting* ReadSetting(tavsettings_key_e key) override
    {
        const auto it = _table.find(key);
        return it != _table.end() ? &it->second : nullptr;
    }

    bool GetPrinterOptions(bool& hasFlip, bool& hasJisMagEnc, bool& rw2in1Mode) const override
    {
        ++factQueries;
        if (!facts)
            return false;
        hasFlip = facts->hasFlip;
        hasJisMagEnc = facts->hasJisMagEnc;
        rw2in1Mode = facts->rw2in1Mode;
        return true;
    }

    int GetRibbonType() const override
    {
        ++ribbonQueries;
        return ribbonType;
    }
    tavrel_model_e GetModel() const override { return _model; }

private:
    tavrel::Setting& record(tavsettings_key_e key)
    {
        const auto it = _table.find(key);
        if (it == _table.end())
            throw std::out_of_range("key not held: " + std::to_string(key));
        return it->second;
    }

    tavrel_model_e _model;
    tavrel::SettingsTable _table;
};

inline std::ostream& operator<<(std::ostream& out, const SettingsHandlerDouble::Write& w)
{
    return out << "{" << w.key << ", \"" << w.value << "\"" << (w.taken ? "" : ", refused") << "}";
}

} // namespace tavtest
