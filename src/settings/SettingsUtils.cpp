/*
 * Maps setting keys, value types and connector flags to their names and back, using three constant
 * tables whose rows are checked at compile time. Keys and types are looked up by index, because
 * row i holds number i. Connectors are found by scanning, because their numbers are bit flags.
 * Every name lookup shares one exact linear search that returns 0 for an unknown name, so the
 * Unknown and UNKNOWN rows double as the failure value. Connector masks travel as ";"-joined
 * names, and a separate check tells whether a text is UTF-8 that XML 1.0 can carry.
 */
#include "src/settings/SettingsUtils.h"

#include "logging/StringUtils.h"

#include <cstddef>
#include <iterator>
#include <string_view>

namespace tavrel {

namespace {

// Constant name tables, row i holding number i (keys, types) or the flags in
// ascending order (connectors). Constant initialisation gives them no load
// order: the catalogues built while the library loads may already use them.

struct KeyName {
    tavsettings_key_e key;
    std::string_view name;
};

// The identifier spells the name, so a name cannot drift from its key.
#define KEY(name) KeyName{TAVSETTINGS_KEY_##name, #name}
// The row order must follow the enum numbers, because keyToString indexes this array by key; the
// assertions below fail the build if a row is out of place, duplicated or the count drifts from
// 167.
constexpr KeyName kKeyNames[] = {
    KEY(Unknown),
    KEY(BBlackManagement),
    KEY(BColorBrightness),
    KEY(BColorContrast),
    KEY(BDualDeposite),
    KEY(BHalftoning),
    KEY(BMonochromeContrast),
    KEY(BOverlayContrast),
    KEY(BOverlayManagement),
    KEY(BOverlaySecondManagement),
    KEY(BPageRotate180),
    KEY(BRwErasingSpeed),
    KEY(BRwErasingTemperature),
    KEY(BRwManagement),
    KEY(BRwPrintingSpeed),
    KEY(BRwPrintingTemperature),
    KEY(BUvBrightness),
    KEY(BUvContrast),
    KEY(BUvManagement),
    KEY(Duplex),
    KEY(FBlackManagement),
    KEY(FColorBrightness),
    KEY(FColorContrast),
    KEY(FDualDeposite),
    KEY(FHalftoning),
    KEY(FMonochromeContrast),
    KEY(FOverlayContrast),
    KEY(FOverlayManagement),
    KEY(FOverlaySecondManagement),
    KEY(FPageRotate180),
    KEY(FRwErasingSpeed),
    KEY(FRwErasingTemperature),
    KEY(FRwManagement),
    KEY(FRwPrintingSpeed),
    KEY(FRwPrintingTemperature),
    KEY(FUvBrightness),
    KEY(FUvContrast),
    KEY(FUvManagement),
    KEY(GCardPreloading),
    KEY(GDigitalScrambling),
    KEY(GDuplexType),
    KEY(GFeederCfg),
    KEY(GFeederPos),
    KEY(GHighQualityMode),
    KEY(GInputTray),
    KEY(GMagCoercivity),
    KEY(GMagT1Encoding),
    KEY(GMagT2Encoding),
    KEY(GMagT3Encoding),
    KEY(GOutputTray),
    KEY(GPipeDetection),
    KEY(GRejectBox),
    KEY(GRibbonType),
    KEY(GRwCard),
    KEY(GPrintingMode),
    KEY(GShortPanelManagement),
    KEY(GSmoothing),
    KEY(GUvPremium),
    KEY(IBBlackCustom),
    KEY(IBBlackLevelValue),
    KEY(IBColorProfile),
    KEY(IBColorProfileCustom),
    KEY(IBColorProfileContent),
    KEY(IBColorProfileMode),
    KEY(IBDarkLevelValue),
    KEY(IBImageDensity),
    KEY(IBIqla),
    KEY(IBHeatLevel),
    KEY(IBNoTransferAreas),
    KEY(IBOverlayCustom),
    KEY(IBOverlayDefaultContent),
    KEY(IBOverlaySecondCustom),
    KEY(IBOverlaySecondDefaultContent),
    KEY(IBRegionPrintingMode),
    KEY(IBRwCustom),
    KEY(IBRwCustomBitmap),
    KEY(IBSendIQLA),
    KEY(IBTextRegion),
    KEY(IBThresholdValue),
    KEY(IBUvContent),
    KEY(IBUvCustom),
    KEY(IFBlackCustom),
    KEY(IFBlackLevelValue),
    KEY(IFColorProfile),
    KEY(IFColorProfileCustom),
    KEY(IFColorProfileContent),
    KEY(IFColorProfileMode),
    KEY(IFDarkLevelValue),
    KEY(IFImageDensity),
    KEY(IFIqla),
    KEY(IFHeatLevel),
    KEY(IFNoTransferAreas),
    KEY(IFOverlayCustom),
    KEY(IFOverlayDefaultContent),
    KEY(IFOverlaySecondCustom),
    KEY(IFOverlaySecondDefaultContent),
    KEY(IFRegionPrintingMode),
    KEY(IFRwCustom),
    KEY(IFRwCustomBitmap),
    KEY(IFSendIQLA),
    KEY(IFTextRegion),
    KEY(IFUvContent),
    KEY(IFUvCustom),
    KEY(IFThresholdValue),
    KEY(IGBlackSub),
    KEY(IG10milCardThickness),
    KEY(IGDuplexPreset),
    KEY(IGIQLABC),
    KEY(IGIQLABM),
    KEY(IGIQLABY),
    KEY(IGIQLACC),
    KEY(IGIQLACM),
    KEY(IGIQLACY),
    KEY(IGMonoReaderType),
    KEY(IGMonochromeSpeed),
    KEY(IGRegionOrientation),
    KEY(IGSendIQLA),
    KEY(IGSendSpoolerSession),
    KEY(IGDisableAutoEject),
    KEY(IGStrictPageSetup),
    KEY(IGTextRectErr),
    KEY(IOverlayCustomContentAfnor),
    KEY(IOverlayCustomContentIso),
    KEY(IOverlayCustomContentMag),
    KEY(IPipeDefinition),
    KEY(IPostSmoothing),
    KEY(ISendBlankPanel),
    KEY(IShortPanelShift),
    KEY(Orientation),
    KEY(RawData),
    KEY(Resolution),
    KEY(Track1Data),
    KEY(Track2Data),
    KEY(Track3Data),
    KEY(PrinterIsManaged),
    KEY(srvAddress),
    KEY(UIMagTrackSettingMode),
    KEY(UIRibbonMode),
    KEY(UpdatedByDrv),
    KEY(UpdatedBySrv),
    KEY(GColorProfileMode),
    KEY(GColorProfile),
    KEY(GColorProfileRendering),
    KEY(IGColorProfileCustom),
    KEY(IGColorProfileContent),
    KEY(UIColorProfileName),
    KEY(UIBColorProfileName),
    KEY(UIFColorProfileName),
    KEY(QIScanImageDepth),
    KEY(QIScanImageResolution),
    KEY(QIScanImageFileFormat),
    KEY(QIScanSpeed),
    KEY(QIScanOffset),
    KEY(QIScanCardSides),
    KEY(passthrough),
    KEY(PaperSize),
    KEY(FGamma),
    KEY(FGammaFactor),
    KEY(BGamma),
    KEY(BGammaFactor),
    KEY(FBlackPrinting),
    KEY(BBlackPrinting),
    KEY(FSilverManagement),
    KEY(IFSilverCustom),
    KEY(BSilverManagement),
    KEY(IBSilverCustom),
    KEY(UIScannerActivation),
};
#undef KEY

struct ConnectorName {
    tavsettings_connector_e connector;
    std::string_view name;
};

#define CONNECTOR(name) ConnectorName{TAVSETTINGS_CONNECTOR_##name, #name}
// Row 0 is UNKNOWN (0) and row i holds bit i-1, which connectorsAreFlags enforces;
// connectorsToString relies on this order to list flags from the lowest bit up.
constexpr ConnectorName kConnectorNames[] = {
    CONNECTOR(UNKNOWN), CONNECTOR(COMPOSITE), CONNECTOR(PRINTER), CONNECTOR(DRIVER), CONNECTOR(PRN), CONNECTOR(DRV),
    CONNECTOR(DRVP),    CONNECTOR(DEV),       CONNECTOR(DEVG),    CONNECTOR(REG),    CONNECTOR(REG2), CONNECTOR(PC1),
    CONNECTOR(CUPS),    CONNECTOR(CONF),      CONNECTOR(SOLO),    CONNECTOR(HTTP),
};
#undef CONNECTOR

struct TypeName {
    tavsettings_type_e type;
    std::string_view name;
};

#define TYPE(name) TypeName{TAVSETTINGS_TYPE_##name, #name}
// Rows follow the enum numbers so typeToString can index by type; typesNumbered checks this
// because numberedFromZero reads a member named key, which these rows lack.
constexpr TypeName kTypeNames[] = {TYPE(UNKNOWN), TYPE(BLOB), TYPE(LIST), TYPE(INT), TYPE(TEXT)};
#undef TYPE

template <typename Row, std::size_t N>
constexpr bool numberedFromZero(const Row (&rows)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<std::size_t>(rows[i].key) != i)
            return false;
    return true;
}

// Pairwise comparison runs only at compile time. A duplicate name would let fromName return the
// first row and hide the second row from every name lookup.
template <typename Row, std::size_t N>
constexpr bool namesUnique(const Row (&rows)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = i + 1; j < N; ++j)
            if (rows[i].name == rows[j].name)
                return false;
    return true;
}

