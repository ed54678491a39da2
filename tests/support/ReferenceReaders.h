// Plain statements of what some parsers must do, written without the
// library's code, for the hostile-input tests and the fuzz targets to check
// the parsers against.
#pragma once

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace tavtest::reference {

inline bool isCSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

/// `text` without ASCII white space at either end.
inline std::string trimmed(const std::string& text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && isCSpace(text[b]))
        ++b;
    while (e > b && isCSpace(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

/// A "key value" reply: per line (trimmed), the first run of non-separators
/// (':' and white space) is the key when a separator follows it; the value is
/// what follows the separators, up to a carriage return. A later key wins.
inline std::map<std::string, std::string> keyValueReply(const std::string& reply)
{
    const auto isSeparator = [](char c) { return c == ':' || isCSpace(c); };
    std::map<std::string, std::string> values;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = reply.find('\n', start);
        const std::string line =
            trimmed(reply.substr(start, end == std::string::npos ? std::string::npos : end - start));
        std::size_t k = 0;
        while (k < line.size() && isSeparator(line[k]))
            ++k;
        std::size_t keyEnd = k;
        while (keyEnd < line.size() && !isSeparator(line[keyEnd]))
            ++keyEnd;
        if (keyEnd > k && keyEnd < line.size()) {
            std::size_t v = keyEnd;
            while (v < line.size() && isSeparator(line[v]))
                ++v;
            const std::size_t cr = line.find('\r', v);
            values[line.substr(k, keyEnd - k)] = line.substr(v, cr == std::string::npos ? std::string::npos : cr - v);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return values;
}

/// A key-value table's number: leading blanks and a sign, the digits up to
/// the first other byte (or NUL), and only values that fit 32 bits.
inline bool tableInt(const std::string& text, int& out)
{
    const std::string head = text.substr(0, text.find('\0'));
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(head.c_str(), &end, 10);
    if (end == head.c_str() || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    out = static_cast<int>(v);
    return true;
}

/// The length a second-family reply's header announces (six bytes at least).
inline uint32_t kelAnnounced(const std::string& reply)
{
    const auto* p = reinterpret_cast<const unsigned char*>(reply.data());
    return uint32_t{p[2]} << 24 | uint32_t{p[3]} << 16 | uint32_t{p[4]} << 8 | p[5];
}

/// The block a second-family reply to a read of `length` bytes with `code`
/// carries, padded with zeros to `length`; nothing when it must be refused.
inline std::optional<std::string> kelBlock(const std::string& reply, char code, std::size_t length)
{
    if (reply.size() < 6 || reply[0] != '\x1c' || reply[1] != code)
        return std::nullopt;
    const uint32_t announced = kelAnnounced(reply);
    if (announced > length || reply.size() - 6 < announced)
        return std::nullopt;
    std::string block = reply.substr(6, announced);
    block.resize(length, '\0');
    return block;
}

/// A driver store's text of a setting whose values carry the driver's prefix:
/// the text without a leading "VAL", any other text as it is.
inline std::string driverValue(const std::string& text)
{
    return text.rfind("VAL", 0) == 0 ? text.substr(3) : text;
}

/// A printer's reply read through a list of (value, code) pairs: the value of
/// the first pair whose code is the reply; an empty reply, or one that no pair
/// carries, as it is.
template <typename Pairs>
std::string printerValue(const Pairs& pairs, const std::string& reply)
{
    if (!reply.empty())
        for (const auto& pair : pairs)
            if (pair.code == reply)
                return std::string(pair.value);
    return reply;
}

/// A PPD text whose default lines of `keyword` are replaced by
/// "*Default<keyword>: <choice>": cut into lines at "\n" (a last line without
/// one counts too), a line replaced when it begins with "*Default" and the
/// keyword followed by ':', a blank, a tab or '/', and every line ended by a
/// "\n"; `replaced` counts the replaced lines.
inline std::string ppdRewrite(const std::string& text, const std::string& keyword, const std::string& choice,
                              int& replaced)
{
    const std::string prefix = "*Default" + keyword;
    std::string out;
    replaced = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const bool match = line.size() > prefix.size() && line.compare(0, prefix.size(), prefix) == 0 &&
                           std::string(":/ \t").find(line[prefix.size()]) != std::string::npos;
        out += (match ? prefix + ": " + choice : line) + "\n";
        replaced += match ? 1 : 0;
        start = end + 1;
    }
    return out;
}

} // namespace tavtest::reference
