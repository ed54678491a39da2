// A reader of the two printer families' job streams, for tests and peers: it
// splits a stream into its items and checks their framing, so a test can
// compare items instead of bytes and a simulated printer can find the
// commands in what it receives.
//
// Main family: commands (ESC, text, CR), tags ("<...>"), and binary blocks
// ("<BINARY Size=n>", exactly n bytes, "</BINARY>"). Second family: checkpoint
// lines ("D," text LF) and command blocks ("B," decimal n "," n bytes LF).
//
// The reader is strict: a byte that starts no item, an item without its end,
// a size that is not a plain decimal number of at most ten digits, a block
// that runs past the stream, or a block not followed by its closing tag (or
// LF) stops it with an error; the items before stay.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavtest {

struct PrnItem {
    enum class Kind {
        Command, ///< main family: ESC, text, CR
        Tag,     ///< main family: "<...>" other than a binary block's
        Binary,  ///< main family: the bytes between "<BINARY Size=n>" and "</BINARY>"
        Line,    ///< second family: the text of a "D," line
        Block,   ///< second family: the bytes of a "B,n," block
    };
    Kind kind = Kind::Command;
    std::size_t offset = 0; ///< where the item's framing starts in the stream
    std::size_t size = 0;   ///< bytes the item takes in the stream, framing included
    /// Command: the text without ESC and CR; Tag: the whole tag with "<" and
    /// ">"; Binary, Block: the payload; Line: the text without "D," and LF.
    std::string bytes;

    bool is(Kind k, std::string_view b) const { return kind == k && bytes == b; }
};

struct PrnStream {
    std::vector<PrnItem> items;
    /// Empty when the whole stream was read; else what stopped the reader
    /// and where ("at 12: ...").
    std::string error;
    /// Bytes read: the end of the last item (and of the NUL bytes skipped).
    std::size_t consumed = 0;
    /// The first NUL byte skipped between items (see PrnReadOptions), or npos.
    std::size_t firstNul = std::string::npos;

    bool ok() const { return error.empty(); }
    /// The command texts, in order.
    std::vector<std::string> commands() const;
    /// Items of one kind, in order.
    std::vector<PrnItem> of(PrnItem::Kind kind) const;
};

struct PrnReadOptions {
    /// Skip NUL bytes between items, as a printer does with the NUL that its
    /// transport appends after each write.
    bool skipNul = false;
    /// Stop quietly (no error) at a byte that starts no item: the rest is
    /// not a job stream.
    bool stopAtForeignByte = false;
};

/// Items of a main-family stream.
PrnStream readTavPrn(std::string_view stream, const PrnReadOptions& options = {});
/// Items of a second-family stream.
PrnStream readKelPrn(std::string_view stream, const PrnReadOptions& options = {});

} // namespace tavtest
