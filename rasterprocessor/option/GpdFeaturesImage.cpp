// Image quality converters: halftoning and thresholds, smoothing, contrast,
// brightness and gamma, colour management, pixel covering, black
// substitution, and the text regions printed with the black panel.
#include "rasterprocessor/graphic/Rectangle.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/option/GpdFeatures.h"
#include "rasterprocessor/option/converter/ConverterSupport.h"
#include "rasterprocessor/option/converter/FeatureReading.h"
#include "rasterprocessor/utils/Utils.h"

#include <climits>
#include <cstring>
#include <new>

namespace tavprn::processor::raw::option {

using namespace converter;
using tavprn::log::InternalLog;
using T = TavGdiOptions;
using ResourceType = input::ResourceReaders::ResourceType;
namespace type = tavprn::type;

// Sets Halftoning on each face from its own F/B feature. The feature array is indexed by the face
// value. Text that matches none of the three literals gives ErrorDiffusion.
void gpd_feature_halftoning::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    static constexpr const char* kFeatures[] = {"FHalftoning", "BHalftoning"};
    static constexpr Literal kModes[] = {
        {"THRESHOLD", T::Threshold}, {"DITHERING", T::Dithering}, {"CLUSTERED_DITHERING", T::ClusteredDithering},
    };
    for (auto face : kFaces)
        faceSet(data, face)->setOption(T::Halftoning, firstMatchOr(readFeature(data, kFeatures[face]), kModes, T::ErrorDiffusion));
}

void gpd_feature_thresholdvalueX::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    // Each row pairs the front and back feature names with the option key and with the value used
    // when the feature gives no positive number.
    static constexpr struct {
        const char* features[2];
        Keys key;
        int fallback;
    } kLevels[] = {
        {{"IFThresholdValue", "IBThresholdValue"}, T::ThresholdValue, 128},
        {{"IFBlackLevelValue", "IBBlackLevelValue"}, T::BlackLevelValue, 249},
        {{"IFDarkLevelValue", "IBDarkLevelValue"}, T::DarkLevelValue, 200},
    };
    for (auto face : kFaces) {
        for (const auto& level : kLevels) {
            const char* text = readFeature(data, level.features[face]);
            // A missing feature reads as 0, so it takes the same path as a zero or negative value.
            // Any result below 1 falls back; for example, an absent IFBlackLevelValue gives 249 on
            // the front.
            const int value = text != nullptr ? readDecimal(text) : 0;
            faceSet(data, face)->setOption(level.key, value >= 1 ? value : level.fallback);
        }
    }
}

// Applies one smoothing feature to both faces, as output smoothing for GSmoothing or input
// smoothing for IPostSmoothing. The kernel options are written only when the text names a known
// mode.
void gpd_feature_smoothing::updateSmoothingOptions(OptionsConverterData* data, const char* text, bool output)
{
    if (text == nullptr)
        return;
    const Keys target = output ? T::OutputSmoothing : T::InputSmoothing;
    // ADVSMOOTH and EXADVSMOOTH both select AdvSmooth, but only ADVSMOOTH also forces 8-bit output
    // data. Unknown text returns before any kernel option is written.
    if (matches(text, "STDSMOOTH")) {
        setBothFaces(data, target, T::StdSmooth);
    } else if (matches(text, "ADVSMOOTH")) {
        setBothFaces(data, target, T::AdvSmooth);
        setBothFaces(data, T::OutputDataDepth, T::EightBitData);
    } else if (matches(text, "EXADVSMOOTH")) {
        setBothFaces(data, target, T::AdvSmooth);
    } else {
        return;
    }
    // The default kernel depends on the DriverType already stored in the document set: 9x9 for the
    // Obrisa driver, 5x5 otherwise. IGSmoothingAlgo then overrides it when it matches one of its
    // three literals.
    setBothFaces(data, T::SmoothingKernel, documentOption(data, T::DriverType) == T::DriverObrisa ? T::Kernel9x9 : T::Kernel5x5);
    static constexpr Literal kAlgorithms[] = {{"ALGO1", T::Kernel5x5}, {"ALGO2", T::Kernel7x7}, {"ALGO3", T::Kernel9x9}};
    if (const Literal* row = firstMatch(readTextFeature(data, "IGSmoothingAlgo"), kAlgorithms))
        setBothFaces(data, T::SmoothingKernel, row->value);
    // The kernel weight is stored only when the feature is all digits and above zero. Otherwise
    // any earlier SmoothingKernelValue stays.
    int weight = 0;
    if (readDigitsOnly(readTextFeature(data, "IGSmoothingKernelValue"), &weight) && weight > 0)
        setBothFaces(data, T::SmoothingKernelValue, weight);
}

