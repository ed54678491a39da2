#include "src/print/PrnFile.h"

#include "rasterprocessor/alloc/Allocator.h"
#include "src/utils/FileUtils.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>

namespace tavrel {

namespace prn {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr std::string_view kBinaryOpen = "<BINARY Size=";
constexpr std::string_view kBinaryClose = "</BINARY>";
constexpr std::string_view kClaimRelease = "\x1bPcla;0\r";

/// A plain decimal number filling the whole text (at least one digit, no
/// sign, no blank) that fits 64 bits.
std::optional<uint64_t> decimal(std::string_view text)
{
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

/// The first `c` at or after `from`; npos when none. Items end within a few
/// bytes: those are looked at one by one before the library search takes over.
std::size_t findByte(std::string_view bytes, char c, std::size_t from)
{
    const std::size_t near = std::min(bytes.size(), from + 32);
    for (std::size_t i = from; i < near; ++i)
        if (bytes[i] == c)
            return i;
    return near < bytes.size() ? bytes.find(c, near) : std::string_view::npos;
}

} // namespace

std::optional<Item> nextTavItem(std::string_view bytes, std::size_t pos)
{
    // A closing "</BINARY>" is skipped; the loop reads the item after it.
    while (pos < bytes.size()) {
        if (bytes[pos] == kEsc) {
            const std::size_t cr = findByte(bytes, kCr, pos + 1);
            if (cr == std::string_view::npos)
                return std::nullopt;
            return Item{false, pos, cr + 1 - pos, cr + 1};
        }
        if (bytes[pos] != '<')
            return std::nullopt;
        const std::size_t gt = findByte(bytes, '>', pos + 1);
        if (gt == std::string_view::npos)
            return std::nullopt;
        const std::string_view tag = bytes.substr(pos, gt + 1 - pos);
        const std::size_t after = gt + 1;
        if (tag.starts_with(kBinaryOpen)) {
            const auto n = decimal(tag.substr(kBinaryOpen.size(), tag.size() - kBinaryOpen.size() - 1));
            if (!n || *n > bytes.size() - after)
                return std::nullopt;
            return Item{false, after, static_cast<std::size_t>(*n), after + static_cast<std::size_t>(*n)};
        }
        if (!tag.starts_with(kBinaryClose))
            return Item{true, pos, tag.size(), after};
        pos = after;
    }
    return std::nullopt;
}

std::optional<Item> nextKelItem(std::string_view bytes, std::size_t pos)
{
    if (pos >= bytes.size())
        return std::nullopt;
    // Both items start with their letter and one separator byte, not checked.
    const std::size_t start = pos + 2;
    if (start > bytes.size())
        return std::nullopt;
    if (bytes[pos] == 'D') {
        const std::size_t lf = findByte(bytes, kLf, start);
        if (lf == std::string_view::npos)
            return std::nullopt;
        return Item{true, start, lf - start, lf + 1};
    }
    if (bytes[pos] != 'B')
        return std::nullopt;
    std::size_t digitsEnd = start;
    while (digitsEnd < bytes.size() && bytes[digitsEnd] >= '0' && bytes[digitsEnd] <= '9')
        ++digitsEnd;
    const auto n = decimal(bytes.substr(start, digitsEnd - start));
    // The separator after the number, the payload and its trailing byte.
    if (!n || digitsEnd >= bytes.size() || *n >= bytes.size() - (digitsEnd + 1))
        return std::nullopt;
    const std::size_t payload = digitsEnd + 1;
    const auto length = static_cast<std::size_t>(*n);
    Item item{false, payload, length, payload + length + 1};
    // Panel data carries "Db", one byte and "," in front of its bytes.
    if (length > 4 && bytes[payload] == 'D' && bytes[payload + 1] == 'b' && bytes[payload + 3] == ',') {
        item.offset += 4;
        item.length -= 4;
    }
    return item;
}

int indexOfPcla0(std::string_view bytes)
{
    // The last 8 bytes are never searched: the first candidate is size - 9.
    if (bytes.size() < 9)
        return -1;
    std::size_t end = bytes.size() - 8; // candidates lie in [0, end)
    while (end > 0) {
        const void* esc = ::memrchr(bytes.data(), kEsc, end);
        if (esc == nullptr)
            return -1;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(esc) - bytes.data());
        if (bytes.compare(at, kClaimRelease.size(), kClaimRelease) == 0)
            return at <= static_cast<std::size_t>(INT_MAX) ? static_cast<int>(at) : -1;
        end = at;
    }
    return -1;
}

} // namespace prn

