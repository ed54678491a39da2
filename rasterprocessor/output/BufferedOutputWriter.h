// The complete byte stream of one card (document head, card head, face
// heads, panel blocks, face and card tails) collected in one block of fixed
// capacity from the processor's allocator, and handed to the job's sink in
// one `Write` per copy. A full block refuses a whole write and keeps its
// content: nothing is truncated. Every refusal is an answer and a log line.
#pragma once

#include "rasterprocessor/output/IWriter.h"

namespace tavprn::processor::raw::output {

class IOutputWriter {
public:
    /// Sends the filled part to the sink: 0, 61 on failure, or the sink's own
    /// non-zero answer (63 asks the caller to flush again). The content stays.
    virtual int flush(void* context) = 0;
    /// Appends `size` bytes: answers `size`, or 0 when refused.
    virtual unsigned write(void* context, void* data, unsigned size) = 0;
    /// Removes `size` bytes at `index` (at least one byte must follow them):
    /// answers `size`, or 0 when refused.
    virtual unsigned unwrite(void* context, unsigned index, unsigned size) = 0;
    /// Allocates the block once; false when there is one already or it cannot be had.
    virtual bool setBufferSize(unsigned size) = 0;
    virtual unsigned getBufferSize() = 0;
    /// Bytes written so far: the offset at which the next write lands.
    virtual unsigned getFilledBufferSize() = 0;
    virtual bool setWriter(tavprn::writer::IWriter<unsigned char*>* writer) = 0;
    virtual tavprn::writer::IWriter<unsigned char*>* getWriter() = 0;
    /// Zeroes the filled part; with `empty` the filled size becomes 0 too.
    virtual void resetBuffer(bool empty) = 0;
    virtual ~IOutputWriter() = default;
};

class BufferedOutputWriter final : public IOutputWriter {
public:
    BufferedOutputWriter();
    explicit BufferedOutputWriter(unsigned size);
    BufferedOutputWriter(const BufferedOutputWriter&) = delete;
    BufferedOutputWriter& operator=(const BufferedOutputWriter&) = delete;
    ~BufferedOutputWriter() override;

    int flush(void* context) override;
    unsigned write(void* context, void* data, unsigned size) override;
    unsigned unwrite(void* context, unsigned index, unsigned size) override;
    bool setBufferSize(unsigned size) override;
    unsigned getBufferSize() override { return _bufferSize; }
    unsigned getFilledBufferSize() override { return _filledBufferSize; }
    bool setWriter(tavprn::writer::IWriter<unsigned char*>* writer) override;
    tavprn::writer::IWriter<unsigned char*>* getWriter() override { return _writer; }
    void resetBuffer(bool empty) override;

    /// The block (null when none); its first `getFilledBufferSize()` bytes are the content.
    const unsigned char* data() const { return _buffer; }

private:
    unsigned char* _buffer = nullptr;
    unsigned _bufferSize = 0;
    unsigned _filledBufferSize = 0;
    tavprn::writer::IWriter<unsigned char*>* _writer = nullptr;
};

} // namespace tavprn::processor::raw::output
