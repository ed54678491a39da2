// PRN containers: the print job's printer data as the raster processor writes
// it through its sink interface.
#pragma once

#include "rasterprocessor/output/IWriter.h"

#include <cstdint>
#include <string>

namespace tavrel {

/// The PRN held in memory. `Write` answers, never throws: a buffer that
/// cannot grow answers 1 and keeps what it held.
class PrnFile : public tavprn::writer::IWriter<unsigned char*> {
public:
    PrnFile() = default;
    ~PrnFile() override;

    /// Appends the bytes, stores `size` in `*written` and answers 0; 1 when
    /// `written` is null, bytes are announced with a null pointer, or memory
    /// runs out.
    int Write(unsigned char* data, unsigned int size, unsigned int* written) override;
    virtual bool isEmpty() const { return _buffer.empty(); }

    uint64_t size() const { return _buffer.size(); }
    const unsigned char* constData() const { return reinterpret_cast<const unsigned char*>(_buffer.data()); }

private:
    std::string _buffer;
};

/// Copies the PRN into a caller's buffer: every `Write` copies to the start
/// of it, so the container serves one `Write` of the whole PRN.
class PrnBuffer : public PrnFile {
public:
    PrnBuffer(char* buffer, unsigned long capacity) : _callerBuffer(buffer), _capacity(capacity) {}

    /// 1, copying nothing, without a buffer, without `written`, with capacity
    /// 0 or below `size`; else copies, stores `size` and answers 0.
    int Write(unsigned char* data, unsigned int size, unsigned int* written) override;
    bool isEmpty() const override { return _callerBuffer == nullptr; }

private:
    char* _callerBuffer;
    uint64_t _capacity;
};

} // namespace tavrel
