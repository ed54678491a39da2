// The reader side of a bundle (layout in BufferBundleEncoder.h): a typed,
// length-prefixed byte block handed from a print session to the raster
// processor. A buffer that cannot be decoded gives an undefined bundle (type
// 18, no buffer, payload 0); an owned one is freed then, a borrowed one stays
// the caller's.
#pragma once

#include "rasterprocessor/bundle/BufferBundleEncoder.h"

namespace tavprn::bundle {

class Bundle {
public:
    enum Destructibility : int {
        Owned = 0,    ///< the bundle frees the buffer (through the processor's allocator)
        Borrowed = 1, ///< never freed by the bundle
        Invalid = 2,  ///< undecodable: the bundle holds no buffer
    };

    Bundle(unsigned char* buffer, unsigned int length, Destructibility power);
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;
    virtual ~Bundle();

    /// 0 when the header fits `length` bytes (over 8, total length from 9 to
    /// `length`), else 1; bytes beyond the total length are ignored.
    int decode(unsigned int length);

    /// The payload (null for an undefined bundle), its size, its type.
    unsigned char* getBuffer() const { return _buffer != nullptr ? _buffer + BufferBundleEncoder::kHeaderSize : nullptr; }
    unsigned int getSize() const { return _size; }
    unsigned int getType() const { return _type; }
    Destructibility getPower() const { return _power; }
    bool isUndefined() const;

    /// An owned deep copy of the whole bundle; null when memory runs out.
    /// An undefined bundle copies to an undefined bundle.
    Bundle* clone() const;
    /// A borrowed bundle over the same buffer (null when memory runs out).
    Bundle* shallowCopy() const;

private:
    void makeUndefined();

    unsigned char* _buffer;
    unsigned int _size = 0;
    unsigned int _type = BufferBundleEncoder::Undefined;
    Destructibility _power;
};

} // namespace tavprn::bundle
