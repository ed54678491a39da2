// The driver-feature converters as tables of (options, family, keys): each
// row converts one options text through the whole table and checks the keys
// it names; the empty options are checked key by key against the catalogue.
#include "support/ConverterRun.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace Converters_test {

using tavprn::processor::raw::PrinterFamily;
using tavprn::processor::raw::option::TavGdiOptions;
using tavtest::ConverterRun;
using tavtest::OptionPairs;
using T = TavGdiOptions;

namespace {

// The two families; several keys take other defaults, or stay 0, for the second one.
constexpr auto Main = PrinterFamily::Tav;
constexpr auto Second = PrinterFamily::Kel;

// Where a key is checked: D, C, F and B index kSets in check, so their order must match it. FB is
// never used as an index and stands for both faces.
enum Where { D, C, F, B, FB };

// One key check: the set, the key's TavGdiOptions number and the value it must hold.
struct Expect {
    Where where;
    int key;
    int value;
};

// One case: options converted for a family. Only the listed keys are checked, so every other key
// may hold anything.
struct Row {
    const char* name;
    PrinterFamily::PrinterFamilyName family;
    OptionPairs options;
    std::vector<Expect> keys;
};

// Checks each expectation against its one set, or against both Front and Back for FB, naming row,
// set and key on failure.
void check(const ConverterRun& run, const Row& row)
{
    // The order follows Where: D=0 is Document, C=1 Card, F=2 Front and B=3 Back.
    static constexpr ConverterRun::Set kSets[] = {ConverterRun::Document, ConverterRun::Card, ConverterRun::Front,
                                                  ConverterRun::Back};
    for (const Expect& e : row.keys) {
        std::vector<ConverterRun::Set> sets;
        if (e.where == FB)
            sets = {ConverterRun::Front, ConverterRun::Back};
        else
            sets = {kSets[e.where]};
        for (auto set : sets)
            EXPECT_EQ(run.value(set, e.key), e.value) << row.name << ": set " << set << " key " << e.key;
    }
}

// Each row gets a fresh ConverterRun, so no value carries from one row to the next. An ASSERT
// failure returns from this helper and skips the remaining rows.
void runRows(const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        ConverterRun run(row.family);
        ASSERT_EQ(run.convert(row.options), 0) << row.name;
        check(run, row);
    }
}

/// Every key of every set (unlisted keys read 0).
void expectAllKeys(const ConverterRun& run, const std::map<int, int>& document, const std::map<int, int>& card,
                   const std::map<int, int>& faces, const char* what)
{
    // A key absent from the map is expected as 0.
    const auto expected = [](const std::map<int, int>& values, int key) {
        const auto found = values.find(key);
        return found != values.end() ? found->second : 0;
    };
    // Keys run from 1 to kLastKey inclusive, so key 0 is not checked. Front and Back are both held
    // to the one faces map.
    for (int key = 1; key <= T::kLastKey; ++key) {
        EXPECT_EQ(run.value(ConverterRun::Document, key), expected(document, key)) << what << " document key " << key;
        EXPECT_EQ(run.value(ConverterRun::Card, key), expected(card, key)) << what << " card key " << key;
        EXPECT_EQ(run.value(ConverterRun::Front, key), expected(faces, key)) << what << " front key " << key;
        EXPECT_EQ(run.value(ConverterRun::Back, key), expected(faces, key)) << what << " back key " << key;
    }
}

// Takes the map by value and returns it with every key from first to last set to value,
// overwriting keys already present. When first is greater than last, the map comes back unchanged.
// For example, withRange({}, 5, 7, 3) gives {5:3, 6:3, 7:3}.
std::map<int, int> withRange(std::map<int, int> values, int first, int last, int value)
{
    for (int key = first; key <= last; ++key)
        values[key] = value;
    return values;
}

} // namespace

