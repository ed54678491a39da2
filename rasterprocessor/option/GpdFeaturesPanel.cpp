// Panel management converters: black, overlay (or rewrite), second overlay,
// UV and silver panels per face, each laid over the whole face or taken from
// a bitmap, whose file may be named in the options (bound to its resource
// slot); how dual deposit, UV premium, silver, UV and the second family's
// monochrome mode exclude each other. Face features come in pairs: front
// ("F...", "IF...") and back ("B...", "IB...").
#include "rasterprocessor/option/GpdFeatures.h"
#include "rasterprocessor/option/converter/ConverterSupport.h"
#include "rasterprocessor/option/converter/FeatureReading.h"

namespace tavprn::processor::raw::option {

using namespace converter;
using T = TavGdiOptions;
using R = input::ResourceReaders;
namespace type = tavprn::type;

namespace {

using FeaturePair = const char* const (&)[2];

/// Per face, the first match of its feature into `key`; no match writes nothing.
void writeFaceChoice(OptionsConverterData* data, FeaturePair features, Keys key, std::span<const Literal> table)
{
    // Each face reads its own feature and writes only its own set through faceSet, so front and
    // back can end with different values. A face whose feature is absent or matches no row keeps
    // whatever an earlier converter or the default options stored under `key`.
    for (auto face : kFaces)
        if (const Literal* row = firstMatch(readFeature(data, features[face]), table))
            faceSet(data, face)->setOption(key, row->value);
}

/// Per face, binds the face's path (options text only) to its slot when the
/// face's `key` holds `wanted`.
void bindFaceFiles(OptionsConverterData* data, FeaturePair features, Keys key, int wanted, const R::ResourceType (&slots)[2])
{
    // Each face is decided on its own. The path comes only from the options text, and `key` must
    // already hold `wanted`, so the matching management converter has to run earlier in the table
    // (black 7 before 8, overlay 14 before 15, UV 55 before 56, silver 59 before 60).
    for (auto face : kFaces) {
        const char* path = readTextFeature(data, features[face]);
        // Example: FBlackManagement is BMPBLACK and IFBlackCustom names a file, so the front set
        // holds BmpBlack and the path is bound to BlackFront. With TEXTINBLACK instead, the path
        // is ignored.
        if (path != nullptr && faceSet(data, face)->getOption(key) == wanted)
            bindFile(data, path, slots[face]);
    }
}

// Reads the document set's PrintingMode, so the answer depends on what converters earlier in the
// table stored there. The overlay converters at slots 14 to 17 run after the printing-mode slot,
// 12.
bool rewritable(const OptionsConverterData* data)
{
    return documentOption(data, T::PrintingMode) == T::Rw2In1;
}

// Shared by the overlay and second-overlay converters. Its values, Full and Bitmap, are the same
// ones the rewrite table uses, so each custom converter tests T::Bitmap whichever table filled the
// key.
constexpr Literal kVarnish[] = {{"FULLVARNISH", T::Full}, {"BMPVARNISH", T::Bitmap}};

} // namespace

void gpd_feature_black_management::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    static constexpr Literal kModes[] = {
        {"ALLBLACKPOINT", T::AllBlackPoint}, {"TEXTINBLACK", T::TextInBlack}, {"BMPBLACK", T::BmpBlack},
    };
    writeFaceChoice(data, {"FBlackManagement", "BBlackManagement"}, T::BlackManagement, kModes);
}

void gpd_feature_black_custom::convert(OptionsConverterData* data)
{
    if (usable(data))
        bindFaceFiles(data, {"IFBlackCustom", "IBBlackCustom"}, T::BlackManagement, T::BmpBlack, {R::BlackFront, R::BlackBack});
}

void gpd_feature_overlay_management::updateOverlayManagementOptions(OptionsConverterData* data, type::CardFace face)
{
    static constexpr Literal kRewrite[] = {{"FULLREWRITE", T::Full}, {"BMPREWRITE", T::Bitmap}};
    static constexpr const char* kRewriteFeatures[] = {"FRwManagement", "BRwManagement"};
    static constexpr const char* kOverlayFeatures[] = {"FOverlayManagement", "BOverlayManagement"};
    // Rewrite mode and overlay mode read different features with different tables but store under
    // the same key, OverlayManagement. That lets the custom converter test one key and choose its
    // slots by the same `rewritable` check.
    const Literal* row = rewritable(data) ? firstMatch(readFeature(data, kRewriteFeatures[face]), kRewrite)
                                          : firstMatch(readFeature(data, kOverlayFeatures[face]), kVarnish);
    if (row != nullptr)
        faceSet(data, face)->setOption(T::OverlayManagement, row->value);
}

void gpd_feature_overlay_management::convert(OptionsConverterData* data)
{
    // The second family gets no overlay management here, and nothing is written for it.
    if (!usable(data) || !isMainFamily(data))
        return;
    for (auto face : kFaces)
        updateOverlayManagementOptions(data, face);
}

void gpd_feature_overlay_custom::convert(OptionsConverterData* data)
{
    if (!usable(data) || !isMainFamily(data))
        return;
    // Uses the same `rewritable` test as the management converter. In rewrite mode the IFRw/IBRw
    // paths go to the rewrite slots; otherwise the overlay paths go to the overlay slots.
    if (rewritable(data))
        bindFaceFiles(data, {"IFRwCustom", "IBRwCustom"}, T::OverlayManagement, T::Bitmap, {R::RewriteFront, R::RewriteBack});
    else
        bindFaceFiles(data, {"IFOverlayCustom", "IBOverlayCustom"}, T::OverlayManagement, T::Bitmap,
                      {R::OverlayFront, R::OverlayBack});
}

