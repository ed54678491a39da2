/*
 * Holds string entries in a sorted map and converts them to and from a flat text in which each key
 * and each value ends with the separator byte. setBuffer replaces all entries from such text and
 * buffer() writes them back in key order. setValue refuses anything that would break that layout.
 * The base load and save have no backing store and always answer false.
 */
#include "src/settings/SettingIo/unix/TavrelKeyValueBuffer.h"

#include "logging/LogSite.h"
#include "logging/StringUtils.h"

#include <cstring>

TAVREL_LOG_SOURCE("../../src/settings/SettingIo/unix/TavrelKeyValueBuffer")

namespace tavrel {

namespace {

// A key fit for one log line: control bytes (the separator among them) shown as '?'.
std::string printableKey(const std::string& key)
{
    // At most 128 bytes of the key reach the log line, so a huge key cannot flood it.
    std::string out = key.substr(0, 128);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

} // namespace

TavrelKeyValueBuffer::TavrelKeyValueBuffer(bool readOnly) : _readOnly(readOnly) {}

TavrelKeyValueBuffer::TavrelKeyValueBuffer(const std::string& text)
{
    setBuffer(text);
}

TavrelKeyValueBuffer::~TavrelKeyValueBuffer() = default;

bool TavrelKeyValueBuffer::load()
{
    return false;
}

bool TavrelKeyValueBuffer::save()
{
    return false;
}

bool TavrelKeyValueBuffer::contains(const std::string& key) const
{
    return _entries.find(key) != _entries.end();
}

std::string TavrelKeyValueBuffer::value(const std::string& key) const
{
    const auto it = _entries.find(key);
    return it == _entries.end() ? std::string() : it->second;
}

std::string TavrelKeyValueBuffer::value(const std::string& key, const std::string& fallback) const
{
    const auto it = _entries.find(key);
    return it == _entries.end() ? fallback : it->second;
}

bool TavrelKeyValueBuffer::valueToInt(const std::string& key, int& out) const
{
    const auto it = _entries.find(key);
    return it != _entries.end() && tavcore::StringUtils::toInt(it->second, out);
}

void TavrelKeyValueBuffer::setValue(const std::string& key, const std::string& value)
{
    if (_readOnly || key.empty())
        return;
    // A separator inside a key or value would split it into extra pieces on the next parse, so
    // such an entry is dropped with a warning.
    if (key.find(_separator) != std::string::npos || value.find(_separator) != std::string::npos) {
        TAV_LOG_WARN << "Entry " << printableKey(key) << " ignored: its key or value holds the separator";
        return;
    }
    // An empty value would parse back as "erase this key", so it removes the entry here too.
    if (value.empty()) {
        remove(key);
        return;
    }
    _entries.insert_or_assign(key, value);
}

bool TavrelKeyValueBuffer::remove(const std::string& key)
{
    return _entries.erase(key) != 0;
}

void TavrelKeyValueBuffer::setBuffer(const std::string& text)
{
    if (_readOnly)
        return;
    _entries.clear();
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        // Each entry is a key up to the next separator and a value up to the one after. With
        // separator NUL, "a\0b\0c\0\0" gives a=b, then an empty value for c, which erases c.
        const char* keyEnd = static_cast<const char*>(std::memchr(p, _separator, end - p));
        if (keyEnd == nullptr)
            break;
        const char* valueStart = keyEnd + 1;
        const char* valueEnd = static_cast<const char*>(std::memchr(valueStart, _separator, end - valueStart));
        if (valueEnd == nullptr)
            break;
        // An empty key is skipped, but its value is still consumed, so parsing stays in step with
        // the pairs.
        if (keyEnd != p) {
            std::string key(p, keyEnd);
            if (valueEnd == valueStart)
                _entries.erase(key);
            else // Sorted text (as written by buffer()) appends at the end in constant time.
                _entries.insert_or_assign(_entries.end(), std::move(key), std::string(valueStart, valueEnd));
        }
        p = valueEnd + 1;
    }
}

std::string TavrelKeyValueBuffer::buffer() const
{
    // Each entry takes its key, its value and two separator bytes, so the output is allocated
    // once.
    std::size_t total = 0;
    for (const auto& [key, value] : _entries)
        total += key.size() + value.size() + 2;
    std::string out;
    out.reserve(total);
    for (const auto& [key, value] : _entries) {
        out += key;
        out += _separator;
        out += value;
        out += _separator;
    }
    return out;
}

} // namespace tavrel
