/*
 * Builds the driver's settings catalogues: the master catalogue from a compile-time-checked row
 * table, and one settings table per printer model from the row descriptions given by
 * `catalogueRows()` and `modelRows()`. For each described table, `buildTables` resolves its entry
 * list (possibly derived from an earlier list), turns every row into a `Setting` with `makeEntry`,
 * and lays the result over up to two earlier built tables. `ByModel` then hands out per-model
 * copies of those tables. Every cache is a heap object built on first use and never freed. A table
 * may only refer to tables and lists with a lower index.
 */
#include "src/settings/AllSettings.h"

#include "logging/LogSite.h"
#include "src/settings/ModelSettings.h"
#include "src/settings/OverlayImages.h"
#include "src/settings/SettingsUtils.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

TAVREL_LOG_SOURCE("../../src/settings/AllSettings")

namespace tavrel {

namespace {

// One row per entry of the master catalogue, row i holding key i + 1. The
// rows use no name table: the per-model tables build this catalogue while the
// library loads.
struct MasterRow {
    // Must equal this row's position plus one; `rowsNumbered` enforces this at compile time.
    tavsettings_key_e key;
    bool prnOption;
    // A bitwise OR of the connector constants defined below.
    int connectors;
    tavsettings_type_e type;
    // The default's text, wrapped in `Setting::DefaultValue` when the catalogue is built; for BLOB
    // rows and most TEXT rows it is empty.
    const char* defaultValue;
    // In these rows, a LIST row holds its comma-separated member texts, an INT row holds
    // "low,high" (for example "1,20"), and TEXT and BLOB rows hold an empty text.
    const char* allowedValues;
    // Rows that omit this field get `SaveAlways`; only the rows that name `RemoveWhenDefault`
    // differ.
    SaveBehavior saveBehavior = SaveAlways;
};

// Pastes a short name onto the key enumerator prefix, so `KEY(Duplex)` becomes
// `TAVSETTINGS_KEY_Duplex`; it is undefined right after the table.
#define KEY(name) TAVSETTINGS_KEY_##name
// Short aliases that keep each row on one line; the connector values are combined with `|` in the
// rows.
constexpr int PRN = TAVSETTINGS_CONNECTOR_PRN;
constexpr int DRV = TAVSETTINGS_CONNECTOR_DRV;
constexpr int DRVP = TAVSETTINGS_CONNECTOR_DRVP;
constexpr int DEV = TAVSETTINGS_CONNECTOR_DEV;
constexpr int DEVG = TAVSETTINGS_CONNECTOR_DEVG;
constexpr int REG = TAVSETTINGS_CONNECTOR_REG;
constexpr int REG2 = TAVSETTINGS_CONNECTOR_REG2;
constexpr int CUPS = TAVSETTINGS_CONNECTOR_CUPS;
constexpr int CONF = TAVSETTINGS_CONNECTOR_CONF;
constexpr int SOLO = TAVSETTINGS_CONNECTOR_SOLO;
constexpr tavsettings_type_e BLOB = TAVSETTINGS_TYPE_BLOB;
constexpr tavsettings_type_e LIST = TAVSETTINGS_TYPE_LIST;
constexpr tavsettings_type_e INT = TAVSETTINGS_TYPE_INT;
constexpr tavsettings_type_e TEXT = TAVSETTINGS_TYPE_TEXT;

// Row order is key order. A new key must be appended with the next number, and the count in the
// static_assert must be raised to match.
constexpr MasterRow kMasterRows[] = {
    {KEY(BBlackManagement), true, DRV | CUPS, LIST, "ALLBLACKPOINT", "NOBLACKPOINT,ALLBLACKPOINT,TEXTINBLACK,BMPBLACK"},
    {KEY(BColorBrightness), true, PRN | DRVP | CUPS, INT, "10", "1,20"},
    {KEY(BColorContrast), true, PRN | DRVP | CUPS, INT, "10", "1,20"},
    {KEY(BDualDeposite), true, DRV | CONF, LIST, "OFF", "ON,OFF"},
    {KEY(BHalftoning), true, DRVP | CUPS, LIST, "THRESHOLD", "THRESHOLD,FLOYD,DITHERING,CLUSTERED_DITHERING"},
    {KEY(BMonochromeContrast), true, PRN | DRVP | CUPS, INT, "10", "1,20"},
    {KEY(BOverlayContrast), true, PRN | DRVP | CUPS, INT, "10", "1,20"},
    {KEY(BOverlayManagement), true, DRV | CUPS, LIST, "FULLVARNISH", "NOVARNISH,FULLVARNISH,BMPVARNISH"},
    {KEY(BOverlaySecondManagement), true, DRV | CONF, LIST, "NOVARNISH", "NOVARNISH,FULLVARNISH,BMPVARNISH"},
    {KEY(BPageRotate180), true, DRVP | CUPS, LIST, "OFF", "ON,OFF"},
    {KEY(BRwErasingSpeed), true, DRV | CONF, INT, "10", "1,10"},
    {KEY(BRwErasingTemperature), true, DRV | CONF, INT, "10", "1,20"},
    {KEY(BRwManagement), true, DRV | CONF, LIST, "FULLREWRITE", "WRITEONLY,FULLREWRITE,BMPREWRITE"},
    {KEY(BRwPrintingSpeed), true, DRV | CONF, INT, "10", "1,10"},
    {KEY(BRwPrintingTemperature), true, DRV | CONF, INT, "10", "1,20"},
    {KEY(BUvBrightness), true, PRN | DRVP | CONF, INT, "10", "1,20"},
    {KEY(BUvContrast), true, PRN | DRVP | CONF, INT, "10", "1,20"},
    {KEY(BUvManagement), true, DRV | CONF, LIST, "NOUV", "NOUV,BMPUV"},
    {KEY(Duplex), true, DEV | DEVG | CUPS, LIST, "NONE", "NONE,HORIZONTAL"},
    {KEY(FBlackManagement), true, DRV | CUPS, LIST, "ALLBLACKPOINT", "NOBLACKPOINT,ALLBLACKPOINT,TEXTINBLACK,BMPBLACK"},
    {KEY(FColorBrightness), true, PRN | DRVP | CUPS, INT, "10", "1,20"},
    {KEY(FColorContrast), true, PRN | DRVP | CUPS, INT, "10", "1,20"},
    {KEY(FDualDeposite), true, DRV | CONF, LIST, "OFF", "ON,OFF"},
    {KEY(FHalftoning), true, DRVP | CUPS, LIST, "THRESHOLD", "THRESHOLD,FLOYD,DITHERING,CLUSTERED_DITHERING"},
    {KEY(FMonochromeContrast), true, PRN | DRVP | CUPS, INT, "10", "1,20"},
    {KEY(FOverlayContrast), true, PRN | DRVP | CUPS, INT, "10", "1,20"},
    {KEY(FOverlayManagement), true, DRV | CUPS, LIST, "FULLVARNISH", "NOVARNISH,FULLVARNISH,BMPVARNISH"},
    {KEY(FOverlaySecondManagement), true, DRV | CONF, LIST, "NOVARNISH", "NOVARNISH,FULLVARNISH,BMPVARNISH"},
    {KEY(FPageRotate180), true, DRVP | CUPS, LIST, "OFF", "ON,OFF"},
    {KEY(FRwErasingSpeed), true, DRV | CONF, INT, "10", "1,10"},
    {KEY(FRwErasingTemperature), true, DRV | CONF, INT, "10", "1,20"},
    {KEY(FRwManagement), true, DRV | CONF, LIST, "FULLREWRITE", "WRITEONLY,FULLREWRITE,BMPREWRITE"},
    {KEY(FRwPrintingSpeed), true, DRV | CONF, INT, "10", "1,10"},
    {KEY(FRwPrintingTemperature), true, DRV | CONF, INT, "10", "1,20"},
    {KEY(FUvBrightness), true, PRN | DRVP | CONF, INT, "10", "1,20"},
    {KEY(FUvContrast), true, PRN | DRVP | CONF, INT, "10", "1,20"},
    {KEY(FUvManagement), true, DRV | CONF, LIST, "NOUV", "NOUV,BMPUV"},
    {KEY(GCardPreloading), true, PRN | DRV | CUPS, LIST, "OFF", "ON,OFF"},
    {KEY(GDigitalScrambling), true, DRV | CONF, LIST, "OFF", "ON,OFF"},
    {KEY(GDuplexType), true, DRV | CUPS, LIST, "DUPLEX_CC", "DUPLEX_CC,DUPLEX_CM,DUPLEX_MC,DUPLEX_MM"},
    {KEY(GFeederCfg), true, DRV | CONF, LIST, "PRINTER",
     "PRINTER,AUTO,FEEDERA,FEEDERB,FEEDERC,FEEDERD,ALTERNATE,FEEDER1,FEEDER2,FEEDER3,FEEDER4,NONE"},
    {KEY(GFeederPos), true, DRV | CONF, LIST, "PRINTER", "PRINTER,FEEDERA,FEEDERB,FEEDERC,FEEDERD,MIDDLE,OFF"},
    {KEY(GHighQualityMode), true, DRV | CONF, LIST, "ON", "ON,OFF"},
    {KEY(GInputTray), true, PRN | DRVP | CUPS, LIST, "PRINTER", "PRINTER,FEEDER,AUTO,MANUAL,HOPPER,BEZEL"},
    {KEY(GMagCoercivity), true, PRN | DRVP | CUPS, LIST, "HICO", "OFF,LOCO,HICO"},
    {KEY(GMagT1Encoding), true, PRN | DRV | CUPS, LIST, "NONE", "ISO1,ISO2,ISO3,SIPASS,C2,JIS2,C4,NONE"},
    {KEY(GMagT2Encoding), true, PRN | DRV | CUPS, LIST, "NONE", "ISO1,ISO2,ISO3,SIPASS,C2,JIS2,C4,NONE"},
    {KEY(GMagT3Encoding), true, PRN | DRV | CUPS, LIST, "NONE", "ISO1,ISO2,ISO3,SIPASS,C2,JIS2,C4,NONE"},
    {KEY(GOutputTray), true, PRN | DRVP | CUPS, LIST, "PRINTER", "PRINTER,HOPPER,REAR,MANUAL,REJECT,BEZEL"},
    {KEY(GPipeDetection), true, DRVP | CONF, LIST, "OFF", "OFF,DEFAULT,CUSTOM"},
    {KEY(GRejectBox), true, PRN | DRVP | CUPS, LIST, "PRINTER", "PRINTER,DEFAULTREJECT,HOPPER,MANUAL,REJECT,BEZEL"},
    {KEY(GRibbonType), true, PRN | DRV | CUPS, LIST, "RC_YMCKO",
     "RC_YMCKI,RC_YMCKKI,RC_YMCFK,RC_YMCK,RC_YMCKK,RC_YMCKO,RC_YMCKOS,RC_YMCKOS13,RC_YMCKOK,RC_YMCKOKS13,RC_YMCKOKOS,"
     "RC_YMCKOO,RM_KO,RM_KBLACK,RM_KWHITE,RM_KRED,RM_KGREEN,RM_KBLUE,RM_KSCRATCH,RM_KMETALSILVER,RM_KMETALGOLD,"
     "RM_KSIGNATURE,RM_KWAX,RM_KPREMIUM,RM_KRMS,RM_HOLO,RM_SOKO,RM_SO,RC_YMCK_A,RC_YMCKK_A,RC_YMCKI_A,RC_YMCKH_A,"
     "RC_YMCFK_A,RC_YMCKSI_A,RM_KBLACK_R"},
    {KEY(GRwCard), true, PRN | DRV | CUPS, LIST, "MBLACK", "MBLACK,MBLUE,CUSTOM_FRONT,CUSTOM_DUPLEX"},
    {KEY(GPrintingMode), true, PRN | DRV | CUPS, LIST, "D2T2", "D2T2,RW_2IN1"},
    {KEY(GShortPanelManagement), true, DRV | CUPS, LIST, "OFF", "AUTO,CUSTOM,OFF"},
    {KEY(GSmoothing), true, DRVP | CUPS, LIST, "ADVSMOOTH", "STDSMOOTH,ADVSMOOTH,NOSMOOTH"},
    {KEY(GUvPremium), true, DRV | CONF, LIST, "ON", "ON,OFF"},
    {KEY(IBBlackCustom), true, DRVP | CONF, TEXT, "", ""},
    {KEY(IBBlackLevelValue), true, DRVP | CONF, INT, "249", "1,255"},
    {KEY(IBColorProfile), true, DRVP | CONF, LIST, "STDPROFILE", "ADOBEPROFILE,STDPROFILE"},
    {KEY(IBColorProfileCustom), true, DRVP | CONF, TEXT, "", ""},
    {KEY(IBColorProfileContent), false, REG | SOLO, BLOB, "", ""},
    {KEY(IBColorProfileMode), true, DRVP | CUPS, LIST, "DRIVERPROFILE", "NOPROFILE,DRIVERPROFILE,CUSTOM"},
    {KEY(IBDarkLevelValue), true, DRVP | CONF, INT, "200", "0,255"},
    {KEY(IBImageDensity), true, DRV | CONF, TEXT, "", ""},
    {KEY(IBIqla), true, DRV | CONF, TEXT, "", ""},
    {KEY(IBHeatLevel), true, DRV | CONF, TEXT, "", ""},
    {KEY(IBNoTransferAreas), true, DRVP | CONF, TEXT, "", ""},
    {KEY(IBOverlayCustom), true, DRVP | CONF, TEXT, "", ""},
    {KEY(IBOverlayDefaultContent), false, REG | SOLO, BLOB, "", ""},
    {KEY(IBOverlaySecondCustom), true, DRVP | CONF, TEXT, "", ""},
    {KEY(IBOverlaySecondDefaultContent), false, REG | SOLO, BLOB, "", ""},
    {KEY(IBRegionPrintingMode), true, DRV | CONF, LIST, "RESIN", "RESIN,BLACK_COMPOSITE"},
    {KEY(IBRwCustom), true, DRVP | CONF, TEXT, "", ""},
    {KEY(IBRwCustomBitmap), false, REG | SOLO, BLOB, "", ""},
    {KEY(IBSendIQLA), true, DRVP | CONF, LIST, "OFF", "ON,OFF"},
    {KEY(IBTextRegion), true, DRVP | CONF, TEXT, "", ""},
    {KEY(IBThresholdValue), true, DRVP | CONF, INT, "128", "1,255"},
    {KEY(IBUvContent), false, REG | SOLO, BLOB, "", ""},
    {KEY(IBUvCustom), true, DRVP | CONF, TEXT, "", ""},
    {KEY(IFBlackCustom), true, DRVP | CONF, TEXT, "", ""},
    {KEY(IFBlackLevelValue), true, DRVP | CONF, INT, "249", "1,255"},
    {KEY(IFColorProfile), true, DRVP | CONF, LIST, "STDPROFILE", "ADOBEPROFILE,STDPROFILE"},
    {KEY(IFColorProfileCustom), true, DRVP | CONF, TEXT, "", ""},
    {KEY(IFColorProfileContent), false, REG | SOLO, BLOB, "", ""},
    {KEY(IFColorProfileMode), true, DRVP | CUPS, LIST, "DRIVERPROFILE", "NOPROFILE,DRIVERPROFILE,CUSTOM"},
    {KEY(IFDarkLevelValue), true, DRVP | CONF, INT, "200", "0,255"},
    {KEY(IFImageDensity), true, DRV | CONF, TEXT, "", ""},
    {KEY(IFIqla), true, DRV | CONF, TEXT, "", ""},
    {KEY(IFHeatLevel), true, DRV | CONF, TEXT, "", ""},
    {KEY(IFNoTransferAreas), true, DRVP | CONF, TEXT, "", ""},
    {KEY(IFOverlayCustom), true, DRVP | CONF, TEXT, "", ""},
    {KEY(IFOverlayDefaultContent), false, REG | SOLO, BLOB, "", ""},
    {KEY(IFOverlaySecondCustom), true, DRVP | CONF, TEXT, "", ""},
    {KEY(IFOverlaySecondDefaultContent), false, REG | SOLO, BLOB, "", ""},
    {KEY(IFRegionPrintingMode), true, DRV | CONF, LIST, "RESIN", "RESIN,BLACK_COMPOSITE"},
    {KEY(IFRwCustom), true, DRVP | CONF, TEXT, "", ""},
    {KEY(IFRwCustomBitmap), false, REG | SOLO, BLOB, "", ""},
    {KEY(IFSendIQLA), true, DRVP | CONF, LIST, "OFF", "ON,OFF"},
    {KEY(IFTextRegion), true, DRVP | CONF, TEXT, "", ""},
    {KEY(IFUvContent), false, REG | SOLO, BLOB, "", ""},
    {KEY(IFUvCustom), true, DRVP | CONF, TEXT, "", ""},
    {KEY(IFThresholdValue), true, DRVP | CONF, INT, "128", "1,255"},
    {KEY(IGBlackSub), true, DRVP | CONF, TEXT, "", ""},
    {KEY(IG10milCardThickness), true, PRN | DRVP | CONF, LIST, "OFF", "ON,OFF"},
    {KEY(IGDuplexPreset), false, DRV | CONF, INT, "0", "0,99"},
    {KEY(IGIQLABC), true, DRVP | CONF, INT, "10", "0,20"},
    {KEY(IGIQLABM), true, DRVP | CONF, INT, "10", "0,20"},
    {KEY(IGIQLABY), true, DRVP | CONF, INT, "10", "0,20"},
    {KEY(IGIQLACC), true, DRVP | CONF, INT, "10", "0,20"},
    {KEY(IGIQLACM), true, DRVP | CONF, INT, "10", "0,20"},
    {KEY(IGIQLACY), true, DRVP | CONF, INT, "10", "0,20"},
    {KEY(IGMonoReaderType), false, DRVP | CONF, LIST, "REG", "REG,FILE"},
    {KEY(IGMonochromeSpeed), true, PRN | DRVP | CUPS, INT, "10", "1,10"},
    {KEY(IGRegionOrientation), true, DRV | CONF, LIST, "LANDSCAPE", "LANDSCAPE,PORTRAIT"},
    {KEY(IGSendIQLA), true, DRVP | CONF, LIST, "OFF", "ON,OFF"},
    {KEY(IGSendSpoolerSession), false, DRV | CONF, LIST, "ON", "ON,OFF", RemoveWhenDefault},
    {KEY(IGDisableAutoEject), true, DRV | CONF, LIST, "OFF", "ON,OFF"},
    {KEY(IGStrictPageSetup), true, DRVP | CONF, LIST, "OFF", "ON,OFF"},
    {KEY(IGTextRectErr), true, DRVP | CONF, INT, "2", "0,20"},
    {KEY(IOverlayCustomContentAfnor), false, REG | SOLO, BLOB, "", ""},
    {KEY(IOverlayCustomContentIso), false, REG | SOLO, BLOB, "", ""},
    {KEY(IOverlayCustomContentMag), false, REG | SOLO, BLOB, "", ""},
    {KEY(IPipeDefinition), false, DRV | CONF, TEXT, "||", ""},
    {KEY(IPostSmoothing), true, DRVP | CONF, LIST, "NOSMOOTH", "STDSMOOTH,ADVSMOOTH,NOSMOOTH"},
    {KEY(ISendBlankPanel), true, DRV | CONF, LIST, "OFF", "ON,OFF"},
    {KEY(IShortPanelShift), true, DRVP | CONF, INT, "3", "0,9999"},
    {KEY(Orientation), true, DEV | DEVG | CUPS, LIST, "PORTRAIT", "LANDSCAPE_CC90,PORTRAIT"},
    {KEY(RawData), false, DRVP | CONF, TEXT, "", ""},
    {KEY(Resolution), true, DEV | DEVG | CUPS, LIST, "DPI300", "DPI300260,DPI300,DPI600300,DPI600,DPI1200300"},
    {KEY(Track1Data), false, DRVP | CONF, TEXT, "", "", RemoveWhenDefault},
    {KEY(Track2Data), false, DRVP | CONF, TEXT, "", "", RemoveWhenDefault},
    {KEY(Track3Data), false, DRVP | CONF, TEXT, "", "", RemoveWhenDefault},
    {KEY(PrinterIsManaged), false, REG2 | SOLO, INT, "1", "0,1"},
    {KEY(srvAddress), false, REG2 | SOLO, TEXT, "", ""},
    {KEY(UIMagTrackSettingMode), false, REG2 | CONF, INT, "1", "0,1"},
    {KEY(UIRibbonMode), false, REG2 | CONF, INT, "1", "0,1"},
    {KEY(UpdatedByDrv), false, REG2 | CONF, INT, "0", "0,1"},
    {KEY(UpdatedBySrv), false, REG2 | CONF, INT, "0", "0,1"},
    {KEY(GColorProfileMode), true, DRVP | CUPS, LIST, "DEPRECATED", "NOPROFILE,DRIVERPROFILE,CUSTOM,DEPRECATED"},
    {KEY(GColorProfile), true, DRVP | CONF, LIST, "STDPROFILE", "ADOBEPROFILE,STDPROFILE"},
    {KEY(GColorProfileRendering), true, DRVP | CONF, LIST, "PERCEPTUAL", "PERCEPTUAL,SATURATION"},
    {KEY(IGColorProfileCustom), true, DRVP | CONF, TEXT, "", ""},
    {KEY(IGColorProfileContent), false, REG | SOLO, BLOB, "", ""},
    {KEY(UIColorProfileName), false, REG2 | CONF, TEXT, "", ""},
    {KEY(UIBColorProfileName), false, REG2 | CONF, TEXT, "", ""},
    {KEY(UIFColorProfileName), false, REG2 | CONF, TEXT, "", ""},
    {KEY(QIScanImageDepth), false, DRV | CONF, LIST, "BPP32", "BPP8,BPP16,BPP24,BPP32"},
    {KEY(QIScanImageResolution), false, DRV | CONF, LIST, "DPI300", "DPI300,DPI600"},
    {KEY(QIScanImageFileFormat), false, DRV | CONF, LIST, "JPG", "JPG,BMP,PNG"},
    {KEY(QIScanSpeed), false, DRV | CONF, INT, "20", "0,40"},
    {KEY(QIScanOffset), false, DRV | CONF, INT, "20", "0,40"},
    {KEY(QIScanCardSides), false, DRV | CONF, LIST, "FRONT_BACK", "FRONT_BACK,FRONT_ONLY,BACK_ONLY"},
    {KEY(passthrough), false, DRVP | CONF, TEXT, "", ""},
    {KEY(PaperSize), true, DEV | DEVG | CUPS, LIST, "CR80", "CR80,ISOCR80,CR120X50,CR150X50,KELVORACR80"},
    {KEY(FGamma), true, DRV | CUPS, LIST, "OFF", "ON,OFF"},
    {KEY(FGammaFactor), true, DRV | CUPS, INT, "10", "0,100"},
    {KEY(BGamma), true, DRV | CUPS, LIST, "OFF", "ON,OFF"},
    {KEY(BGammaFactor), true, DRV | CUPS, INT, "10", "0,100"},
    {KEY(FBlackPrinting), true, DRV | CUPS, LIST, "OFF", "ON,OFF"},
    {KEY(BBlackPrinting), true, DRV | CUPS, LIST, "OFF", "ON,OFF"},
    {KEY(FSilverManagement), true, DRV | CUPS, LIST, "NOSILVER", "NOSILVER"},
    {KEY(IFSilverCustom), true, DRVP | CONF, TEXT, "", ""},
    {KEY(BSilverManagement), true, DRV | CUPS, LIST, "NOSILVER", "NOSILVER"},
    {KEY(IBSilverCustom), true, DRVP | CONF, TEXT, "", ""},
};
#undef KEY

// Walks every row and compares its key with its position plus one. For example, row 0 must hold
// key 1 (BBlackManagement). Any gap, duplicate or swapped row returns false, and the static_assert
// below then fails to compile.
constexpr bool rowsNumbered()
{
    for (std::size_t i = 0; i < std::size(kMasterRows); ++i)
        if (static_cast<std::size_t>(kMasterRows[i].key) != i + 1)
            return false;
    return true;
}
// Pins both the row count and the numbering, so the catalogue holds exactly the keys 1 to 165.
static_assert(std::size(kMasterRows) == 165 && rowsNumbered());

} // namespace

// The local static is initialised once, and the language makes that initialisation thread-safe.
// `emplace` would keep the first row of a repeated key, but the numbering check rules out repeats.
const std::map<tavsettings_key_e, Setting>& AllSettings::Get()
{
    // Never destroyed, like every static object of this file: threads may still use them while the process exits.
    static const auto& catalogue = *new const std::map<tavsettings_key_e, Setting>([] {
        std::map<tavsettings_key_e, Setting> entries;
        for (const MasterRow& row : kMasterRows)
            entries.emplace(row.key, Setting(row.key, row.prnOption, row.connectors, row.type,
                                             Setting::DefaultValue{row.defaultValue}, row.allowedValues,
                                             row.saveBehavior));
        return entries;
    }());
    return catalogue;
}

const Setting& AllSettings::GetGlobalSetting(tavsettings_key_e key)
{
    // The default-constructed `Setting` that is returned for any key absent from the catalogue. It
    // is shared by all callers and lives until the process exits.
    static const auto& empty = *new const Setting();
    const auto& catalogue = Get();
    const auto it = catalogue.find(key);
    // Returns a reference into the never-destroyed catalogue, so it stays valid after the call.
    return it == catalogue.end() ? empty : it->second;
}

const Setting& AllSettings::GetGlobalSetting(const std::string& name)
{
    // Converts the name with `SettingsUtils::keyFromString` and reuses the key look-up, so the
    // result depends on whether that key is in the catalogue.
    return GetGlobalSetting(SettingsUtils::keyFromString(name));
}


// ---- per-model tables ----------------------------------------------------

SettingsTable toMap(const std::list<Setting>& settings)
{
    // Assigning through `operator[]` means a later setting with the same key replaces the earlier
    // one whole. For example, two records of key 5 leave only the second.
    SettingsTable table;
    for (const Setting& setting : settings)
        table[setting.GetKey()] = setting;
    return table;
}

SettingsTable merge(const std::list<SettingsTable>& tables)
{
    // Tables are applied in list order, so the last table holding a key wins. For example, {A:x,
    // B:y} followed by {B:z} gives {A:x, B:z}. An empty list gives an empty table.
    SettingsTable merged;
    for (const SettingsTable& table : tables)
        for (const auto& [key, setting] : table)
            merged[key] = setting;
    return merged;
}

SettingsTable merge(SettingsTable first, SettingsTable second)
{
    // The parameters are taken by value and moved into the list in argument order, so `second`
    // overrides `first`.
    std::list<SettingsTable> tables;
    tables.push_back(std::move(first));
    tables.push_back(std::move(second));
    return merge(tables);
}

SettingsTable merge(SettingsTable first, SettingsTable second, SettingsTable third)
{
    // The same order rule applies with three tables: `third` overrides `second`, which overrides
    // `first`.
    std::list<SettingsTable> tables;
    tables.push_back(std::move(first));
    tables.push_back(std::move(second));
    tables.push_back(std::move(third));
    return merge(tables);
}

namespace modelsettings {

namespace {

// A linear search that returns the first row with `key`, or `rows.end()` when there is none.
template <typename Range>
auto findKey(const Range& rows, tavsettings_key_e key)
{
    return std::find_if(rows.begin(), rows.end(), [key](const EntryRow& row) { return row.key == key; });
}

// Only the three custom overlay keys have a built-in image. An Image row for any other key throws
// `std::logic_error`, which propagates out of `buildTables`.
Setting::DefaultValue builtInImage(tavsettings_key_e key)
{
    switch (key) {
    case TAVSETTINGS_KEY_IOverlayCustomContentAfnor:
        return defaultAfnor1016x648B64();
    case TAVSETTINGS_KEY_IOverlayCustomContentIso:
        return defaultIso1016x648B64();
    case TAVSETTINGS_KEY_IOverlayCustomContentMag:
        return defaultMag1016x648B64();
    default:
        throw std::logic_error("no built-in image for this key");
    }
}

} // namespace

// Resolves list `index` recursively. A `kWhole` list is taken as its rows. Otherwise the base list
// is resolved first, base entries whose key is in `without` are dropped, and a base entry whose
// key has a row here is replaced by that row at the base entry's position. The rows not used as
// replacements are then appended in their own order. Example: base A,B,C with without {B} and rows
// {C', D} gives A, C', D.
std::vector<EntryRow> listEntries(std::span<const TableRows> tables, std::size_t index)
{
    const ListRows& list = tables[index].list;
    if (list.base == ListRows::kWhole)
        return {list.rows.begin(), list.rows.end()};
    // Requiring a strictly earlier base guarantees that the recursion ends. Any negative base
    // other than `kWhole` is rejected as well.
    if (list.base < 0 || static_cast<std::size_t>(list.base) >= index)
        throw std::logic_error("a list can only take the entries of an earlier list");

    std::vector<EntryRow> entries;
    // Marks the rows that took a base entry's place so that the final loop does not append them a
    // second time. Because `findKey` matches only the first row of a key, a repeated row key is
    // appended at the end. The same happens to a row whose key is also in `without`.
    std::vector<bool> replacing(list.rows.size(), false);
    for (const EntryRow& entry : listEntries(tables, static_cast<std::size_t>(list.base))) {
        if (std::find(list.without.begin(), list.without.end(), entry.key) != list.without.end())
            continue;
        const auto row = findKey(list.rows, entry.key);
        if (row == list.rows.end()) {
            entries.push_back(entry);
        } else {
            replacing[static_cast<std::size_t>(row - list.rows.begin())] = true;
            entries.push_back(*row);
        }
    }
    for (std::size_t i = 0; i < list.rows.size(); ++i)
        if (!replacing[i])
            entries.push_back(list.rows[i]);
    return entries;
}

// Turns one resolved row into a `Setting` according to its kind. Each kind except Enumerated
// passes an empty allowed-values text to the constructor it uses.
Setting makeEntry(const EntryRow& row)
{
    switch (row.kind) {
    // A Copied row gets an empty default and an empty allowed-values text.
    case EntryKind::Copied:
        return Setting(row.key, Setting::DefaultValue{}, std::string());
    case EntryKind::Enumerated: {
        // As the typed constructor makes it: the default's text, then the
        // allowed texts in list order.
        Setting setting(row.key, Setting::DefaultValue{row.text}, std::string());
        std::string allowed;
        for (auto it = row.allowed.begin(); it != row.allowed.end(); ++it) {
            allowed += *it;
            // A comma is added only between items, and only once some text has built up. So
            // {"ON","OFF"} gives "ON,OFF", and a leading empty item adds nothing: {"","A"} gives
            // "A". An empty item in the middle still yields a doubled comma, as {"A","","B"} gives
            // "A,,B".
            if (std::next(it) != row.allowed.end() && !allowed.empty())
                allowed += ',';
        }
        setting.SetAllowedValues(allowed);
        return setting;
    }
    case EntryKind::Range:
        // The integer default with inclusive bounds `low` and `high`; a Number row uses the
        // integer constructor without bounds.
        return Setting(row.key, row.number, row.low, row.high);
    case EntryKind::Number:
        return Setting(row.key, row.number);
    case EntryKind::Text:
        return Setting(row.key, Setting::DefaultValue{row.text}, std::string());
    case EntryKind::Image:
        // The default value is the built-in image text for this key.
        return Setting(row.key, builtInImage(row.key), std::string());
    }
    // This is reached only when `kind` holds a value that matches none of the cases.
    throw std::logic_error("unknown entry kind");
}

// Builds the tables in index order. Each table's own records override those of its parts: with one
// part, own is laid over that part; with two, own over `secondPart` over `firstPart`.
std::vector<SettingsTable> buildTables(std::span<const TableRows> tables)
{
    std::vector<SettingsTable> built;
    built.reserve(tables.size());
    for (std::size_t i = 0; i < tables.size(); ++i) {
        std::list<Setting> settings;
        for (const EntryRow& row : listEntries(tables, i))
            settings.push_back(makeEntry(row));
        SettingsTable own = toMap(settings);

        const TableRows& table = tables[i];
        // Parts are read from `built` with `at()`, so a part index that is not lower than `i`
        // throws `std::out_of_range`. `merge` copies the parts, so earlier built tables are left
        // unchanged.
        if (table.firstPart == kNoTable)
            built.push_back(std::move(own));
        else if (table.secondPart == kNoTable)
            built.push_back(merge(built.at(static_cast<std::size_t>(table.firstPart)), std::move(own)));
        else
            built.push_back(merge(built.at(static_cast<std::size_t>(table.firstPart)),
                                   built.at(static_cast<std::size_t>(table.secondPart)), std::move(own)));
    }
    return built;
}

const std::vector<SettingsTable>& modelSettingsTables()
{
    // If `buildTables` throws, this static is not initialised, and the language retries the
    // initialisation on the next call. That is why a load-time failure resurfaces later.
    static const auto& tables = *new const std::vector<SettingsTable>(buildTables(catalogueRows()));
    return tables;
}

// Each model gets its own copy of its table. Models marked `kNoTable` get no entry and so fall
// into `ByModel`'s error path. For a repeated model, `emplace` keeps the first row, and an
// out-of-range table index makes `at()` throw `std::out_of_range`.
std::map<tavrel_model_e, SettingsTable> copiesByModel(const std::vector<SettingsTable>& tables)
{
    std::map<tavrel_model_e, SettingsTable> copies;
    for (const ModelRow& row : modelRows())
        if (row.table != kNoTable)
            copies.emplace(static_cast<tavrel_model_e>(row.model), tables.at(static_cast<std::size_t>(row.table)));
    return copies;
}

namespace {

// The tables are built while the library loads. A failure there is not
// reported (nothing may log yet): the first use builds again and throws to
// its caller.
[[maybe_unused]] const bool kBuiltAtLoad = [] {
    // The attempt exists only to do the work early. Any exception is discarded here, and the
    // result value is never read.
    try {
        modelSettingsTables();
    } catch (...) {
    }
    return true;
}();

} // namespace

} // namespace modelsettings

// The per-model map is built on the first call from the shared tables. If building throws, the
// exception reaches the caller and the next call tries again.
const SettingsTable& AllSettings::ByModel(tavrel_model_e model)
{
    static const auto& empty = *new const SettingsTable();
    static const auto& byModel = *new const std::map<tavrel_model_e, SettingsTable>(
        modelsettings::copiesByModel(modelsettings::modelSettingsTables()));

    // Found models get a reference into the never-freed map, so it remains valid after the call.
    const auto it = byModel.find(model);
    if (it != byModel.end())
        return it->second;
    // An error line is logged on every call for a model without a table, not only the first. The
    // caller then receives the shared empty table.
    TAV_LOG_ERROR << "No settings definition found for model " << static_cast<int>(model)
                  << " the list of allowed settings will be empty";
    return empty;
}

} // namespace tavrel