// Converts empty options for each family and checks every key of every set against the maps below;
// the card set is expected to be all 0.
TEST(Converters, EmptyOptionsWriteTheCatalogueDefaults)
{
    // Document defaults shared by both families, with IqlaBY through IqlaCC at 10; CardPreloading
    // holds the character 'D'.
    const std::map<int, int> document = withRange(
        {{T::TextRectangleError, 2}, {T::SendSpoolerSession, 1}, {T::MonochromeSpeed, 10}, {T::CardPreloading, 'D'}},
        T::IqlaBY, T::IqlaCC, 10);
    // Face defaults common to both families. withRange is applied after the listed keys, so any
    // listed key inside ShortPanelShift..OverlayPanelShiftYE would read 3.
    std::map<int, int> faces = withRange({{T::CustomForm, 0},
                                          {T::ThresholdValue, 128},
                                          {T::BlackLevelValue, 249},
                                          {T::DarkLevelValue, 200},
                                          {T::ColorMode, T::ColorPrinting},
                                          {T::Halftoning, T::ErrorDiffusion},
                                          {T::ColorContrast, 10},
                                          {T::ColorBrightness, 10},
                                          {T::RegionPrintingMode, T::RegionStandard},
                                          {T::StrictPageSetup, T::NotStrict},
                                          {T::CoveringPixels, T::AdvCovering},
                                          {T::CoveringPixelsBrightness, 100},
                                          {T::CoveringPixelsThickness, 8}},
                                         T::ShortPanelShift, T::OverlayPanelShiftYE, 3);

    // Ranges for the main family only; the second family leaves MonochromeContrast at 0, as the
    // ImageQuality rows also expect.
    std::map<int, int> mainFaces = withRange(withRange(faces, T::MonochromeContrast, T::UvBrightness, 10),
                                             T::RwPrintingTemperature, T::RwErasingSpeed, 10);
    // std::map::insert keeps a key already present, so these values hold only for keys the ranges
    // above did not set.
    mainFaces.insert({{T::ResolutionX, 300}, {T::ResolutionY, 300}, {T::CardWidth, 1016}, {T::CardHeight, 648},
                      {T::OutputDataDepth, T::SevenBitData}, {T::ColorProfileRendering, T::Perceptual}});
    // Copied so that each family adds its own keys to the shared document defaults.
    std::map<int, int> mainDocument = document;
    mainDocument.insert({{T::DriverType, T::DriverDefault}, {T::RibbonType, 0}});
    ConverterRun main(Main);
    ASSERT_EQ(main.convert({}), 0);
    expectAllKeys(main, mainDocument, {}, mainFaces, "main family");

    // GammaFactor defaults to 10 for the second family only; a main-family row expects 0.
    std::map<int, int> secondFaces = faces;
    secondFaces.insert({{T::ResolutionX, 600}, {T::ResolutionY, 600}, {T::CardWidth, 1024}, {T::CardHeight, 650},
                        {T::OutputDataDepth, T::EightBitData}, {T::GammaFactor, 10}});
    std::map<int, int> secondDocument = document;
    // RibbonType is the only document key the second family adds; its DriverType stays 0.
    secondDocument.insert({{T::RibbonType, T::kKelDefaultRibbon}});
    ConverterRun second(Second);
    ASSERT_EQ(second.convert({}), 0);
    expectAllKeys(second, secondDocument, {}, secondFaces, "second family");
}

