// The catalogue of job option keys and value constants.
//
// The option converters turn a job's driver options into integer options,
// keyed by `Keys` (1 to 94) in four sets (document, card, front face, back
// face); every later stage reads only these integers. A key never written
// reads 0 in every set. The numbers are fixed: the later stages compare
// against them.
#pragma once

#include <string_view>

namespace tavprn::processor::raw::option {

class TavGdiOptions {
public:
    TavGdiOptions() = delete;

    enum Keys : int {
        InputDataDepth = 1,
        ResolutionX = 2,
        ResolutionY = 3,
        CustomForm = 4,
        CardWidth = 5,
        CardHeight = 6,
        OutputDataDepth = 7,
        OutputSmoothing = 8,
        InputSmoothing = 9,
        SmoothingKernel = 10,
        SmoothingKernelValue = 11,
        SendBlankPanel = 12,
        ThresholdValue = 13,
        BlackLevelValue = 14,
        DarkLevelValue = 15,
        ColorProfileMode = 16,
        // 17: never written
        ColorProfileRendering = 18,
        ColorMode = 19,
        BitmapColorMode = 20,
        BlackManagement = 21,
        OverlayManagement = 22,
        OverlaySecondManagement = 23,
        UvManagement = 24,
        DualDeposit = 25,
        UvPremium = 26,
        SilverManagement = 27,
        PageRotate180 = 28,
        Halftoning = 29,
        ColorContrast = 30,
        ColorBrightness = 31,
        GammaCorrection = 32,
        GammaFactor = 33,
        MonochromeContrast = 34,
        OverlayContrast = 35,
        UvContrast = 36,
        UvBrightness = 37,
        ShortPanelShift = 38,
        ColorPanelShiftXS = 39,
        ColorPanelShiftXE = 40,
        MonoPanelShiftXS = 41,
        MonoPanelShiftXE = 42,
        OverlayPanelShiftXS = 43,
        OverlayPanelShiftXE = 44,
        OverlayPanelShiftYS = 45,
        OverlayPanelShiftYE = 46,
        ShortPanelManagement = 47,
        ColorPanelManagement = 48,
        MonoPanelManagement = 49,
        OverlayPanelManagement = 50,
        RwPrintingTemperature = 51,
        RwErasingTemperature = 52,
        RwPrintingSpeed = 53,
        RwErasingSpeed = 54,
        DriverType = 55,
        RegionPrintingMode = 56,
        DuplexMode = 57,
        // 58: never written
        PipeDetection = 59,
        MagCoercivity = 60,
        MagTrack1Encoding = 61,
        MagTrack2Encoding = 62,
        MagTrack3Encoding = 63,
        InputTray = 64,
        OutputTray = 65,
        RejectBox = 66,
        FeederConfiguration = 67,
        FeederPosition = 68,
        RibbonType = 69,
        TextRectangleError = 70,
        StrictPageSetup = 71,
        SendSpoolerSession = 72,
        DisableAutoEject = 73,
        PrintStatusDisableMode = 74,
        BlackSubstitution = 75,
        BlackSubstitutionValue1 = 76,
        BlackSubstitutionValue2 = 77,
        BlackSubstitutionValue3 = 78,
        SendIqla = 79,
        IqlaBY = 80,
        IqlaCY = 81,
        IqlaBM = 82,
        IqlaCM = 83,
        IqlaBC = 84,
        IqlaCC = 85,
        MonochromeSpeed = 86,
        CardPreloading = 87,
        PrintingMode = 88,
        RwCard = 89,
        DigitalScrambling = 90,
        CardThickness10Mil = 91,
        CoveringPixels = 92,
        CoveringPixelsBrightness = 93,
        CoveringPixelsThickness = 94,
    };
    static constexpr int kFirstKey = 1;
    static constexpr int kLastKey = 94;

    /// One numbering shared by all keys; 0 is "not set" or "off", 1 "on" for
    /// the switch keys; 0, 1, 25, 26 and 36 have no name.
    enum Values : int {
        Custom = 2,
        Auto = 3,
        SevenBitData = 4,
        EightBitData = 5,
        Duplex = 6,
        StdSmooth = 7,
        AdvSmooth = 8,
        Kernel5x5 = 9,
        Kernel7x7 = 10,
        Kernel9x9 = 11,
        ColorPrinting = 12,
        MonochromePrinting = 13,
        AllBlackPoint = 14,
        TextInBlack = 15,
        BmpBlack = 16,
        Dithering = 17,
        ErrorDiffusion = 18,
        Threshold = 19,
        ClusteredDithering = 20,
        Full = 21,
        Bitmap = 22,
        FullUv = 23,
        BmpUv = 24,
        BmpSilver = 27,
        NotStrict = 28,
        D2T2 = 29,
        Rw2In1 = 30,
        MBlue = 31,
        MBlack = 32,
        RBlack = 33,
        RwCustom = 34,
        DriverProfile = 35,
        Perceptual = 37,
        Saturation = 38,
        DriverDefault = 39,
        DriverObrisa = 40,
        DriverPelmar = 41,
        DriverSolvenRw = 42,
        DriverVostral = 43,
        StdCovering = 44,
        AdvCovering = 45,
        RegionStandard = 46,
        BlackComposite = 47,
    };

