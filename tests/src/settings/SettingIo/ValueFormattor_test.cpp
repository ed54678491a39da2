// Value formatters: one table per formatter (setting, direction, text in,
// text out), the factory, and the print-option form of a setting, which
// goes through the driver's formatter.
#include "src/settings/SettingIo/ValueFormattor.h"

#include "logging/Base64Utils.h"
#include "src/ribbons/Ribbons.h"
#include "src/settings/AllSettings.h"
#include "src/settings/Setting.h"
#include "src/settings/SettingIo/PrnValueFormattor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

using namespace tavrel;

namespace {

// Pastes a short name onto the key prefix, so that K(Duplex) is TAVSETTINGS_KEY_Duplex.
#define K(name) TAVSETTINGS_KEY_##name

// Build's second argument is true for the reading direction and false for writing.
constexpr bool kRead = true;
constexpr bool kWrite = false;

// One table row holds a key, a direction, the input text and the expected output.
struct FormatCase {
    tavsettings_key_e key;
    bool read;
    std::string in;
    std::string out;
};

// `setting` is the master entry of the key unless the case changes it.
void expectFormats(tavsettings_connector_e connector, const std::vector<FormatCase>& cases,
                   const std::string& allowed = "")
{
    // Both directions are built once for each call and shared by all its rows.
    const auto reading = ValueFormattor::Build(connector, kRead);
    const auto writing = ValueFormattor::Build(connector, kWrite);
    for (const FormatCase& c : cases) {
        // Each row gets a fresh copy of the catalogue entry. A non-empty allowed list replaces the
        // allowed values for every row of the call, and an empty one keeps the catalogue's.
        Setting setting = AllSettings::GetGlobalSetting(c.key);
        if (!allowed.empty())
            setting.SetAllowedValues(allowed);
        const ValueFormattor& formatter = c.read ? *reading : *writing;
        // The failure message names the key, the direction and the input as shown by
        // tavtest::shown.
        EXPECT_EQ(formatter.Format(setting, c.in), c.out)
            << setting.GetKeyName() << (c.read ? " read " : " written ") << tavtest::shown(c.in);
    }
}

} // namespace

TEST(ValueFormattor, BuildPicksTheStoresFormatter)
{
    struct Case {
        // typeid of the built object is its dynamic type, so each row checks the exact class and
        // not just the base.
        tavsettings_connector_e connector;
        const std::type_info& type;
    } cases[] = {
        {TAVSETTINGS_CONNECTOR_DRV, typeid(DrvValueFormattor)},
        {TAVSETTINGS_CONNECTOR_DRVP, typeid(DrvValueFormattor)},
        {TAVSETTINGS_CONNECTOR_PRN, typeid(PrnValueFormattor)},
        {TAVSETTINGS_CONNECTOR_REG, typeid(SoloFileFormattor)},
        {TAVSETTINGS_CONNECTOR_SOLO, typeid(SoloFileFormattor)},
        {TAVSETTINGS_CONNECTOR_CUPS, typeid(CupsValueFormattor)},
        {TAVSETTINGS_CONNECTOR_HTTP, typeid(ValueFormattor)},
        {TAVSETTINGS_CONNECTOR_DEV, typeid(ValueFormattor)},
        {TAVSETTINGS_CONNECTOR_CONF, typeid(ValueFormattor)},
        {static_cast<tavsettings_connector_e>(TAVSETTINGS_CONNECTOR_DRV | TAVSETTINGS_CONNECTOR_CUPS),
         typeid(ValueFormattor)},
    };
    for (const Case& c : cases) {
        for (bool read : {kRead, kWrite}) {
            const auto formatter = ValueFormattor::Build(c.connector, read);
            ASSERT_NE(formatter, nullptr);
            const ValueFormattor& built = *formatter;
            EXPECT_EQ(typeid(built), c.type) << c.connector;
            // IsRead reports the direction passed to Build, whichever class was chosen.
            EXPECT_EQ(formatter->IsRead(), read) << c.connector;
        }
    }
}

