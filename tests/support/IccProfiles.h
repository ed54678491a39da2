// ICC profiles made at run time with Little CMS 2, for the colour-management
// tests and benchmarks, and the reference conversion they are checked
// against: the same sRGB -> profile transformation on 8-bit blue-green-red
// pixels, made directly with Little CMS.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <vector>

namespace tavtest::icc {

using Bytes = std::vector<unsigned char>;

/// The profile's bytes as an ICC file holds them (empty when it cannot be saved).
inline Bytes save(cmsHPROFILE profile)
{
    Bytes bytes;
    cmsUInt32Number size = 0;
    if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size) && size != 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    if (profile != nullptr)
        cmsCloseProfile(profile);
    return bytes;
}

inline Bytes srgb()
{
    return save(cmsCreate_sRGBProfile());
}

/// An RGB profile with sRGB's primaries and white but plain gamma curves of
/// 1.8, 2.6 and 1.4 for red, green and blue: converting sRGB into it changes
/// every mid tone, each channel differently.
inline Bytes toneCurves()
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}};
    cmsToneCurve* curves[3] = {cmsBuildGamma(nullptr, 1.8), cmsBuildGamma(nullptr, 2.6), cmsBuildGamma(nullptr, 1.4)};
    Bytes bytes = save(cmsCreateRGBProfile(&white, &primaries, curves));
    for (cmsToneCurve* curve : curves)
        cmsFreeToneCurve(curve);
    return bytes;
}

/// A Lab profile: readable, but no 8-bit RGB transformation leads into it.
inline Bytes lab()
{
    return save(cmsCreateLab4Profile(nullptr));
}

/// Bytes no reader takes for a profile.
inline Bytes unreadable()
{
    return Bytes(64, 0);
}

/// `raster` (rows of `width` BGR pixels, `stride` bytes apart) converted from
/// sRGB into `profile` with `intent`, row by row, by Little CMS alone; the
/// padding and any trailing bytes are left as they are. False when Little CMS
/// refuses.
inline bool convert(const Bytes& profile, int intent, unsigned char* raster, unsigned width, unsigned height,
                    std::size_t stride)
{
    cmsHPROFILE output = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    cmsHPROFILE input = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = output != nullptr && input != nullptr
                                  ? cmsCreateTransform(input, TYPE_BGR_8, output, TYPE_BGR_8,
                                                       static_cast<cmsUInt32Number>(intent), 0)
                                  : nullptr;
    if (output != nullptr)
        cmsCloseProfile(output);
    if (input != nullptr)
        cmsCloseProfile(input);
    if (transform == nullptr)
        return false;
    for (unsigned row = 0; row < height; ++row)
        cmsDoTransform(transform, raster + row * stride, raster + row * stride, width);
    cmsDeleteTransform(transform);
    return true;
}

} // namespace tavtest::icc
