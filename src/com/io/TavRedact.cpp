#include "src/com/io/TavRedact.h"

#include <Poco/Logger.h>

#include <cstring>

namespace tavrel::redact {

std::size_t visibleLength(const char* data, std::size_t size)
{
    if (data == nullptr)
        return 0;
    std::size_t at = 0;
    if (size > 0 && data[0] == '\x1b')
        at = 1;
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
    if (at.logger == nullptr || at.logger->level() < at.priority)
        return;
    const std::size_t visible = visibleLength(data, size);
    if (visible == size) {
        at.dump(label, data, size);
        return;
    }
    std::string out = label ? label : "";
    Poco::Logger::formatDump(out, data, visible);
    out += "\n" + hidden(size - visible);
    at.logger->log(at.priority, at.file, at.line, out);
}

} // namespace tavrel::redact
