// A block of the processor's allocator held for one scope: returned to the
// allocator when its owner goes, on every path, unless released.
#pragma once

#include "rasterprocessor/alloc/Allocator.h"

namespace tavprn::alloc {

class Block {
public:
    Block() = default;
    /// `size` new bytes (uninitialised); empty when memory runs out.
    explicit Block(unsigned size) : _bytes(Allocator::alloc(size)) {}
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() { Allocator::dealloc(_bytes); }

    unsigned char* get() const { return _bytes; }
    explicit operator bool() const { return _bytes != nullptr; }
    /// Takes a block of the allocator, returning the one held.
    void reset(unsigned char* bytes)
    {
        Allocator::dealloc(_bytes);
        _bytes = bytes;
    }
    /// Hands the block over: the caller returns it.
    unsigned char* release()
    {
        unsigned char* bytes = _bytes;
        _bytes = nullptr;
        return bytes;
    }

private:
    unsigned char* _bytes = nullptr;
};

} // namespace tavprn::alloc
