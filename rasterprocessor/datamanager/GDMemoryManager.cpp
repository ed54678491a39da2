/*
 * Keeps one byte block and who frees it: `allocate`, `setBuffer`, `adoptBuffer` and the destructor
 * all call `release` first. `release` frees the block only when `_borrowed` is false, then leaves
 * the empty state (null data, size 0, borrowed). Because of that reset, a second `release` frees
 * nothing. `clone` copies the bytes through `getBufferCopy` and hands the copy to `adoptBuffer`,
 * so the clone frees its own block.
 */
#include "rasterprocessor/datamanager/GDMemoryManager.h"

#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/log/InternalLog.h"

#include <cstring>
#include <new>

namespace tavprn::processor::raw::datamanager {

using tavprn::alloc::Allocator;
using tavprn::log::addr;
using tavprn::log::InternalLog;

GDMemoryManager::GDMemoryManager()
{
    InternalLog::print(log::Trace, L"[GDMemoryManager::GDMemoryManager] [Object LifeLine] [+GDMemoryManager (%lx)]",
                       addr(this));
}

GDMemoryManager::~GDMemoryManager()
{
    release();
    InternalLog::print(log::Trace, L"[GDMemoryManager::~GDMemoryManager] [Object LifeLine] [-GDMemoryManager (%lx)]",
                       addr(this));
}

void GDMemoryManager::release()
{
    // A borrowed block belongs to the caller and is not freed here.
    if (!_borrowed)
        Allocator::dealloc(_data);
    _data = nullptr;
    _size = 0;
    _borrowed = true;
}

bool GDMemoryManager::allocate(int size, unsigned char fill)
{
    InternalLog::print(log::Trace, L"[GDMemoryManager::allocate] [ptr:%lx, sz:%lu]", addr(this),
                       static_cast<unsigned long>(size));
    // The old block is dropped before the new one is tried, so a failed allocate leaves the
    // manager empty rather than holding the old bytes.
    release();
    if (size == 0)
        return true;
    // A negative size never reaches the allocator; for example, allocate(-1, 0) takes the failure
    // path, logs and returns false.
    unsigned char* block = size > 0 ? Allocator::alloc(static_cast<unsigned>(size)) : nullptr;
    if (block == nullptr) {
        InternalLog::print(log::Warning, L"[GDMemoryManager::allocate] [WARNING - Failed (ptr:%lx, sz:%lu)]", addr(this),
                           static_cast<unsigned long>(size));
        return false;
    }
    std::memset(block, fill, static_cast<unsigned>(size));
    _data = block;
    // The size is set only once the block exists, so `getByte` and `getBuffer` never index into a
    // failed allocation.
    _size = static_cast<unsigned>(size);
    _borrowed = false;
    return true;
}

unsigned char* GDMemoryManager::getBufferCopy()
{
    if (_size == 0)
        return nullptr;
    // The returned block belongs to the caller; on allocation failure this returns null.
    unsigned char* copy = Allocator::alloc(_size);
    if (copy != nullptr)
        std::memcpy(copy, _data, _size);
    return copy;
}

bool GDMemoryManager::install(unsigned char* block, unsigned size, bool borrowed, const wchar_t* failure)
{
    release();
    // The manager is already empty here, so a refused install also drops the previous block.
    if (block == nullptr && size != 0) {
        InternalLog::print(log::Warning, failure, addr(this), static_cast<unsigned long>(size));
        return false;
    }
    _data = size != 0 ? block : nullptr;
    _size = size;
    // With size 0 nothing is kept, so the manager counts as borrowed. For example, adoptBuffer(p,
    // 0) leaves `_data` null and frees p on the next line.
    _borrowed = borrowed || _data == nullptr;
    if (size == 0 && !borrowed)
        Allocator::dealloc(block); // an adopted empty block is not kept
    return true;
}

bool GDMemoryManager::setBuffer(unsigned char* block, unsigned size)
{
    InternalLog::print(log::Debug, L"[GDMemoryManager::setBuffer] [ptr:%lx, buff:%lx, sz:%lu]", addr(this), addr(block),
                       static_cast<unsigned long>(size));
    return install(block, size, true, L"[GDMemoryManager::setBuffer] [WARNING - Failed (ptr:%lx, sz:%lu)]");
}

bool GDMemoryManager::adoptBuffer(unsigned char* block, unsigned size)
{
    InternalLog::print(log::Debug, L"[GDMemoryManager::adoptBuffer] [ptr:%lx, buff:%lx, sz:%lu]", addr(this),
                       addr(block), static_cast<unsigned long>(size));
    return install(block, size, false, L"[GDMemoryManager::adoptBuffer] [WARNING - Failed (ptr:%lx, sz:%lu)]");
}

GDMemoryManager* GDMemoryManager::clone()
{
    // `nothrow` makes running out of memory return null instead of throwing.
    auto* copy = new (std::nothrow) GDMemoryManager();
    if (copy == nullptr || _size == 0)
        return copy;
    unsigned char* bytes = getBufferCopy();
    // If the copy fails, the clone is deleted and null is returned, so a clone always carries
    // every byte.
    if (bytes == nullptr) {
        InternalLog::print(log::Trace, L"[GDMemoryManager::clone] [MEM] [IGDataMemoryManager FREE - \tPTR: %lx]",
                           addr(copy));
        delete copy;
        return nullptr;
    }
    copy->adoptBuffer(bytes, _size);
    return copy;
}

bool GDMemoryManager::isConstantBuffer(unsigned start, unsigned count, unsigned char value)
{
    if (count == 0)
        return true;
    // The sum is widened so it cannot wrap: start 0xFFFFFFFF with count 2 gives end 0x100000001,
    // not 1.
    const unsigned long long end = 0ull + start + count;
    // Bytes past the block read as 0.
    if (end > _size && value != 0)
        return false;
    // `value` is 0 here, and the whole run lies past the block, where every byte reads as 0.
    if (start >= _size)
        return true;
    const unsigned char* p = _data + start;
    // Only the stored part is compared. With _size 10, start 8, count 5 and value 0, end is 13, so
    // n is 2 (bytes 8 and 9).
    const std::size_t n = static_cast<std::size_t>((end < _size ? end : _size) - start);
    // All n bytes equal the first iff the run equals itself shifted by one.
    return p[0] == value && (n == 1 || std::memcmp(p, p + 1, n - 1) == 0);
}

} // namespace tavprn::processor::raw::datamanager
