// Reads a PRN container's items to the end and checks what its callers rely
// on, for the hostile-input tests and the fuzz targets: every item lies inside
// the buffer with exactly one of text and data set, the read position only
// moves forward, and a false leaves it (and the outputs) where they were.
// The items are then compared with the tests' own job-stream reader: where
// that strict reader reads an item, the container reads the same one.
#pragma once

#include "src/print/PrnFile.h"
#include "support/PrnStream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavtest {

struct ParsedItem {
    bool isText = false;
    std::string bytes;

    bool operator==(const ParsedItem&) const = default;
};

struct ParsedPrn {
    std::vector<ParsedItem> items;
    std::string error; ///< empty when every invariant held
};

/// Every item of `prn`, from its first.
inline ParsedPrn parseAll(tavrel::ReadablePrnFile& prn)
{
    ParsedPrn out;
    prn.rewind();
    const char* begin = reinterpret_cast<const char*>(prn.constData());
    const char* end = begin + prn.size();
    char* const marker = reinterpret_cast<char*>(&out);
    for (;;) {
        const uint64_t before = prn.readPosition();
        char* text = marker;
        char* data = marker;
        unsigned long length = 12345;
        if (!prn.parse(&text, &data, &length)) {
            if (prn.readPosition() != before || text != marker || data != marker || length != 12345)
                out.error = "a false moved the position or changed an output";
            else if (prn.parse(&text, &data, &length))
                out.error = "a false was followed by an item";
            return out;
        }
        const char* at = text != nullptr ? text : data;
        if ((text == nullptr) == (data == nullptr))
            out.error = "not exactly one of text and data";
        else if (at < begin || at > end || length > static_cast<unsigned long>(end - at))
            out.error = "item outside the buffer";
        else if (prn.readPosition() <= before || prn.readPosition() > prn.size())
            out.error = "the position did not move forward inside the buffer";
        if (!out.error.empty())
            return out;
        out.items.push_back(ParsedItem{text != nullptr, std::string(at, length)});
    }
}

/// The items the strict reader read, as a container delivers them: commands
/// with their ESC and CR, block payloads without the panel prefix "Db?,".
inline std::vector<ParsedItem> expectedItems(const PrnStream& stream)
{
    std::vector<ParsedItem> out;
    for (const PrnItem& item : stream.items) {
        switch (item.kind) {
        case PrnItem::Kind::Command:
            out.push_back({false, "\x1b" + item.bytes + "\r"});
            break;
        case PrnItem::Kind::Tag:
        case PrnItem::Kind::Line:
            out.push_back({true, item.bytes});
            break;
        case PrnItem::Kind::Binary:
            out.push_back({false, item.bytes});
            break;
        case PrnItem::Kind::Block: {
            const std::string& b = item.bytes;
            const bool prefixed = b.size() > 4 && b[0] == 'D' && b[1] == 'b' && b[3] == ',';
            out.push_back({false, prefixed ? b.substr(4) : b});
            break;
        }
        }
    }
    return out;
}

/// Empty when the container read every item the strict reader read (and
/// nothing more when that reader read the whole stream); else what differs.
inline std::string compareWithReader(const ParsedPrn& parsed, const PrnStream& reference)
{
    const std::vector<ParsedItem> expected = expectedItems(reference);
    if (parsed.items.size() < expected.size() || (reference.ok() && parsed.items.size() != expected.size()))
        return "read " + std::to_string(parsed.items.size()) + " items where the reader read " +
               std::to_string(expected.size()) + (reference.ok() ? "" : " before: " + reference.error);
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (!(parsed.items[i] == expected[i]))
            return "item " + std::to_string(i) + " differs from the reader's";
    return {};
}

namespace reference {

/// The claim-release command's start, searched backwards from size - 9.
inline int indexOfPcla0(const std::string& bytes)
{
    static const std::string command = "\x1bPcla;0\r";
    for (long i = static_cast<long>(bytes.size()) - 9; i >= 0; --i)
        if (bytes.compare(static_cast<std::size_t>(i), command.size(), command) == 0)
            return static_cast<int>(i);
    return -1;
}

} // namespace reference

} // namespace tavtest