// Resolution text is matched from its start: DPI600300xyz gives 600 by 300, DPI600200 gives 600 by
// 600, and an unknown one falls back to 300 by 300, while the second family stays at 600. A custom
// form needs CRCUSTOM and a non-zero width, and it keeps the 648 height whatever its height text.
// Ribbon names must match whole, so RC_YMCKO_NEW gives 0. GDuplexMode wins over Duplex, and the
// duplex type chooses each face's colour mode.
TEST(Converters, LayoutRibbonAndDuplex)
{
    // Values are case-sensitive: "obrisa" gives the default driver, and "on" leaves SendBlankPanel
    // at 0. RW_2IN1 with RC_YMCKO gives ribbon 1 and monochrome on both faces.
    runRows({
        {"driver types", Main, {{"DriverType", "DARSKAN_X"}}, {{D, T::DriverType, T::DriverObrisa}}},
        {"driver pelmar", Main, {{"DriverType", "PELMAR"}}, {{D, T::DriverType, T::DriverPelmar}}},
        {"driver legacy", Main, {{"DriverType", "SOLVENRW"}}, {{D, T::DriverType, T::DriverSolvenRw}}},
        {"driver unknown", Main, {{"DriverType", "obrisa"}}, {{D, T::DriverType, T::DriverDefault}}},
        {"driver second family", Second, {{"DriverType", "OBRISA"}}, {{D, T::DriverType, 0}}},
        {"resolution prefix", Main, {{"Resolution", "DPI600300xyz"}}, {{FB, T::ResolutionX, 600}, {FB, T::ResolutionY, 300}}},
        {"resolution DPI600 then other", Main, {{"Resolution", "DPI600200"}}, {{FB, T::ResolutionX, 600}, {FB, T::ResolutionY, 600}}},
        {"resolution 1200", Main, {{"Resolution", "DPI1200300"}}, {{FB, T::ResolutionX, 1200}, {FB, T::ResolutionY, 300}}},
        {"resolution 260", Main, {{"Resolution", "DPI260300"}}, {{FB, T::ResolutionX, 260}, {FB, T::ResolutionY, 300}}},
        {"resolution unknown", Main, {{"Resolution", "DPI100"}}, {{FB, T::ResolutionX, 300}, {FB, T::ResolutionY, 300}}},
        {"resolution second family", Second, {{"Resolution", "DPI300"}}, {{FB, T::ResolutionX, 600}, {FB, T::ResolutionY, 600}}},
        {"form CR80 keeps the card", Main, {{"PaperSize", "CR80"}}, {{FB, T::CardWidth, 1016}, {FB, T::CardHeight, 648}}},
        {"form second-family card", Main, {{"PaperSize", "CR80 (Kelvora)"}}, {{FB, T::CardWidth, 1024}, {FB, T::CardHeight, 650}}},
        {"form long", Main, {{"PaperSize", "CR210X54"}}, {{FB, T::CardWidth, 2488}, {FB, T::CardHeight, 648}, {FB, T::CustomForm, 0}}},
        {"form custom",
         Main,
         {{"IFormCustomHeight", "40000"}, {"IFormCustomWidth", "2000"}, {"PaperSize", "CRCUSTOM"}},
         {{FB, T::CustomForm, 1}, {FB, T::CardWidth, 2000}, {FB, T::CardHeight, 648}}},
        {"form custom zero", Main, {{"IFormCustomWidth", "0"}, {"PaperSize", "CRCUSTOM"}}, {{FB, T::CardWidth, 1016}}},
        {"form custom without CRCUSTOM", Main, {{"IFormCustomWidth", "500"}}, {{FB, T::CardWidth, 1016}}},
        {"blank panel", Main, {{"ISendBlankPanel", "ONCE"}}, {{FB, T::SendBlankPanel, 1}}},
        {"blank panel lower case", Main, {{"ISendBlankPanel", "on"}}, {{FB, T::SendBlankPanel, 0}}},
        {"high quality", Main, {{"GHighQualityMode", "ON"}}, {{FB, T::OutputDataDepth, T::EightBitData}}},
        {"page rotation", Main, {{"BPageRotate180", "ON"}, {"FPageRotate180", "OFF"}}, {{F, T::PageRotate180, 0}, {B, T::PageRotate180, 1}}},
        {"ribbon cumulative", Main, {{"GRibbonType", "RC_YMCKOS13"}},
         {{D, T::RibbonType, 5}, {FB, T::ShortPanelManagement, T::Auto}, {FB, T::ColorMode, T::ColorPrinting}}},
        {"ribbon RC_YMCKH_A", Main, {{"GRibbonType", "RC_YMCKH_A"}}, {{D, T::RibbonType, 1003}}},
        {"ribbon RC_YMCKH", Main, {{"GRibbonType", "RC_YMCKH"}}, {{D, T::RibbonType, 1000}, {FB, T::ShortPanelManagement, 0}}},
        {"ribbon longer text", Main, {{"GRibbonType", "RC_YMCKO_NEW"}}, {{D, T::RibbonType, 0}}},
        {"ribbon colour no match", Main, {{"GRibbonType", "RC_XYZ"}}, {{D, T::RibbonType, 0}, {FB, T::ColorMode, T::ColorPrinting}}},
        {"ribbon KOO", Main, {{"GRibbonType", "RM_KOO"}}, {{D, T::RibbonType, 14}, {FB, T::ColorMode, T::MonochromePrinting}}},
        {"ribbon KO", Main, {{"GRibbonType", "RM_KO"}}, {{D, T::RibbonType, 1}, {FB, T::ColorMode, T::MonochromePrinting}}},
        {"ribbon SOKO", Main, {{"GRibbonType", "RM_SOKO"}}, {{D, T::RibbonType, 12}}},
        {"ribbon KBLACK_R obrisa", Main, {{"DriverType", "OBRISA"}, {"GRibbonType", "RM_KBLACK_R"}}, {{D, T::RibbonType, 1100}}},
        {"ribbon KBLACK_R default driver", Main, {{"GRibbonType", "RM_KBLACK_R"}}, {{D, T::RibbonType, 100}}},
        {"ribbon KBLACK obrisa", Main, {{"DriverType", "OBRISA"}, {"GRibbonType", "RM_KBLACK"}},
         {{D, T::RibbonType, 0}, {FB, T::ColorMode, T::MonochromePrinting}}},
        {"ribbon monochrome list", Main, {{"GRibbonType", "RM_KMETALSILVER"}}, {{D, T::RibbonType, 107}}},
        {"ribbon monochrome unknown", Main, {{"GRibbonType", "RM_XYZ"}}, {{D, T::RibbonType, 0}, {FB, T::ColorMode, T::MonochromePrinting}}},
        {"ribbon other text", Main, {{"GRibbonType", "YMCKO"}}, {{D, T::RibbonType, 0}, {FB, T::ColorMode, T::ColorPrinting}}},
        {"ribbon YMCK main", Main, {{"GRibbonType", "RC_YMCK"}}, {{D, T::RibbonType, 1000}}},
        {"ribbon second family start", Second, {{"GRibbonType", "RC_XYZ"}}, {{D, T::RibbonType, 1000}}},
        {"ribbon second family monochrome", Second, {{"GRibbonType", "RM_KBLACK"}}, {{D, T::RibbonType, 100}}},
        {"duplex resets faces to colour",
         Main,
         {{"Duplex", "HORIZONTAL"}, {"GDuplexType", "DUPLEX_MC"}, {"GRibbonType", "RM_KO"}},
         {{C, T::DuplexMode, T::Duplex}, {F, T::ColorMode, T::MonochromePrinting}, {B, T::ColorMode, T::ColorPrinting}}},
        {"duplex mode wins", Main, {{"Duplex", "NONE"}, {"GDuplexMode", "DUPLEX_MM"}},
         {{C, T::DuplexMode, T::Duplex}, {FB, T::ColorMode, T::MonochromePrinting}}},
        {"duplex CM", Main, {{"GDuplexMode", "DUPLEX_CM"}}, {{F, T::ColorMode, T::ColorPrinting}, {B, T::ColorMode, T::MonochromePrinting}}},
        {"duplex simplex mode", Main, {{"Duplex", "HORIZONTAL"}, {"GDuplexMode", "SIMPLEX"}}, {{C, T::DuplexMode, 0}}},
        {"duplex none", Main, {{"Duplex", "NONE"}, {"GRibbonType", "RM_KO"}},
         {{C, T::DuplexMode, 0}, {FB, T::ColorMode, T::MonochromePrinting}}},
        {"printing mode rewritable", Main, {{"GPrintingMode", "RW_2IN1"}, {"GRibbonType", "RC_YMCKO"}},
         {{D, T::PrintingMode, T::Rw2In1}, {D, T::RibbonType, 1}, {FB, T::ColorMode, T::MonochromePrinting}}},
        {"printing mode D2T2", Main, {{"GPrintingMode", "D2T2"}}, {{D, T::PrintingMode, T::D2T2}}},
        {"rewritable card", Main, {{"GRwCard", "CUSTOM_DUPLEX"}}, {{D, T::RwCard, T::RwCustom}}},
        {"rewritable card blue", Main, {{"GRwCard", "MBLUE"}}, {{D, T::RwCard, T::MBlue}}},
        {"region printing", Main, {{"IFRegionPrintingMode", "BLACK_COMPOSITE"}},
         {{F, T::RegionPrintingMode, T::BlackComposite}, {B, T::RegionPrintingMode, T::RegionStandard}}},
        {"panel management over the ribbon", Main,
         {{"GColorPanelManagement", "AUTO"}, {"GRibbonType", "RC_YMCKOS"}, {"GShortPanelManagement", "CUSTOM"}},
         {{FB, T::ShortPanelManagement, T::Custom}, {FB, T::ColorPanelManagement, T::Auto}, {FB, T::MonoPanelManagement, 0}}},
        {"panel shifts", Main, {{"IColorPanelShiftXS", "abc"}, {"IShortPanelShift", " -5mm"}},
         {{FB, T::ShortPanelShift, -5}, {FB, T::ColorPanelShiftXS, 0}, {FB, T::OverlayPanelShiftYE, 3}}},
    });
}

