#include "rasterprocessor/gprocessor/ColorProfileProcessor.h"

#include "rasterprocessor/gprocessor/ColorTransformCache.h"
#include "rasterprocessor/log/InternalLog.h"

#include <lcms2.h>

namespace tavprn::processor::raw::gprocessor {

using tavprn::log::InternalLog;

ColorProfileProcessor::ColorProfileProcessor()
{
    log::lifeLine(L"ColorProfileProcessor", this, true);
}

ColorProfileProcessor::~ColorProfileProcessor()
{
    log::lifeLine(L"ColorProfileProcessor", this, false);
}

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
    if (_profile == nullptr || _size == 0 || _rendering == NoRendering) {
        InternalLog::print(log::Debug, L"[RAWPROCESSOR] [ColorProfileProcessor::process] [Invalid profile parameters]");
        return false;
    }
    // The rows must lie inside the raster: the caller's length is the only
    // measure of it, and the face bitmap's own check ignores the padding.
    const uint64_t rowBytes = stride(width);
    const uint64_t rowsBytes = rowBytes * height;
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
        if (refusal == ColorTransformCache::Refusal::Profiles) {
            InternalLog::print(log::Warning,
                               L"[RAWPROCESSOR] [ColorProfileProcessor::process] [Unable to load input or output profile]");
            return false;
        }
        if (transform == nullptr) {
            InternalLog::print(log::Warning, L"[RAWPROCESSOR] [ColorProfileProcessor::process] [Invalid Transformation]");
            return false;
        }
        // Once the transform exists nothing can fail: the rows are converted
        // in place, whole rows with the bitmap's stride, the padding left alone.
        if (rowsBytes != 0)
            cmsDoTransformLineStride(transform.get(), *raster, *raster, width, height,
                                     static_cast<cmsUInt32Number>(rowBytes), static_cast<cmsUInt32Number>(rowBytes),
                                     0, 0);
        return true;
    } catch (...) {
        InternalLog::print(log::Error, L"[RAWPROCESSOR] [ColorProfileProcessor::process] [Error occurred during processing]");
        return false;
    }
}

} // namespace tavprn::processor::raw::gprocessor
