/*
 * Collects one card's bytes in a single block allocated once, appending with `write`, cutting with
 * `unwrite` and sending the filled part to the sink with `flush`. `setBufferSize` and `setWriter`
 * must both have succeeded before anything is accepted: without a block or a sink, every call is
 * refused with a log line. `flush` does not empty the block; `resetBuffer(true)` does that.
 */
#include "rasterprocessor/output/BufferedOutputWriter.h"

#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/log/PrnLog.h"

#include <cstring>

namespace tavprn::processor::raw::output {

using tavprn::alloc::Allocator;
using tavprn::log::addr;
using tavprn::log::InternalLog;

namespace {

// The failure answer of `flush`, the 61 that the interface comments name.
constexpr int kFailure = 61;

} // namespace

BufferedOutputWriter::BufferedOutputWriter()
{
    log::lifeLine(L"BufferedOutputWriter", this, true);
}

BufferedOutputWriter::BufferedOutputWriter(unsigned size) : BufferedOutputWriter()
{
    // A failed allocation is only logged: the object still exists but has no block, so every later
    // `write`, `unwrite` and `flush` refuses.
    if (!setBufferSize(size))
        InternalLog::print(log::Debug,
                           L"[RAWPROCESSOR] [BufferedOutputWriter::BufferedOutputWriter] [Constructor failed\tPTR: %lx  sz : %lu]",
                           addr(this), static_cast<unsigned long>(size));
}

BufferedOutputWriter::~BufferedOutputWriter()
{
    Allocator::dealloc(_buffer);
    log::lifeLine(L"BufferedOutputWriter", this, false);
}

bool BufferedOutputWriter::setBufferSize(unsigned size)
{
    // The block is allocated once. A second call fails and leaves the first block and its content
    // as they are.
    if (_buffer != nullptr)
        return false;
    _buffer = Allocator::alloc(size);
    _bufferSize = size;
    return _buffer != nullptr;
}

bool BufferedOutputWriter::setWriter(tavprn::writer::IWriter<unsigned char*>* writer)
{
    // A null sink is accepted here; `write`, `unwrite` and `flush` then refuse.
    _writer = writer;
    return true;
}

unsigned BufferedOutputWriter::write(void*, void* data, unsigned size)
{
    // The sum is formed in 64 bits so a huge `size` cannot wrap past the capacity check. For
    // example, with 90 of 100 bytes filled, writing 11 gives 101 > 100 and is refused whole,
    // keeping the 90 bytes.
    if (_writer == nullptr || _buffer == nullptr || (data == nullptr && size != 0) ||
        0ull + _filledBufferSize + size > _bufferSize) {
        InternalLog::print(log::Error,
                           L"[RAWPROCESSOR] [BufferedOutputWriter::write] [ERROR - writer:%lx | buffer:%lx | current size:%ld | "
                           L"size to add:%ld | max size: %ld]",
                           addr(_writer), addr(_buffer), static_cast<long>(_filledBufferSize), static_cast<long>(size),
                           static_cast<long>(_bufferSize));
        return 0;
    }
    // A zero-size write succeeds and copies nothing, so a null `data` is allowed for it.
    if (size != 0)
        std::memcpy(_buffer + _filledBufferSize, data, size);
    _filledBufferSize += size;
    return size;
}

unsigned BufferedOutputWriter::unwrite(void*, unsigned index, unsigned size)
{
    // At least one byte must follow the removed range. For example, with 10 bytes filled, index 6
    // and size 4 gives 10 >= 10 and is refused; size 3 passes and moves the one byte at offset 9
    // down to offset 6.
    if (_writer == nullptr || _buffer == nullptr || size == 0 || 0ull + index + size >= _filledBufferSize) {
        InternalLog::print(log::Error,
                           L"[RAWPROCESSOR] [BufferedOutputWriter::unwrite] [ERROR - writer:%lx | buffer:%lx | current "
                           L"size:%ld | size to remove:%ld | index: %ld]",
                           addr(_writer), addr(_buffer), static_cast<long>(_filledBufferSize), static_cast<long>(size),
                           static_cast<long>(index));
        return 0;
    }
    const unsigned from = index + size;
    const unsigned moved = _filledBufferSize - from;
    InternalLog::print(log::Debug,
                       L"[RAWPROCESSOR] [BufferedOutputWriter::unwrite] current size:%ld | size to remove:%ld | index: %ld",
                       static_cast<long>(_filledBufferSize), static_cast<long>(size), static_cast<long>(index));
    InternalLog::print(log::Debug,
                       L"[RAWPROCESSOR] [BufferedOutputWriter::unwrite] where to paste:%ld | from where to copy:%ld | size "
                       L"to copy:%ld",
                       static_cast<long>(index), static_cast<long>(from), static_cast<long>(moved));
    // The ranges can overlap, which is why `memmove` is used rather than `memcpy`.
    std::memmove(_buffer + index, _buffer + from, moved);
    _filledBufferSize -= size;
    return size;
}

int BufferedOutputWriter::flush(void*)
{
    // An empty block counts as a failure, not as a successful write of nothing.
    if (_writer == nullptr || _buffer == nullptr || _filledBufferSize == 0)
        return kFailure;
    log::PrnLog::pushPrn(_buffer, _filledBufferSize);
    unsigned int written = 0;
    int result = 0;
    // The sink is outside code: whatever it throws stays here.
    try {
        result = _writer->Write(_buffer, _filledBufferSize, &written);
    } catch (...) {
        InternalLog::print(log::Error, L"[RAWPROCESSOR] [BufferedOutputWriter::flush] [ERROR - writer:%lx threw]",
                           addr(_writer));
        return kFailure;
    }
    // The sink's own non-zero answer is passed on unchanged, so a caller can tell a retry request
    // apart from 61.
    if (result != 0)
        return result;
    // A zero answer with fewer bytes taken than offered is still a failure.
    return written == _filledBufferSize ? 0 : kFailure;
}

void BufferedOutputWriter::resetBuffer(bool empty)
{
    if (_buffer == nullptr)
        return;
    // Only the filled part is zeroed. Without `empty` the filled size stays, so the next write
    // lands after the zeros.
    std::memset(_buffer, 0, _filledBufferSize);
    if (empty)
        _filledBufferSize = 0;
}

} // namespace tavprn::processor::raw::output
