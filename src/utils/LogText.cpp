/*
 * Escapes bytes for one log line: printable ASCII is kept, and every other byte is written as \x
 * followed by two digits from the hex table.
 */
#include "src/utils/LogText.h"

namespace tavrel {

std::string LogText::printable(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // For example a CR (0x0D) becomes \x0D and 0xE9 becomes \xE9, so a line break in received
        // text can never start a new log line.
        if (u < 0x20 || u >= 0x7F) {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::string LogText::printable(const char* text)
{
    return text ? printable(std::string_view(text)) : std::string();
}

} // namespace tavrel