void gpd_feature_smoothing::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    // GSmoothing is applied before IPostSmoothing. When both name a known mode, the kernel options
    // are written twice from the same features.
    updateSmoothingOptions(data, readFeature(data, "GSmoothing"), true);
    updateSmoothingOptions(data, readFeature(data, "IPostSmoothing"), false);
}

void gpd_feature_Xvalues::updateValueOptions(OptionsConverterData* data, const char* text, int key, type::CardFace face,
                                             int fallback)
{
    // readSmallNumber receives the fallback for text it cannot use. The key arrives as an int and
    // is cast back to Keys.
    faceSet(data, face)->setOption(static_cast<Keys>(key), readSmallNumber(text, fallback));
}

void gpd_feature_Xvalues::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    struct Value {
        const char* features[2];
        Keys key;
    };
    // Contrast and brightness are read for every printer family; the two tables below are chosen
    // by family.
    static constexpr Value kBoth[] = {
        {{"FColorContrast", "BColorContrast"}, T::ColorContrast},
        {{"FColorBrightness", "BColorBrightness"}, T::ColorBrightness},
    };
    static constexpr Value kSecond[] = {{{"FGammaFactor", "BGammaFactor"}, T::GammaFactor}};
    static constexpr Value kMain[] = {
        {{"FMonochromeContrast", "BMonochromeContrast"}, T::MonochromeContrast},
        {{"FOverlayContrast", "BOverlayContrast"}, T::OverlayContrast},
        {{"FRwPrintingTemperature", "BRwPrintingTemperature"}, T::RwPrintingTemperature},
        {{"FRwErasingTemperature", "BRwErasingTemperature"}, T::RwErasingTemperature},
        {{"FRwPrintingSpeed", "BRwPrintingSpeed"}, T::RwPrintingSpeed},
        {{"FRwErasingSpeed", "BRwErasingSpeed"}, T::RwErasingSpeed},
        {{"FUvBrightness", "BUvBrightness"}, T::UvBrightness},
        {{"FUvContrast", "BUvContrast"}, T::UvContrast},
    };
    const auto update = [&](std::span<const Value> values) {
        for (const Value& value : values)
            for (auto face : kFaces)
                updateValueOptions(data, readFeature(data, value.features[face]), value.key, face, kSmallNumberDefault);
    };
    update(kBoth);
    // Main-family printers get monochrome, overlay, rewritable and UV values, while the other
    // family gets only the gamma factor. Every feature falls back to kSmallNumberDefault.
    update(isMainFamily(data) ? std::span<const Value>(kMain) : std::span<const Value>(kSecond));
}

void gpd_feature_gamma_correction::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    static constexpr const char* kFeatures[] = {"FGamma", "BGamma"};
    // Only turns gamma correction on. A face whose feature is off or absent keeps its current
    // GammaCorrection value.
    for (auto face : kFaces)
        if (isOn(readFeature(data, kFeatures[face])))
            faceSet(data, face)->setOption(T::GammaCorrection, 1);
}

void gpd_feature_color_profile_mode::convert(OptionsConverterData* data)
{
    if (!usable(data) || !isMainFamily(data))
        return;
    static constexpr Literal kModes[] = {{"DRIVERPROFILE", T::DriverProfile}, {"CUSTOM", T::Custom}};
    const char* general = readFeature(data, "GColorProfileMode");
    // The per-face features take priority over GColorProfileMode. If either face has one, the
    // general feature is ignored for both faces.
    const char* perFace[2] = {readFeature(data, "IFColorProfileMode"), readFeature(data, "IBColorProfileMode")};
    const auto given = [](const char* text) { return text != nullptr && *text != '\0'; };
    const bool separate = given(perFace[0]) || given(perFace[1]);
    for (auto face : kFaces) {
        const char* text = separate ? perFace[face] : general;
        // A face with no text of its own is left unchanged. For example, IFColorProfileMode
        // "CUSTOM" with an empty IB sets only the front, even when the general mode is set. Text
        // matching neither literal is also ignored.
        if (!given(text))
            continue;
        if (const Literal* row = firstMatch(text, kModes))
            faceSet(data, face)->setOption(T::ColorProfileMode, row->value);
    }
}

