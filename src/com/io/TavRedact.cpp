/*
 * Keeps magnetic-track data out of logs. It matches secret setting names case-insensitively, spots
 * commands that read tracks ("Rmb"), and works out how much of a "Dm;" command may be shown. text
 * and dump show that part and replace the rest with a byte count.
 */
#include "src/com/io/TavRedact.h"

#include <Poco/Logger.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace tavrel::redact {

namespace {

// Where a command starts: after any ESC and blanks in front of it (the
// printer may take them, so they never hide a command from the rules).
std::size_t commandStart(const char* data, std::size_t size)
{
    std::size_t at = 0;
    while (at < size && (data[at] == '\x1b' || std::isspace(static_cast<unsigned char>(data[at]))))
        ++at;
    return at;
}

} // namespace

bool isSecretSetting(std::string_view name)
{
    // A name matches only at the same length, compared case-insensitively.
    static constexpr std::string_view kSecret[] = {"Track1Data", "Track2Data", "Track3Data", "RawData", "passthrough"};
    for (const std::string_view secret : kSecret)
        if (name.size() == secret.size() &&
            std::equal(name.begin(), name.end(), secret.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return true;
    return false;
}

bool readsTracks(const char* data, std::size_t size)
{
    if (data == nullptr)
        return false;
    const std::size_t at = commandStart(data, size);
    // The size test keeps memcmp inside the data.
    return size >= at + 3 && std::memcmp(data + at, "Rmb", 3) == 0;
}

std::size_t visibleLength(const char* data, std::size_t size)
{
    if (data == nullptr)
        return 0;
    std::size_t at = commandStart(data, size);
    // Commands other than "Dm;" are shown whole.
    if (size < at + 3 || std::memcmp(data + at, "Dm;", 3) != 0)
        return size;
    at += 3;
    // The track number and its ';' stay visible; everything after it is data.
    while (at < size && data[at] != ';' && data[at] != '\r')
        ++at;
    if (at < size && data[at] == ';')
        ++at;
    return at;
}

std::string hidden(std::size_t size)
{
    return "<hidden>(" + std::to_string(size) + " bytes)";
}

std::string text(const char* data, std::size_t size)
{
    if (data == nullptr)
        return "(NULL)";
    const std::size_t visible = visibleLength(data, size);
    std::string out(data, visible);
    if (visible < size)
        out += hidden(size - visible);
    return out;
}

void dump(const tavcore::LogMessage& at, const char* label, const char* data, std::size_t size)
{
    // Nothing is formatted when the logger would not log this priority.
    if (at.logger == nullptr || at.logger->level() < at.priority)
        return;
    const std::size_t visible = visibleLength(data, size);
    if (visible == size) {
        at.dump(label, data, size);
        return;
    }
    std::string out = label ? label : "";
    // Only the visible bytes are dumped; the marker then gives the count of the hidden ones.
    Poco::Logger::formatDump(out, data, visible);
    out += "\n" + hidden(size - visible);
    at.logger->log(at.priority, at.file, at.line, out);
}

} // namespace tavrel::redact
