// The value enumerations of the LIST settings. Each member is a number and a
// text; the texts, never the numbers, are what stores, print jobs and the
// exported functions carry, and one text may stand for different numbers in
// different enumerations. A member is named <Enumeration>_<TEXT>, so its
// identifier spells its text. Every enumeration has an int base, so that a
// number outside the list is a valid value that the conversions refuse.
//
// The conversions live in tavrel::AllSettings (toString, fromString) and the
// typed constructor in tavrel::Setting.
#pragma once

#include "src/ribbons/Ribbon.h"
#include "tavrel/tavrel_settings.h"

#include <concepts>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace tavrel {

// Print and panels.

enum BlackManagement : int {
    BlackManagement_NOBLACKPOINT = 0,
    BlackManagement_ALLBLACKPOINT = 1,
    BlackManagement_TEXTINBLACK = 2,
    BlackManagement_BMPBLACK = 3,
};

enum Halftoning : int {
    Halftoning_THRESHOLD = 0,
    Halftoning_FLOYD = 1,
    Halftoning_DITHERING = 2,
    Halftoning_CLUSTERED_DITHERING = 3,
};

enum OverlayManagement : int {
    OverlayManagement_NOVARNISH = 0,
    OverlayManagement_FULLVARNISH = 1,
    OverlayManagement_BMPVARNISH = 2,
};

enum RwManagement : int {
    RwManagement_WRITEONLY = 0,
    RwManagement_FULLREWRITE = 1,
    RwManagement_BMPREWRITE = 2,
};

enum UvManagement : int {
    UvManagement_NOUV = 0,
    UvManagement_BMPUV = 1,
};

enum FSilverManagement : int {
    FSilverManagement_NOSILVER = 0,
};

enum BSilverManagement : int {
    BSilverManagement_NOSILVER = 0,
};

enum RegionPrintingMode : int {
    RegionPrintingMode_RESIN = 0,
    RegionPrintingMode_BLACK_COMPOSITE = 1,
};

enum RegionOrientation : int {
    RegionOrientation_LANDSCAPE = 0,
    RegionOrientation_PORTRAIT = 1,
};

enum Smoothing : int {
    Smoothing_STDSMOOTH = 0,
    Smoothing_ADVSMOOTH = 1,
    Smoothing_NOSMOOTH = 2,
};

enum GShortPanelManagement : int {
    GShortPanelManagement_AUTO = 0,
    GShortPanelManagement_CUSTOM = 1,
    GShortPanelManagement_OFF = 2,
};

enum GPrintingMode : int {
    GPrintingMode_D2T2 = 0,
    GPrintingMode_RW_2IN1 = 1,
};

/// Rewritable-card kinds, values of the "GRwCard" setting.
enum GRwCard : int {
    GRwCard_MBLACK = 0,
    GRwCard_MBLUE = 1,
    GRwCard_CUSTOM_FRONT = 2,
    GRwCard_CUSTOM_DUPLEX = 3,
};

// Colour profiles.

enum ColorProfileName : int {
    ColorProfileName_ADOBEPROFILE = 0,
    ColorProfileName_STDPROFILE = 1,
};

enum ColorProfileMode : int {
    ColorProfileMode_NOPROFILE = 0,
    ColorProfileMode_DRIVERPROFILE = 1,
    ColorProfileMode_CUSTOM = 2,
};

/// The global colour-profile mode: the per-face modes and DEPRECATED.
enum ColorProfileModeLegacy : int {
    ColorProfileModeLegacy_NOPROFILE = 0,
    ColorProfileModeLegacy_DRIVERPROFILE = 1,
    ColorProfileModeLegacy_CUSTOM = 2,
    ColorProfileModeLegacy_DEPRECATED = 3,
};

enum GColorProfileRendering : int {
    GColorProfileRendering_PERCEPTUAL = 0,
    GColorProfileRendering_SATURATION = 1,
};

// Ribbon and duplex. The duplex kinds of the ribbon catalogue
// (tavrel::Ribbon::Duplex) are the values of "GDuplexType"; tavrel::Duplex is
// the page duplex of "Duplex".