void gpd_feature_color_profile_custom::convert(OptionsConverterData* data)
{
    if (!usable(data) || !isMainFamily(data))
        return;
    const auto given = [](const char* text) { return text != nullptr && *text != '\0'; };
    const char* paths[2] = {readTextFeature(data, "IFColorProfileCustom"), readTextFeature(data, "IBColorProfileCustom")};
    const char* modes[2] = {readTextFeature(data, "IFColorProfileMode"), readTextFeature(data, "IBColorProfileMode")};
    static constexpr ResourceType kSlots[] = {input::ResourceReaders::ColorProfileFront, input::ResourceReaders::ColorProfileBack};
    // Per-face paths win: once either one is present, the general path is never used. A face's
    // file is bound only when that face's own mode reads CUSTOM.
    if (given(paths[0]) || given(paths[1])) {
        for (auto face : kFaces)
            if (given(paths[face]) && matches(modes[face], "CUSTOM"))
                bindFile(data, paths[face], kSlots[face]);
        return;
    }
    // The general profile path is bound to both the front and back resource slots, and only when
    // the general mode reads CUSTOM.
    const char* general = readTextFeature(data, "IGColorProfileCustom");
    if (given(general) && matches(readTextFeature(data, "GColorProfileMode"), "CUSTOM"))
        for (auto slot : kSlots)
            bindFile(data, general, slot);
}

void gpd_feature_color_profile_rendering::convert(OptionsConverterData* data)
{
    if (!usable(data) || !isMainFamily(data))
        return;
    const char* text = readFeature(data, "GColorProfileRendering");
    // A missing feature selects Perceptual. Text matching neither literal leaves the option as it
    // was.
    if (text == nullptr || matches(text, "PERCEPTUAL"))
        setBothFaces(data, T::ColorProfileRendering, T::Perceptual);
    else if (matches(text, "SATURATION"))
        setBothFaces(data, T::ColorProfileRendering, T::Saturation);
}

void gpd_feature_covering_pixels::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    // Defaults are written first (advanced covering, brightness 100, thickness 8), so each feature
    // below overrides only what it supplies.
    setBothFaces(data, T::CoveringPixels, T::AdvCovering);
    setBothFaces(data, T::CoveringPixelsBrightness, 100);
    setBothFaces(data, T::CoveringPixelsThickness, 8);
    static constexpr Literal kModes[] = {{"ADVCOVERING", T::AdvCovering}, {"STDCOVERING", T::StdCovering}};
    if (const Literal* row = firstMatch(readFeature(data, "IGCoveringPixels"), kModes))
        setBothFaces(data, T::CoveringPixels, row->value);
    int value = 0;
    // Brightness is capped at 100, so "150" stores 100; thickness has no upper bound here. The
    // variable value is shared by both reads.
    if (readDigitsOnly(readTextFeature(data, "IGCoveringPixelsBrightness"), &value))
        setBothFaces(data, T::CoveringPixelsBrightness, value < 100 ? value : 100);
    if (readDigitsOnly(readTextFeature(data, "IGCoveringPixelsThickness"), &value))
        setBothFaces(data, T::CoveringPixelsThickness, value);
}

void gpd_feature_igblacksub::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    // The debug line shows OFF when the feature is absent, and nothing is set in that case.
    const char* text = readFeature(data, "IGBlackSub");
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [OptionsConverter::updateBlackSubsStrategyOptions] [IGBlackSub: %hs]",
                       text != nullptr ? text : "OFF");
    if (text == nullptr)
        return;
    // The text must be exactly six characters, read as three two-character pairs. Any other length
    // skips the option entirely and leaves BlackSubstitution unset.
    if (std::strlen(text) != 6) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [OptionsConverter::updateBlackSubsStrategyOptions] [WARNING - "
                                         L"IGBlackSub: Bad format - Option skipped]");
        return;
    }
    setBothFaces(data, T::BlackSubstitution, 1);
    static constexpr Keys kBytes[] = {T::BlackSubstitutionValue1, T::BlackSubstitutionValue2, T::BlackSubstitutionValue3};
    // Pair k is text[2k] and text[2k+1], so characters 0-1, 2-3 and 4-5 feed values 1, 2 and 3
    // through hexChar2ToByte.
    for (int k = 0; k < 3; ++k)
        setBothFaces(data, kBytes[k], tavprn::utils::Utils::hexChar2ToByte(text[2 * k], text[2 * k + 1]));
}

