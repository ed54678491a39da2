// ICC profiles made at run time with Little CMS 2, for the colour-management
// tests and benchmarks, and the reference conversion they are checked
// against: the same sRGB -> profile transformation on 8-bit blue-green-red
// pixels, made directly with Little CMS.
#pragma once

#include <lcms2.h>

#include <cstddef>
#include <cstdint>
#include <random>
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

/// A printer-like output profile: RGB device values to Lab and back through
/// tables of 33 x 33 x 33 points (the size a printer profile carries), the
/// way back compressing lightness and chroma, so that converting sRGB into
/// it takes Little CMS's table path and a set-up of its own.
inline Bytes printerTables()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    struct Cargo {
        cmsHTRANSFORM toLab;
        cmsHTRANSFORM fromLab;
    } cargo = {cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC, 0),
               cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0)};
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    Bytes bytes;
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsPipeline* toPcs = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipeline* fromPcs = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage* toPcsTable = cmsStageAllocCLut16bit(nullptr, 33, 3, 3, nullptr);
    cmsStage* fromPcsTable = cmsStageAllocCLut16bit(nullptr, 33, 3, 3, nullptr);
    if (cargo.toLab != nullptr && cargo.fromLab != nullptr && profile != nullptr && toPcs != nullptr &&
        fromPcs != nullptr && toPcsTable != nullptr && fromPcsTable != nullptr) {
        cmsStageSampleCLut16bit(
            toPcsTable,
            [](const cmsUInt16Number in[], cmsUInt16Number out[], void* c) -> cmsInt32Number {
                cmsDoTransform(static_cast<Cargo*>(c)->toLab, in, out, 1);
                return 1;
            },
            &cargo, 0);
        cmsStageSampleCLut16bit(
            fromPcsTable,
            [](const cmsUInt16Number in[], cmsUInt16Number out[], void* c) -> cmsInt32Number {
                cmsCIELab lab;
                cmsLabEncoded2Float(&lab, in);
                lab.L *= 0.85 + 0.0015 * lab.L;
                lab.a *= 0.8;
                lab.b *= 0.75;
                cmsDoTransform(static_cast<Cargo*>(c)->fromLab, &lab, out, 1);
                return 1;
            },
            &cargo, 0);
        // A table tag holds curves, the table, curves: identity curves here.
        for (cmsPipeline* pipeline : {toPcs, fromPcs}) {
            cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 3, nullptr));
            cmsPipelineInsertStage(pipeline, cmsAT_END, pipeline == toPcs ? toPcsTable : fromPcsTable);
            cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        }
        toPcsTable = fromPcsTable = nullptr;
        cmsSetProfileVersion(profile, 2.1);
        cmsSetDeviceClass(profile, cmsSigOutputClass);
        cmsSetColorSpace(profile, cmsSigRgbData);
        cmsSetPCS(profile, cmsSigLabData);
        cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
        cmsWriteTag(profile, cmsSigAToB0Tag, toPcs);
        cmsWriteTag(profile, cmsSigBToA0Tag, fromPcs);
        bytes = save(profile);
        profile = nullptr;
    }
    for (cmsStage* stage : {toPcsTable, fromPcsTable})
        if (stage != nullptr)
            cmsStageFree(stage);
    for (cmsPipeline* pipeline : {toPcs, fromPcs})
        if (pipeline != nullptr)
            cmsPipelineFree(pipeline);
    for (cmsHTRANSFORM transform : {cargo.toLab, cargo.fromLab})
        if (transform != nullptr)
            cmsDeleteTransform(transform);
    if (profile != nullptr)
        cmsCloseProfile(profile);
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

/// `size` seeded bytes: pixels for a transform to convert.
inline std::vector<unsigned char> randomRaster(std::size_t size, unsigned seed)
{
    std::vector<unsigned char> bytes(size);
    std::mt19937 engine(seed);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(engine());
    return bytes;
}

} // namespace tavtest::icc
