// The PRN of fixture jobs, byte for byte: each job of the table below runs
// through the job processor and its PRN (the clock of the "Ppws" command
// masked) must hash to the digest recorded for it. The digests were taken
// from the processor before any of its pixel paths was made faster; a change
// that moves one is a change of what the printer receives.
//
// The jobs cover both families, simplex and duplex, with and without colour
// profiles (a matrix-and-curves one and a 33-point table one), black
// extraction (standard, advanced, fixed colour, text rectangles and their
// exclusion), the halftonings, overlay, second overlay, UV and silver from
// bitmaps, smoothing, 7- and 8-bit colour data, the legacy driver, portrait
// and turned faces, 1-bit faces, 300, 260 and 600 dpi and custom card sizes.
// The images are made from seeds, with integers only (support/PrnDigest.h):
// a colour background, white margins, black and near-black text-like runs of
// every length, whole black rows and columns.
//
// The profiles' conversions come from the system's Little CMS 2: another
// version of it may convert a pixel differently and so move the digests of
// the jobs with a profile.
#include "rasterprocessor/bundle/BufferBundleEncoder.h"
#include "support/IccProfiles.h"
#include "support/JobRun.h"
#include "support/PrnDigest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using tavprn::bundle::BufferBundleEncoder;
using tavprn::processor::raw::PrinterFamily;
using tavtest::BundlePtr;
using tavtest::cardRows;
using tavtest::digestOf;
using tavtest::itemsOf;
using tavtest::withoutClock;

struct Face {
    uint32_t width = 0;
    uint32_t height = 0;
    unsigned bits = 24;
    uint32_t seed = 0;
};

/// An extra panel bitmap given as its own bundle.
struct Panel {
    unsigned type;
    uint32_t width;
    uint32_t height;
    unsigned bits;
    uint32_t seed;
};

enum class Profile { None, Curves, Tables };

struct Fixture {
    const char* name;
    PrinterFamily::PrinterFamilyName family;
    tavtest::OptionPairs options;
    Face front;
    Face back; ///< none when its width is 0
    std::vector<Panel> panels;
    Profile frontProfile;
    Profile backProfile;
    uint64_t digest;
    std::size_t size;
};

const tavtest::icc::Bytes& profileBytes(Profile profile)
{
    static const tavtest::icc::Bytes curves = tavtest::icc::toneCurves();
    static const tavtest::icc::Bytes tables = tavtest::icc::printerTables();
    return profile == Profile::Curves ? curves : tables;
}

BundlePtr faceBundle(const Face& face)
{
    return BundlePtr(tavtest::bitmapBundle(BufferBundleEncoder::ColorBitmap, face.width, face.height, face.bits,
                                           cardRows(face.width, face.height, face.bits, face.seed)));
}

tavtest::JobInput inputOf(const Fixture& f)
{
    tavtest::JobInput in;
    in.options = f.options;
    in.front = faceBundle(f.front);
    if (f.back.width != 0)
        in.back = faceBundle(f.back);
    for (const Panel& p : f.panels) {
        const std::string rows = p.bits == 24 ? cardRows(p.width, p.height, 24, p.seed)
                                              : tavtest::bmpRows(p.width, p.height, p.bits, p.seed);
        in.panels.push_back(BundlePtr(tavtest::bitmapBundle(p.type, p.width, p.height, p.bits, rows)));
    }
    if (f.frontProfile != Profile::None || f.backProfile != Profile::None)
        for (Profile p : {f.frontProfile, f.backProfile}) {
            const tavtest::icc::Bytes& bytes = profileBytes(p == Profile::None ? Profile::Curves : p);
            in.profiles.push_back(
                tavtest::bundleOf(BufferBundleEncoder::ColorProfile, std::string(bytes.begin(), bytes.end())));
        }
    return in;
}

/// The digest of every bundle's bytes (none for an absent one).
std::vector<uint64_t> digestsOf(const tavtest::JobInput& in)
{
    std::vector<uint64_t> digests;
    for (const BundlePtr& b : {in.front, in.back})
        digests.push_back(b ? digestOf(std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize())) : 0);
    for (const BundlePtr& b : in.panels)
        digests.push_back(digestOf(std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize())));
    return digests;
}

constexpr auto Tav = PrinterFamily::Tav;
constexpr auto Kel = PrinterFamily::Kel;
constexpr auto None = Profile::None;
constexpr auto Curves = Profile::Curves;
constexpr auto Tables = Profile::Tables;
constexpr unsigned kOverlay = BufferBundleEncoder::OverlayBitmap;
constexpr unsigned kBlack = BufferBundleEncoder::BlackBitmap;
constexpr unsigned kSilver = BufferBundleEncoder::SilverBitmap;
constexpr unsigned kUv = BufferBundleEncoder::UvBitmap;

/// A card of `width` x `height` dots at 300 dpi (custom size).
tavtest::OptionPairs custom(const char* width, const char* height, tavtest::OptionPairs more)
{
    more.insert(more.begin(), {{"PaperSize", "CRCUSTOM"}, {"IFormCustomWidth", width}, {"IFormCustomHeight", height}});
    return more;
}