    /// The option sets a key is written to.
    enum class Sets {
        None,             ///< never written (17, 58)
        Faces,            ///< the face sets, by a later stage, not by a converter (1, 26)
        BothFaces,        ///< one value into both face sets
        PerFace,          ///< front set from the front feature, back set from the back feature
        Document,
        Card,
        DocumentPerFace,  ///< document set and each face set (79)
    };

    /// The key's name ("ResolutionX"), or null outside 1 to 94 and for 17 and 58.
    static const char* keyName(int key);
    /// The sets of a key (`Sets::None` outside 1 to 94).
    static Sets keySets(int key);

    /// Codes of the magnetic encodings (keys 61 to 63).
    enum MagEncoding : int {
        MagNone = 0,
        MagIso1 = 1,
        MagIso2 = 2,
        MagIso3 = 3,
        MagSipass = 4,
        MagC2 = 5,
        MagJis2 = 6,
        MagC4 = 7,
        MagJis1 = 8,
    };
    /// Key 60: the letters "h" (high coercivity) and "l" (low).
    static constexpr int kHiCo = 'h';
    static constexpr int kLoCo = 'l';

    /// The character codes later stages put into printer commands (keys 64 to
    /// 68 and 87); which option text selects each is the converters' business.
    /// The second family stores small numbers instead: 1 or 0 for key 64, 1
    /// to 4 for keys 65 and 66.
    static constexpr std::string_view kInputTrayCodes = "FMBIR";
    static constexpr std::string_view kOutputTrayCodes = "DMRIK";
    static constexpr std::string_view kOutputTrayLegacyCodes = "am"; ///< key 55 = 42
    static constexpr std::string_view kRejectBoxCodes = "DMRIK";
    static constexpr std::string_view kFeederConfigurationCodes = "0a1234ABCD";
    static constexpr std::string_view kFeederPositionCodes = "0ABCDS";
    static constexpr std::string_view kCardPreloadingLegacyCodes = "dpmcs"; ///< key 55 = 43
    static constexpr int kCardPreloadingLegacyDefault = 'p';
    static constexpr std::string_view kCardPreloadingCodes = "ED";
    static constexpr int kCardPreloadingDefault = 'D';

    /// Key 69's ribbon codes, a numbering of their own (not the SDK's ribbon
    /// types); the option texts are "RC_" or "RM_" and the name.
    struct RibbonCode {
        const char* name;
        int code;
        bool monochrome;
    };
    static constexpr RibbonCode kRibbonCodes[] = {
        {"YMCKO", 0, false},       {"YMCK", 1000, false},    {"YMCKK", 1001, false},
        {"YMCFK", 1002, false},    {"YMCKH", 1003, false},   {"YMCKI", 1004, false},
        {"YMCKKI", 1005, false},   {"YMCKOS", 3, false},     {"YMCKOK", 4, false},
        {"YMCKOS13", 5, false},    {"YMCKOKS13", 9, false},  {"YMCKOKOS", 10, false},
        {"YMCKOO", 13, false},     {"YMCKOOS", 15, false},   {"KO", 1, true},
        {"SOKO", 12, true},        {"KOO", 14, true},        {"SO", 16, true},
        {"KBLACK", 100, true},     {"KBLUE", 101, true},     {"KGREEN", 102, true},
        {"KRED", 103, true},       {"KWHITE", 105, true},    {"KMETALGOLD", 106, true},
        {"KMETALSILVER", 107, true}, {"KSCRATCH", 108, true}, {"KWAX", 112, true},
        {"KSIGNATURE", 114, true}, {"KPREMIUM", 115, true},  {"KRMS", 116, true},
        {"HOLO", 91, true},        {"KBLACK_R", 1100, true},
    };
    /// The second family's default ribbon code (YMCK).
    static constexpr int kKelDefaultRibbon = 1000;

    /// The row of a ribbon name (exact, case-sensitive), or null.
    static const RibbonCode* ribbonByName(std::string_view name);
    /// The row of a ribbon code, or null.
    static const RibbonCode* ribbonByCode(int code);
};

} // namespace tavprn::processor::raw::option