// Halftoning stays per face, even when a ribbon is also set. Advanced smoothing raises the data
// depth to eight bits, but under OBRISA, EXADVSMOOTH keeps seven bits and takes a 9x9 kernel. An
// unknown smoothing reads no algorithm. A kernel value must be plain digits, so "+5" gives 0.
TEST(Converters, ImageQuality)
{
    // Prefixed values such as "VAL5" read their digits. A zero threshold falls back to 128, a
    // negative black level keeps 249, and 300 is kept. Covering brightness 250 becomes 100. An
    // empty brightness reads 0, but a thickness of "12a" keeps 8. Black substitution needs exactly
    // six hex digits: "ff800B" gives 255, 128 and 11. Six non-hex characters set the switch with
    // value 0, while five or seven characters leave it off.
    runRows({
        {"halftoning per face", Main, {{"BHalftoning", "THRESHOLD"}}, {{F, T::Halftoning, T::ErrorDiffusion}, {B, T::Halftoning, T::Threshold}}},
        {"halftoning after ribbon", Main, {{"FHalftoning", "CLUSTERED_DITHERING"}, {"GRibbonType", "RC_YMCKO"}},
         {{F, T::Halftoning, T::ClusteredDithering}, {B, T::Halftoning, T::ErrorDiffusion}}},
        {"smoothing advanced", Main, {{"GSmoothing", "ADVSMOOTH"}},
         {{FB, T::OutputDataDepth, T::EightBitData}, {FB, T::OutputSmoothing, T::AdvSmooth}, {FB, T::SmoothingKernel, T::Kernel5x5}}},
        {"smoothing input", Main, {{"IPostSmoothing", "STDSMOOTH"}, {"IGSmoothingAlgo", "ALGO2"}, {"IGSmoothingKernelValue", "25"}},
         {{FB, T::InputSmoothing, T::StdSmooth}, {FB, T::OutputSmoothing, 0}, {FB, T::SmoothingKernel, T::Kernel7x7},
          {FB, T::SmoothingKernelValue, 25}, {FB, T::OutputDataDepth, T::SevenBitData}}},
        {"smoothing extra advanced obrisa", Main, {{"DriverType", "OBRISA"}, {"GSmoothing", "EXADVSMOOTH"}},
         {{FB, T::OutputSmoothing, T::AdvSmooth}, {FB, T::OutputDataDepth, T::SevenBitData}, {FB, T::SmoothingKernel, T::Kernel9x9}}},
        {"smoothing unknown reads no algorithm", Main, {{"GSmoothing", "SMOOTH"}, {"IGSmoothingAlgo", "ALGO3"}},
         {{FB, T::OutputSmoothing, 0}, {FB, T::SmoothingKernel, 0}}},
        {"kernel value zero", Main, {{"GSmoothing", "STDSMOOTH"}, {"IGSmoothingKernelValue", "0"}}, {{FB, T::SmoothingKernelValue, 0}}},
        {"kernel value signed", Main, {{"GSmoothing", "STDSMOOTH"}, {"IGSmoothingKernelValue", "+5"}}, {{FB, T::SmoothingKernelValue, 0}}},
        {"kernel value empty", Main, {{"GSmoothing", "STDSMOOTH"}, {"IGSmoothingKernelValue", ""}}, {{FB, T::SmoothingKernelValue, 0}}},
        {"values main", Main,
         {{"BColorBrightness", "99"}, {"FColorContrast", "VAL5"}, {"FMonochromeContrast", "3"}, {"FUvContrast", "VAL42"},
          {"BRwErasingSpeed", "123"}},
         {{F, T::ColorContrast, 5}, {B, T::ColorContrast, 10}, {B, T::ColorBrightness, 99}, {F, T::MonochromeContrast, 3},
          {F, T::UvContrast, 42}, {B, T::RwErasingSpeed, 10}, {FB, T::GammaFactor, 0}}},
        {"values second family", Second, {{"FGammaFactor", "15"}, {"FMonochromeContrast", "3"}},
         {{F, T::GammaFactor, 15}, {B, T::GammaFactor, 10}, {FB, T::MonochromeContrast, 0}, {FB, T::RwPrintingSpeed, 0}}},
        {"thresholds", Main, {{"IBDarkLevelValue", "150"}, {"IFBlackLevelValue", "-5"}, {"IFThresholdValue", "300"}},
         {{F, T::ThresholdValue, 300}, {F, T::BlackLevelValue, 249}, {B, T::DarkLevelValue, 150}, {F, T::DarkLevelValue, 200}}},
        {"threshold zero", Main, {{"IFThresholdValue", "0"}}, {{F, T::ThresholdValue, 128}}},
        {"gamma", Main, {{"FGamma", "ON"}}, {{F, T::GammaCorrection, 1}, {B, T::GammaCorrection, 0}}},
        {"profile mode per face", Main, {{"GColorProfileMode", "DRIVERPROFILE"}, {"IFColorProfileMode", "CUSTOM"}},
         {{F, T::ColorProfileMode, T::Custom}, {B, T::ColorProfileMode, 0}}},
        {"profile mode general", Main, {{"GColorProfileMode", "DRIVERPROFILE"}, {"IFColorProfileMode", ""}},
         {{FB, T::ColorProfileMode, T::DriverProfile}}},
        {"profile mode second family", Second, {{"GColorProfileMode", "CUSTOM"}}, {{FB, T::ColorProfileMode, 0}}},
        {"rendering saturation", Main, {{"GColorProfileRendering", "SATURATION"}}, {{FB, T::ColorProfileRendering, T::Saturation}}},
        {"rendering other", Main, {{"GColorProfileRendering", "ABSOLUTE"}}, {{FB, T::ColorProfileRendering, 0}}},
        {"rendering second family", Second, {}, {{FB, T::ColorProfileRendering, 0}}},
        {"covering", Main,
         {{"IGCoveringPixels", "STDCOVERING"}, {"IGCoveringPixelsBrightness", "250"}, {"IGCoveringPixelsThickness", "20"}},
         {{FB, T::CoveringPixels, T::StdCovering}, {FB, T::CoveringPixelsBrightness, 100}, {FB, T::CoveringPixelsThickness, 20}}},
        {"covering empty and bad", Main, {{"IGCoveringPixelsBrightness", ""}, {"IGCoveringPixelsThickness", "12a"}},
         {{FB, T::CoveringPixelsBrightness, 0}, {FB, T::CoveringPixelsThickness, 8}}},
        {"black substitution", Main, {{"IGBlackSub", "ff800B"}},
         {{FB, T::BlackSubstitution, 1}, {FB, T::BlackSubstitutionValue1, 255}, {FB, T::BlackSubstitutionValue2, 128},
          {FB, T::BlackSubstitutionValue3, 11}}},
        {"black substitution not hex", Main, {{"IGBlackSub", "GGGGGG"}},
         {{FB, T::BlackSubstitution, 1}, {FB, T::BlackSubstitutionValue1, 0}}},
        {"black substitution short", Main, {{"IGBlackSub", "12345"}}, {{FB, T::BlackSubstitution, 0}}},
        {"black substitution long", Main, {{"IGBlackSub", "1234567"}}, {{FB, T::BlackSubstitution, 0}}},
    });
}

