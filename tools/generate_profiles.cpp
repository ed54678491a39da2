// Writes the colour profiles the library embeds, as a C++ source file of byte
// arrays, with Little CMS 2 at build time:
//   - the Adobe RGB (1998) display profile, a matrix-shaper made from the
//     published primaries, white point and curves (ICC 2.1, display class,
//     RGB data, XYZ connection space);
//   - one printer profile per model group (ICC 4.3, output class, RGB data,
//     Lab connection space, a B2A0 table only, so it serves only as the
//     destination of a colour transform). Each characterises a printer as an
//     RGB device with its own tone curves and a gamut a little smaller than
//     sRGB's.
//
// Usage: generate_profiles <output.cpp>
#include <lcms2.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

bool setText(cmsHPROFILE profile, cmsTagSignature tag, const char* text)
{
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    const bool ok = mlu != nullptr && cmsMLUsetASCII(mlu, "en", "US", text) && cmsWriteTag(profile, tag, mlu);
    cmsMLUfree(mlu);
    return ok;
}

Bytes save(cmsHPROFILE profile)
{
    Bytes bytes;
    cmsUInt32Number size = 0;
    if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size) && size != 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    return bytes;
}

Bytes adobeRgb()
{
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    if (p == nullptr)
        return {};
    cmsSetProfileVersion(p, 2.1);
    cmsSetDeviceClass(p, cmsSigDisplayClass);
    cmsSetColorSpace(p, cmsSigRgbData);
    cmsSetPCS(p, cmsSigXYZData);
    cmsSetHeaderRenderingIntent(p, INTENT_PERCEPTUAL);

    // White D65, primaries (0.64, 0.33), (0.21, 0.71), (0.15, 0.06), gamma
    // 563/256; the colorants adapted to the D50 connection space (Bradford).
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
    cmsHPROFILE reference = nullptr;
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    reference = cmsCreateRGBProfile(&white, &primaries, curves);
    bool ok = reference != nullptr && gamma != nullptr;
    cmsCIEXYZ whiteXYZ;
    cmsxyY2XYZ(&whiteXYZ, &white);
    const cmsCIEXYZ black = {0, 0, 0};
    ok = ok && setText(p, cmsSigCopyrightTag, "No copyright, use freely") &&
         setText(p, cmsSigProfileDescriptionTag, "Adobe RGB (1998)") && cmsWriteTag(p, cmsSigMediaWhitePointTag, &whiteXYZ) &&
         cmsWriteTag(p, cmsSigMediaBlackPointTag, &black);
    const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    const cmsTagSignature trcs[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int i = 0; ok && i < 3; ++i) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(reference, colorants[i]));
        ok = xyz != nullptr && cmsWriteTag(p, colorants[i], xyz) && cmsWriteTag(p, trcs[i], gamma);
    }
    Bytes bytes = ok ? save(p) : Bytes{};
    if (reference != nullptr)
        cmsCloseProfile(reference);
    cmsFreeToneCurve(gamma);
    cmsCloseProfile(p);
    return bytes;
}

/// The device a printer profile describes: sRGB-like primaries pulled toward
/// the white by `desaturate`, and its own gamma per channel.
struct PrinterDevice {
    const char* description;
    int gridPoints;
    double desaturate;
    double gamma[3];
};

struct Sampling {
    cmsHTRANSFORM labToDevice;
};

cmsInt32Number sampleLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    // The grid nodes are Lab in the ICC 4 16-bit encoding, as TYPE_Lab_16 takes it.
    cmsDoTransform(static_cast<Sampling*>(cargo)->labToDevice, in, out, 1);
    return 1;
}

