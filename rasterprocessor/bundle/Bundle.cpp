/*
 * Decodes a bundle's header in place when the bundle is built, and turns a buffer that fails
 * decoding into an undefined bundle at once, freeing it when owned. Only the pointer, payload
 * size, type and ownership are kept. clone and shallowCopy build new Bundles that decode the same
 * bytes again.
 */
#include "rasterprocessor/bundle/Bundle.h"

#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/bundle/ByteOrder.h"
#include "rasterprocessor/log/InternalLog.h"

#include <cstring>
#include <new>

namespace tavprn::bundle {

using alloc::Allocator;

Bundle::Bundle(unsigned char* buffer, unsigned int length, Destructibility power) : _buffer(buffer), _power(power)
{
    log::lifeLine(L"Bundle", this, true);
    if (decode(length) != 0)
        makeUndefined();
}

Bundle::~Bundle()
{
    if (_power == Owned)
        Allocator::dealloc(_buffer);
    log::lifeLine(L"Bundle", this, false);
}

void Bundle::makeUndefined()
{
    // An owned buffer was handed over for good: nobody else frees it.
    if (_power == Owned)
        Allocator::dealloc(_buffer);
    _buffer = nullptr;
    _size = 0;
    _type = BufferBundleEncoder::Undefined;
    // Invalid makes the destructor skip the free, so an owned buffer is released only once.
    _power = Invalid;
}

int Bundle::decode(unsigned int length)
{
    if (_buffer == nullptr || length <= BufferBundleEncoder::kHeaderSize)
        return 1;
    const uint32_t total = getU32(_buffer);
    // With length 100 and a header total of 28, the payload is 20 bytes and bytes 28 to 99 are
    // ignored; a total of 8 or less, meaning an empty payload, is refused.
    if (total > length || total <= BufferBundleEncoder::kHeaderSize)
        return 1;
    _size = total - BufferBundleEncoder::kHeaderSize;
    _type = getU32(_buffer + 4);
    return 0;
}

bool Bundle::isUndefined() const
{
    return _size == 0 || _buffer == nullptr || _type == BufferBundleEncoder::Undefined || _power == Invalid;
}

Bundle* Bundle::clone() const
{
    if (isUndefined())
        return new (std::nothrow) Bundle(nullptr, 0, Owned);
    const unsigned int total = _size + BufferBundleEncoder::kHeaderSize;
    unsigned char* copy = Allocator::alloc(total);
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, _buffer, total);
    // The new Bundle decodes the copy again; when new fails, the copy goes back to the allocator
    // here.
    Bundle* bundle = new (std::nothrow) Bundle(copy, total, Owned);
    if (bundle == nullptr)
        Allocator::dealloc(copy);
    return bundle;
}

Bundle* Bundle::shallowCopy() const
{
    if (isUndefined())
        return new (std::nothrow) Bundle(nullptr, 0, Borrowed);
    // The original still frees an owned buffer when it ends, so this borrowed copy must not
    // outlive it.
    return new (std::nothrow) Bundle(_buffer, _size + BufferBundleEncoder::kHeaderSize, Borrowed);
}

} // namespace tavprn::bundle