/// Ribbon codes. The numbers are this enumeration's own, not the ribbon type
/// codes printers report; the two meet in the text, a ribbon's GPD code.
enum GRibbonType : int {
    GRibbonType_RC_YMCKI = 0,
    GRibbonType_RC_YMCKKI = 1,
    GRibbonType_RC_YMCFK = 2,
    GRibbonType_RC_YMCK = 3,
    GRibbonType_RC_YMCKK = 4,
    GRibbonType_RC_YMCKO = 5,
    GRibbonType_RC_YMCKOS = 6,
    GRibbonType_RC_YMCKOS13 = 7,
    GRibbonType_RC_YMCKOK = 8,
    GRibbonType_RC_YMCKOKS13 = 9,
    GRibbonType_RC_YMCKOKOS = 10,
    GRibbonType_RC_YMCKOO = 11,
    GRibbonType_RM_KO = 12,
    GRibbonType_RM_KBLACK = 13,
    GRibbonType_RM_KWHITE = 14,
    GRibbonType_RM_KRED = 15,
    GRibbonType_RM_KGREEN = 16,
    GRibbonType_RM_KBLUE = 17,
    GRibbonType_RM_KSCRATCH = 18,
    GRibbonType_RM_KMETALSILVER = 19,
    GRibbonType_RM_KMETALGOLD = 20,
    GRibbonType_RM_KSIGNATURE = 21,
    GRibbonType_RM_KWAX = 22,
    GRibbonType_RM_KPREMIUM = 23,
    GRibbonType_RM_KRMS = 24,
    GRibbonType_RM_HOLO = 25,
    GRibbonType_RM_SOKO = 26,
    GRibbonType_RM_SO = 27,
    GRibbonType_RC_YMCK_A = 28,
    GRibbonType_RC_YMCKK_A = 29,
    GRibbonType_RC_YMCKI_A = 30,
    GRibbonType_RC_YMCKH_A = 31,
    GRibbonType_RC_YMCFK_A = 32,
    GRibbonType_RC_YMCKSI_A = 33,
    GRibbonType_RM_KBLACK_R = 34,
};

enum Duplex : int {
    Duplex_NONE = 0,
    Duplex_HORIZONTAL = 1,
};

// Trays and feeders.

enum GInputTray : int {
    GInputTray_PRINTER = 0,
    GInputTray_FEEDER = 1,
    GInputTray_AUTO = 2,
    GInputTray_MANUAL = 3,
    GInputTray_HOPPER = 4,
    GInputTray_BEZEL = 5,
};

enum GOutputTray : int {
    GOutputTray_PRINTER = 0,
    GOutputTray_HOPPER = 1,
    GOutputTray_REAR = 2,
    GOutputTray_MANUAL = 3,
    GOutputTray_REJECT = 4,
    GOutputTray_BEZEL = 5,
};

enum GRejectBox : int {
    GRejectBox_PRINTER = 0,
    GRejectBox_DEFAULTREJECT = 1,
    GRejectBox_HOPPER = 2,
    GRejectBox_MANUAL = 3,
    GRejectBox_REJECT = 4,
    GRejectBox_BEZEL = 5,
};

enum GFeederCfg : int {
    GFeederCfg_PRINTER = 0,
    GFeederCfg_AUTO = 1,
    GFeederCfg_FEEDERA = 2,
    GFeederCfg_FEEDERB = 3,
    GFeederCfg_FEEDERC = 4,
    GFeederCfg_FEEDERD = 5,
    GFeederCfg_ALTERNATE = 6,
    GFeederCfg_FEEDER1 = 7,
    GFeederCfg_FEEDER2 = 8,
    GFeederCfg_FEEDER3 = 9,
    GFeederCfg_FEEDER4 = 10,
    GFeederCfg_NONE = 11,
};

enum GFeederPos : int {
    GFeederPos_PRINTER = 0,
    GFeederPos_FEEDERA = 1,
    GFeederPos_FEEDERB = 2,
    GFeederPos_FEEDERC = 3,
    GFeederPos_FEEDERD = 4,
    GFeederPos_MIDDLE = 5,
    GFeederPos_OFF = 6,
};

