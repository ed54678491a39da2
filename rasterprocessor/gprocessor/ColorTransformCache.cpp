#include "rasterprocessor/gprocessor/ColorTransformCache.h"

#include <lcms2.h>
#include <lcms2_plugin.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <new>
#include <vector>

namespace tavprn::processor::raw::gprocessor {

namespace {

struct Entry {
    std::vector<unsigned char> profile;
    uint32_t intent;
    uint32_t inputFormat;
    uint32_t outputFormat;
    ColorTransformCache::Transform transform;

    bool matches(const unsigned char* bytes, unsigned size, uint32_t i, uint32_t in, uint32_t out) const
    {
        return intent == i && inputFormat == in && outputFormat == out && profile.size() == size &&
               (size == 0 || std::memcmp(profile.data(), bytes, size) == 0);
    }
};

// Most recently used first.
struct Kept {
    std::mutex mutex;
    std::list<Entry> entries;
    std::atomic<uint64_t> builds{0};
};

// Every call into Little CMS with the library's context (below) holds this
// lock, but the conversions, which do not look at the context: Little CMS
// looks a context up in a list under a lock of its own, which a fork would
// copy held if another thread were in such a call. Taken after the cache's.
std::mutex lcmsCalls;

// Never destroyed: a job on another thread may still ask for a transform
// while the process exits and destroys its static objects. The kept
// transforms go with the process. Both locks are held across a fork (so a
// fork waits for a build in progress, which takes no other lock of the
// library): a child forked while another thread builds or deletes a
// transform finds them free.
Kept& kept()
{
    static Kept& k = []() -> Kept& {
        auto* created = new Kept;
        ::pthread_atfork(
            [] {
                kept().mutex.lock();
                lcmsCalls.lock();
            },
            [] {
                lcmsCalls.unlock();
                kept().mutex.unlock();
            },
            [] {
                lcmsCalls.unlock();
                kept().mutex.unlock();
            });
        return *created;
    }();
    return k;
}

void deleteTransform(void* transform)
{
    const std::lock_guard<std::mutex> lock(lcmsCalls);
    cmsDeleteTransform(transform);
}

// The transforms are built in a context of the library's own (the
// application's use of Little CMS keeps its own settings), whose allocator
// knows when memory ran out.
//
// Little CMS goes on after some of its allocations failed: it may then build a
// transform without its optimised tables, which converts to other bytes, and
// on some paths it uses what it never got and crashes (a profile's mutex, a
// stage it could not copy). So while a build runs, an allocation the C
// library refuses is counted and lent from a reserve mapped for the build:
// Little CMS goes on with memory it has, and the transform built is dropped.
// A reserve the build outgrows lends nothing more. Refusals of sizes past
// Little CMS's own cap stay its own (a broken profile).
constexpr cmsUInt32Number kLcmsAllocationCap = 512u << 20; // Little CMS's own
/// Address space only: its pages are touched only once memory ran out. A
/// build into a printer profile of 33 points a side holds about 1.3 MB at most.
constexpr std::size_t kReserveBytes = std::size_t{32} << 20;
constexpr std::size_t kReserveHeader = 16; // the size lent, keeping 16-byte alignment

struct Reserve {
    unsigned char* base = nullptr;
    std::size_t used = 0;
    unsigned long failures = 0; ///< allocations the C library refused on this thread

    bool holds(const void* block) const
    {
        const auto* at = static_cast<const unsigned char*>(block);
        return base != nullptr && at >= base && at < base + kReserveBytes;
    }

    void* lend(std::size_t size)
    {
        ++failures;
        const std::size_t needed = kReserveHeader + (size + kReserveHeader - 1) / kReserveHeader * kReserveHeader;
        if (base == nullptr || needed > kReserveBytes - used)
            return nullptr;
        unsigned char* at = base + used;
        used += needed;
        std::memcpy(at, &size, sizeof size);
        return at + kReserveHeader;
    }