TEST(ValueFormattor, IdentityPassesEverything)
{
    for (auto connector : {TAVSETTINGS_CONNECTOR_HTTP, TAVSETTINGS_CONNECTOR_DEV, TAVSETTINGS_CONNECTOR_CONF}) {
        // The same text comes back in both directions for every setting, binary-looking content
        // included.
        expectFormats(connector, {{K(BColorBrightness), kRead, "VAL7", "VAL7"},
                                  {K(BColorBrightness), kWrite, "7", "7"},
                                  {K(Duplex), kWrite, "NONE", "NONE"},
                                  {K(IFOverlayDefaultContent), kWrite, "AAEC", "AAEC"}});
        EXPECT_EQ(ValueFormattor::Build(connector, kRead)->FormatKey("PaperSize"), "PaperSize");
    }
}

TEST(ValueFormattor, Driver)
{
    // For target keys, reading strips one leading "VAL", exactly and case-sensitively. "VALVAL3"
    // loses only the first prefix, "VAL" becomes empty, and "VA" and "val7" stay. Writing prepends
    // "VAL" even to an empty value. GRibbonType and IGDuplexPreset are not targets, so their
    // values pass unchanged.
    expectFormats(TAVSETTINGS_CONNECTOR_DRV, {
                                                 {K(BColorBrightness), kRead, "VAL7", "7"},
                                                 {K(BColorBrightness), kRead, "7", "7"},
                                                 {K(BColorBrightness), kRead, "VAL", ""},
                                                 {K(BColorBrightness), kRead, "VA", "VA"},
                                                 {K(BColorBrightness), kRead, "val7", "val7"},
                                                 {K(IGMonochromeSpeed), kRead, "VALVAL3", "VAL3"},
                                                 {K(GRibbonType), kRead, "VAL7", "VAL7"},
                                                 {K(FRwPrintingTemperature), kWrite, "10", "VAL10"},
                                                 {K(IGIQLACY), kWrite, "", "VAL"},
                                                 {K(GRibbonType), kWrite, "RC_YMCKO", "RC_YMCKO"},
                                                 {K(IGDuplexPreset), kWrite, "7", "7"},
                                             });
    // The driver's formatter never renames keys.
    EXPECT_EQ(ValueFormattor::Build(TAVSETTINGS_CONNECTOR_DRV, kWrite)->FormatKey("BColorBrightness"),
              "BColorBrightness");

    // Exactly the 23 target keys carry the prefix.
    int targets = 0;
    // Sums _IsTargetKey over every key number from 0 through 166, each true counting as 1.
    for (int k = 0; k <= 166; ++k)
        targets += DrvValueFormattor::_IsTargetKey(
            AllSettings::GetGlobalSetting(static_cast<tavsettings_key_e>(k)).GetKeyName());
    EXPECT_EQ(targets, 23);
    // An empty name is not a target.
    EXPECT_FALSE(DrvValueFormattor::_IsTargetKey(""));
}

