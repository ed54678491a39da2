#include "rasterprocessor/gprocessor/ColorProfileProcessor.h"

#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/log/InternalLog.h"

#include <lcms2.h>

#include <cstring>

namespace tavprn::processor::raw::gprocessor {

using tavprn::alloc::Allocator;
using tavprn::log::InternalLog;

namespace {

// Closes whatever Little CMS handed out on every path.
struct LcmsHandles {
    cmsHPROFILE input = nullptr;
    cmsHPROFILE output = nullptr;
    cmsHTRANSFORM transform = nullptr;
    unsigned char* scratch = nullptr;

    void closeProfiles()
    {
        if (input != nullptr)
            cmsCloseProfile(input);
        if (output != nullptr)
            cmsCloseProfile(output);
        input = output = nullptr;
    }
    ~LcmsHandles()
    {
        closeProfiles();
        if (transform != nullptr)
            cmsDeleteTransform(transform);
        Allocator::dealloc(scratch);
    }
};

} // namespace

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
        LcmsHandles lcms;
        lcms.output = cmsOpenProfileFromMem(_profile, _size);
        lcms.input = cmsCreate_sRGBProfile();
        if (lcms.output == nullptr || lcms.input == nullptr) {
            InternalLog::print(log::Warning,
                               L"[RAWPROCESSOR] [ColorProfileProcessor::process] [Unable to load input or output profile]");
            return false;
        }
        lcms.transform = cmsCreateTransform(lcms.input, TYPE_BGR_8, lcms.output, TYPE_BGR_8,
                                            static_cast<cmsUInt32Number>(_rendering), 0);
        lcms.closeProfiles();
        if (lcms.transform == nullptr) {
            InternalLog::print(log::Warning, L"[RAWPROCESSOR] [ColorProfileProcessor::process] [Invalid Transformation]");
            return false;
        }
        if (rowsBytes == 0)
            return true;

        // The rows are converted in a copy, so that the raster changes only
        // once the whole face is done.
        lcms.scratch = Allocator::alloc(static_cast<unsigned>(rowsBytes));
        if (lcms.scratch == nullptr) {
            InternalLog::print(log::Error,
                               L"[RAWPROCESSOR] [ColorProfileProcessor::process] [Error occurred during processing]");
            return false;
        }
        std::memcpy(lcms.scratch, *raster, rowsBytes);
        for (uint64_t offset = 0; offset < rowsBytes; offset += rowBytes)
            cmsDoTransform(lcms.transform, lcms.scratch + offset, lcms.scratch + offset, width);
        std::memcpy(*raster, lcms.scratch, rowsBytes);
        return true;
    } catch (...) {
        InternalLog::print(log::Error, L"[RAWPROCESSOR] [ColorProfileProcessor::process] [Error occurred during processing]");
        return false;
    }
}

} // namespace tavprn::processor::raw::gprocessor
