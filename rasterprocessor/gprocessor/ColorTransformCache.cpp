#include "rasterprocessor/gprocessor/ColorTransformCache.h"

#include <lcms2.h>
#include <lcms2_plugin.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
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

// The process that loaded the library: any other is a child it forked.
const pid_t loadedBy = ::getpid();

/// Whether this process is a child forked from the one that loaded the
/// library. Little CMS looks up every context but its global one in a list,
/// under a lock of its own that an application thread using a context of its
/// own may have held at the fork: there the lock may stay held for good. So
/// a forked child builds its transforms in the global context, as the
/// library's earlier releases did (without the reserve below), and never
/// looks up the library's context, nor makes one.
bool inForkedChild()
{
    return ::getpid() != loadedBy;
}

// The transforms of the library's context that a forked child let go: they
// stay, as its memory does (the first ones kept where they can be found).
void* leftInChild[4 * ColorTransformCache::kCapacity];
std::size_t leftInChildCount = 0;

void deleteTransform(void* transform)
{
    const std::lock_guard<std::mutex> lock(lcmsCalls);
    // A transform of the library's context that the parent built stays in a
    // forked child: deleting it would look the context up.
    if (inForkedChild() && cmsGetTransformContextID(transform) != nullptr) {
        if (leftInChildCount < std::size(leftInChild))
            leftInChild[leftInChildCount++] = transform;
        return;
    }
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
// library refuses is counted and lent from a reserve mapped at the build's
// first refusal: Little CMS goes on with memory it has, and the transform
// built is dropped. A reserve the build outgrows lends nothing more.
// Refusals of sizes past Little CMS's own cap stay its own (a broken profile).
constexpr cmsUInt32Number kLcmsAllocationCap = 512u << 20; // Little CMS's own
/// Address space only: its pages are touched only once memory ran out. A
/// build into a printer profile of 33 points a side holds about 1.3 MB at most.
/// Mapped only once memory ran out, so a build that runs out of nothing takes
/// no address space for it (a process under a tight RLIMIT_AS builds as it
/// would without it); where that much address space cannot be had then, the
/// largest of its halves down to kSmallestReserveBytes that can is taken, or
/// none: the build then lends nothing (Little CMS sees the refusal) and still
/// drops its transform.
constexpr std::size_t kReserveBytes = std::size_t{32} << 20;
constexpr std::size_t kSmallestReserveBytes = std::size_t{256} << 10;
constexpr std::size_t kReserveHeader = 16; // the size lent, keeping 16-byte alignment

struct Reserve {
    unsigned char* base = nullptr;
    std::size_t size = 0;
    std::size_t used = 0;
    bool building = false; ///< a build runs on this thread: it may map a reserve
    bool mapTried = false;
    unsigned long failures = 0; ///< allocations the C library refused on this thread

    bool holds(const void* block) const
    {
        const auto* at = static_cast<const unsigned char*>(block);
        return base != nullptr && at >= base && at < base + size;
    }

    void map()
    {
        mapTried = true;
        for (std::size_t bytes = kReserveBytes; bytes >= kSmallestReserveBytes; bytes /= 2) {
            void* at =
                ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (at != MAP_FAILED) {
                base = static_cast<unsigned char*>(at);
                size = bytes;
                return;
            }
        }
    }

    void unmap()
    {
        if (base != nullptr)
            ::munmap(base, size);
        *this = Reserve{};
    }

    void* lend(std::size_t bytes)
    {
        ++failures;
        if (building && !mapTried)
            map();
        const std::size_t needed = kReserveHeader + (bytes + kReserveHeader - 1) / kReserveHeader * kReserveHeader;
        if (base == nullptr || needed > size - used)
            return nullptr;
        unsigned char* at = base + used;
        used += needed;
        std::memcpy(at, &bytes, sizeof bytes);
        return at + kReserveHeader;
    }

    static std::size_t lent(const void* block)
    {
        std::size_t bytes = 0;
        std::memcpy(&bytes, static_cast<const unsigned char*>(block) - kReserveHeader, sizeof bytes);
        return bytes;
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
        reserve = Reserve{};
        reserve.building = true;
    }
    ReserveScope(const ReserveScope&) = delete;
    ReserveScope& operator=(const ReserveScope&) = delete;
    ~ReserveScope() { reserve.unmap(); }
    bool ranOut() const { return reserve.failures != 0; }
};

/// The transform, made under the lock to Little CMS; null with the refusal.
cmsHTRANSFORM create(const unsigned char* profile, unsigned size, uint32_t intent, uint32_t inputFormat,
                     uint32_t outputFormat, ColorTransformCache::Refusal* refusal)
{
    const std::lock_guard<std::mutex> lock(lcmsCalls);
    // The context outlives every build: never made from a reserve.
    const bool own = !inForkedChild();
    const cmsContext context = own ? ownContext() : nullptr;
    if (own && context == nullptr) {
        *refusal = ColorTransformCache::Refusal::Memory;
        return nullptr;
    }
    const ReserveScope scope;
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