TEST(ValueFormattor, Cups)
{
    const auto formatter = ValueFormattor::Build(TAVSETTINGS_CONNECTOR_CUPS, kRead);
    // PaperSize is renamed to PageSize in both directions, and other names stay as they are.
    EXPECT_EQ(formatter->FormatKey("PaperSize"), "PageSize");
    EXPECT_EQ(formatter->FormatKey("Duplex"), "Duplex");
    EXPECT_EQ(ValueFormattor::Build(TAVSETTINGS_CONNECTOR_CUPS, kWrite)->FormatKey("PaperSize"), "PageSize");

    // The CUPS words are matched case-sensitively, so "none" reads back unchanged and a value with
    // no word, such as VERTICAL or CR80, passes through. Contrast takes the driver's VAL prefix,
    // and CUSTOM becomes CUSTOMMGT.
    expectFormats(TAVSETTINGS_CONNECTOR_CUPS, {
                                                  {K(Duplex), kWrite, "NONE", "None"},
                                                  {K(Duplex), kWrite, "HORIZONTAL", "DuplexNoTumble"},
                                                  {K(Duplex), kWrite, "VERTICAL", "VERTICAL"},
                                                  {K(Resolution), kWrite, "DPI600300", "600dpi"},
                                                  {K(Resolution), kWrite, "DPI300260", "260dpi"},
                                                  {K(FColorContrast), kWrite, "12", "VAL12"},
                                                  {K(GColorProfileMode), kWrite, "CUSTOM", "CUSTOMMGT"},
                                                  {K(Duplex), kRead, "DuplexNoTumble", "HORIZONTAL"},
                                                  {K(Duplex), kRead, "None", "NONE"},
                                                  {K(Duplex), kRead, "none", "none"},
                                                  {K(Resolution), kRead, "1200dpi", "DPI1200300"},
                                                  {K(FColorContrast), kRead, "VAL12", "12"},
                                                  {K(GShortPanelManagement), kRead, "CUSTOMMGT", "CUSTOM"},
                                                  {K(PaperSize), kRead, "CR80", "CR80"},
                                              });

    // A choice word reads as a value only when the setting allows it; the
    // shared "600dpi" resolves by the allowed values, in byte order.
    expectFormats(TAVSETTINGS_CONNECTOR_CUPS, {{K(GShortPanelManagement), kRead, "CUSTOMMGT", "CUSTOMMGT"}},
                  "AUTO,OFF");
    // Both allowed values map to "600dpi". The candidates are compared in byte order, and "DPI600"
    // sorts before "DPI600300", so DPI600 wins although it is listed second.
    expectFormats(TAVSETTINGS_CONNECTOR_CUPS, {{K(Resolution), kRead, "600dpi", "DPI600"}}, "DPI600300,DPI600");
    expectFormats(TAVSETTINGS_CONNECTOR_CUPS, {{K(Resolution), kRead, "600dpi", "DPI600300"}}, "DPI300,DPI600300");
    // No allowed value maps to "600dpi", so the text is kept.
    expectFormats(TAVSETTINGS_CONNECTOR_CUPS, {{K(Resolution), kRead, "600dpi", "600dpi"}}, "DPI300");
}

TEST(ValueFormattor, SingleFile)
{
    const auto& files = SoloFileFormattor::GetConversionMap();
    // The map has 14 entries, each pairing a setting name with a file name.
    ASSERT_EQ(files.size(), 14u);
    std::set<std::string> names;
    for (const auto& [setting, file] : files) {
        // Looking up an unknown name gives the Unknown key, so this proves that each map entry
        // names a real setting.
        EXPECT_NE(AllSettings::GetGlobalSetting(setting).GetKey(), K(Unknown)) << setting;
        names.insert(file);
    }
    EXPECT_EQ(names.size(), 14u) << "every file name is different";
    // The same address on a second call shows the map is a single shared object.
    EXPECT_EQ(&files, &SoloFileFormattor::GetConversionMap());

    const auto reading = ValueFormattor::Build(TAVSETTINGS_CONNECTOR_SOLO, kRead);
    // Reading renames a mapped setting to its file name, and an unmapped name is kept.
    EXPECT_EQ(reading->FormatKey("IFOverlayDefaultContent"), "overlay");
    EXPECT_EQ(reading->FormatKey("IGColorProfileContent"), "custom_colorprofile");
    EXPECT_EQ(reading->FormatKey("BColorBrightness"), "BColorBrightness");
    // The REG connector uses the same name map, in the writing direction too.
    EXPECT_EQ(ValueFormattor::Build(TAVSETTINGS_CONNECTOR_REG, kWrite)->FormatKey("IBUvContent"), "backUvCustom");

    // Six bytes, including a NUL and high bytes. Their Base64 form has 8 characters and no
    // padding.
    const std::string bytes("\x00\xff\x10\x80 x", 6);
    // Reading encodes and writing decodes, but only for settings in the map. BColorBrightness
    // passes unchanged both ways, even when it looks like Base64.
    expectFormats(TAVSETTINGS_CONNECTOR_SOLO, {
                                                  {K(IFOverlayDefaultContent), kRead, "", ""},
                                                  {K(IFOverlayDefaultContent), kRead, bytes, "AP8QgCB4"},
                                                  {K(IFOverlayDefaultContent), kRead, "ab", "YWI="},
                                                  {K(IBRwCustomBitmap), kWrite, "AP8QgCB4", bytes},
                                                  {K(IBRwCustomBitmap), kWrite, "YWI=", "ab"},
                                                  // Decoding stops at the first byte outside the alphabet.
                                                  {K(IBRwCustomBitmap), kWrite, "YWJj*ZGVm", "abc"},
                                                  {K(BColorBrightness), kRead, "ab", "ab"},
                                                  {K(BColorBrightness), kWrite, "YWI=", "YWI="},
                                              });
}

