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
#include <vector>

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

/// A no-transfer-area option text's areas (x, y, width, height) in the order
/// they are taken, the text being read from its end (up to its first NUL):
/// groups separated by ':' or ';', each up to four numbers joined by 'x' (the
/// missing leading ones 0) standing for left, top, right, bottom. In a number,
/// ')' does not count and '(' drops what follows it; every run of digits
/// between two '(' holds at most nine. Any other byte, a fifth number or a
/// tenth digit ends the reading at that group, which is lost with every group
/// before it. Only areas with 0 <= left < right and 0 <= top < bottom count.
struct Area {
    int x, y, width, height;
};
inline std::vector<Area> noTransferAreas(const char* text)
{
    std::vector<std::string> groups(1);
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == ':' || *c == ';')
            groups.emplace_back();
        else
            groups.back() += *c;
    }
    std::vector<Area> areas;
    for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
        std::vector<std::string> numbers(1);
        for (const char c : *group) {
            if (c == 'x')
                numbers.emplace_back();
            else
                numbers.back() += c;
        }
        if (numbers.size() > 4)
            return areas;
        int v[4] = {}; // left, top, right, bottom
        for (std::size_t n = 0; n < numbers.size(); ++n) {
            std::string digits;  // before the first '('
            std::size_t run = 0; // digits since the last '('
            bool dropped = false;
            for (const char c : numbers[n]) {
                if (c == '(') {
                    dropped = true;
                    run = 0;
                } else if (c >= '0' && c <= '9') {
                    if (++run > 9)
                        return areas;
                    if (!dropped)
                        digits += c;
                } else if (c != ')') {
                    return areas;
                }
            }
            v[4 - numbers.size() + n] = digits.empty() ? 0 : std::stoi(digits);
        }
        if (v[1] < v[3] && v[0] < v[2])
            areas.push_back({v[0], v[1], v[2] - v[0], v[3] - v[1]});
    }
    return areas;
}

/// The second family's no-transfer-area block of a text: 0x1C 'P' 0 0 0 L,
/// ESC 'P', the count k of the last five slots filled (area j in slot j mod
/// 5), ',', each slot's x,y,width,height joined by ',', '.', LF; nothing
/// without an area.
inline std::string noTransferBlock(const char* text)
{
    const std::vector<Area> areas = noTransferAreas(text);
    if (areas.empty())
        return "";
    Area slots[5];
    for (std::size_t j = 0; j < areas.size(); ++j)
        slots[j % 5] = areas[j];
    const std::size_t k = areas.size() < 5 ? areas.size() : 5;
    std::string command = "\x1bP" + std::to_string(k) + ",";
    for (std::size_t s = 0; s < k; ++s)
        command += (s ? "," : "") + std::to_string(slots[s].x) + "," + std::to_string(slots[s].y) + "," +
                   std::to_string(slots[s].width) + "," + std::to_string(slots[s].height);
    command += ".";
    return std::string("\x1cP\0\0\0", 5) + static_cast<char>(command.size()) + command + "\n";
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
