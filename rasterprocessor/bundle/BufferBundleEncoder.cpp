/*
 * Builds one bundle at a time. Each digest overload that has content goes through start, which
 * gets the buffer from declareSize (with the total length written) and writes the type, and then
 * the overload fills the payload after the 8-byte header. Content of length zero goes to empty
 * instead. Each new bundle replaces the previous one, which is freed only when the encoder owns
 * it.
 */
#include "rasterprocessor/bundle/BufferBundleEncoder.h"

#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/bundle/ByteOrder.h"
#include "rasterprocessor/log/InternalLog.h"

#include <cstdint>
#include <cstring>

namespace tavprn::bundle {

using alloc::Allocator;
using log::InternalLog;

BufferBundleEncoder::BufferBundleEncoder(bool owns) : _owns(owns)
{
    log::lifeLine(L"BufferBundleEncoder", this, true);
}

BufferBundleEncoder::~BufferBundleEncoder()
{
    if (_owns)
        Allocator::dealloc(_buffer);
    log::lifeLine(L"BufferBundleEncoder", this, false);
}

unsigned int BufferBundleEncoder::declareSize(unsigned int n)
{
    InternalLog::print(log::Debug,
                       L"[BufferBundleEncoder::declareSize] [preparing a buffer of size(size header): (%lu) + size(header "
                       L"fnct): (%lu) + size(data): %lu]",
                       4ul, 4ul, static_cast<unsigned long>(n));
    // When the encoder does not own it, the previous buffer is only forgotten, since it has passed
    // to whoever took it.
    if (_owns)
        Allocator::dealloc(_buffer);
    _buffer = nullptr;
    _length = 0;
    // n + 8 past 32 bits would wrap to a small buffer: refused like a failed allocation.
    unsigned char* block = n <= UINT32_MAX - kHeaderSize ? Allocator::alloc(n + kHeaderSize) : nullptr;
    if (block == nullptr) {
        InternalLog::print(log::Warning, L"[BufferBundleEncoder::declareSize] [fail]");
        return 0;
    }
    _buffer = block;
    _length = n + kHeaderSize;
    // For n = 20 the buffer is 28 bytes and its first four bytes hold 28.
    putU32(_buffer, _length);
    return 4;
}

bool BufferBundleEncoder::empty()
{
    InternalLog::print(log::Debug, L"[BufferBundleEncoder::digest] [null buffer - nothing to do]");
    if (_owns)
        Allocator::dealloc(_buffer);
    _buffer = nullptr;
    _length = 0;
    return true;
}

unsigned char* BufferBundleEncoder::start(DeclarationType type, unsigned long long payload)
{
    // The range check comes before the narrowing cast, so a payload above 32 bits is refused
    // instead of wrapping; declareSize then refuses one within 8 bytes of the limit.
    if (payload > UINT32_MAX || declareSize(static_cast<unsigned int>(payload)) == 0)
        return nullptr;
    putU32(_buffer + 4, type);
    return _buffer + kHeaderSize;
}

bool BufferBundleEncoder::digest(DeclarationType type, unsigned char* data, unsigned int length)
{
    // Length is tested before the pointer, so null data with length 0 still answers true and
    // leaves no buffer.
    if (length == 0)
        return empty();
    unsigned char* payload = data != nullptr ? start(type, length) : nullptr;
    if (payload == nullptr)
        return false;
    std::memcpy(payload, data, length);
    return true;
}

bool BufferBundleEncoder::digest(DeclarationType type, std::stringstream* stream)
{
    if (stream == nullptr)
        return false;
    // Clears the eof or fail flags left by an earlier read; otherwise tellg would report -1 and
    // the stream would be taken as empty.
    stream->clear();
    stream->seekg(0, std::ios::end);
    const std::streamoff size = stream->tellg();
    if (size <= 0)
        return empty();
    unsigned char* payload =
        static_cast<unsigned long long>(size) <= UINT32_MAX ? start(type, static_cast<unsigned long long>(size)) : nullptr;
    if (payload == nullptr)
        return false;
    stream->seekg(0, std::ios::beg);
    stream->read(reinterpret_cast<char*>(payload), size);
    if (stream->gcount() != size) // the stream gave less than it announced
        std::memset(payload + stream->gcount(), 0, static_cast<std::size_t>(size - stream->gcount()));
    return true;
}

bool BufferBundleEncoder::digest(DeclarationType type, unsigned char* pixels, unsigned int length, unsigned int width,
                                 unsigned int height, unsigned int bitsPerPixel)
{
    if (length == 0)
        return empty();
    // The sum is taken in 64 bits, so a length near 4294967295 plus the 12-byte header reaches
    // start above 32 bits and is refused, not wrapped.
    unsigned char* payload = pixels != nullptr ? start(type, 0ull + kBitmapHeaderSize + length) : nullptr;
    if (payload == nullptr)
        return false;
    putU32(payload, width);
    putU32(payload + 4, height);
    putU32(payload + 8, bitsPerPixel);
    std::memcpy(payload + kBitmapHeaderSize, pixels, length);
    return true;
}

bool BufferBundleEncoder::digest(DeclarationType type, unsigned char first, unsigned char* data, unsigned int length)
{
    if (length == 0)
        return empty();
    unsigned char* payload = data != nullptr ? start(type, 1ull + length) : nullptr;
    if (payload == nullptr)
        return false;
    payload[0] = first;
    std::memcpy(payload + 1, data, length);
    return true;
}

bool BufferBundleEncoder::digest(DeclarationType type, int left, int top, int right, int bottom, int band)
{
    unsigned char* payload = start(type, kRectangleSize);
    if (payload == nullptr)
        return false;
    int i = 0;
    // The values go at offsets 0, 4, 8, 12 and 16; a negative value is stored in two's complement,
    // so -1 becomes FF FF FF FF.
    for (int value : {left, top, right, bottom, band})
        putU32(payload + 4 * i++, static_cast<uint32_t>(value));
    return true;
}

} // namespace tavprn::bundle