TEST(ValueFormattor, PrinterCodesInListOrder)
{
    // Reading maps a printer reply to the value of the first pair whose code matches, and an
    // unmatched reply passes through. Writing puts the value's first code in place of %s in the
    // setting's command, and a value without a pair is put there as it is.
    expectFormats(TAVSETTINGS_CONNECTOR_PRN, {
                                                 // Several codes read as one value; unknown codes stay.
                                                 {K(GMagCoercivity), kRead, "af2", "OFF"},
                                                 {K(GMagCoercivity), kRead, "a", "OFF"},
                                                 {K(GMagCoercivity), kRead, "h", "HICO"},
                                                 {K(GMagT2Encoding), kRead, "cI", "NONE"},
                                                 {K(GMagT3Encoding), kRead, "d", "NONE"},
                                                 {K(IG10milCardThickness), kRead, "CR80 30mil", "OFF"},
                                                 {K(IG10milCardThickness), kRead, "CR80 10mil", "ON"},
                                                 {K(GRwCard), kRead, "custom", "CUSTOM_FRONT"},
                                                 {K(GRwCard), kRead, "rw custom", "CUSTOM_DUPLEX"},
                                                 {K(GRibbonType), kRead, "1050", "RC_YMCKS"},
                                                 {K(GRibbonType), kRead, "-1", "UNKNOWN"},
                                                 {K(GRibbonType), kRead, "777", "777"},
                                                 {K(GInputTray), kRead, "", ""},
                                                 {K(FColorContrast), kRead, "12", "12"},
                                                 // The first code of a value is written.
                                                 {K(GRwCard), kWrite, "MBLACK", "Prw;mblack"},
                                                 {K(GRwCard), kWrite, "CUSTOM_DUPLEX", "Prw;custom"},
                                                 {K(IG10milCardThickness), kWrite, "ON", "Pct;1"},
                                                 {K(GRibbonType), kWrite, "RC_YMCKO", "Pr;0;t"},
                                                 {K(GRibbonType), kWrite, "RM_SO", "Pr;16;t"},
                                                 {K(GInputTray), kWrite, "MANUAL", "Pcim;M"},
                                                 {K(GInputTray), kWrite, "SIDEWAYS", "Pcim;SIDEWAYS"},
                                                 {K(FColorContrast), kWrite, "12", "Pc;a;=;12"},
                                                 {K(BColorBrightness), kWrite, "7", "Pl;a;=;7"},
                                                 // No code, no command.
                                                 {K(GMagCoercivity), kWrite, "OFF", ""},
                                                 {K(GMagT1Encoding), kWrite, "NONE", ""},
                                                 {K(GOutputTray), kWrite, "PRINTER", ""},
                                                 {K(GRejectBox), kWrite, "PRINTER", ""},
                                                 {K(GInputTray), kWrite, "", ""},
                                             });
    const auto reading = ValueFormattor::Build(TAVSETTINGS_CONNECTOR_PRN, kRead);
    const auto writing = ValueFormattor::Build(TAVSETTINGS_CONNECTOR_PRN, kWrite);
    // The reading key is the printer's query command for the setting. Front and back brightness
    // share the same query.
    EXPECT_EQ(reading->FormatKey("GInputTray"), "Rcim;1;1;1");
    EXPECT_EQ(reading->FormatKey("FColorBrightness"), reading->FormatKey("BColorBrightness"));
    // Writing keeps the setting's name, because the command text comes from Format.
    EXPECT_EQ(writing->FormatKey("GInputTray"), "GInputTray");
}