// Whole cards where the media's own sizes matter (the usual 300 and 600 dpi
// media, the second family's card); small custom cards for the rest.
const Fixture kFixtures[] = {
    {"TavSimplexPlain", Tav, {}, {1016, 648, 24, 1}, {}, {}, None, None, 0x0d059c5eebd6488aull, 1728807},
    {"TavDuplexProfilesBlack", Tav,
     {{"Duplex", "HORIZONTAL"}, {"GColorProfileMode", "DRIVERPROFILE"}, {"GHighQualityMode", "ON"},
      {"FBlackManagement", "ALLBLACKPOINT"}, {"BBlackManagement", "ALLBLACKPOINT"}},
     {1016, 648, 24, 2}, {1016, 648, 24, 3}, {}, Curves, Tables, 0x07900d2d66e0867eull, 4115688},
    {"TavSaturationTextStd", Tav,
     custom("420", "260",
            {{"Duplex", "HORIZONTAL"}, {"GColorProfileMode", "DRIVERPROFILE"}, {"GColorProfileRendering", "SATURATION"},
             {"FBlackManagement", "TEXTINBLACK"}, {"IFTextRegion", "10x20x200x120:150x100x400x250(230):380x0x900x40"},
             {"BBlackManagement", "TEXTINBLACK"}, {"IGCoveringPixels", "STDCOVERING"}, {"IFBlackLevelValue", "240"},
             {"IFDarkLevelValue", "150"}}),
     {420, 260, 24, 4}, {420, 260, 24, 5}, {}, Tables, Curves, 0xdf6dc8b5d9324d51ull, 587926},
    {"TavExcludedRegions", Tav,
     custom("400", "256",
            {{"Duplex", "HORIZONTAL"}, {"FBlackManagement", "TEXTINBLACK"},
             {"IFTextRegion", "0x0x150x100:200x50x390x250"},
             {"IFRegionPrintingMode", "BLACK_COMPOSITE"}, {"BBlackManagement", "TEXTINBLACK"},
             {"IBTextRegion", "30x30x300x200"}, {"IBRegionPrintingMode", "BLACK_COMPOSITE"}, {"IGBlackSub", "102030"}}),
     {400, 256, 24, 6}, {400, 256, 24, 7}, {}, None, None, 0x67fd4eaa7a1689a0ull, 564229},
    {"TavCoveringTurnedPortrait", Tav,
     custom("360", "232",
            {{"Duplex", "HORIZONTAL"}, {"FBlackManagement", "ALLBLACKPOINT"}, {"BBlackManagement", "ALLBLACKPOINT"},
             {"IGCoveringPixelsThickness", "3"}, {"IGCoveringPixelsBrightness", "100"}, {"FPageRotate180", "ON"},
             {"GHighQualityMode", "ON"}}),
     {360, 232, 24, 8}, {232, 360, 24, 9}, {}, None, None, 0x422f68e71361e4bfull, 523029},
    {"TavCoveringDimPortraitTurned", Tav,
     custom("300", "200",
            {{"FBlackManagement", "ALLBLACKPOINT"}, {"IGCoveringPixelsThickness", "12"},
             {"IGCoveringPixelsBrightness", "60"}, {"FPageRotate180", "ON"}}),
     {200, 300, 24, 10}, {}, {}, None, None, 0x727cf64a65222baeull, 165697},
    {"TavMonoDitherThreshold", Tav,
     custom("384", "240",
            {{"GDuplexMode", "DUPLEX_MM"}, {"GRibbonType", "RM_KO"}, {"FHalftoning", "DITHERING"},
             {"BHalftoning", "THRESHOLD"}, {"IBThresholdValue", "100"}, {"FOverlayManagement", "FULLVARNISH"}}),
     {384, 240, 24, 11}, {240, 384, 24, 12}, {}, None, None, 0x5e699a68997f230bull, 35373},
    {"TavMonoFloydClusteredOneBit", Tav,
     custom("352", "224",
            {{"GDuplexMode", "DUPLEX_MM"}, {"GRibbonType", "RM_KBLACK"}, {"BHalftoning", "CLUSTERED_DITHERING"},
             {"BPageRotate180", "ON"}}),
     {352, 224, 24, 13}, {352, 224, 1, 14}, {}, None, None, 0x85633197f250a983ull, 20472},
    {"TavColourMonoOneBitFace", Tav,
     custom("330", "210", {{"GDuplexMode", "DUPLEX_CM"}, {"FBlackManagement", "ALLBLACKPOINT"}}),
     {330, 210, 24, 15}, {210, 330, 1, 16}, {}, None, None, 0xd7b5d538ff20547eull, 200141},
    {"TavPanelsFromBitmaps", Tav,
     custom("344", "216",
            {{"Duplex", "HORIZONTAL"}, {"GRibbonType", "RC_YMCFK"}, {"FOverlayManagement", "BMPVARNISH"},
             {"FOverlaySecondManagement", "BMPVARNISH"}, {"FUvManagement", "BMPUV"}, {"GUvPremium", "ON"},
             {"BOverlayManagement", "FULLVARNISH"}, {"BUvManagement", "BMPUV"}, {"BBlackManagement", "BMPBLACK"},
             {"GHighQualityMode", "ON"}, {"IFOverlayCustom", "-"}, {"IFOverlaySecondCustom", "-"}, {"IFUvCustom", "-"},
             {"IBUvCustom", "-"}, {"IBBlackCustom", "-"}}),
     {344, 216, 24, 17}, {344, 216, 24, 18},
     {{kOverlay, 344, 216, 1, 19}, {kOverlay, 172, 108, 1, 20}, {kBlack, 216, 344, 1, 24}, {kUv, 344, 216, 8, 25},
      {kUv, 300, 200, 8, 26}},
     None, None, 0x9e3c94f6763d62a0ull, 632921},
    {"TavLegacyDriver", Tav,
     custom("368", "232",
            {{"DriverType", "VOSTRAL"}, {"Duplex", "HORIZONTAL"}, {"FBlackManagement", "ALLBLACKPOINT"},
             {"FOverlayManagement", "FULLVARNISH"}, {"GColorProfileMode", "DRIVERPROFILE"}}),
     {368, 232, 24, 27}, {368, 232, 24, 28}, {}, Curves, Curves, 0xcc82e0ed2193c88bull, 469902},
    {"Tav600Smoothed", Tav,
     {{"Resolution", "DPI600"}, {"GColorProfileMode", "DRIVERPROFILE"}, {"FBlackManagement", "ALLBLACKPOINT"},
      {"GSmoothing", "STDSMOOTH"}, {"GHighQualityMode", "ON"}},
     {2032, 1296, 24, 29}, {}, {}, Tables, Tables, 0x9b2b81961668a061ull, 8230266},
    {"Tav260SmoothingBothWays", Tav,
     custom("410", "250",
            {{"Resolution", "DPI260300"}, {"GSmoothing", "ADVSMOOTH"}, {"IPostSmoothing", "STDSMOOTH"},
             {"IGSmoothingAlgo", "ALGO2"}, {"FBlackManagement", "ALLBLACKPOINT"}}),
     {356, 250, 24, 30}, {}, {}, None, None, 0xadabad481a89b8b1ull, 278823},
    {"Tav600CustomNineByNine", Tav,
     custom("200", "130",
            {{"Resolution", "DPI600"}, {"GSmoothing", "EXADVSMOOTH"}, {"IGSmoothingAlgo", "ALGO3"},
             {"IGSmoothingKernelValue", "180"}, {"FBlackManagement", "ALLBLACKPOINT"}, {"GHighQualityMode", "ON"}}),
     {400, 260, 24, 31}, {}, {}, None, None, 0x8368684aa1d9b632ull, 325698},
    {"KelSimplexSmoothed", Kel, {{"GSmoothing", "STDSMOOTH"}, {"FBlackManagement", "ALLBLACKPOINT"}},
     {2048, 1300, 24, 32}, {}, {}, None, None, 0x081ebd5d8d609602ull, 10649987},
    {"KelDuplexPanels", Kel,
     {{"GDuplexMode", "DUPLEX_CM"}, {"FSilverManagement", "BMPSILVER"}, {"IFSilverCustom", "-"}, {"FGamma", "ON"},
      {"FGammaFactor", "14"}, {"FColorContrast", "13"}, {"FColorBrightness", "7"}, {"FBlackManagement", "TEXTINBLACK"},
      {"IFTextRegion", "20x20x800x300:900x500x1600x1200(235)"}, {"BHalftoning", "DITHERING"}},
     {2048, 1300, 24, 33}, {1300, 2048, 24, 34}, {{kSilver, 1024, 650, 1, 35}}, None, None, 0x3eabaf3a26a9b6c4ull,
     21299908},
};

void PrintTo(const Fixture& f, std::ostream* out)
{
    *out << f.name;
}

class PrnDigests : public testing::TestWithParam<Fixture> {};

// The PRN holds, and the job only read the bundles it was given (a print
// session lends the processor the bytes of its images).
TEST_P(PrnDigests, HoldForTheFixtureJob)
{
    const Fixture& f = GetParam();
    const tavtest::JobInput in = inputOf(f);
    const std::vector<uint64_t> given = digestsOf(in);
    const tavtest::JobOutput out = tavtest::runJob(f.family, in);
    EXPECT_EQ(digestsOf(in), given);
    ASSERT_EQ(out.initialize, 0);
    ASSERT_EQ(out.options, 0);
    for (int face : out.faces)
        EXPECT_EQ(face, 0);
    const std::string prn = withoutClock(out.prn);
    EXPECT_EQ(digestOf(prn), f.digest) << "size " << prn.size() << "\n" << itemsOf(f.family, prn);
    EXPECT_EQ(prn.size(), f.size);
}

INSTANTIATE_TEST_SUITE_P(Jobs, PrnDigests, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

} // namespace
