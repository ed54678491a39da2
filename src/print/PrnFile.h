// PRN containers: the print job's printer data as the raster processor writes
// it through its sink interface, kept in memory (and read back item by item),
// copied into a caller's buffer, or written to a file.
//
// The in-memory PRN lives in one block of the raster processor's allocator
// (kept between jobs like the processor's own buffers). A card arrives in one
// write: the block is made for it with room for the document's tail, so that
// the PRN is copied in once and never moved.
//
// The item readers are pure functions over the bytes (prn::nextTavItem,
// prn::nextKelItem); the in-memory containers only keep the read position.
// A reader never trusts a length it finds in the stream: an item whose number
// is malformed or overflows, whose block runs past the bytes left, or whose
// terminator is missing ends the reading, and nothing moves.
#pragma once

#include "rasterprocessor/output/IWriter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

namespace prn {

/// One item of a PRN stream, as a position in the stream's bytes.
struct Item {
    bool isText = false;     ///< a text marker (tag, checkpoint line); else bytes for the printer
    std::size_t offset = 0;  ///< first byte delivered
    std::size_t length = 0;  ///< bytes delivered
    std::size_t next = 0;    ///< where the next item starts
};

/// The main family's item at `pos`: a command (ESC through the first CR,
/// as data), a tag ("<" through the first ">", as text), the raw bytes of a
/// "<BINARY Size=n>" block (as data; its "</BINARY>" is skipped by the next
/// read). None at the end, at any other byte, or for a malformed item.
std::optional<Item> nextTavItem(std::string_view bytes, std::size_t pos);
/// The second family's item at `pos`: a checkpoint line ("D", a separator,
/// text, LF; the text as text) or a data block ("B", a separator, decimal n,
/// a separator, n bytes, one trailing byte; the bytes as data, without the
/// panel prefix "Db?," when n > 4). None at the end, at any other byte, or
/// for a malformed item.
std::optional<Item> nextKelItem(std::string_view bytes, std::size_t pos);
/// Start of the last claim-release command (ESC "Pcla;0" CR) that begins at
/// or before size - 9; -1 when there is none, or when it begins past INT_MAX
/// (no PRN of a job is that long).
int indexOfPcla0(std::string_view bytes);

} // namespace prn

/// The PRN held in memory. `Write` answers, never throws.
class PrnFile : public tavprn::writer::IWriter<unsigned char*> {
public:
    PrnFile() = default;
    PrnFile(const PrnFile&) = delete;
    PrnFile& operator=(const PrnFile&) = delete;
    ~PrnFile() override;

    /// Appends the bytes, stores `size` in `*written` and answers 0; 1 when
    /// `written` is null, bytes are announced with a null pointer, or the
    /// buffer cannot grow (it keeps what it held; past 4 GiB - 1 in all).
    int Write(unsigned char* data, unsigned int size, unsigned int* written) override;
    virtual bool isEmpty() const { return _size == 0; }
    /// Whether a `Write` failed: the content lacks bytes its writer meant for
    /// it, whatever the writer made of the answer.
    bool failed() const { return _failed; }
    /// The next item: true with exactly one of `*text` and `*data` pointing
    /// into the buffer (the other null) and `*length` its byte count; false
    /// at the end, at what is no item, or for a null argument.
    virtual bool parse(char** text, char** data, unsigned long* length) const = 0;
    /// Position of the claim-release command; -1 when there is none.
    virtual int indexOfPcla0() const { return -1; }

    uint64_t size() const { return _size; }
    const unsigned char* constData() const { return _bytes; }
    /// Hands the whole content of `source` to this container's `Write` in one
    /// call: its answer when not 0; 1 when fewer bytes were taken, or when
    /// the content is too long for one call; else 0.
    int Write(const PrnFile& source);

protected:
    std::string_view bytes() const { return {reinterpret_cast<const char*>(_bytes), _size}; }

private:
    unsigned char* _bytes = nullptr; ///< from the raster processor's allocator
    std::size_t _size = 0;
    std::size_t _capacity = 0;
    bool _failed = false;
};

/// An in-memory PRN read item by item from a read position that only moves
/// forward, one item per successful `parse`, until `rewind`.
class ReadablePrnFile : public PrnFile {
public:
    uint64_t readPosition() const { return _readPosition; }
    /// Back to the first item, so a job can be read again.
    void rewind() { _readPosition = 0; }

protected:
    using Reader = std::optional<prn::Item> (*)(std::string_view bytes, std::size_t pos);
    bool parseWith(Reader reader, char** text, char** data, unsigned long* length) const;

private:
    mutable uint64_t _readPosition = 0;
};

/// A main-family PRN in memory.
class TavPrnFile : public ReadablePrnFile {
public:
    bool parse(char** text, char** data, unsigned long* length) const override;
    int indexOfPcla0() const override;
};

/// A second-family PRN in memory.
class KelPrnFile : public ReadablePrnFile {
public:
    bool parse(char** text, char** data, unsigned long* length) const override;
};

/// Copies the PRN into a caller's buffer: every `Write` copies to the start
/// of it, so the container serves one `Write` of the whole PRN.
class PrnBuffer : public PrnFile {
public:
    PrnBuffer(char* buffer, unsigned long capacity) : _callerBuffer(buffer), _capacity(capacity) {}

    using PrnFile::Write;
    /// 1, copying nothing, without a buffer, without `written`, with capacity
    /// 0 or below `size`; else copies, stores `size` and answers 0.
    int Write(unsigned char* data, unsigned int size, unsigned int* written) override;
    bool isEmpty() const override { return _callerBuffer == nullptr; }
    bool parse(char** text, char** data, unsigned long* length) const override;

private:
    char* _callerBuffer;
    uint64_t _capacity;
};

/// Writes the PRN to the file at a caller's path (FileUtils::writeFile):
/// a regular file rewritten in place, never through a link planted there,
/// never anything else. Nothing is opened before the first write, so a file
/// there keeps its content until a whole PRN is written to it. Like PrnBuffer,
/// every write replaces the file with the bytes it is given: the container
/// serves one `Write(const PrnFile&)`.
class PrnDiskFile : public PrnFile {
public:
    explicit PrnDiskFile(const std::string& path);
    ~PrnDiskFile() override;

    using PrnFile::Write;
    /// Writes the bytes as the whole file: 1 when they could not be written
    /// (no folder, a link or no regular file at the path, a full disk), else
    /// `*written` = `size` and 0.
    int Write(unsigned char* data, unsigned int size, unsigned int* written) override;
    /// No byte in the file yet.
    bool isEmpty() const override;
    bool parse(char** text, char** data, unsigned long* length) const override;

private:
    std::string _path;
    uint64_t _bytes = 0; ///< in the file since the last write
};

} // namespace tavrel