TEST(ValueFormattor, PrinterTableNamesSettingsAndTheirValueTexts)
{
    // Every entry names a setting, and every value of its codes is a text of
    // the setting's enumeration (a misspelt value would never be read), except
    // the ribbons, whose pairs are the ribbon catalogue's GPD codes and types.
    std::set<std::string> printerKept;
    // Gathers every setting the catalogue gives to the printer connector. Each name found in the
    // table is then erased, which leaves those that have no command.
    for (const auto& [key, s] : AllSettings::Get())
        if ((s.GetConnectors() & TAVSETTINGS_CONNECTOR_PRN) != 0)
            printerKept.insert(s.GetKeyName());
    for (const PrnValueFormattor::Command& c : PrnValueFormattor::Commands()) {
        const std::string name(c.name);
        const Setting& setting = AllSettings::GetGlobalSetting(name);
        EXPECT_NE(setting.GetKey(), TAVSETTINGS_KEY_Unknown) << name;
        printerKept.erase(name);
        // Entries without codes have nothing to check, and ribbon values are checked against the
        // ribbon catalogue below.
        if (c.codes.empty() || setting.GetKey() == TAVSETTINGS_KEY_GRibbonType)
            continue;
        // Runs the lambda with the setting's value enumeration as E. Each pair's value must parse
        // through fromString into that enumeration.
        visitValueEnum(valueEnumOf(setting.GetKey()), [&]<typename E>(std::type_identity<E>) {
            for (const PrnValueFormattor::CodePair& pair : c.codes) {
                E value{};
                EXPECT_TRUE(AllSettings::fromString(std::string(pair.value), &value)) << name << " " << pair.value;
            }
        });
    }
    // The catalogue gives these to the printer, which has no command for them.
    EXPECT_EQ(printerKept, (std::set<std::string>{"BUvBrightness", "BUvContrast", "FUvBrightness", "FUvContrast"}));

    // Each ribbon code is a ribbon type in decimal, and its value must be that ribbon's GPD code.
    const PrnValueFormattor::Command* ribbons = PrnValueFormattor::FindCommand("GRibbonType");
    ASSERT_NE(ribbons, nullptr);
    std::set<Ribbon::Type> types;
    for (const PrnValueFormattor::CodePair& pair : ribbons->codes) {
        // std::stoi throws on a non-numeric code, which fails the test.
        const Ribbon& ribbon = Ribbons::getByType(static_cast<Ribbon::Type>(std::stoi(std::string(pair.code))));
        EXPECT_EQ(ribbon.gpdCode, pair.value) << pair.code;
        types.insert(ribbon.type);
    }
    // The count of distinct types must match the catalogue, so every ribbon has a pair.
    EXPECT_EQ(types.size(), Ribbons::allRibbons().size());
}

TEST(ValueFormattor, PrinterSettingsWithoutACommandPassThrough)
{
    expectFormats(TAVSETTINGS_CONNECTOR_PRN, {{K(BUvBrightness), kRead, "12", "12"},
                                              {K(BUvBrightness), kWrite, "", ""}});
    // A printer setting with no command keeps its key name when read.
    EXPECT_EQ(ValueFormattor::Build(TAVSETTINGS_CONNECTOR_PRN, kRead)->FormatKey("FUvContrast"), "FUvContrast");
}