void gpd_feature_overlay_second_management::convert(OptionsConverterData* data)
{
    // Skipped in rewrite mode and on the second family, so OverlaySecondManagement keeps its
    // earlier or default value there.
    if (usable(data) && isMainFamily(data) && !rewritable(data))
        writeFaceChoice(data, {"FOverlaySecondManagement", "BOverlaySecondManagement"}, T::OverlaySecondManagement, kVarnish);
}

void gpd_feature_overlay_second_custom::convert(OptionsConverterData* data)
{
    if (usable(data) && isMainFamily(data) && !rewritable(data))
        bindFaceFiles(data, {"IFOverlaySecondCustom", "IBOverlaySecondCustom"}, T::OverlaySecondManagement, T::Bitmap,
                      {R::SecondOverlayFront, R::SecondOverlayBack});
}

void gpd_feature_uv_management::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    static constexpr Literal kModes[] = {{"FULLUV", T::FullUv}, {"BMPUV", T::BmpUv}};
    static constexpr const char* kFeatures[] = {"FUvManagement", "BUvManagement"};
    // On the second family the check below runs after this face's own write. It also sees a
    // nonzero UvManagement stored earlier, so a value from the default options clears silver too.
    for (auto face : kFaces) {
        if (const Literal* row = firstMatch(readFeature(data, kFeatures[face]), kModes))
            faceSet(data, face)->setOption(T::UvManagement, row->value);
        // UV and silver exclude each other on the second family.
        if (!isMainFamily(data) && faceSet(data, face)->getOption(T::UvManagement) != 0)
            setBothFaces(data, T::SilverManagement, 0);
    }
}

// The overlay converters return early for the second family, so they bind nothing to
// OverlayFront/OverlayBack there; on that family those slots receive the UV image instead.
void gpd_feature_uv_custom::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    // The second family reads its UV image from the first two slots.
    if (isMainFamily(data))
        bindFaceFiles(data, {"IFUvCustom", "IBUvCustom"}, T::UvManagement, T::BmpUv, {R::UvFront, R::UvBack});
    else
        bindFaceFiles(data, {"IFUvCustom", "IBUvCustom"}, T::UvManagement, T::BmpUv, {R::OverlayFront, R::OverlayBack});
}

void gpd_feature_dualDeposite_management::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    static constexpr const char* kFeatures[] = {"FDualDeposite", "BDualDeposite"};
    // The feature can only turn DualDeposit on. An absent or off feature leaves the face's stored
    // value as it was.
    for (auto face : kFaces)
        if (isOn(readFeature(data, kFeatures[face])))
            faceSet(data, face)->setOption(T::DualDeposit, 1);

    // Without the GUvPremium feature the converter stops here, and every UvPremium value stays as
    // stored.
    const char* premium = readFeature(data, "GUvPremium");
    if (premium == nullptr)
        return;
    constexpr int kRibbonWithFPanel = 1002;
    // With any other ribbon, UvPremium is cleared on both faces, whether the feature is on or off.
    if (documentOption(data, T::RibbonType) != kRibbonWithFPanel) {
        setBothFaces(data, T::UvPremium, 0);
        return;
    }
    // Example with premium on and only one face in BmpUv: that face turns UvPremium on for both
    // faces and drops its own dual deposit. The other face's iteration writes 0 to its own set, so
    // its final value depends on which face kFaces lists first. With premium off, a BmpUv face
    // keeps its stored value.
    for (auto face : kFaces) {
        IGDataOptions* set = faceSet(data, face);
        if (set->getOption(T::UvManagement) != T::BmpUv) {
            set->setOption(T::UvPremium, 0);
        } else if (isOn(premium)) {
            setBothFaces(data, T::UvPremium, 1);
            set->setOption(T::DualDeposit, 0);
        }
    }
}

void gpd_feature_silver_management::convert(OptionsConverterData* data)
{
    // Silver exists only on the second family, and its face values are never written on the main
    // family.
    if (!usable(data) || isMainFamily(data))
        return;
    static constexpr const char* kFeatures[] = {"FSilverManagement", "BSilverManagement"};
    for (auto face : kFaces) {
        // Only BMPSILVER changes anything. Any other value leaves the face's SilverManagement as
        // it was.
        if (matches(readFeature(data, kFeatures[face]), "BMPSILVER")) {
            faceSet(data, face)->setOption(T::SilverManagement, T::BmpSilver);
            // Runs at slot 59, after UV management (55) has stored UvManagement and cleared
            // silver. So when both are asked for, silver is kept and UvManagement ends as 0 on
            // both faces.
            setBothFaces(data, T::UvManagement, 0);
        }
    }
}

void gpd_feature_silver_custom::convert(OptionsConverterData* data)
{
    // Depends on slot 59 having stored BmpSilver for the face. Otherwise its
    // IFSilverCustom/IBSilverCustom path is not bound.
    if (usable(data) && !isMainFamily(data))
        bindFaceFiles(data, {"IFSilverCustom", "IBSilverCustom"}, T::SilverManagement, T::BmpSilver,
                      {R::SilverFront, R::SilverBack});
}

void gpd_feature_black_printing::convert(OptionsConverterData* data)
{
    if (!usable(data) || isMainFamily(data))
        return;
    static constexpr const char* kFeatures[] = {"FBlackPrinting", "BBlackPrinting"};
    // Writes ColorMode on every face each time it runs: a value isOn rejects, or no value, gives
    // ColorPrinting. Sitting in the last slot, it overrides the colour mode written by the ribbon,
    // duplex and printing-mode converters on the second family.
    for (auto face : kFaces)
        faceSet(data, face)->setOption(T::ColorMode, isOn(readFeature(data, kFeatures[face])) ? T::MonochromePrinting
                                                                                              : T::ColorPrinting);
}

} // namespace tavprn::processor::raw::option
