/*
 * Builds the converters' default options from a text of key lines and value lines, and answers
 * lookups into that map. A failed load leaves the map empty, so every lookup answers null.
 */
#include "rasterprocessor/option/converter/OptionsConverterData.h"

#include "rasterprocessor/log/InternalLog.h"

#include <algorithm>
#include <cctype>
#include <new>

namespace tavprn::processor::raw::option::converter {

using tavprn::log::InternalLog;

namespace {

void removeSpaces(std::string& line)
{
    line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }),
               line.end());
}

} // namespace

void OptionsConverterData::setDefaultOptions(const std::string* text)
{
    // Clearing first makes a second call replace the map rather than merge into it.
    defaultOptions.clear();
    if (text == nullptr || text->empty()) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [OptionsConverterData::setDefaultOptions] [WARNING Unable to load "
                                         L"default options - Default internal options will be used]");
        return;
    }
    try {
        std::size_t at = 0;
        const auto nextLine = [&](std::string& line) {
            if (at >= text->size())
                return false;
            // find answers npos on a last line without LF; min turns that into the text's end, and
            // at then passes the size, so the next call stops.
            const std::size_t end = std::min(text->find('\n', at), text->size());
            line.assign(*text, at, end - at);
            at = end + 1;
            return true;
        };
        std::string key;
        std::string value;
        while (nextLine(key) && nextLine(value)) {
            if (key.empty() || value.empty())
                continue;
            // Removal comes after the emptiness check, and it also strips the CR left by CRLF line
            // ends.
            removeSpaces(key);
            removeSpaces(value);
            defaultOptions.emplace(key, value);
        }
    } catch (const std::bad_alloc&) {
        // A partly filled map is discarded, so the defaults are either complete or absent.
        defaultOptions.clear();
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [OptionsConverterData::setDefaultOptions] [WARNING Unable to load "
                                         L"default options - Default internal options will be used]");
    }
}

const char* OptionsConverterData::getDefaultValue(const char* key) const
{
    if (key == nullptr || defaultOptions.empty())
        return nullptr;
    const auto found = defaultOptions.find(key);
    // The pointer lives in the map and stays valid until the next setDefaultOptions clears it.
    return found != defaultOptions.end() ? found->second.c_str() : nullptr;
}

} // namespace tavprn::processor::raw::option::converter
