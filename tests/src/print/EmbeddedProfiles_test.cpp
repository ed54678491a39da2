// The colour profiles made at build time: their ICC headers and tags, the
// model groups, and that the raster processor's transform (sRGB into the
// profile, 8-bit blue-green-red) can be made with each and maps white to
// white.
#include "src/print/EmbeddedProfiles.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <set>
#include <span>

namespace {

// One row per profile: the header fields lcms reads back from the embedded bytes, and the exact
// tag set expected, so any tag missing or added fails the row.
struct Expect {
    const char* name;
    std::span<const unsigned char> bytes;
    cmsProfileClassSignature deviceClass;
    cmsColorSpaceSignature pcs;
    double version;
    std::set<cmsTagSignature> tags;
};

} // namespace

TEST(EmbeddedProfiles, HeadersTagsAndTransforms)
{
    using namespace tavrel::profiles;
    // The printer profiles share this tag set. BToA0 is the only table from the connection space
    // to the device.
    const std::set<cmsTagSignature> printerTags = {cmsSigChromaticAdaptationTag, cmsSigMediaWhitePointTag,
                                                   cmsSigBToA0Tag,              cmsSigProfileDescriptionTag,
                                                   cmsSigCopyrightTag,          cmsSigViewingConditionsTag};
    const Expect expects[] = {
        {"Adobe RGB", adobeRgb(), cmsSigDisplayClass, cmsSigXYZData, 2.1,
         {cmsSigCopyrightTag, cmsSigProfileDescriptionTag, cmsSigMediaWhitePointTag, cmsSigMediaBlackPointTag,
          cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag, cmsSigRedColorantTag, cmsSigGreenColorantTag,
          cmsSigBlueColorantTag}},
        {"printer 1", printerProfile(static_cast<tavrel_model_e>(26)), cmsSigOutputClass, cmsSigLabData, 4.3,
         printerTags},
        {"printer 2", printerProfile(static_cast<tavrel_model_e>(35)), cmsSigOutputClass, cmsSigLabData, 4.3,
         printerTags},
        {"printer 3", printerProfile(static_cast<tavrel_model_e>(45)), cmsSigOutputClass, cmsSigLabData, 4.3,
         printerTags},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.name);
        // An ASSERT here ends the whole test, not just this profile, so the profiles after it go
        // unchecked.
        ASSERT_FALSE(e.bytes.empty());
        cmsHPROFILE p = cmsOpenProfileFromMem(e.bytes.data(), static_cast<cmsUInt32Number>(e.bytes.size()));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(cmsGetDeviceClass(p), e.deviceClass);
        // Every profile, display or output, is RGB on the device side. This is why TYPE_BGR_8 fits
        // both ends of the transform below.
        EXPECT_EQ(cmsGetColorSpace(p), cmsSigRgbData);
        EXPECT_EQ(cmsGetPCS(p), e.pcs);
        EXPECT_NEAR(cmsGetProfileVersion(p), e.version, 0.01);
        std::set<cmsTagSignature> tags;
        for (cmsInt32Number i = 0; i < cmsGetTagCount(p); ++i)
            tags.insert(cmsGetTagSignature(p, static_cast<cmsUInt32Number>(i)));
        EXPECT_EQ(tags, e.tags);

        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        // The printer profiles carry only BToA0, so this checks that the other two intents still
        // yield a transform.
        for (cmsUInt32Number intent : {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC, INTENT_SATURATION}) {
            cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_BGR_8, p, TYPE_BGR_8, intent, 0);
            ASSERT_NE(t, nullptr) << intent;
            // Two BGR pixels, white then black. The bounds 250 and 40 leave room for rounding and
            // for a printer black that is not zero.
            const unsigned char in[6] = {255, 255, 255, 0, 0, 0};
            unsigned char out[6] = {};
            // The count is in pixels: 2 pixels are 6 bytes.
            cmsDoTransform(t, in, out, 2);
            for (int i = 0; i < 3; ++i) {
                EXPECT_GE(out[i], 250) << "white stays white";
                EXPECT_LE(out[3 + i], 40) << "black stays dark";
            }
            cmsDeleteTransform(t);
        }
        cmsCloseProfile(srgb);
        cmsCloseProfile(p);
    }
}

TEST(EmbeddedProfiles, ModelGroups)
{
    using tavrel::profiles::printerProfile;
    // Models of one group share one embedded array, so comparing data() pointers identifies the
    // group. A model with no profile is expected to give nullptr.
    auto group = [](int model) { return printerProfile(static_cast<tavrel_model_e>(model)).data(); };
    const auto* p1 = group(26);
    const auto* p2 = group(35);
    const auto* p3 = group(45);
    EXPECT_NE(p1, p2);
    EXPECT_NE(p2, p3);
    // Worked cases: 27 gives p1, 44 and 48 fall in the gaps and give nullptr, 49 gives p2.
    for (int m = 0; m <= 51; ++m) {
        const auto* expected = (m == 26 || m == 27) ? p1
                               : ((m >= 35 && m <= 43) || (m >= 49 && m <= 51)) ? p2
                               : (m >= 45 && m <= 47) ? p3
                                                      : nullptr;
        EXPECT_EQ(group(m), expected) << m;
    }
}