Bytes printer(const PrinterDevice& device)
{
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    auto pull = [&](double x, double y) {
        return cmsCIExyY{x + (d65.x - x) * device.desaturate, y + (d65.y - y) * device.desaturate, 1.0};
    };
    const cmsCIExyYTRIPLE primaries = {pull(0.64, 0.33), pull(0.30, 0.60), pull(0.15, 0.06)};
    cmsToneCurve* curves[3] = {cmsBuildGamma(nullptr, device.gamma[0]), cmsBuildGamma(nullptr, device.gamma[1]),
                               cmsBuildGamma(nullptr, device.gamma[2])};
    cmsHPROFILE rgb = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM transform = rgb != nullptr && lab != nullptr
                                  ? cmsCreateTransform(lab, TYPE_Lab_16, rgb, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0)
                                  : nullptr;
    Sampling sampling{transform};

    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsPipeline* b2a = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, static_cast<cmsUInt32Number>(device.gridPoints), 3, 3, nullptr);
    bool ok = p != nullptr && b2a != nullptr && clut != nullptr && transform != nullptr &&
              cmsStageSampleCLut16bit(clut, sampleLab, &sampling, 0) &&
              cmsPipelineInsertStage(b2a, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr)) &&
              cmsPipelineInsertStage(b2a, cmsAT_END, clut);
    if (!ok && clut != nullptr)
        cmsStageFree(clut);
    ok = ok && cmsPipelineInsertStage(b2a, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));

    Bytes bytes;
    if (ok) {
        cmsSetProfileVersion(p, 4.3);
        cmsSetDeviceClass(p, cmsSigOutputClass);
        cmsSetColorSpace(p, cmsSigRgbData);
        cmsSetPCS(p, cmsSigLabData);
        cmsSetHeaderRenderingIntent(p, INTENT_PERCEPTUAL);
        const cmsCIEXYZ* d50 = cmsD50_XYZ();
        const cmsFloat64Number identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        cmsICCViewingConditions view{};
        view.IlluminantXYZ = {d50->X * 100, d50->Y * 100, d50->Z * 100};
        view.SurroundXYZ = {d50->X * 20, d50->Y * 20, d50->Z * 20};
        view.IlluminantType = cmsILLUMINANT_TYPE_D50;
        ok = cmsWriteTag(p, cmsSigChromaticAdaptationTag, identity) && cmsWriteTag(p, cmsSigMediaWhitePointTag, d50) &&
             cmsWriteTag(p, cmsSigBToA0Tag, b2a) && setText(p, cmsSigProfileDescriptionTag, device.description) &&
             setText(p, cmsSigCopyrightTag, "No copyright, use freely") &&
             cmsWriteTag(p, cmsSigViewingConditionsTag, &view);
        if (ok)
            bytes = save(p);
    }
    if (b2a != nullptr)
        cmsPipelineFree(b2a);
    if (p != nullptr)
        cmsCloseProfile(p);
    if (transform != nullptr)
        cmsDeleteTransform(transform);
    if (rgb != nullptr)
        cmsCloseProfile(rgb);
    if (lab != nullptr)
        cmsCloseProfile(lab);
    for (cmsToneCurve* curve : curves)
        cmsFreeToneCurve(curve);
    return bytes;
}

bool writeArray(std::FILE* out, const char* name, const Bytes& bytes)
{
    if (bytes.empty())
        return false;
    std::fprintf(out, "alignas(4) const unsigned char %s[%zu] = {", name, bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(out, "%s%u,", i % 32 == 0 ? "\n" : "", bytes[i]);
    std::fprintf(out, "\n};\nconst std::size_t %sSize = %zu;\n\n", name, bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const std::string temporary = path + ".part";
    std::FILE* out = std::fopen(temporary.c_str(), "w");
    if (out == nullptr)
        return 1;
    std::fprintf(out, "// Generated by tools/generate_profiles.cpp at build time; do not edit.\n"
                      "#include \"src/print/EmbeddedProfiles.h\"\n\nnamespace tavrel::profiles {\n\n");
    const PrinterDevice devices[3] = {
        {"Card printer, group 1", 37, 0.10, {1.9, 2.0, 2.1}},
        {"Card printer, group 2", 33, 0.16, {2.2, 2.1, 2.3}},
        {"Card printer, group 3", 33, 0.12, {1.8, 1.9, 1.7}},
    };
    bool ok = writeArray(out, "kAdobeRgb", adobeRgb()) && writeArray(out, "kPrinter1", printer(devices[0])) &&
              writeArray(out, "kPrinter2", printer(devices[1])) && writeArray(out, "kPrinter3", printer(devices[2]));
    std::fprintf(out, "} // namespace tavrel::profiles\n");
    ok = std::fclose(out) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "could not generate the colour profiles\n");
        return 1;
    }
    return 0;
}