// The fixed counts match the ranges the header states (0 to 166 for keys, 0 to 4 for types), so
// adding a row also needs its count updated here.
static_assert(std::size(kKeyNames) == 167 && numberedFromZero(kKeyNames) && namesUnique(kKeyNames));
static_assert(std::size(kTypeNames) == 5 && namesUnique(kTypeNames));
static_assert(std::size(kConnectorNames) == 16 && namesUnique(kConnectorNames));

constexpr bool connectorsAreFlags()
{
    // UNKNOWN, then one bit each in ascending order.
    if (kConnectorNames[0].connector != 0)
        return false;
    for (std::size_t i = 1; i < std::size(kConnectorNames); ++i)
        if (kConnectorNames[i].connector != 1 << (i - 1))
            return false;
    return true;
}
static_assert(connectorsAreFlags());

constexpr bool typesNumbered()
{
    for (std::size_t i = 0; i < std::size(kTypeNames); ++i)
        if (static_cast<std::size_t>(kTypeNames[i].type) != i)
            return false;
    return true;
}
static_assert(typesNumbered());

// The stores DRIVER stands for.
constexpr int kDriverStores = TAVSETTINGS_CONNECTOR_DRV | TAVSETTINGS_CONNECTOR_DRVP | TAVSETTINGS_CONNECTOR_DEV |
                              TAVSETTINGS_CONNECTOR_REG | TAVSETTINGS_CONNECTOR_REG2 | TAVSETTINGS_CONNECTOR_CUPS |
                              TAVSETTINGS_CONNECTOR_CONF | TAVSETTINGS_CONNECTOR_SOLO | TAVSETTINGS_CONNECTOR_HTTP;