// Trays and boxes are stored as characters in the main family and as small numbers in the second.
// Under SOLVENRW, REAR maps to 0 and HOPPER to 'a'. The VOSTRAL driver takes lower-case preloading
// letters, defaulting to 'p', where the default driver takes upper case.
TEST(Converters, CardHandlingAndJobBehaviour)
{
    // Text rectangle tolerance keeps 20 but turns 21 and -1 into the default 2, while text without
    // a digit reads 0. IGStrictPageSetup ON still leaves StrictPageSetup at 0. Both OFF and YES
    // give SendSpoolerSession 0, though the empty options give 1.
    runRows({
        {"input tray", Main, {{"GInputTray", "HOPPER"}}, {{D, T::InputTray, 'R'}}},
        {"input tray printer", Main, {{"GInputTray", "PRINTER"}}, {{D, T::InputTray, 0}}},
        {"input tray second family", Second, {{"GInputTray", "FEEDER"}}, {{D, T::InputTray, 0}}},
        {"input tray second family unit", Second, {{"GInputTray", "RIGHT_UNIT"}}, {{D, T::InputTray, 1}}},
        {"output tray", Main, {{"GOutputTray", "REAR"}}, {{D, T::OutputTray, 'R'}}},
        {"output tray legacy", Main, {{"DriverType", "SOLVENRW"}, {"GOutputTray", "REAR"}}, {{D, T::OutputTray, 0}}},
        {"output tray legacy hopper", Main, {{"DriverType", "SOLVENRW"}, {"GOutputTray", "HOPPER"}}, {{D, T::OutputTray, 'a'}}},
        {"output tray second family", Second, {{"GOutputTray", "RIGHT_SIDE"}}, {{D, T::OutputTray, 3}}},
        {"reject box", Main, {{"GRejectBox", "DEFAULTREJECT"}}, {{D, T::RejectBox, 'D'}}},
        {"reject box second family", Second, {{"GRejectBox", "LEFT_SIDE"}}, {{D, T::RejectBox, 2}}},
        {"feeder", Main, {{"GFeederCfg", "FEEDER3"}, {"GFeederPos", "OFFLINE"}}, {{D, T::FeederConfiguration, '3'}, {D, T::FeederPosition, '0'}}},
        {"feeder letters", Main, {{"GFeederCfg", "ALTERNATE"}, {"GFeederPos", "MIDDLE"}}, {{D, T::FeederConfiguration, 'a'}, {D, T::FeederPosition, 'S'}}},
        {"feeder C", Main, {{"GFeederCfg", "FEEDERC"}, {"GFeederPos", "FEEDERD"}}, {{D, T::FeederConfiguration, 'C'}, {D, T::FeederPosition, 'D'}}},
        {"thickness pelmar", Main, {{"DriverType", "PELMAR"}, {"IG10milCardThickness", "ON"}}, {{C, T::CardThickness10Mil, 1}}},
        {"thickness obrisa", Main, {{"DriverType", "OBRISA"}, {"IG10milCardThickness", "ON"}}, {{C, T::CardThickness10Mil, 0}}},
        {"preloading legacy contactless", Main, {{"DriverType", "VOSTRAL"}, {"GCardPreloading", "CONTACTLESS"}}, {{D, T::CardPreloading, 'c'}}},
        {"preloading legacy contact", Main, {{"DriverType", "VOSTRAL"}, {"GCardPreloading", "CONTACT"}}, {{D, T::CardPreloading, 's'}}},
        {"preloading legacy off", Main, {{"DriverType", "VOSTRAL"}, {"GCardPreloading", "OFF"}}, {{D, T::CardPreloading, 'd'}}},
        {"preloading legacy default", Main, {{"DriverType", "VOSTRAL"}}, {{D, T::CardPreloading, 'p'}}},
        {"preloading contactless", Main, {{"GCardPreloading", "CONTACTLESS"}}, {{D, T::CardPreloading, 'D'}}},
        {"preloading on", Main, {{"GCardPreloading", "ON"}}, {{D, T::CardPreloading, 'E'}}},
        {"pipe and coercivity", Main, {{"GMagCoercivity", "LOCO"}, {"GPipeDetection", "ON"}},
         {{D, T::PipeDetection, 1}, {D, T::MagCoercivity, 'l'}}},
        {"coercivity high", Main, {{"GMagCoercivity", "HICO"}}, {{D, T::MagCoercivity, 'h'}}},
        {"mag encodings", Main, {{"GMagT1Encoding", "JIS1"}, {"GMagT2Encoding", "C2X"}, {"GMagT3Encoding", "BOGUS"}},
         {{D, T::MagTrack1Encoding, T::MagJis1}, {D, T::MagTrack2Encoding, T::MagC2}, {D, T::MagTrack3Encoding, 0}}},
        {"text rectangle tolerance 20", Main, {{"IGTextRectErr", "20"}}, {{D, T::TextRectangleError, 20}}},
        {"text rectangle tolerance 21", Main, {{"IGTextRectErr", "21"}}, {{D, T::TextRectangleError, 2}}},
        {"text rectangle tolerance no digit", Main, {{"IGTextRectErr", "abc"}}, {{D, T::TextRectangleError, 0}}},
        {"text rectangle tolerance negative", Main, {{"IGTextRectErr", "-1"}}, {{D, T::TextRectangleError, 2}}},
        {"job switches", Main,
         {{"IGDisableAutoEject", "ON"}, {"IGSendPrintStatusDisableMode", "ONE"}, {"IGSendSpoolerSession", "OFF"}, {"IGStrictPageSetup", "ON"}},
         {{D, T::DisableAutoEject, 1}, {D, T::PrintStatusDisableMode, 1}, {D, T::SendSpoolerSession, 0}, {FB, T::StrictPageSetup, 0}}},
        {"spooler session any other text", Main, {{"IGSendSpoolerSession", "YES"}}, {{D, T::SendSpoolerSession, 0}}},
        {"monochrome speed and scrambling", Main, {{"GDigitalScrambling", "ON"}, {"IGMonochromeSpeed", "VAL07"}},
         {{D, T::MonochromeSpeed, 7}, {C, T::DigitalScrambling, 1}}},
    });
}

