#include "rasterprocessor/alloc/Allocator.h"

#include "rasterprocessor/log/InternalLog.h"

#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TAVPRN_KEPT_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define TAVPRN_KEPT_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define TAVPRN_KEPT_POISON(block, size) ((void)(block), (void)(size))
#define TAVPRN_KEPT_UNPOISON(block, size) ((void)(block), (void)(size))
#endif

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

/// The blocks kept for later jobs: one constant-initialised object whose
/// destructor does nothing, so that it is never destroyed (see the header)
/// and nothing of it is freed under a job still running at exit. Kept blocks are poisoned
/// for AddressSanitizer, so that a use after `dealloc` is still caught. The
/// lock is held only to look at the slots, never while a block is freed or
/// filled, and across a fork, so that a child forked while another thread
/// takes or keeps a block gets it unlocked.
class KeptPool {
public:
    constexpr KeptPool() = default;

    static KeptPool& instance();

    /// The smallest kept block of `size` to 2 * `size` bytes, taken out of
    /// the pool (its usable size in `*usable`); null when none fits.
    unsigned char* take(std::size_t size, std::size_t* usable)
    {
        unsigned char* block = nullptr;
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            int best = -1;
            for (int i = 0; i < _count; ++i)
                if (_slots[i].size >= size && _slots[i].size / 2 <= size &&
                    (best < 0 || _slots[i].size < _slots[best].size))
                    best = i;
            if (best < 0)
                return nullptr;
            block = _slots[best].block;
            *usable = _slots[best].size;
            _bytes -= *usable;
            _slots[best] = _slots[--_count];
        }
        TAVPRN_KEPT_UNPOISON(block, *usable);
#ifndef NDEBUG
        // No job may count on what a block held before: debug builds fill it.
        std::memset(block, 0xA5, *usable);
#endif
        return block;
    }

    /// Keeps the block given back (of `usable` bytes) when keeping is on and
    /// it fits the bound, the blocks kept longest given back to make room;
    /// false when it is not kept.
    bool keep(unsigned char* block, std::size_t usable)
    {
        if (usable < Allocator::kKeepFrom || usable > Allocator::kKeptMax)
            return false;
        TAVPRN_KEPT_POISON(block, usable);
        Slots evicted;
        int count = 0;
        bool kept = false;
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            if (_keepers > 0 && !_closed) {
                while (_count == Allocator::kKeptBlocks || _bytes + usable > Allocator::kKeptMax)
                    evicted[count++] = removeOldest();
                _slots[_count++] = {block, usable, ++_clock};
                _bytes += usable;
                kept = true;
            }
        }
        if (!kept)
            TAVPRN_KEPT_UNPOISON(block, usable);
        freeAll(evicted, count);
        return kept;
    }

    /// With `closing`, nothing is kept from now on (the process is ending).
    void releaseAll(bool closing = false)
    {
        Slots all;
        int count = 0;
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            _closed = _closed || closing;
            while (_count > 0)
                all[count++] = removeOldest();
        }
        freeAll(all, count);
    }

    void addKeeper()
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        ++_keepers;
    }

    void removeKeeper()
    {
        bool last = false;
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            last = --_keepers == 0;
        }
        if (last)
            releaseAll();
    }

    std::size_t bytes()
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        return _bytes;
    }

private:
    struct Kept {
        unsigned char* block;
        std::size_t size;
        uint64_t order; ///< when it was kept
    };
    using Slots = Kept[Allocator::kKeptBlocks];

    /// Under the lock: the block kept longest, out of the pool.
    Kept removeOldest()
    {
        int oldest = 0;
        for (int i = 1; i < _count; ++i)
            if (_slots[i].order < _slots[oldest].order)
                oldest = i;
        const Kept out = _slots[oldest];
        _bytes -= out.size;
        _slots[oldest] = _slots[--_count];
        return out;
    }

    static void freeAll(const Slots& blocks, int count)
    {
        for (int i = 0; i < count; ++i) {
            TAVPRN_KEPT_UNPOISON(blocks[i].block, blocks[i].size);
            std::free(blocks[i].block);
        }
    }

    std::mutex _mutex;
    Slots _slots{};
    int _count = 0;
    std::size_t _bytes = 0;
    uint64_t _clock = 0;
    long _keepers = 0;
    bool _closed = false;
};

constinit KeptPool pool;
static_assert(std::is_trivially_destructible_v<KeptPool>, "the pool is never destroyed");

KeptPool& KeptPool::instance()
{
    static const bool forkSafe =
        ::pthread_atfork([] { pool._mutex.lock(); }, [] { pool._mutex.unlock(); }, [] { pool._mutex.unlock(); }) == 0;
    (void)forkSafe;
    return pool;
}

/// Gives the kept blocks back when the process ends (the library itself is
/// never unloaded); the pool itself stays.
struct ReleaseAtExit {
    ReleaseAtExit() = default;
    ReleaseAtExit(const ReleaseAtExit&) = delete;
    ReleaseAtExit& operator=(const ReleaseAtExit&) = delete;
    ~ReleaseAtExit() { pool.releaseAll(true); }
} releaseAtExit;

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
    if (hookFails()) {
        logFailure(size);
        return nullptr;
    }
    std::size_t usable = 0;
    auto* block = size >= kKeepFrom ? KeptPool::instance().take(size, &usable) : nullptr;
    if (block == nullptr) {
        block = static_cast<unsigned char*>(std::malloc(size));
        if (block == nullptr) {
            logFailure(size);
            return nullptr;
        }
        usable = ::malloc_usable_size(block);
    }
    held(usable, 0);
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
    const std::size_t usable = ::malloc_usable_size(block);
    held(0, usable);
    if (!KeptPool::instance().keep(block, usable))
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

std::size_t Allocator::keptBytes()
{
    return KeptPool::instance().bytes();
}

void Allocator::releaseKept()
{
    KeptPool::instance().releaseAll();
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

KeptBlocks::KeptBlocks()
{
    KeptPool::instance().addKeeper();
}

KeptBlocks::~KeptBlocks()
{
    KeptPool::instance().removeKeeper();
}

} // namespace tavprn::alloc