// Magnetic stripe.

enum GMagCoercivity : int {
    GMagCoercivity_OFF = 0,
    GMagCoercivity_LOCO = 1,
    GMagCoercivity_HICO = 2,
};

enum MagEncoding : int {
    MagEncoding_ISO1 = 0,
    MagEncoding_ISO2 = 1,
    MagEncoding_ISO3 = 2,
    MagEncoding_SIPASS = 3,
    MagEncoding_C2 = 4,
    MagEncoding_JIS2 = 5,
    MagEncoding_C4 = 6,
    MagEncoding_NONE = 7,
};

// Page.

enum Orientation : int {
    Orientation_LANDSCAPE_CC90 = 0,
    Orientation_PORTRAIT = 1,
};

enum Resolution : int {
    Resolution_DPI300260 = 0,
    Resolution_DPI300 = 1,
    Resolution_DPI600300 = 2,
    Resolution_DPI600 = 3,
    Resolution_DPI1200300 = 4,
};

enum PaperSize : int {
    PaperSize_CR80 = 0,
    PaperSize_ISOCR80 = 1,
    PaperSize_CR120X50 = 2,
    PaperSize_CR150X50 = 3,
    PaperSize_KELVORACR80 = 4,
};

// Other.

enum GPipeDetection : int {
    GPipeDetection_OFF = 0,
    GPipeDetection_DEFAULT = 1,
    GPipeDetection_CUSTOM = 2,
};

enum IGMonoReaderType : int {
    IGMonoReaderType_REG = 0,
    IGMonoReaderType_FILE = 1,
};

// Card scanner.

enum QIScanImageDepth : int {
    QIScanImageDepth_BPP8 = 0,
    QIScanImageDepth_BPP16 = 1,
    QIScanImageDepth_BPP24 = 2,
    QIScanImageDepth_BPP32 = 3,
};

enum QIScanImageResolution : int {
    QIScanImageResolution_DPI300 = 0,
    QIScanImageResolution_DPI600 = 1,
};

enum QIScanImageFileFormat : int {
    QIScanImageFileFormat_JPG = 0,
    QIScanImageFileFormat_BMP = 1,
    QIScanImageFileFormat_PNG = 2,
};

enum QIScanCardSides : int {
    QIScanCardSides_FRONT_BACK = 0,
    QIScanCardSides_FRONT_ONLY = 1,
    QIScanCardSides_BACK_ONLY = 2,
};

/// On and off, the vocabulary of twenty keys; 0 is on. These two texts are
/// also what Setting::SetValue(bool) writes into any LIST setting.
enum OnOff : int {
    OnOff_ON = 0,
    OnOff_OFF = 1,
};