PrnFile::~PrnFile()
{
    tavprn::alloc::Allocator::dealloc(_bytes);
}

int PrnFile::Write(unsigned char* data, unsigned int size, unsigned int* written)
{
    if (written == nullptr || (data == nullptr && size != 0)) {
        _failed = true;
        return 1;
    }
    if (size > _capacity - _size) {
        // Room for this write and, past it, for what ends the document (or
        // half again, for documents of many cards).
        const std::size_t needed = _size + size;
        const std::size_t wanted = std::max(needed + needed / 16 + (std::size_t{64} << 10), _capacity + _capacity / 2);
        const std::size_t capacity = std::min<std::size_t>(wanted, UINT_MAX);
        unsigned char* grown =
            needed <= capacity ? tavprn::alloc::Allocator::alloc(static_cast<unsigned>(capacity)) : nullptr;
        if (grown == nullptr) {
            _failed = true;
            return 1;
        }
        if (_size != 0)
            std::memcpy(grown, _bytes, _size);
        tavprn::alloc::Allocator::dealloc(_bytes);
        _bytes = grown;
        _capacity = capacity;
    }
    if (size != 0)
        std::memcpy(_bytes + _size, data, size);
    _size += size;
    *written = size;
    return 0;
}

int PrnFile::Write(const PrnFile& source)
{
    const uint64_t length = source.size();
    // One call carries at most 4 GiB - 1: a longer PRN would be cut short.
    if (length > UINT_MAX)
        return 1;
    unsigned int written = 0;
    const int result = Write(const_cast<unsigned char*>(source.constData()), static_cast<unsigned int>(length), &written);
    if (result != 0)
        return result;
    return written != length ? 1 : 0;
}

bool ReadablePrnFile::parseWith(Reader reader, char** text, char** data, unsigned long* length) const
{
    if (text == nullptr || data == nullptr || length == nullptr)
        return false;
    const std::optional<prn::Item> item = reader(bytes(), _readPosition);
    if (!item)
        return false;
    // The items point into the buffer, which readers only read.
    char* at = const_cast<char*>(bytes().data()) + item->offset;
    *text = item->isText ? at : nullptr;
    *data = item->isText ? nullptr : at;
    *length = item->length;
    _readPosition = item->next;
    return true;
}

bool TavPrnFile::parse(char** text, char** data, unsigned long* length) const
{
    return parseWith(&prn::nextTavItem, text, data, length);
}

int TavPrnFile::indexOfPcla0() const
{
    return prn::indexOfPcla0(bytes());
}

bool KelPrnFile::parse(char** text, char** data, unsigned long* length) const
{
    return parseWith(&prn::nextKelItem, text, data, length);
}

int PrnBuffer::Write(unsigned char* data, unsigned int size, unsigned int* written)
{
    if (_callerBuffer == nullptr || written == nullptr || _capacity == 0 || _capacity < size ||
        (data == nullptr && size != 0))
        return 1;
    if (size != 0)
        std::memcpy(_callerBuffer, data, size);
    *written = size;
    return 0;
}

bool PrnBuffer::parse(char**, char**, unsigned long*) const
{
    return false;
}

PrnDiskFile::PrnDiskFile(const std::string& path) : _path(path) {}

PrnDiskFile::~PrnDiskFile() = default;

int PrnDiskFile::Write(unsigned char* data, unsigned int size, unsigned int* written)
{
    if (written == nullptr || (data == nullptr && size != 0))
        return 1;
    if (!FileUtils::writeFile(_path, reinterpret_cast<const char*>(data), size))
        return 1;
    _bytes = size;
    *written = size;
    return 0;
}

bool PrnDiskFile::isEmpty() const
{
    return _bytes == 0;
}

bool PrnDiskFile::parse(char**, char**, unsigned long*) const
{
    return false;
}

} // namespace tavrel