// UV premium needs the RC_YMCFK ribbon, GUvPremium ON and BMPUV on a face, and it clears dual
// deposit on that face. Set on the back alone, it reads 1 on both faces. Under RW_2IN1 with
// BMPREWRITE, a full front overlay reads as Bitmap and the second overlay as 0.
TEST(Converters, PanelManagement)
{
    // In the second family silver wins over UV, overlays stay 0, and colour mode is colour
    // whatever the ribbon or printing mode, except on a face with black printing on. In the main
    // family, FBlackPrinting leaves the front in colour.
    runRows({
        {"black", Main, {{"BBlackManagement", "TEXTINBLACK"}, {"FBlackManagement", "BMPBLACK"}},
         {{F, T::BlackManagement, T::BmpBlack}, {B, T::BlackManagement, T::TextInBlack}}},
        {"overlay", Main, {{"BOverlayManagement", "BMPVARNISH"}, {"FOverlaySecondManagement", "FULLVARNISH"}},
         {{F, T::OverlayManagement, 0}, {B, T::OverlayManagement, T::Bitmap}, {F, T::OverlaySecondManagement, T::Full}}},
        {"rewritable overlay", Main,
         {{"FOverlayManagement", "FULLVARNISH"}, {"FOverlaySecondManagement", "FULLVARNISH"}, {"FRwManagement", "BMPREWRITE"},
          {"GPrintingMode", "RW_2IN1"}},
         {{F, T::OverlayManagement, T::Bitmap}, {F, T::OverlaySecondManagement, 0}}},
        {"overlay second family", Second, {{"FOverlayManagement", "FULLVARNISH"}, {"FOverlaySecondManagement", "FULLVARNISH"}},
         {{F, T::OverlayManagement, 0}, {F, T::OverlaySecondManagement, 0}}},
        {"uv premium front", Main,
         {{"BDualDeposite", "ON"}, {"FDualDeposite", "ON"}, {"FUvManagement", "BMPUV"}, {"GRibbonType", "RC_YMCFK"}, {"GUvPremium", "ON"}},
         {{F, T::UvPremium, 1}, {F, T::DualDeposit, 0}, {B, T::UvPremium, 0}, {B, T::DualDeposit, 1}}},
        {"uv premium back", Main,
         {{"BUvManagement", "BMPUV"}, {"FDualDeposite", "ON"}, {"GRibbonType", "RC_YMCFK"}, {"GUvPremium", "ON"}},
         {{FB, T::UvPremium, 1}, {F, T::DualDeposit, 1}, {B, T::DualDeposit, 0}}},
        {"uv premium off", Main,
         {{"FUvManagement", "BMPUV"}, {"FDualDeposite", "ON"}, {"GRibbonType", "RC_YMCFK"}, {"GUvPremium", "OFF"}},
         {{F, T::UvPremium, 0}, {F, T::DualDeposit, 1}}},
        {"uv premium other ribbon", Main, {{"FDualDeposite", "ON"}, {"FUvManagement", "BMPUV"}, {"GRibbonType", "RC_YMCK"}, {"GUvPremium", "ON"}},
         {{FB, T::UvPremium, 0}, {F, T::DualDeposit, 1}}},
        {"silver over uv", Second, {{"FSilverManagement", "BMPSILVER"}, {"FUvManagement", "BMPUV"}},
         {{FB, T::UvManagement, 0}, {F, T::SilverManagement, T::BmpSilver}, {B, T::SilverManagement, 0}}},
        {"silver main family", Main, {{"FSilverManagement", "BMPSILVER"}, {"FUvManagement", "FULLUV"}},
         {{F, T::UvManagement, T::FullUv}, {F, T::SilverManagement, 0}}},
        {"second family colour whatever the ribbon", Second, {{"GRibbonType", "RM_KBLACK"}, {"GPrintingMode", "RW_2IN1"}},
         {{FB, T::ColorMode, T::ColorPrinting}}},
        {"second family monochrome", Second, {{"BBlackPrinting", "ON"}, {"Duplex", "HORIZONTAL"}},
         {{F, T::ColorMode, T::ColorPrinting}, {B, T::ColorMode, T::MonochromePrinting}}},
        {"black printing main family", Main, {{"FBlackPrinting", "ON"}}, {{F, T::ColorMode, T::ColorPrinting}}},
    });
}

