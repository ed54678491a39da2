#include "src/settings/AllSettings.h"

#include <map>

namespace tavrel {

namespace {

const std::string& emptyText()
{
    static const std::string empty;
    return empty;
}

template <typename E>
const std::string& textOf(const std::map<E, std::string>& table, E value)
{
    const auto it = table.find(value);
    return it == table.end() ? emptyText() : it->second;
}

template <typename E>
bool valueOf(const std::map<E, std::string>& table, const std::string& text, E* out)
{
    for (const auto& [value, name] : table) {
        if (name == text) {
            if (out)
                *out = value;
            return true;
        }
    }
    return false;
}

const std::map<GRwCard, std::string>& rwCardTexts()
{
    static const std::map<GRwCard, std::string> table{
        {GRwCard_MBLACK, "MBLACK"},
        {GRwCard_MBLUE, "MBLUE"},
        {GRwCard_CUSTOM_FRONT, "CUSTOM_FRONT"},
        {GRwCard_CUSTOM_DUPLEX, "CUSTOM_DUPLEX"},
    };
    return table;
}

} // namespace

const std::string& AllSettings::toString(GRwCard value)
{
    return textOf(rwCardTexts(), value);
}

bool AllSettings::fromString(const std::string& text, GRwCard* out)
{
    return valueOf(rwCardTexts(), text, out);
}

} // namespace tavrel