// The 37 value enumerations, once: X(identifier, type). Every list over them
// (the conversions, the typed constructors, the key map) is made from this one.
#define TAVREL_SETTING_VALUE_ENUMS(X)                                                                                  \
    X(BlackManagement, ::tavrel::BlackManagement)                                                                      \
    X(Halftoning, ::tavrel::Halftoning)                                                                                \
    X(OverlayManagement, ::tavrel::OverlayManagement)                                                                  \
    X(RwManagement, ::tavrel::RwManagement)                                                                            \
    X(UvManagement, ::tavrel::UvManagement)                                                                            \
    X(FSilverManagement, ::tavrel::FSilverManagement)                                                                  \
    X(BSilverManagement, ::tavrel::BSilverManagement)                                                                  \
    X(RegionPrintingMode, ::tavrel::RegionPrintingMode)                                                                \
    X(RegionOrientation, ::tavrel::RegionOrientation)                                                                  \
    X(Smoothing, ::tavrel::Smoothing)                                                                                  \
    X(GShortPanelManagement, ::tavrel::GShortPanelManagement)                                                          \
    X(GPrintingMode, ::tavrel::GPrintingMode)                                                                          \
    X(GRwCard, ::tavrel::GRwCard)                                                                                      \
    X(ColorProfileName, ::tavrel::ColorProfileName)                                                                    \
    X(ColorProfileMode, ::tavrel::ColorProfileMode)                                                                    \
    X(ColorProfileModeLegacy, ::tavrel::ColorProfileModeLegacy)                                                        \
    X(GColorProfileRendering, ::tavrel::GColorProfileRendering)                                                        \
    X(GRibbonType, ::tavrel::GRibbonType)                                                                              \
    X(RibbonDuplex, ::tavrel::Ribbon::Duplex)                                                                          \
    X(Duplex, ::tavrel::Duplex)                                                                                        \
    X(GInputTray, ::tavrel::GInputTray)                                                                                \
    X(GOutputTray, ::tavrel::GOutputTray)                                                                              \
    X(GRejectBox, ::tavrel::GRejectBox)                                                                                \
    X(GFeederCfg, ::tavrel::GFeederCfg)                                                                                \
    X(GFeederPos, ::tavrel::GFeederPos)                                                                                \
    X(GMagCoercivity, ::tavrel::GMagCoercivity)                                                                        \
    X(MagEncoding, ::tavrel::MagEncoding)                                                                              \
    X(Orientation, ::tavrel::Orientation)                                                                              \
    X(Resolution, ::tavrel::Resolution)                                                                                \
    X(PaperSize, ::tavrel::PaperSize)                                                                                  \
    X(GPipeDetection, ::tavrel::GPipeDetection)                                                                        \
    X(IGMonoReaderType, ::tavrel::IGMonoReaderType)                                                                    \
    X(QIScanImageDepth, ::tavrel::QIScanImageDepth)                                                                    \
    X(QIScanImageResolution, ::tavrel::QIScanImageResolution)                                                          \
    X(QIScanImageFileFormat, ::tavrel::QIScanImageFileFormat)                                                          \
    X(QIScanCardSides, ::tavrel::QIScanCardSides)                                                                      \
    X(OnOff, ::tavrel::OnOff)

/// One id per value enumeration, in the order of the list above; None for a
/// key that takes its value from no enumeration.
enum class ValueEnum : int {
    None = -1,
#define TAVREL_VALUE_ENUM_ID(id, type) id,
    TAVREL_SETTING_VALUE_ENUMS(TAVREL_VALUE_ENUM_ID)
#undef TAVREL_VALUE_ENUM_ID
        Count
};

namespace detail {
template <typename E>
inline constexpr ValueEnum valueEnumIdOf = ValueEnum::None;
#define TAVREL_VALUE_ENUM_TRAIT(id, type)                                                                              \
    template <>                                                                                                        \
    inline constexpr ValueEnum valueEnumIdOf<type> = ValueEnum::id;
TAVREL_SETTING_VALUE_ENUMS(TAVREL_VALUE_ENUM_TRAIT)
#undef TAVREL_VALUE_ENUM_TRAIT
} // namespace detail

/// The 37 value enumerations and nothing else.
template <typename E>
concept SettingValueEnum = detail::valueEnumIdOf<E> != ValueEnum::None;

/// The id of a value enumeration type.
template <SettingValueEnum E>
inline constexpr ValueEnum valueEnumId = detail::valueEnumIdOf<E>;

/// The enumeration whose texts are the values of `key` (the LIST keys of the
/// master catalogue); None for any other key or number.
ValueEnum valueEnumOf(tavsettings_key_e key);

/// The enumeration's identifier ("OnOff", "RibbonDuplex" ...); null for None
/// or a number outside the list.
const char* valueEnumName(ValueEnum id);

/// Calls `f(std::type_identity<E>{})` with the type of the enumeration `id`
/// and answers its result. Throws std::invalid_argument for None or a number
/// outside the list.
template <typename F>
decltype(auto) visitValueEnum(ValueEnum id, F&& f)
{
    switch (id) {
#define TAVREL_VALUE_ENUM_CASE(id, type)                                                                               \
    case ValueEnum::id:                                                                                                \
        return std::forward<F>(f)(std::type_identity<type>{});
        TAVREL_SETTING_VALUE_ENUMS(TAVREL_VALUE_ENUM_CASE)
#undef TAVREL_VALUE_ENUM_CASE
    default:
        break;
    }
    throw std::invalid_argument("not a value enumeration");
}

} // namespace tavrel
