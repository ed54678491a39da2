// The byte block of a raster: owned (from the processor's allocator) or
// borrowed, every single access checked against its size. Out-of-range reads
// answer 0, writes are refused; nothing outside the block is ever touched.
//
// Loops over many bytes take a row pointer once (`getBuffer(offset)`, with
// the row's end checked against `getSize()`) instead of one `getByte` per
// byte; `isConstantBuffer` tests a run in one pass.
#pragma once

namespace tavprn::processor::raw::datamanager {

class IGDataMemoryManager {
public:
    /// Replaces the block by `size` new bytes set to `fill` (size 0: no block).
    virtual bool allocate(int size, unsigned char fill) = 0;
    /// The address of byte `offset`, null when `offset` >= size.
    virtual unsigned char* getBuffer(unsigned offset) = 0;
    /// A new block (release it with `tavprn::alloc::Allocator::dealloc`)
    /// copying every byte; null when empty or when memory runs out.
    virtual unsigned char* getBufferCopy() = 0;
    /// Installs the caller's block as borrowed: never freed here; the caller
    /// keeps it alive while the manager uses it.
    virtual bool setBuffer(unsigned char* block, unsigned size) = 0;
    virtual unsigned getSize() = 0;
    /// A new manager owning a copy of the bytes (owned by the caller), null
    /// when memory runs out.
    virtual IGDataMemoryManager* clone() = 0;
    /// The byte, 0 when `index` >= size.
    virtual unsigned char getByte(unsigned index) = 0;
    /// False, nothing written, when `index` >= size.
    virtual bool setByte(unsigned index, unsigned char value) = 0;
    /// Whether every byte of [start, start + count) is `value`, bytes past the
    /// end reading as 0; true for count 0.
    virtual bool isConstantBuffer(unsigned start, unsigned count, unsigned char value) = 0;
    virtual ~IGDataMemoryManager() = default;
};

class GDMemoryManager final : public IGDataMemoryManager {
public:
    GDMemoryManager();
    GDMemoryManager(const GDMemoryManager&) = delete;
    GDMemoryManager& operator=(const GDMemoryManager&) = delete;
    ~GDMemoryManager() override;

    bool allocate(int size, unsigned char fill) override;
    unsigned char* getBuffer(unsigned offset) override { return offset < _size ? _data + offset : nullptr; }
    unsigned char* getBufferCopy() override;
    bool setBuffer(unsigned char* block, unsigned size) override;
    unsigned getSize() override { return _size; }
    GDMemoryManager* clone() override;
    unsigned char getByte(unsigned index) override { return index < _size ? _data[index] : 0; }
    bool setByte(unsigned index, unsigned char value) override
    {
        if (index >= _size)
            return false;
        _data[index] = value;
        return true;
    }
    bool isConstantBuffer(unsigned start, unsigned count, unsigned char value) override;

    /// Installs a block of the processor's allocator as owned: the manager
    /// frees it. A null block with a non-zero size is refused.
    bool adoptBuffer(unsigned char* block, unsigned size);
    /// Whether the manager owns its block.
    bool ownsBuffer() const { return !_borrowed; }

private:
    void release();
    bool install(unsigned char* block, unsigned size, bool borrowed, const wchar_t* failure);

    unsigned _size = 0;
    unsigned char* _data = nullptr;
    bool _borrowed = true;
};

} // namespace tavprn::processor::raw::datamanager
