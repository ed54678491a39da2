#include "rasterprocessor/gprocessor/ColorTransformCache.h"

#include <lcms2.h>

#include <atomic>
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

// Never destroyed: a job on another thread may still ask for a transform
// while the process exits and destroys its static objects. The kept
// transforms go with the process.
Kept& kept()
{
    static Kept& k = *new Kept;
    return k;
}

ColorTransformCache::Transform build(const unsigned char* profile, unsigned size, uint32_t intent,
                                     uint32_t inputFormat, uint32_t outputFormat,
                                     ColorTransformCache::Refusal* refusal)
{
    cmsHPROFILE output = cmsOpenProfileFromMem(profile, size);
    cmsHPROFILE input = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = nullptr;
    if (output == nullptr || input == nullptr)
        *refusal = ColorTransformCache::Refusal::Profiles;
    else if ((transform = cmsCreateTransform(input, inputFormat, output, outputFormat, intent, cmsFLAGS_NOCACHE)) ==
             nullptr)
        *refusal = ColorTransformCache::Refusal::Transform;
    if (output != nullptr)
        cmsCloseProfile(output);
    if (input != nullptr)
        cmsCloseProfile(input);
    if (transform == nullptr)
        return nullptr;
    ++kept().builds;
    try {
        return ColorTransformCache::Transform(transform, [](void* t) { cmsDeleteTransform(t); });
    } catch (...) {
        cmsDeleteTransform(transform);
        throw;
    }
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