// DEVG and PC1 are left out. With DRV 0x10, DRVP 0x20, DEV 0x40, REG 0x100, REG2 0x200, CUPS
// 0x800, CONF 0x1000, SOLO 0x2000 and HTTP 0x4000, the OR is 0x7B70, so a changed flag value or
// member fails here.
static_assert(kDriverStores == 0x7B70);

// First row whose name equals `name` exactly; its number, or 0.
template <typename Number, typename Row, std::size_t N, typename Get>
Number fromName(const Row (&rows)[N], const std::string& name, Get number)
{
    // Comparing as string_view matches the whole name byte for byte: "duplex" or "Duplex " finds
    // nothing.
    const std::string_view wanted(name);
    for (const Row& row : rows)
        if (row.name == wanted)
            return number(row);
    // 0 is Unknown for keys and types and UNKNOWN for connectors, so a caller cannot tell an
    // unknown name from the literal name of that row.
    return static_cast<Number>(0);
}

} // namespace

const char* SettingsUtils::keyToString(tavsettings_key_e key)
{
    const auto i = static_cast<std::size_t>(key);
    // A negative number would wrap to a huge size_t, so the key >= 0 test rejects it and the index
    // test rejects 167 and above. data() ends in a terminator because every name comes from a
    // string literal.
    return key >= 0 && i < std::size(kKeyNames) ? kKeyNames[i].name.data() : nullptr;
}

tavsettings_key_e SettingsUtils::keyFromString(const std::string& name)
{
    return fromName<tavsettings_key_e>(kKeyNames, name, [](const KeyName& row) { return row.key; });
}

