/*
 * Converts each settings enumeration to and from its member texts, and maps setting keys to their
 * enumeration. The MEMBERS rows define one membersOf overload per enumeration; texts<E> builds a
 * map from them on first use. toString looks a value up in that map; fromString scans the map for
 * an exact text. The key-to-enumeration table and the enumeration names are checked and built at
 * compile time. Explicit instantiations at the end make toString and fromString available for
 * every enumeration in TAVREL_SETTING_VALUE_ENUMS.
 */
#include "src/settings/AllSettings.h"

#include <array>
#include <iterator>
#include <map>
#include <span>

namespace tavrel {

namespace {

// One row of an enumeration's table: a member and the text that toString gives and fromString
// accepts for it.
template <typename E>
struct Member {
    E value;
    const char* text;
};

// The members of each enumeration, in ascending number order, as constant
// rows; M(E, TEXT) names the member E_TEXT and gives it the text "TEXT".
#define M(E, text) {E##_##text, #text}
// Each use defines an overload of membersOf chosen by a std::type_identity<E> tag. The rows are a
// static constexpr array that lives for the whole program, so the span returned stays valid.
#define MEMBERS(E, ...)                                                                                                \
    [[maybe_unused]] std::span<const Member<E>> membersOf(std::type_identity<E>)                                       \
    {                                                                                                                  \
        static constexpr Member<E> rows[] = {__VA_ARGS__};                                                             \
        return rows;                                                                                                   \
    }

// M(BlackManagement, NOBLACKPOINT) expands to {BlackManagement_NOBLACKPOINT, "NOBLACKPOINT"}. The
// Ribbon::Duplex rows are spelled out by hand because its members, such as Ribbon::DUPLEX_CC, do
// not follow the E_TEXT pattern.
MEMBERS(BlackManagement, M(BlackManagement, NOBLACKPOINT), M(BlackManagement, ALLBLACKPOINT),
        M(BlackManagement, TEXTINBLACK), M(BlackManagement, BMPBLACK))
MEMBERS(Halftoning, M(Halftoning, THRESHOLD), M(Halftoning, FLOYD), M(Halftoning, DITHERING),
        M(Halftoning, CLUSTERED_DITHERING))
MEMBERS(OverlayManagement, M(OverlayManagement, NOVARNISH), M(OverlayManagement, FULLVARNISH),
        M(OverlayManagement, BMPVARNISH))
MEMBERS(RwManagement, M(RwManagement, WRITEONLY), M(RwManagement, FULLREWRITE), M(RwManagement, BMPREWRITE))
MEMBERS(UvManagement, M(UvManagement, NOUV), M(UvManagement, BMPUV))
MEMBERS(FSilverManagement, M(FSilverManagement, NOSILVER))
MEMBERS(BSilverManagement, M(BSilverManagement, NOSILVER))
MEMBERS(RegionPrintingMode, M(RegionPrintingMode, RESIN), M(RegionPrintingMode, BLACK_COMPOSITE))
MEMBERS(RegionOrientation, M(RegionOrientation, LANDSCAPE), M(RegionOrientation, PORTRAIT))
MEMBERS(Smoothing, M(Smoothing, STDSMOOTH), M(Smoothing, ADVSMOOTH), M(Smoothing, NOSMOOTH))
MEMBERS(GShortPanelManagement, M(GShortPanelManagement, AUTO), M(GShortPanelManagement, CUSTOM),
        M(GShortPanelManagement, OFF))
MEMBERS(GPrintingMode, M(GPrintingMode, D2T2), M(GPrintingMode, RW_2IN1))
MEMBERS(GRwCard, M(GRwCard, MBLACK), M(GRwCard, MBLUE), M(GRwCard, CUSTOM_FRONT), M(GRwCard, CUSTOM_DUPLEX))
MEMBERS(ColorProfileName, M(ColorProfileName, ADOBEPROFILE), M(ColorProfileName, STDPROFILE))
MEMBERS(ColorProfileMode, M(ColorProfileMode, NOPROFILE), M(ColorProfileMode, DRIVERPROFILE),
        M(ColorProfileMode, CUSTOM))
MEMBERS(ColorProfileModeLegacy, M(ColorProfileModeLegacy, NOPROFILE), M(ColorProfileModeLegacy, DRIVERPROFILE),
        M(ColorProfileModeLegacy, CUSTOM), M(ColorProfileModeLegacy, DEPRECATED))
MEMBERS(GColorProfileRendering, M(GColorProfileRendering, PERCEPTUAL), M(GColorProfileRendering, SATURATION))
MEMBERS(GRibbonType, M(GRibbonType, RC_YMCKI), M(GRibbonType, RC_YMCKKI), M(GRibbonType, RC_YMCFK),
        M(GRibbonType, RC_YMCK), M(GRibbonType, RC_YMCKK), M(GRibbonType, RC_YMCKO), M(GRibbonType, RC_YMCKOS),
        M(GRibbonType, RC_YMCKOS13), M(GRibbonType, RC_YMCKOK), M(GRibbonType, RC_YMCKOKS13),
        M(GRibbonType, RC_YMCKOKOS), M(GRibbonType, RC_YMCKOO), M(GRibbonType, RM_KO), M(GRibbonType, RM_KBLACK),
        M(GRibbonType, RM_KWHITE), M(GRibbonType, RM_KRED), M(GRibbonType, RM_KGREEN), M(GRibbonType, RM_KBLUE),
        M(GRibbonType, RM_KSCRATCH), M(GRibbonType, RM_KMETALSILVER), M(GRibbonType, RM_KMETALGOLD),
        M(GRibbonType, RM_KSIGNATURE), M(GRibbonType, RM_KWAX), M(GRibbonType, RM_KPREMIUM), M(GRibbonType, RM_KRMS),
        M(GRibbonType, RM_HOLO), M(GRibbonType, RM_SOKO), M(GRibbonType, RM_SO), M(GRibbonType, RC_YMCK_A),
        M(GRibbonType, RC_YMCKK_A), M(GRibbonType, RC_YMCKI_A), M(GRibbonType, RC_YMCKH_A), M(GRibbonType, RC_YMCFK_A),
        M(GRibbonType, RC_YMCKSI_A), M(GRibbonType, RM_KBLACK_R))
MEMBERS(Ribbon::Duplex, {Ribbon::DUPLEX_CC, "DUPLEX_CC"}, {Ribbon::DUPLEX_CM, "DUPLEX_CM"},
        {Ribbon::DUPLEX_MC, "DUPLEX_MC"}, {Ribbon::DUPLEX_MM, "DUPLEX_MM"})
MEMBERS(Duplex, M(Duplex, NONE), M(Duplex, HORIZONTAL))
MEMBERS(GInputTray, M(GInputTray, PRINTER), M(GInputTray, FEEDER), M(GInputTray, AUTO), M(GInputTray, MANUAL),
        M(GInputTray, HOPPER), M(GInputTray, BEZEL))
MEMBERS(GOutputTray, M(GOutputTray, PRINTER), M(GOutputTray, HOPPER), M(GOutputTray, REAR), M(GOutputTray, MANUAL),
        M(GOutputTray, REJECT), M(GOutputTray, BEZEL))
MEMBERS(GRejectBox, M(GRejectBox, PRINTER), M(GRejectBox, DEFAULTREJECT), M(GRejectBox, HOPPER), M(GRejectBox, MANUAL),
        M(GRejectBox, REJECT), M(GRejectBox, BEZEL))
MEMBERS(GFeederCfg, M(GFeederCfg, PRINTER), M(GFeederCfg, AUTO), M(GFeederCfg, FEEDERA), M(GFeederCfg, FEEDERB),
        M(GFeederCfg, FEEDERC), M(GFeederCfg, FEEDERD), M(GFeederCfg, ALTERNATE), M(GFeederCfg, FEEDER1),
        M(GFeederCfg, FEEDER2), M(GFeederCfg, FEEDER3), M(GFeederCfg, FEEDER4), M(GFeederCfg, NONE))
MEMBERS(GFeederPos, M(GFeederPos, PRINTER), M(GFeederPos, FEEDERA), M(GFeederPos, FEEDERB), M(GFeederPos, FEEDERC),
        M(GFeederPos, FEEDERD), M(GFeederPos, MIDDLE), M(GFeederPos, OFF))
MEMBERS(GMagCoercivity, M(GMagCoercivity, OFF), M(GMagCoercivity, LOCO), M(GMagCoercivity, HICO))
MEMBERS(MagEncoding, M(MagEncoding, ISO1), M(MagEncoding, ISO2), M(MagEncoding, ISO3), M(MagEncoding, SIPASS),
        M(MagEncoding, C2), M(MagEncoding, JIS2), M(MagEncoding, C4), M(MagEncoding, NONE))
MEMBERS(Orientation, M(Orientation, LANDSCAPE_CC90), M(Orientation, PORTRAIT))
MEMBERS(Resolution, M(Resolution, DPI300260), M(Resolution, DPI300), M(Resolution, DPI600300), M(Resolution, DPI600),
        M(Resolution, DPI1200300))
MEMBERS(PaperSize, M(PaperSize, CR80), M(PaperSize, ISOCR80), M(PaperSize, CR120X50), M(PaperSize, CR150X50),
        M(PaperSize, KELVORACR80))
MEMBERS(GPipeDetection, M(GPipeDetection, OFF), M(GPipeDetection, DEFAULT), M(GPipeDetection, CUSTOM))
MEMBERS(IGMonoReaderType, M(IGMonoReaderType, REG), M(IGMonoReaderType, FILE))
MEMBERS(QIScanImageDepth, M(QIScanImageDepth, BPP8), M(QIScanImageDepth, BPP16), M(QIScanImageDepth, BPP24),
        M(QIScanImageDepth, BPP32))
MEMBERS(QIScanImageResolution, M(QIScanImageResolution, DPI300), M(QIScanImageResolution, DPI600))
MEMBERS(QIScanImageFileFormat, M(QIScanImageFileFormat, JPG), M(QIScanImageFileFormat, BMP),
        M(QIScanImageFileFormat, PNG))
MEMBERS(QIScanCardSides, M(QIScanCardSides, FRONT_BACK), M(QIScanCardSides, FRONT_ONLY), M(QIScanCardSides, BACK_ONLY))
MEMBERS(OnOff, M(OnOff, ON), M(OnOff, OFF))

#undef MEMBERS
#undef M

const std::string& emptyText()
{
    // Never destroyed, like every static object of this file: threads may still use them while the process exits.
    static const auto& empty = *new const std::string();
    // toString returns this for a value that has no row, so callers always receive a reference
    // that stays valid.
    return empty;
}

// The text table of E: built on first use under the runtime's one-time
// initialisation (a build that throws leaves no table, and the next call
// builds again), read-only afterwards, destroyed at exit.
template <typename E>
const std::map<E, std::string>& texts()
{
    // A lambda fills a local map that initialises the heap copy. Emplace keeps the first row of a
    // value, so a value listed twice keeps its first text.
    static const auto& table = *new const std::map<E, std::string>([] {
        std::map<E, std::string> t;
        for (const Member<E>& m : membersOf(std::type_identity<E>{}))
            t.emplace(m.value, m.text);
        return t;
    }());
    return table;
}

// The LIST keys of each enumeration.
struct KeyEnum {
    // The setting key, whose number also indexes kEnumByKey.
    tavsettings_key_e key;
    // The enumeration whose texts the key's values take.
    ValueEnum values;
};

// Several keys share one enumeration, for example the front and back variants of a management key.
constexpr KeyEnum kKeyEnums[] = {
    {TAVSETTINGS_KEY_BBlackManagement, ValueEnum::BlackManagement},
    {TAVSETTINGS_KEY_FBlackManagement, ValueEnum::BlackManagement},
    {TAVSETTINGS_KEY_BHalftoning, ValueEnum::Halftoning},
    {TAVSETTINGS_KEY_FHalftoning, ValueEnum::Halftoning},
    {TAVSETTINGS_KEY_BOverlayManagement, ValueEnum::OverlayManagement},
    {TAVSETTINGS_KEY_BOverlaySecondManagement, ValueEnum::OverlayManagement},
    {TAVSETTINGS_KEY_FOverlayManagement, ValueEnum::OverlayManagement},
    {TAVSETTINGS_KEY_FOverlaySecondManagement, ValueEnum::OverlayManagement},
    {TAVSETTINGS_KEY_BRwManagement, ValueEnum::RwManagement},
    {TAVSETTINGS_KEY_FRwManagement, ValueEnum::RwManagement},
    {TAVSETTINGS_KEY_BUvManagement, ValueEnum::UvManagement},
    {TAVSETTINGS_KEY_FUvManagement, ValueEnum::UvManagement},
    {TAVSETTINGS_KEY_FSilverManagement, ValueEnum::FSilverManagement},
    {TAVSETTINGS_KEY_BSilverManagement, ValueEnum::BSilverManagement},
    {TAVSETTINGS_KEY_IBRegionPrintingMode, ValueEnum::RegionPrintingMode},
    {TAVSETTINGS_KEY_IFRegionPrintingMode, ValueEnum::RegionPrintingMode},
    {TAVSETTINGS_KEY_IGRegionOrientation, ValueEnum::RegionOrientation},
    {TAVSETTINGS_KEY_GSmoothing, ValueEnum::Smoothing},
    {TAVSETTINGS_KEY_IPostSmoothing, ValueEnum::Smoothing},
    {TAVSETTINGS_KEY_GShortPanelManagement, ValueEnum::GShortPanelManagement},
    {TAVSETTINGS_KEY_GPrintingMode, ValueEnum::GPrintingMode},
    {TAVSETTINGS_KEY_GRwCard, ValueEnum::GRwCard},
    {TAVSETTINGS_KEY_IBColorProfile, ValueEnum::ColorProfileName},
    {TAVSETTINGS_KEY_IFColorProfile, ValueEnum::ColorProfileName},
    {TAVSETTINGS_KEY_GColorProfile, ValueEnum::ColorProfileName},
    {TAVSETTINGS_KEY_IBColorProfileMode, ValueEnum::ColorProfileMode},
    {TAVSETTINGS_KEY_IFColorProfileMode, ValueEnum::ColorProfileMode},
    {TAVSETTINGS_KEY_GColorProfileMode, ValueEnum::ColorProfileModeLegacy},
    {TAVSETTINGS_KEY_GColorProfileRendering, ValueEnum::GColorProfileRendering},
    {TAVSETTINGS_KEY_GRibbonType, ValueEnum::GRibbonType},
    {TAVSETTINGS_KEY_GDuplexType, ValueEnum::RibbonDuplex},
    {TAVSETTINGS_KEY_Duplex, ValueEnum::Duplex},
    {TAVSETTINGS_KEY_GInputTray, ValueEnum::GInputTray},
    {TAVSETTINGS_KEY_GOutputTray, ValueEnum::GOutputTray},
    {TAVSETTINGS_KEY_GRejectBox, ValueEnum::GRejectBox},
    {TAVSETTINGS_KEY_GFeederCfg, ValueEnum::GFeederCfg},
    {TAVSETTINGS_KEY_GFeederPos, ValueEnum::GFeederPos},
    {TAVSETTINGS_KEY_GMagCoercivity, ValueEnum::GMagCoercivity},
    {TAVSETTINGS_KEY_GMagT1Encoding, ValueEnum::MagEncoding},
    {TAVSETTINGS_KEY_GMagT2Encoding, ValueEnum::MagEncoding},
    {TAVSETTINGS_KEY_GMagT3Encoding, ValueEnum::MagEncoding},
    {TAVSETTINGS_KEY_Orientation, ValueEnum::Orientation},
    {TAVSETTINGS_KEY_Resolution, ValueEnum::Resolution},
    {TAVSETTINGS_KEY_PaperSize, ValueEnum::PaperSize},
    {TAVSETTINGS_KEY_GPipeDetection, ValueEnum::GPipeDetection},
    {TAVSETTINGS_KEY_IGMonoReaderType, ValueEnum::IGMonoReaderType},
    {TAVSETTINGS_KEY_QIScanImageDepth, ValueEnum::QIScanImageDepth},
    {TAVSETTINGS_KEY_QIScanImageResolution, ValueEnum::QIScanImageResolution},
    {TAVSETTINGS_KEY_QIScanImageFileFormat, ValueEnum::QIScanImageFileFormat},
    {TAVSETTINGS_KEY_QIScanCardSides, ValueEnum::QIScanCardSides},
    {TAVSETTINGS_KEY_BDualDeposite, ValueEnum::OnOff},
    {TAVSETTINGS_KEY_BPageRotate180, ValueEnum::OnOff},
    {TAVSETTINGS_KEY_FDualDeposite, ValueEnum::OnOff},
    {TAVSETTINGS_KEY_FPageRotate180, ValueEnum::OnOff},
    {TAVSETTINGS_KEY_GCardPreloading, ValueEnum::OnOff},
    {TAVSETTINGS_KEY_GDigitalScrambling, ValueEnum::OnOff},
    {TAVSETTINGS_KEY_GHighQualityMode, ValueEnum::OnOff},
    {TAVSETTINGS_KEY_GUvPremium, ValueEnum::OnOff},
    {TAVSETTINGS_KEY_IBSendIQLA, ValueEnum::OnOff},
    {TAVSETTINGS_KEY_IFSendIQLA, ValueEnum::OnOff},
    {TAVSETTINGS_KEY_IG10milCardThickness, ValueEnum::OnOff},
    {TAVSETTINGS_KEY_IGSendIQLA, ValueEnum::OnOff},
    {TAVSETTINGS_KEY_IGSendSpoolerSession, ValueEnum::OnOff},
    {TAVSETTINGS_KEY_IGDisableAutoEject, ValueEnum::OnOff},
    {TAVSETTINGS_KEY_IGStrictPageSetup, ValueEnum::OnOff},
    {TAVSETTINGS_KEY_ISendBlankPanel, ValueEnum::OnOff},
    {TAVSETTINGS_KEY_FGamma, ValueEnum::OnOff},
    {TAVSETTINGS_KEY_BGamma, ValueEnum::OnOff},
    {TAVSETTINGS_KEY_FBlackPrinting, ValueEnum::OnOff},
    {TAVSETTINGS_KEY_BBlackPrinting, ValueEnum::OnOff},
};
// Pins the row count, so adding or removing a key means updating this number.
static_assert(std::size(kKeyEnums) == 70);

// The same rows indexed by key: None where a key has no enumeration, and a
// key listed twice fails the build.
constexpr std::array<ValueEnum, 167> kEnumByKey = [] {
    // One slot per key number below 167. A row whose key is 167 or more indexes past the array
    // during constant evaluation, which stops the build.
    std::array<ValueEnum, 167> byKey{};
    // fill makes every slot None, whatever number None has, rather than relying on
    // value-initialisation.
    byKey.fill(ValueEnum::None);
    for (const KeyEnum& row : kKeyEnums) {
        // A throw reached during constant evaluation is not a constant expression, so a duplicate
        // key turns into a compile error.
        if (byKey[row.key] != ValueEnum::None)
            throw "key listed twice";
        byKey[row.key] = row.values;
    }
    return byKey;
}();

// Built from the same X-macro as ValueEnum, so entry i is the spelling of the enumerator with
// number i.
constexpr const char* kEnumNames[] = {
#define TAVREL_VALUE_ENUM_NAME(id, type) #id,
    TAVREL_SETTING_VALUE_ENUMS(TAVREL_VALUE_ENUM_NAME)
#undef TAVREL_VALUE_ENUM_NAME
};
// Ties the name table to ValueEnum::Count, so adding an enumeration without its name does not
// compile.
static_assert(std::size(kEnumNames) == static_cast<std::size_t>(ValueEnum::Count));

} // namespace

ValueEnum valueEnumOf(tavsettings_key_e key)
{
    const auto i = static_cast<std::size_t>(key);
    // A negative key, or one at 167 or above (say 200), answers None instead of indexing outside
    // the table.
    return key >= 0 && i < kEnumByKey.size() ? kEnumByKey[i] : ValueEnum::None;
}

const char* valueEnumName(ValueEnum id)
{
    const auto i = static_cast<std::size_t>(id);
    // None answers null even when its number falls inside the table, and so does any number past
    // the end.
    return id != ValueEnum::None && i < std::size(kEnumNames) ? kEnumNames[i] : nullptr;
}

template <SettingValueEnum E>
const std::string& AllSettings::toString(E value)
{
    const std::map<E, std::string>& table = texts<E>();
    const auto it = table.find(value);
    // A value with no row, such as a number cast into the enumeration, gives the shared empty
    // text.
    return it == table.end() ? emptyText() : it->second;
}

template <SettingValueEnum E>
bool AllSettings::fromString(const std::string& text, E* out)
{
    // A linear scan in value order with an exact, case-sensitive comparison. For Halftoning,
    // "FLOYD" sets Halftoning_FLOYD, while "floyd" answers false. A null out only tests whether
    // the text is known.
    for (const auto& [value, name] : texts<E>()) {
        if (name == text) {
            if (out)
                *out = value;
            return true;
        }
    }
    return false;
}

#define TAVREL_VALUE_ENUM_CONVERSIONS(id, type)                                                                        \
    template const std::string& AllSettings::toString<type>(type);                                                     \
    template bool AllSettings::fromString<type>(const std::string&, type*);
// One explicit instantiation of toString and fromString per (id, type) pair. Without them, other
// files could not link these template functions, whose bodies exist only here.
TAVREL_SETTING_VALUE_ENUMS(TAVREL_VALUE_ENUM_CONVERSIONS)
#undef TAVREL_VALUE_ENUM_CONVERSIONS

} // namespace tavrel