// IGSendIQLA alone sets the document key. With IFSendIQLA as well, the front takes the key and the
// document key reads 0. A front list of two numbers leaves the front at 0, and unset document IQLA
// values keep their default of 10.
TEST(Converters, IqlaSwitchesAndNoTransferKeys)
{
    // No-transfer areas clear the face's dual deposit with RC_YMCKI and leave it set with RC_YMCK.
    runRows({
        {"iqla general", Main, {{"IGSendIQLA", "ON"}}, {{D, T::SendIqla, 1}, {FB, T::SendIqla, 0}}},
        {"iqla front", Main, {{"IGSendIQLA", "ON"}, {"IFSendIQLA", "ON"}}, {{D, T::SendIqla, 0}, {F, T::SendIqla, 1}, {B, T::SendIqla, 0}}},
        {"iqla front list too short", Main, {{"IFIqla", "1;2"}, {"IFSendIQLA", "ON"}}, {{F, T::SendIqla, 0}}},
        {"iqla document values", Main, {{"IGIQLABY", "VAL5"}, {"IGIQLACC", "77"}}, {{D, T::IqlaBY, 5}, {D, T::IqlaCC, 77}, {D, T::IqlaCM, 10}}},
        {"no-transfer clears dual deposit", Main, {{"FDualDeposite", "ON"}, {"GRibbonType", "RC_YMCKI"}, {"IFNoTransferAreas", "1x2x3x4"}},
         {{F, T::DualDeposit, 0}}},
        {"no-transfer other ribbon", Main, {{"FDualDeposite", "ON"}, {"GRibbonType", "RC_YMCK"}, {"IFNoTransferAreas", "1x2x3x4"}},
         {{F, T::DualDeposit, 1}}},
    });
}