// Builds one rectangle from four parsed numbers and hands it to the face's rectangle manager. The
// caller has already checked that the manager is not null.
void gpd_feature_text_region::addTextRect(OptionsConverterData* data, type::CardFace face, const long long* numbers, int flag)
{
    // numbers: bottom, right, top, left, as read from the end of the text.
    long long left = numbers[3];
    long long top = numbers[2];
    long long right = numbers[1];
    long long bottom = numbers[0];
    // Uses the ResolutionX already stored for the face, so the scaling below depends on the
    // resolution converter having written it.
    const int dpi = faceSet(data, face)->getOption(T::ResolutionX);
    // On main-family printers other than the Obrisa driver, 600 and 1200 dpi coordinates are
    // rescaled to 300 dpi along one axis only.
    if (isMainFamily(data) && documentOption(data, T::DriverType) != T::DriverObrisa && (dpi == 600 || dpi == 1200)) {
        InternalLog::print(log::Debug, L"[RAWPROCESSOR] [OptionsConverter::addTextRect] [600/1200 DPI management]");
        // Rounds up: at 600 dpi, 101 becomes (30300 + 599) / 600 = 51.
        const auto to300 = [dpi](long long v) { return (v * 300 + dpi - 1) / dpi; };
        // Portrait regions scale the horizontal edges. Any other orientation, including a missing
        // feature, scales the vertical edges.
        if (matches(readTextFeature(data, "IGRegionOrientation"), "PORTRAIT")) {
            left = to300(left);
            right = to300(right);
        } else {
            top = to300(top);
            bottom = to300(bottom);
        }
    }
    // Coordinates are cast to 32 bits and only the low byte of the flag is kept. With nothrow new,
    // an allocation failure yields null and is logged like a rejected Add.
    auto* rect = new (std::nothrow) graphic::rectangle::GRect(
        static_cast<uint32_t>(left), static_cast<uint32_t>(right), static_cast<uint32_t>(top),
        static_cast<uint32_t>(bottom), static_cast<uint8_t>(flag & 0xFF), 0);
    if (rect == nullptr || !data->rectManager->Add(face, rect))
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [OptionsConverter::addTextRect] [WARNING - Failed to add rectangle]");
}

// Parses a list of rectangles for one face and adds each one as soon as its separator is reached.
void gpd_feature_text_region::updateTextRegionOptions(OptionsConverterData* data, const char* text, type::CardFace face)
{
    if (text == nullptr)
        return;
    if (data->rectManager == nullptr) {
        InternalLog::print(log::Warning,
                           L"[RAWPROCESSOR] [gpd_feature_text_region::updateTextRegionOptions] [WARNING - NULL rectangle manager]");
        return;
    }
    // Read from the end: bottom, right, top, left; "(flag)" after the bottom.
    long long numbers[4] = {};
    // index selects which of the four numbers receives digits. It moves from bottom (0) to left
    // (3) at each 'x'.
    int index = 0;
    long long multiplier = 1;
    bool zeroed = false; // a '-' made the current number 0
    int flag = 0;
    const auto startRectangle = [&] {
        numbers[0] = numbers[1] = numbers[2] = numbers[3] = 0;
        index = 0;
        multiplier = 1;
        zeroed = false;
        flag = 0;
    };
    // Walks backwards from the last character, and k-- > 0 stops after index 0. Empty text skips
    // the loop and goes straight to the final add with all four numbers at 0.
    for (std::size_t k = std::strlen(text); k-- > 0;) {
        const char c = text[k];
        if (c == ')') {
            continue;
        } else if (c >= '0' && c <= '9') {
            if (!zeroed)
                tavprn::utils::Utils::prependDigit(numbers[index], multiplier, c);
        } else if (c == '(') {
            // The digits just read belong to the flag, so they move to flag and the number slots
            // restart. For example, "10x20x30x40(2)" gives left 10, top 20, right 30, bottom 40
            // and flag 2.
            flag = static_cast<int>(numbers[index]);
            numbers[0] = numbers[1] = numbers[2] = numbers[3] = 0;
            index = 0;
            multiplier = 1;
            zeroed = false;
        } else if (c == 'x' && index < 3) {
            ++index;
            multiplier = 1;
            zeroed = false;
        } else if (c == '-') {
            // A '-' zeroes the number read so far and blocks any digits before it in the text, so
            // "-5" and "3-5" both end as 0.
            numbers[index] = 0;
            zeroed = true;
        } else if (c == ':' || c == ';') {
            // A separator closes the rectangle to its right. Because parsing runs backwards, the
            // last rectangle in the text is added first.
            addTextRect(data, face, numbers, flag);
            startRectangle();
        } else {
            // Also a fifth number in one rectangle.
            InternalLog::print(log::Warning, L"[RAWPROCESSOR] [OptionsConverter::updateTextRegionOptions] [WARNING - Parsing error (%hs)]",
                               text);
            // Rectangles added before the error stay in the manager; the rest of the text is
            // dropped.
            return;
        }
    }
    // The first rectangle in the text has no separator before it, so it is added after the loop.
    addTextRect(data, face, numbers, flag);
}

void gpd_feature_text_region::convert(OptionsConverterData* data)
{
    if (!usable(data))
        return;
    static constexpr const char* kFeatures[] = {"IFTextRegion", "IBTextRegion"};
    // Each face's region text goes to that face's rectangle set.
    for (auto face : kFaces)
        updateTextRegionOptions(data, readFeature(data, kFeatures[face]), face);
}

} // namespace tavprn::processor::raw::option
