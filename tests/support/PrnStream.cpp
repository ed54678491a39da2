/*
 * Splits a printer job stream into framed items. readTavPrn and readKelPrn each drive a Walker,
 * calling tavItem or kelItem once per item until the bytes run out or an item cannot be read. An
 * item reader either records one item through add, which moves the position and the consumed count
 * to its end, or stops through fail or foreign; items read before a stop stay in the result.
 */
#include "support/PrnStream.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace tavtest {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr std::string_view kBinaryOpen = "<BINARY Size=";
constexpr std::string_view kBinaryClose = "</BINARY>";
constexpr std::string_view kMagOpen = "<MAG Size=";
constexpr std::string_view kMagClose = "</MAG>";
constexpr std::size_t kMaxDigits = 10;

/// A plain decimal number of 1 to 10 digits that fills `text`.
bool decimal(std::string_view text, uint64_t* value)
{
    // Leading zeros are accepted, so "007" gives 7; an empty or eleven-digit text is refused
    // before any digit is read.
    if (text.empty() || text.size() > kMaxDigits)
        return false;
    uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    *value = v;
    return true;
}

/// Walks a stream item by item; `step` reads the item at the position and
/// answers false (with the error set) when it cannot.
class Walker {
public:
    Walker(std::string_view s, const PrnReadOptions& o) : stream(s), options(o) {}

    std::string_view stream;
    const PrnReadOptions& options;
    PrnStream out;
    std::size_t at = 0;

    bool fail(std::size_t where, const std::string& what)
    {
        out.error = "at " + std::to_string(where) + ": " + what;
        return false;
    }

    void add(PrnItem::Kind kind, std::size_t begin, std::size_t end, std::string_view bytes)
    {
        out.items.push_back(PrnItem{kind, begin, end - begin, std::string(bytes)});
        at = end;
        out.consumed = end;
    }

    /// Skips NUL bytes when asked; true while bytes are left.
    bool more()
    {
        // consumed follows the skipped NULs too, so a stream that ends in NULs counts as fully
        // read.
        while (options.skipNul && at < stream.size() && stream[at] == '\0') {
            if (out.firstNul == std::string::npos)
                out.firstNul = at;
            out.consumed = ++at;
        }
        return at < stream.size();
    }

    /// A byte that starts no item.
    bool foreign()
    {
        // Quiet stop: no error is set, so ok() stays true and consumed marks where the foreign
        // bytes begin.
        if (options.stopAtForeignByte)
            return false;
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(stream[at])));
        return fail(at, std::string("no item starts with the byte ") + hex);
    }
};

bool tavItem(Walker& w, std::size_t* magEnd)
{
    const std::string_view s = w.stream;
    const std::size_t begin = w.at;
    if (s[begin] == kEsc) {
        // A command ends at the first CR after its ESC; ESC "A1" CR gives a Command item with
        // bytes "A1" and size 4.
        const std::size_t cr = s.find(kCr, begin + 1);
        if (cr == std::string_view::npos)
            return w.fail(begin, "command without CR");
        const std::string_view text = s.substr(begin + 1, cr - begin - 1);
        // An ESC inside the text means the earlier command lost its CR, and two commands would
        // otherwise merge into one.
        if (text.find(kEsc) != std::string_view::npos)
            return w.fail(begin, "command holds another ESC (a CR is missing)");
        w.add(PrnItem::Kind::Command, begin, cr + 1, text);
        return true;
    }
    if (s[begin] != '<')
        return w.foreign();

    const std::size_t close = s.find('>', begin + 1);
    if (close == std::string_view::npos)
        return w.fail(begin, "tag without '>'");
    const std::string_view tag = s.substr(begin, close - begin + 1);
    if (tag.find('<', 1) != std::string_view::npos)
        return w.fail(begin, "tag holds another '<' (a '>' is missing)");

    if (tag.substr(0, kBinaryOpen.size()) == kBinaryOpen) {
        uint64_t n = 0;
        // The size sits between "Size=" and the closing '>', so "<BINARY Size=3>" yields the text
        // "3".
        if (!decimal(tag.substr(kBinaryOpen.size(), tag.size() - kBinaryOpen.size() - 1), &n))
            return w.fail(begin, "binary block size is not a decimal number of 1 to 10 digits");
        const std::size_t data = close + 1;
        const std::size_t left = s.size() - data;
        // left must hold n payload bytes plus the nine of "</BINARY>". For "<BINARY
        // Size=3>abc</BINARY>", data is 15, left is 12, and 12 - 3 = 9 passes; testing n > left
        // first keeps left - n from wrapping.
        if (n > left || left - n < kBinaryClose.size())
            return w.fail(begin, "binary block of " + std::to_string(n) + " bytes runs past the stream");
        if (s.substr(data + n, kBinaryClose.size()) != kBinaryClose)
            return w.fail(begin, "binary block of " + std::to_string(n) + " bytes is not followed by </BINARY>");
        w.add(PrnItem::Kind::Binary, begin, data + n + kBinaryClose.size(), s.substr(data, n));
        return true;
    }
    // A closing tag met on its own was not consumed by a block, so its block is missing.
    if (tag == kBinaryClose)
        return w.fail(begin, "</BINARY> without its block");
    // A magnetic block's bytes are not skipped, unlike a binary block's: the items inside are read
    // as usual, and magEnd only remembers the offset where "</MAG>" must start.
    if (tag.substr(0, kMagOpen.size()) == kMagOpen) {
        uint64_t n = 0;
        if (!decimal(tag.substr(kMagOpen.size(), tag.size() - kMagOpen.size() - 1), &n))
            return w.fail(begin, "magnetic block size is not a decimal number of 1 to 10 digits");
        *magEnd = close + 1 + n;
    } else if (tag == kMagClose) {
        // The closing tag must begin exactly where the announced size ends; npos in magEnd means
        // no block is open.
        if (*magEnd != begin)
            return w.fail(begin, *magEnd == std::string::npos ? std::string("</MAG> without its block")
                                                              : "</MAG> where the block's size ends at " +
                                                                    std::to_string(*magEnd));
        *magEnd = std::string::npos;
    }
    w.add(PrnItem::Kind::Tag, begin, close + 1, tag);
    return true;
}