// ---- the print-option form of a setting ---------------------------------------

TEST(SettingPrnOption, ByConnectors)
{
    // Each row gives a key, a connector mask, an optional value to set and the expected print
    // option.
    struct Case {
        tavsettings_key_e key;
        int connectors;
        const char* value;
        const char* option;
    } cases[] = {
        {K(FColorContrast), TAVSETTINGS_CONNECTOR_DEV | TAVSETTINGS_CONNECTOR_DEVG | TAVSETTINGS_CONNECTOR_CUPS, "12",
         "12"},
        {K(FColorContrast), TAVSETTINGS_CONNECTOR_DEVG | TAVSETTINGS_CONNECTOR_DRV, "12", "12"},
        {K(FColorContrast), TAVSETTINGS_CONNECTOR_DRV | TAVSETTINGS_CONNECTOR_CUPS, "12", "VAL12"},
        {K(FColorContrast), TAVSETTINGS_CONNECTOR_DRVP, "12", "VAL12"},
        {K(FColorContrast), TAVSETTINGS_CONNECTOR_DRV, "", "VAL"},
        {K(IGDuplexPreset), TAVSETTINGS_CONNECTOR_DRV | TAVSETTINGS_CONNECTOR_CONF, "12", "12"},
        {K(FColorContrast), TAVSETTINGS_CONNECTOR_REG | TAVSETTINGS_CONNECTOR_SOLO, "12", ""},
        {K(FColorContrast), TAVSETTINGS_CONNECTOR_REG, "12", "12"},
        {K(FColorContrast), TAVSETTINGS_CONNECTOR_REG2, "12", "12"},
        {K(FColorContrast), TAVSETTINGS_CONNECTOR_REG | TAVSETTINGS_CONNECTOR_REG2, "12", ""},
        {K(FColorContrast), TAVSETTINGS_CONNECTOR_CONF, "12", ""},
    };
    // With DRV together with CUPS, or DRVP alone, the option takes the driver's VAL prefix, even
    // on an empty value. REG or REG2 alone gives the value as it is, while REG with SOLO or REG2,
    // or CONF alone, gives an empty option.
    for (const Case& c : cases) {
        Setting s = AllSettings::GetGlobalSetting(c.key);
        s.SetConnectors(c.connectors);
        // An empty value in a row leaves the setting as the catalogue has it, and otherwise
        // SetValue must succeed.
        ASSERT_TRUE(c.value[0] == '\0' || s.SetValue(c.value));
        EXPECT_EQ(s.GetPrnOption(), c.option) << s.GetKeyName() << " " << c.connectors;
    }
}

TEST(SettingPrnOption, DefaultForm)
{
    // The catalogue's contrast is the driver's (DRVP), not the printer's own.
    Setting contrast = AllSettings::GetGlobalSetting(K(BColorContrast));
    // This guards the premise that the catalogue's bits under this mask are DRVP alone, which is
    // what gives the VAL prefix below.
    ASSERT_EQ(contrast.GetConnectors() & 0xF0, TAVSETTINGS_CONNECTOR_DRVP);
    // The integer overload of SetValue is used, and the option below shows it stored as "3".
    contrast.SetValue(3);
    EXPECT_EQ(contrast.GetPrnOption(), "VAL3");
    // The default option is the default text with the same driver prefix.
    EXPECT_EQ(contrast.GetDefaultPrnOption(), std::string("VAL") + contrast.GetDefaultConstCharValue());

    // The constant default wins over the default text.
    static const char kConstant[] = "15";
    // The pair holds a default text and a constant. The default option is built from the constant,
    // 15, not from the text, 4.
    contrast.SetDefaultValue({"4", kConstant});
    EXPECT_EQ(contrast.GetDefaultPrnOption(), "VAL15");
}
