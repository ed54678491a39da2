/*
 * Holds a settings list as NUL-terminated key and value texts laid end to end in a fixed buffer,
 * with _length counting the bytes in use and every byte past it kept zero. Lookups either scan
 * pairs from an offset with walk and nextPair, or use a sorted key index that indexed builds
 * lazily. load, insertSetting and removeSetting each clear _indexed. An update removes the first
 * pair with the key and appends the new pair at the end, so an updated key moves last.
 */
#include "rasterprocessor/option/ExternalInterSettings.h"

#include "rasterprocessor/log/InternalLog.h"
#include "src/com/io/TavRedact.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace tavprn::processor::raw::option {

using tavprn::log::InternalLog;

namespace {

// One byte of the buffer stays unused, so a NUL always follows the last byte in use.
constexpr int kMaxUsed = ExternalInterSettings::kMaxSize - 1;

bool isTrackKey(const char* key)
{
    return std::strcmp(key, "Track1Data") == 0 || std::strcmp(key, "Track2Data") == 0 ||
           std::strcmp(key, "Track3Data") == 0;
}

} // namespace

ExternalInterSettings::ExternalInterSettings()
{
    std::memset(_buffer, 0, sizeof _buffer);
    // An empty list is one NUL byte, the closing empty key that insertSetting overwrites.
    _length = 1;
    log::lifeLine(L"ExternalInterSettings", this, true);
}

ExternalInterSettings::ExternalInterSettings(const char* data, int length)
{
    load(data, length);
    log::lifeLine(L"ExternalInterSettings", this, true);
}

ExternalInterSettings::~ExternalInterSettings()
{
    log::lifeLine(L"ExternalInterSettings", this, false);
}

void ExternalInterSettings::load(const char* data, int length)
{
    _indexed = false;
    std::memset(_buffer, 0, sizeof _buffer);
    _length = 0;
    // Rejected input leaves the list with _length 0; readPCSettingsFromBuffer then answers false,
    // and later inserts change nothing.
    if (length < 0 || length > kMaxUsed || (data == nullptr && length != 0))
        return;
    if (length != 0)
        std::memcpy(_buffer, data, static_cast<std::size_t>(length));
    _length = length;
}

bool ExternalInterSettings::readPCSettingsFromBuffer(const char* data, int length)
{
    load(data, length);
    return _length == length && length >= 0;
}

int ExternalInterSettings::nextPair(int offset) const
{
    // The buffer holds a NUL at _length and beyond: every text read ends there.
    const int valueStart = offset + static_cast<int>(std::strlen(_buffer + offset)) + 1;
    // Example: with "A\0" "1\0" "B\0" "2\0", offset 0 gives valueStart 2 and returns 4, the offset
    // of "B"; a key with no value before _length returns just past the key.
    if (valueStart >= _length)
        return valueStart;
    return valueStart + static_cast<int>(std::strlen(_buffer + valueStart)) + 1;
}

int ExternalInterSettings::walk(const char* key, int offset) const
{
    // Only texts at pair starts are compared, so a value equal to key never matches; the first
    // match from offset wins.
    for (; offset < _length; offset = nextPair(offset))
        if (std::strcmp(key, _buffer + offset) == 0)
            return offset;
    return -1;
}

int ExternalInterSettings::indexed(const char* key)
{
    if (!_indexed) {
        try {
            _index.clear();
            for (int offset = 0; offset < _length; offset = nextPair(offset))
                _index.push_back({std::string_view(_buffer + offset), offset});
        } catch (const std::bad_alloc&) {
            _index.clear();
            // Without memory for the index the lookup falls back to a linear scan, and _indexed
            // stays false, so the next call tries again.
            return walk(key, 0);
        }
        // stable_sort keeps duplicates in buffer order, so lower_bound finds the first occurrence,
        // the same pair walk returns.
        std::stable_sort(_index.begin(), _index.end(),
                         [](const IndexEntry& a, const IndexEntry& b) { return a.key < b.key; });
        _indexed = true;
    }
    const std::string_view wanted(key);
    const auto found = std::lower_bound(_index.begin(), _index.end(), wanted,
                                        [](const IndexEntry& entry, std::string_view k) { return entry.key < k; });
    return found != _index.end() && found->key == wanted ? found->offset : -1;
}

const char* ExternalInterSettings::valueAt(int offset) const
{
    const int valueStart = offset + static_cast<int>(std::strlen(_buffer + offset)) + 1;
    // Null when the key is the last text in use, with no value before _length.
    return valueStart < _length ? _buffer + valueStart : nullptr;
}

const char* ExternalInterSettings::findFeature(const char* key, int* position)
{
    if (key == nullptr)
        return nullptr;
    if (position == nullptr) {
        const int offset = indexed(key);
        return offset >= 0 ? valueAt(offset) : nullptr;
    }
    // With a position the scan resumes there and leaves *position at the following pair, so
    // repeated calls step through each pair with this key; zero or negative starts from the front.
    const int offset = walk(key, *position > 0 ? *position : 0);
    if (offset < 0)
        return nullptr;
    *position = nextPair(offset);
    return valueAt(offset);
}