bool kelItem(Walker& w)
{
    const std::string_view s = w.stream;
    const std::size_t begin = w.at;
    const char first = s[begin];
    if (first != 'D' && first != 'B')
        return w.foreign();
    if (begin + 1 >= s.size() || s[begin + 1] != ',')
        return w.fail(begin, std::string(1, first) + " not followed by ','");
    if (first == 'D') {
        const std::size_t lf = s.find(kLf, begin + 2);
        if (lf == std::string_view::npos)
            return w.fail(begin, "checkpoint line without LF");
        // "D,hello\n" gives a Line item with bytes "hello" and size 8.
        w.add(PrnItem::Kind::Line, begin, lf + 1, s.substr(begin + 2, lf - begin - 2));
        return true;
    }
    const std::size_t comma = s.find(',', begin + 2);
    uint64_t n = 0;
    if (comma == std::string_view::npos || !decimal(s.substr(begin + 2, comma - begin - 2), &n))
        return w.fail(begin, "block size is not a decimal number of 1 to 10 digits followed by ','");
    const std::size_t data = comma + 1;
    const std::size_t left = s.size() - data;
    // n must be below left to leave room for the LF after the payload; for "B,3,abc\n", data is 4,
    // left is 4 and n is 3.
    if (n >= left)
        return w.fail(begin, "block of " + std::to_string(n) + " bytes runs past the stream");
    if (s[data + n] != kLf)
        return w.fail(begin, "block of " + std::to_string(n) + " bytes is not followed by LF");
    w.add(PrnItem::Kind::Block, begin, data + n + 1, s.substr(data, n));
    return true;
}

} // namespace

std::vector<std::string> PrnStream::commands() const
{
    std::vector<std::string> out;
    for (const PrnItem& item : items)
        if (item.kind == PrnItem::Kind::Command)
            out.push_back(item.bytes);
    return out;
}

std::vector<PrnItem> PrnStream::of(PrnItem::Kind kind) const
{
    std::vector<PrnItem> out;
    std::copy_if(items.begin(), items.end(), std::back_inserter(out), [&](const PrnItem& i) { return i.kind == kind; });
    return out;
}

PrnStream readTavPrn(std::string_view stream, const PrnReadOptions& options)
{
    Walker w(stream, options);
    // magEnd lives across items so that a "</MAG>" can be checked against the "<MAG Size=n>" read
    // before it.
    std::size_t magEnd = std::string::npos;
    while (w.more() && tavItem(w, &magEnd)) {
    }
    // It is an error only when the stream was read to its end with a block still open; a quiet
    // stop at a foreign byte leaves it unreported.
    if (w.out.ok() && magEnd != std::string::npos && w.at >= stream.size())
        w.fail(stream.size(), "magnetic block without </MAG>");
    return std::move(w.out);
}

PrnStream readKelPrn(std::string_view stream, const PrnReadOptions& options)
{
    Walker w(stream, options);
    while (w.more() && kelItem(w)) {
    }
    return std::move(w.out);
}

} // namespace tavtest
