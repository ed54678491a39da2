#include "rasterprocessor/alloc/Allocator.h"

#include "rasterprocessor/log/InternalLog.h"

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace tavprn::alloc {

namespace {

using tavprn::log::InternalLog;

std::atomic<long> failAt{-1};
std::atomic<bool> failLater{false};
std::atomic<long> attempts{0};
std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

// Counts the attempt; whether the hook fails it.
bool hookFails()
{
    const long n = attempts.fetch_add(1, std::memory_order_relaxed);
    const long at = failAt.load(std::memory_order_relaxed);
    return at >= 0 && (n == at || (n > at && failLater.load(std::memory_order_relaxed)));
}

void held(std::size_t added, std::size_t removed)
{
    const std::size_t now = live.fetch_add(added) + added - removed;
    live.fetch_sub(removed);
    std::size_t top = peak.load(std::memory_order_relaxed);
    while (now > top && !peak.compare_exchange_weak(top, now)) {
    }
}

void logFailure(unsigned size)
{
    InternalLog::print(log::Warning, L"[Allocator::alloc] [fail] [ALLOC: %lu bytes]", static_cast<unsigned long>(size));
}

} // namespace

bool Allocator::create()
{
    return true;
}

void Allocator::destroy(bool)
{
}

unsigned char* Allocator::alloc(unsigned size)
{
    auto* block = hookFails() ? nullptr : static_cast<unsigned char*>(std::malloc(size));
    if (block == nullptr) {
        logFailure(size);
        return nullptr;
    }
    held(::malloc_usable_size(block), 0);
    InternalLog::print(log::Trace, L"[Allocator::alloc] [MEM] [ALLOC: %lu bytes] [PTR: 0x%0X]",
                       static_cast<unsigned long>(size), static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(block)));
    return block;
}

void Allocator::dealloc(unsigned char* block)
{
    InternalLog::print(log::Debug, L"[Allocator::desalloc] [MEM] [FREE] [PTR: 0x%0X]",
                       static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(block)));
    if (block == nullptr)
        return;
    held(0, ::malloc_usable_size(block));
    std::free(block);
}

unsigned char* Allocator::realloc(unsigned char* block, unsigned size)
{
    if (hookFails()) {
        logFailure(size);
        return nullptr;
    }
    const std::size_t before = block != nullptr ? ::malloc_usable_size(block) : 0;
    auto* moved = static_cast<unsigned char*>(std::realloc(block, size));
    if (moved == nullptr && size != 0) {
        logFailure(size);
        return nullptr; // the old block is still held
    }
    held(moved != nullptr ? ::malloc_usable_size(moved) : 0, before);
    return moved;
}

std::size_t Allocator::liveBytes()
{
    return live;
}

std::size_t Allocator::peakBytes()
{
    return peak;
}

void Allocator::resetPeak()
{
    peak = live.load();
}

void Allocator::failFrom(long n, bool everyLater)
{
    failAt = -1;
    attempts = 0;
    failLater = everyLater;
    failAt = n < 0 ? -1 : n;
}

long Allocator::attemptsSinceHook()
{
    return attempts;
}

} // namespace tavprn::alloc