// One ConverterRun is converted three times, so each conversion must not depend on anything left
// by the one before.
TEST(Converters, FeaturesComeFromTheTextThenTheDefaults)
{
    // The defaults text alternates feature name and value lines.
    std::string defaults = "GRibbonType\nRM_KO\nFHalftoning\nTHRESHOLD\nPaperSize\nCR128X54\nDuplex\nHORIZONTAL\n";
    ConverterRun run(Main);
    // An empty value is present: the default is not consulted.
    ASSERT_EQ(run.convert({{"FHalftoning", ""}}, &defaults), 0);
    // RM_KO taken from the defaults gives ribbon 1, as the "ribbon KO" row does from the options.
    EXPECT_EQ(run.value(ConverterRun::Document, T::RibbonType), 1);
    // The empty FHalftoning wins over THRESHOLD in the defaults, so the front reads
    // ErrorDiffusion.
    EXPECT_EQ(run.value(ConverterRun::Front, T::Halftoning), T::ErrorDiffusion);
    // "PaperSize" is read from the options text only.
    EXPECT_EQ(run.value(ConverterRun::Front, T::CardWidth), 1016);
    // Duplex, unlike PaperSize, is taken from the defaults.
    EXPECT_EQ(run.value(ConverterRun::Card, T::DuplexMode), T::Duplex);

    // The options text wins over the defaults, and running again gives the same options.
    const tavtest::OptionPairs pairs = {{"GRibbonType", "RC_YMCKO"}, {"GSmoothing", "ADVSMOOTH"}, {"IFTextRegion", "1x2x3x4"}};
    // The options set the ribbon, smoothing and a text region; a snapshot of every key follows for
    // the repeat run to match.
    ASSERT_EQ(run.convert(pairs, &defaults), 0);
    std::vector<std::vector<int>> first;
    // first is indexed by set value in the final loop, which needs Document, Card, Front and Back
    // to be 0 to 3 in this order.
    for (auto set : {ConverterRun::Document, ConverterRun::Card, ConverterRun::Front, ConverterRun::Back}) {
        std::vector<int> values;
        // Key k lands at index k − 1, since keys start at 1.
        for (int key = 1; key <= T::kLastKey; ++key)
            values.push_back(run.value(set, key));
        first.push_back(values);
    }
    // RC_YMCKO from the options gives 0, over the defaults' RM_KO, which would give 1.
    EXPECT_EQ(first[0][T::RibbonType - 1], 0);
    // The same inputs again must give identical values in every set.
    ASSERT_EQ(run.convert(pairs, &defaults), 0);
    for (auto set : {ConverterRun::Document, ConverterRun::Card, ConverterRun::Front, ConverterRun::Back})
        for (int key = 1; key <= T::kLastKey; ++key)
            EXPECT_EQ(run.value(set, key), first[set][key - 1]) << "set " << set << " key " << key;
}

} // namespace Converters_test
