/*
 * Implements the ICC conversion of a face's bitmap rows. The setters only store the profile
 * pointer, its size and the intent; `process` converts in place, and `processInto` hands its
 * read-only raster to `convert` both as source and as the starting target, so that `convert` fills
 * a fresh block instead. `convert` does every check and obtains the shared transform from
 * ColorTransformCache before it writes a byte. `_outOfMemory` is cleared at each conversion and
 * set only on a memory refusal, a failed allocation or an exception.
 */
#include "rasterprocessor/gprocessor/ColorProfileProcessor.h"

#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/gprocessor/ColorTransformCache.h"
#include "rasterprocessor/log/InternalLog.h"

#include <lcms2.h>

#include <cstring>

namespace tavprn::processor::raw::gprocessor {

using tavprn::alloc::Allocator;
using tavprn::log::InternalLog;

ColorProfileProcessor::ColorProfileProcessor()
{
    log::lifeLine(L"ColorProfileProcessor", this, true);
}

ColorProfileProcessor::~ColorProfileProcessor()
{
    log::lifeLine(L"ColorProfileProcessor", this, false);
}

// Only the pointer is kept, not a copy of the profile's bytes.
void ColorProfileProcessor::setOutputProfile(unsigned char* profile, unsigned int size)
{
    _profile = profile;
    _size = size;
}

void ColorProfileProcessor::setRendering(RenderingType rendering)
{
    _rendering = rendering;
}

bool ColorProfileProcessor::process(unsigned char** raster, unsigned int length, unsigned int width,
                                    unsigned int height)
{
    return convert(nullptr, raster, length, width, height);
}

bool ColorProfileProcessor::processInto(const unsigned char* raster, unsigned int length, unsigned int width,
                                        unsigned int height, unsigned char** converted)
{
    // Cleared before any check, so every failure leaves `*converted` null.
    if (converted == nullptr)
        return false;
    *converted = nullptr;
    unsigned char* target = const_cast<unsigned char*>(raster); // only read; replaced by the new block
    // With `in` non-null, `convert` only reads `target` and then overwrites it with the new block,
    // so the caller's raster is never written.
    if (raster == nullptr || !convert(raster, &target, length, width, height))
        return false;
    *converted = target;
    return true;
}

bool ColorProfileProcessor::convert(const unsigned char* in, unsigned char** raster, unsigned int length,
                                    unsigned int width, unsigned int height)
{
    // Reset first, so `ranOutOfMemory` describes this call alone.
    _outOfMemory = false;
    if (_profile == nullptr || _size == 0 || _rendering == NoRendering) {
        InternalLog::print(log::Debug, L"[RAWPROCESSOR] [ColorProfileProcessor::process] [Invalid profile parameters]");
        return false;
    }
    // The rows must lie inside the raster: the caller's length is the only
    // measure of it, and the face bitmap's own check ignores the padding.
    const uint64_t rowBytes = stride(width);
    // Example: width 5 gives 15 pixel bytes and a stride of 16; with height 10 the rows need 160
    // bytes, so a length of 150 is refused.
    const uint64_t rowsBytes = rowBytes * height;
    // A null `*raster` passes only when the rows hold no bytes, since nothing would then be read
    // or written.
    if (raster == nullptr || (*raster == nullptr && rowsBytes != 0) || rowsBytes > length) {
        InternalLog::print(log::Warning,
                           L"[RAWPROCESSOR] [ColorProfileProcessor::process] [Raster too short - length:%lu width:%lu "
                           L"height:%lu]",
                           static_cast<unsigned long>(length), static_cast<unsigned long>(width),
                           static_cast<unsigned long>(height));
        return false;
    }

    try {
        ColorTransformCache::Refusal refusal = ColorTransformCache::Refusal::None;
        const ColorTransformCache::Transform transform = ColorTransformCache::get(
            _profile, _size, static_cast<uint32_t>(_rendering), TYPE_BGR_8, TYPE_BGR_8, &refusal);
        // The memory refusal is tested first, so the caller can tell it apart from a bad profile.
        if (refusal == ColorTransformCache::Refusal::Memory) {
            InternalLog::print(log::Warning, L"[RAWPROCESSOR] [ColorProfileProcessor::process] [WARNING - Not enough memory]");
            _outOfMemory = true;
            return false;
        }
        if (refusal == ColorTransformCache::Refusal::Profiles) {
            InternalLog::print(log::Warning,
                               L"[RAWPROCESSOR] [ColorProfileProcessor::process] [Unable to load input or output profile]");
            return false;
        }
        // A null transform without a memory or profile refusal means Little CMS could not link the
        // two profiles.
        if (transform == nullptr) {
            InternalLog::print(log::Warning, L"[RAWPROCESSOR] [ColorProfileProcessor::process] [Invalid Transformation]");
            return false;
        }
        // Into a block of its own (the allocator logs its failure), whose
        // bytes other than pixels are the raster's: the last thing that can fail.
        unsigned char* target = *raster;
        if (in != nullptr) {
            target = Allocator::alloc(length);
            if (target == nullptr) {
                _outOfMemory = true;
                return false;
            }
            // Example: width 5 gives 15 pixel bytes per row, so the one padding byte of each
            // 16-byte row is copied from `in`.
            const uint64_t pixels = uint64_t{width} * 3;
            if (rowBytes > pixels)
                for (uint64_t row = 0; row < rowsBytes; row += rowBytes)
                    std::memcpy(target + row + pixels, in + row + pixels, rowBytes - pixels);
            // Bytes past the last row are copied unchanged, so the new block matches the raster
            // everywhere except the converted pixels.
            if (length > rowsBytes)
                std::memcpy(target + rowsBytes, in + rowsBytes, length - rowsBytes);
        }
        // Once the transform exists nothing can fail: the rows are converted
        // whole, with the bitmap's stride, the padding left alone.
        if (rowsBytes != 0)
            cmsDoTransformLineStride(transform.get(), in != nullptr ? in : *raster, target, width, height,
                                     static_cast<cmsUInt32Number>(rowBytes), static_cast<cmsUInt32Number>(rowBytes),
                                     0, 0);
        *raster = target;
        return true;
    } catch (...) {
        // Only memory running out throws here.
        InternalLog::print(log::Error, L"[RAWPROCESSOR] [ColorProfileProcessor::process] [Error occurred during processing]");
        // An exception counts as running out of memory, and `*raster` is left unchanged.
        _outOfMemory = true;
        return false;
    }
}

} // namespace tavprn::processor::raw::gprocessor