    static std::size_t lent(const void* block)
    {
        std::size_t size = 0;
        std::memcpy(&size, static_cast<const unsigned char*>(block) - kReserveHeader, sizeof size);
        return size;
    }
};

// Each thread's own: a build runs on one thread, and only a failed build,
// which frees all it made before it ends, holds reserve blocks.
thread_local Reserve reserve;

void* allocate(cmsContext, cmsUInt32Number size)
{
    if (size == 0 || size > kLcmsAllocationCap)
        return nullptr;
    void* block = std::malloc(size);
    return block != nullptr ? block : reserve.lend(size);
}

void release(cmsContext, void* block)
{
    if (!reserve.holds(block))
        std::free(block);
}

void* reallocate(cmsContext, void* block, cmsUInt32Number size)
{
    if (size > kLcmsAllocationCap)
        return nullptr;
    if (!reserve.holds(block)) {
        void* moved = std::realloc(block, size);
        if (moved != nullptr || size == 0)
            return moved;
        // The old block stays whole: its bytes go to the reserve.
        void* lent = reserve.lend(size);
        if (lent != nullptr && block != nullptr) {
            std::memcpy(lent, block, std::min<std::size_t>(::malloc_usable_size(block), size));
            std::free(block);
        }
        return lent;
    }
    void* lent = size != 0 ? reserve.lend(size) : nullptr;
    if (lent != nullptr)
        std::memcpy(lent, block, std::min<std::size_t>(Reserve::lent(block), size));
    return lent;
}

cmsPluginMemHandler memoryPlugin = {{cmsPluginMagicNumber, 2060, cmsPluginMemHandlerSig, nullptr},
                                    allocate,
                                    release,
                                    reallocate,
                                    nullptr,
                                    nullptr,
                                    nullptr};

// The library's context, made at the first build (under the cache's lock) and
// kept with the process; null until it could be made.
cmsContext ownContext()
{
    static cmsContext context = nullptr;
    if (context == nullptr)
        context = cmsCreateContext(&memoryPlugin, nullptr);
    return context;
}

/// The reserve of a build on this thread, from its start to its end.
class ReserveScope {
public:
    ReserveScope()
    {
        void* at = ::mmap(nullptr, kReserveBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                          -1, 0);
        reserve = Reserve{at != MAP_FAILED ? static_cast<unsigned char*>(at) : nullptr, 0, 0};
    }
    ReserveScope(const ReserveScope&) = delete;
    ReserveScope& operator=(const ReserveScope&) = delete;
    ~ReserveScope()
    {
        if (reserve.base != nullptr)
            ::munmap(reserve.base, kReserveBytes);
        reserve = Reserve{};
    }
    bool mapped() const { return reserve.base != nullptr; }
    bool ranOut() const { return reserve.failures != 0; }
};

/// The transform, made under the lock to Little CMS; null with the refusal.
cmsHTRANSFORM create(const unsigned char* profile, unsigned size, uint32_t intent, uint32_t inputFormat,
                     uint32_t outputFormat, ColorTransformCache::Refusal* refusal)
{
    const std::lock_guard<std::mutex> lock(lcmsCalls);
    // The context outlives every build: never made from a reserve.
    const cmsContext context = ownContext();
    const ReserveScope scope;
    if (context == nullptr || !scope.mapped()) {
        *refusal = ColorTransformCache::Refusal::Memory;
        return nullptr;
    }
    cmsHPROFILE output = cmsOpenProfileFromMemTHR(context, profile, size);
    cmsHPROFILE input = cmsCreate_sRGBProfileTHR(context);
    cmsHTRANSFORM transform = nullptr;
    if (output == nullptr || input == nullptr)
        *refusal = ColorTransformCache::Refusal::Profiles;
    else if ((transform = cmsCreateTransformTHR(context, input, inputFormat, output, outputFormat, intent,
                                                cmsFLAGS_NOCACHE)) == nullptr)
        *refusal = ColorTransformCache::Refusal::Transform;
    if (output != nullptr)
        cmsCloseProfile(output);
    if (input != nullptr)
        cmsCloseProfile(input);
    if (scope.ranOut()) {
        if (transform != nullptr)
            cmsDeleteTransform(transform);
        *refusal = ColorTransformCache::Refusal::Memory;
        return nullptr;
    }
    return transform;
}

ColorTransformCache::Transform build(const unsigned char* profile, unsigned size, uint32_t intent,
                                     uint32_t inputFormat, uint32_t outputFormat,
                                     ColorTransformCache::Refusal* refusal)
{
    cmsHTRANSFORM transform = create(profile, size, intent, inputFormat, outputFormat, refusal);
    if (transform == nullptr)
        return nullptr;
    ++kept().builds;
    // When its count cannot be made, the holder deletes the transform itself.
    return ColorTransformCache::Transform(transform, deleteTransform);
}

} // namespace

ColorTransformCache::Transform ColorTransformCache::get(const unsigned char* profile, unsigned size, uint32_t intent,
                                                        uint32_t inputFormat, uint32_t outputFormat,
                                                        Refusal* refusal)
{
    Refusal ignored;
    if (refusal == nullptr)
        refusal = &ignored;
    *refusal = Refusal::None;
    Kept& k = kept();
    const std::lock_guard<std::mutex> lock(k.mutex);
    for (auto it = k.entries.begin(); it != k.entries.end(); ++it)
        if (it->matches(profile, size, intent, inputFormat, outputFormat)) {
            k.entries.splice(k.entries.begin(), k.entries, it);
            return it->transform;
        }
    Transform transform = build(profile, size, intent, inputFormat, outputFormat, refusal);
    if (transform == nullptr)
        return nullptr;
    try {
        std::list<Entry> fresh;
        fresh.push_back({std::vector<unsigned char>(profile, profile + size), intent, inputFormat, outputFormat,
                         transform});
        k.entries.splice(k.entries.begin(), fresh);
        if (k.entries.size() > kCapacity)
            k.entries.pop_back();
    } catch (const std::bad_alloc&) {
        // Not kept: this caller converts with its own.
    }
    return transform;
}

void ColorTransformCache::clear()
{
    std::list<Entry> dropped;
    {
        const std::lock_guard<std::mutex> lock(kept().mutex);
        dropped.swap(kept().entries);
    }
}

std::size_t ColorTransformCache::size()
{
    const std::lock_guard<std::mutex> lock(kept().mutex);
    return kept().entries.size();
}

uint64_t ColorTransformCache::builds()
{
    return kept().builds.load();
}

} // namespace tavprn::processor::raw::gprocessor
