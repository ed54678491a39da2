/*
 * Maps each option key number to its name and to the option sets it belongs in, through one table
 * indexed directly by key. Ribbons are looked up in kRibbonCodes by name or by code. Compile-time
 * checks force row i to hold key i and the table to end at kLastKey, so keyName and keySets need
 * only a range check. Out-of-range keys give a null name and Sets::None. Both ribbon lookups scan
 * linearly and return the first matching row or null.
 */
#include "rasterprocessor/option/TavGdiOptions.h"

namespace tavprn::processor::raw::option {

namespace {

using Sets = TavGdiOptions::Sets;

// Keys without a name (0, 17 and 58) have a null name and Sets::None. keyName then returns null
// for them even though they are in range.
struct KeyRow {
    int key;
    const char* name;
    Sets sets;
};

// Row i holds key i.
constexpr KeyRow kKeyRows[] = {
    {0, nullptr, Sets::None},
    {1, "InputDataDepth", Sets::Faces},
    {2, "ResolutionX", Sets::BothFaces},
    {3, "ResolutionY", Sets::BothFaces},
    {4, "CustomForm", Sets::BothFaces},
    {5, "CardWidth", Sets::BothFaces},
    {6, "CardHeight", Sets::BothFaces},
    {7, "OutputDataDepth", Sets::BothFaces},
    {8, "OutputSmoothing", Sets::BothFaces},
    {9, "InputSmoothing", Sets::BothFaces},
    {10, "SmoothingKernel", Sets::BothFaces},
    {11, "SmoothingKernelValue", Sets::BothFaces},
    {12, "SendBlankPanel", Sets::BothFaces},
    {13, "ThresholdValue", Sets::PerFace},
    {14, "BlackLevelValue", Sets::PerFace},
    {15, "DarkLevelValue", Sets::PerFace},
    {16, "ColorProfileMode", Sets::PerFace},
    {17, nullptr, Sets::None},
    {18, "ColorProfileRendering", Sets::BothFaces},
    {19, "ColorMode", Sets::PerFace},
    {20, "BitmapColorMode", Sets::PerFace},
    {21, "BlackManagement", Sets::PerFace},
    {22, "OverlayManagement", Sets::PerFace},
    {23, "OverlaySecondManagement", Sets::PerFace},
    {24, "UvManagement", Sets::PerFace},
    {25, "DualDeposit", Sets::PerFace},
    {26, "UvPremium", Sets::Faces},
    {27, "SilverManagement", Sets::PerFace},
    {28, "PageRotate180", Sets::PerFace},
    {29, "Halftoning", Sets::PerFace},
    {30, "ColorContrast", Sets::PerFace},
    {31, "ColorBrightness", Sets::PerFace},
    {32, "GammaCorrection", Sets::PerFace},
    {33, "GammaFactor", Sets::PerFace},
    {34, "MonochromeContrast", Sets::PerFace},
    {35, "OverlayContrast", Sets::PerFace},
    {36, "UvContrast", Sets::PerFace},
    {37, "UvBrightness", Sets::PerFace},
    {38, "ShortPanelShift", Sets::BothFaces},
    {39, "ColorPanelShiftXS", Sets::BothFaces},
    {40, "ColorPanelShiftXE", Sets::BothFaces},
    {41, "MonoPanelShiftXS", Sets::BothFaces},
    {42, "MonoPanelShiftXE", Sets::BothFaces},
    {43, "OverlayPanelShiftXS", Sets::BothFaces},
    {44, "OverlayPanelShiftXE", Sets::BothFaces},
    {45, "OverlayPanelShiftYS", Sets::BothFaces},
    {46, "OverlayPanelShiftYE", Sets::BothFaces},
    {47, "ShortPanelManagement", Sets::BothFaces},
    {48, "ColorPanelManagement", Sets::BothFaces},
    {49, "MonoPanelManagement", Sets::BothFaces},
    {50, "OverlayPanelManagement", Sets::BothFaces},
    {51, "RwPrintingTemperature", Sets::PerFace},
    {52, "RwErasingTemperature", Sets::PerFace},
    {53, "RwPrintingSpeed", Sets::PerFace},
    {54, "RwErasingSpeed", Sets::PerFace},
    {55, "DriverType", Sets::Document},
    {56, "RegionPrintingMode", Sets::PerFace},
    {57, "DuplexMode", Sets::Card},
    {58, nullptr, Sets::None},
    {59, "PipeDetection", Sets::Document},
    {60, "MagCoercivity", Sets::Document},
    {61, "MagTrack1Encoding", Sets::Document},
    {62, "MagTrack2Encoding", Sets::Document},
    {63, "MagTrack3Encoding", Sets::Document},
    {64, "InputTray", Sets::Document},
    {65, "OutputTray", Sets::Document},
    {66, "RejectBox", Sets::Document},
    {67, "FeederConfiguration", Sets::Document},
    {68, "FeederPosition", Sets::Document},
    {69, "RibbonType", Sets::Document},
    {70, "TextRectangleError", Sets::Document},
    {71, "StrictPageSetup", Sets::BothFaces},
    {72, "SendSpoolerSession", Sets::Document},
    {73, "DisableAutoEject", Sets::Document},
    {74, "PrintStatusDisableMode", Sets::Document},
    {75, "BlackSubstitution", Sets::BothFaces},
    {76, "BlackSubstitutionValue1", Sets::BothFaces},
    {77, "BlackSubstitutionValue2", Sets::BothFaces},
    {78, "BlackSubstitutionValue3", Sets::BothFaces},
    {79, "SendIqla", Sets::DocumentPerFace},
    {80, "IqlaBY", Sets::Document},
    {81, "IqlaCY", Sets::Document},
    {82, "IqlaBM", Sets::Document},
    {83, "IqlaCM", Sets::Document},
    {84, "IqlaBC", Sets::Document},
    {85, "IqlaCC", Sets::Document},
    {86, "MonochromeSpeed", Sets::Document},
    {87, "CardPreloading", Sets::Document},
    {88, "PrintingMode", Sets::Document},
    {89, "RwCard", Sets::Document},
    {90, "DigitalScrambling", Sets::Card},
    {91, "CardThickness10Mil", Sets::Card},
    {92, "CoveringPixels", Sets::BothFaces},
    {93, "CoveringPixelsBrightness", Sets::BothFaces},
    {94, "CoveringPixelsThickness", Sets::BothFaces},
};

// Must be constexpr so the static_assert below can run it while compiling. It returns false at the
// first row whose key differs from its index.
constexpr bool rowsAreNumbered()
{
    for (int i = 0; i < static_cast<int>(sizeof kKeyRows / sizeof kKeyRows[0]); ++i)
        if (kKeyRows[i].key != i)
            return false;
    return true;
}
// Adding a key needs a new row carrying the next number and a matching kLastKey. Example: a row
// {95, ...} without raising kLastKey to 95 fails the size half of this check.
static_assert(rowsAreNumbered() && sizeof kKeyRows / sizeof kKeyRows[0] == TavGdiOptions::kLastKey + 1,
              "row i of the key table holds key i, for every key");
// Fixes kRibbonCodes at exactly 32 rows, so adding or removing a ribbon also means changing this
// check.
static_assert(sizeof TavGdiOptions::kRibbonCodes / sizeof TavGdiOptions::kRibbonCodes[0] == 32);

// Both lookups index kKeyRows by key, so this bound keeps a key past kLastKey from reading beyond
// the table's end.
bool inRange(int key)
{
    return key >= TavGdiOptions::kFirstKey && key <= TavGdiOptions::kLastKey;
}

} // namespace

const char* TavGdiOptions::keyName(int key)
{
    // Example: keyName(21) gives "BlackManagement", keyName(17) gives null even though 17 is in
    // range, and keyName(200) gives null from the range check.
    return inRange(key) ? kKeyRows[key].name : nullptr;
}

TavGdiOptions::Sets TavGdiOptions::keySets(int key)
{
    // Example: keySets(57) gives Sets::Card and keySets(79) gives Sets::DocumentPerFace. Unnamed
    // rows and out-of-range keys give Sets::None.
    return inRange(key) ? kKeyRows[key].sets : Sets::None;
}

const TavGdiOptions::RibbonCode* TavGdiOptions::ribbonByName(std::string_view name)
{
    // The string_view comparison checks contents and is case-sensitive. If two rows shared a name,
    // the earlier row would always win.
    for (const RibbonCode& row : kRibbonCodes)
        if (name == row.name)
            return &row;
    return nullptr;
}

const TavGdiOptions::RibbonCode* TavGdiOptions::ribbonByCode(int code)
{
    // Returns the first row carrying the code; a code that no row holds gives null.
    for (const RibbonCode& row : kRibbonCodes)
        if (row.code == code)
            return &row;
    return nullptr;
}

} // namespace tavprn::processor::raw::option