int ExternalInterSettings::findFeaturePosition(const char* key) const
{
    return key != nullptr ? walk(key, 0) : -1;
}

void ExternalInterSettings::logSettings()
{
    // Checking first skips walking the buffer when the lines would be dropped anyway.
    if (!InternalLog::isLogged(log::Debug))
        return;
    InternalLog::print(log::Debug, L"[ExternalInterSettings::logSettings] settings buffer size = %d", _length);
    for (int offset = 0; offset < _length; offset = nextPair(offset)) {
        const char* key = _buffer + offset;
        const int valueStart = offset + static_cast<int>(std::strlen(key)) + 1;
        const char* value = valueStart < _length ? _buffer + valueStart : "";
        // Values of the three track keys are logged only as the text redact::hidden makes from
        // their length.
        if (isTrackKey(key)) {
            const std::string hidden = tavrel::redact::hidden(std::strlen(value));
            InternalLog::print(log::Debug, L"[ExternalInterSettings::logSettings] %hs = %hs", key, hidden.c_str());
        } else {
            InternalLog::print(log::Debug, L"[ExternalInterSettings::logSettings] %hs = %hs", key, value);
        }
    }
}

bool ExternalInterSettings::writePCSettingsToBuffer(char* out, int* size) const
{
    if (out == nullptr || size == nullptr)
        return false;
    // The caller's whole buffer is cleared and *size reset first, so a failed copy leaves it
    // zeroed with size 0.
    if (*size > 0)
        std::memset(out, 0, static_cast<std::size_t>(*size));
    const int room = *size;
    *size = 0;
    if (_length < 0 || _length > room)
        return false;
    std::memcpy(out, _buffer, static_cast<std::size_t>(_length));
    *size = _length;
    return true;
}

bool ExternalInterSettings::insertSetting(const char* key, const char* value)
{
    if (key == nullptr || value == nullptr)
        return false;
    // A list with no bytes in use is left unchanged, yet the answer is true.
    if (_length <= 0)
        return true;
    // After the last pair; a final empty key (the list's closing NUL) is overwritten.
    int at = 0;
    // Stops at _length, or at a NUL in the last byte, the closing empty key that the new pair
    // replaces.
    while (at < _length && !(at == _length - 1 && _buffer[at] == '\0'))
        at = nextPair(at);
    const std::size_t keyLength = strnlen(key, kMaxSize);
    const std::size_t valueLength = strnlen(value, kMaxSize);
    // Example: on the default one-byte list, at is 0, and inserting "A", "1" gives 0 + 1 + 1 + 3 =
    // 5 bytes "A\0" "1\0" "\0"; the three NULs end key, value and list.
    const std::size_t length = static_cast<std::size_t>(at) + keyLength + valueLength + 3;
    // A pair that would not fit is not stored, and true is still answered.
    if (length > static_cast<std::size_t>(kMaxUsed))
        return true;
    char* to = _buffer + at;
    std::memcpy(to, key, keyLength);
    to[keyLength] = '\0';
    std::memcpy(to + keyLength + 1, value, valueLength);
    to[keyLength + 1 + valueLength] = '\0';
    to[keyLength + valueLength + 2] = '\0';
    _length = static_cast<int>(length);
    _indexed = false;
    return true;
}

int ExternalInterSettings::removeSetting(const char* key)
{
    const int offset = findFeaturePosition(key);
    // 1 means no pair had the key; 0 means its first pair was removed.
    if (offset < 0)
        return 1;
    int end = nextPair(offset);
    // Clamped because a last key without a value makes nextPair return past _length.
    if (end > _length)
        end = _length;
    std::memmove(_buffer + offset, _buffer + end, static_cast<std::size_t>(_length - end));
    const int length = _length - (end - offset);
    // Zeroing the vacated tail keeps every byte past _length NUL.
    std::memset(_buffer + length, 0, static_cast<std::size_t>(_length - length));
    _length = length;
    _indexed = false;
    return 0;
}

bool ExternalInterSettings::updateSetting(const char* key, const char* value)
{
    if (key == nullptr || value == nullptr)
        return false;
    // Only the first pair with the key is removed, so later duplicates stay ahead of the new pair.
    removeSetting(key);
    return insertSetting(key, value);
}

bool ExternalInterSettings::updatePCSettingsFromBuffer(const char* data)
{
    if (data == nullptr)
        return false;
    for (;;) {
        const std::size_t keyLength = strnlen(data, kMaxUsed);
        // The input is key and value texts end to end; an empty key, two NULs in a row, ends it,
        // and so does a key too long to fit with any value.
        if (keyLength == 0 || keyLength > static_cast<std::size_t>(kMaxUsed - 2))
            break;
        const char* value = data + keyLength + 1;
        const std::size_t valueLength = strnlen(value, kMaxSize);
        // A value with no NUL within kMaxSize bytes ends reading before it is stored.
        if (valueLength == static_cast<std::size_t>(kMaxSize))
            break;
        // updateSetting's answer is not checked, so true comes back for any non-null input,
        // whether or not each pair fit.
        updateSetting(data, value);
        data = value + valueLength + 1;
    }
    return true;
}

} // namespace tavprn::processor::raw::option