const char* SettingsUtils::connectorToString(tavsettings_connector_e connector)
{
    // Scans rather than indexes, since numbers are flags: DRIVER (4) is found at row 3, while a
    // mask such as 6 matches no row and yields null.
    for (const ConnectorName& row : kConnectorNames)
        if (row.connector == connector)
            return row.name.data();
    return nullptr;
}

tavsettings_connector_e SettingsUtils::connectorFromString(const std::string& name)
{
    return fromName<tavsettings_connector_e>(kConnectorNames, name,
                                             [](const ConnectorName& row) { return row.connector; });
}

std::string SettingsUtils::connectorsToString(int connectors)
{
    std::string text;
    for (const ConnectorName& row : kConnectorNames) {
        // UNKNOWN's 0 never passes this test. A mask of 0x0C gives "DRIVER;PRN", while bits with
        // no row, or a mask of 0, give an empty text.
        if ((row.connector & connectors) == 0)
            continue;
        if (!text.empty())
            text += ';';
        text += row.name;
    }
    return text;
}

int SettingsUtils::connectorsFromString(const std::string& text)
{
    int connectors = 0;
    // Each piece goes through the exact lookup: "DRV;PRN" gives 0x10 | 0x08 = 0x18, and a piece
    // naming no row adds 0.
    for (const std::string& piece : tavcore::StringUtils::split(text, ';'))
        connectors |= connectorFromString(piece);
    return connectors;
}

const char* SettingsUtils::typeToString(tavsettings_type_e type)
{
    const auto i = static_cast<std::size_t>(type);
    // The same bounds test as keyToString: negative numbers and numbers above 4 give null.
    return type >= 0 && i < std::size(kTypeNames) ? kTypeNames[i].name.data() : nullptr;
}

tavsettings_type_e SettingsUtils::typeFromString(const std::string& name)
{
    return fromName<tavsettings_type_e>(kTypeNames, name, [](const TypeName& row) { return row.type; });
}

int SettingsUtils::expandAliases(int* connectors)
{
    if (connectors == nullptr)
        return 0;
    // Aliases stay set and are only ORed with their targets, so expanding twice changes nothing:
    // DRIVER (4) alone becomes 4 | 0x7B70 = 0x7B74.
    if (*connectors & TAVSETTINGS_CONNECTOR_DRIVER)
        *connectors |= kDriverStores;
    // PRINTER (2) adds PRN (8), turning 2 into 0x0A.
    if (*connectors & TAVSETTINGS_CONNECTOR_PRINTER)
        *connectors |= TAVSETTINGS_CONNECTOR_PRN;
    return *connectors;
}

bool SettingsUtils::isXmlText(std::string_view text)
{
    // Bytes are read as unsigned so the comparisons with 0x80 and above see values 0 to 255.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    // A continuation byte within [low, high].
    const auto within = [&](std::ptrdiff_t at, unsigned char low, unsigned char high) {
        // Checks that the byte exists before reading it, so a sequence cut off by the end of the
        // text fails instead of reading past it.
        return end - p > at && p[at] >= low && p[at] <= high;
    };
    while (p < end) {
        const unsigned char lead = *p;
        if (lead >= 0x20 && lead < 0x80) {
            ++p;
        } else if (lead < 0x20) {
            if (lead != '\t' && lead != '\n' && lead != '\r')
                return false;
            ++p;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            if (!within(1, 0x80, 0xBF))
                return false;
            p += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            // E0 starts at U+0800 (no overlong form), ED stops before the
            // surrogates; EF BF BE and EF BF BF are U+FFFE and U+FFFF.
            const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
            if (!within(1, low, high) || !within(2, 0x80, 0xBF))
                return false;
            // p[1] and p[2] are known to exist here because both within checks passed. EF BF BE is
            // refused, while EF BF BD (U+FFFD) passes.
            if (lead == 0xEF && p[1] == 0xBF && p[2] >= 0xBE)
                return false;
            p += 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            // F0 starts at U+10000, F4 stops at U+10FFFF.
            const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
            if (!within(1, low, high) || !within(2, 0x80, 0xBF) || !within(3, 0x80, 0xBF))
                return false;
            p += 4;
        } else {
            return false; // a continuation byte without its lead, C0, C1, F5 to FF
        }
    }
    return true;
}

bool SettingsUtils::isDocSettingsEnabled(const std::string& /*name*/)
{
    // The name is ignored: every name gives false.
    return false;
}

} // namespace tavrel
