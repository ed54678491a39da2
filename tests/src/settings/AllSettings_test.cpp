// The master catalogue, checked by its invariants rather than a second copy
// of its rows. The link of each LIST entry to its value enumeration is checked
// with the enumerations (SettingValues_test.cpp).
#include "src/settings/AllSettings.h"

#include "src/settings/SettingsUtils.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using tavrel::AllSettings;
using tavrel::Setting;
using tavrel::SettingsUtils;

// Walks the catalogue in its iteration order and counts keys up from 1, so keys must run 1 to 165
// with no gap or repeat. Each entry's own key must match its map key, and every entry must start
// with no value.
TEST(MasterCatalogue, HoldsKeysOneTo165WithEmptyValues)
{
    const auto& catalogue = AllSettings::Get();
    // Comparing addresses shows that Get hands back the same object on each call rather than a
    // fresh copy.
    EXPECT_EQ(&catalogue, &AllSettings::Get());
    // ASSERT ends the test here on a wrong count, since the loop below assumes exactly 165
    // consecutive keys.
    ASSERT_EQ(catalogue.size(), 165u);
    int expected = 1;
    for (const auto& [key, s] : catalogue) {
        EXPECT_EQ(key, expected++);
        EXPECT_EQ(s.GetKey(), key);
        EXPECT_TRUE(s.IsEmpty()) << key;
        // An entry without a constant default reports its default string's own buffer as its const
        // char pointer, so equal pointers mean no master entry carries a separate constant
        // default.
        EXPECT_EQ(s.GetDefaultConstCharValue(), s.GetDefaultStringValue().c_str()) << key; // no constant default
    }
}

// Tallies the whole catalogue three ways: print options, types, and connector masks written as
// text. Each way must account for all 165 entries (14+70+45+36 types, and the mask counts also sum
// to 165).
TEST(MasterCatalogue, CountsAndConnectorMasks)
{
    int prnOptions = 0;
    std::map<tavsettings_type_e, int> types;
    std::map<std::string, int> masks;
    std::set<int> withDev;
    for (const auto& [key, s] : AllSettings::Get()) {
        // The bool adds 0 or 1, so this counts print options.
        prnOptions += s.IsPrnOption();
        ++types[s.GetType()];
        // Keys the mask tally by its text form, so the expected map below reads as connector names
        // joined by semicolons, such as "DRV;CUPS".
        ++masks[SettingsUtils::connectorsToString(s.GetConnectors())];
        if (s.GetConnectors() & TAVSETTINGS_CONNECTOR_DEV)
            withDev.insert(key);
        // Round trip for every entry: parsing the printed mask must give back the same bits. A
        // name that prints but does not parse would show up here.
        EXPECT_EQ(SettingsUtils::connectorsFromString(SettingsUtils::connectorsToString(s.GetConnectors())),
                  s.GetConnectors())
            << key;
    }
    // 127 of the 165 entries are print options.
    EXPECT_EQ(prnOptions, 127);
    EXPECT_EQ(types, (std::map<tavsettings_type_e, int>{
                         {TAVSETTINGS_TYPE_BLOB, 14}, {TAVSETTINGS_TYPE_LIST, 70},
                         {TAVSETTINGS_TYPE_INT, 45},  {TAVSETTINGS_TYPE_TEXT, 36}}));
    EXPECT_EQ(masks, (std::map<std::string, int>{{"DRV;CUPS", 14},
                                                 {"PRN;DRV;CUPS", 7},
                                                 {"DRVP;CUPS", 8},
                                                 {"PRN;DRVP;CUPS", 13},
                                                 {"DEV;DEVG;CUPS", 4},
                                                 {"DRV;CONF", 41},
                                                 {"DRVP;CONF", 50},
                                                 {"PRN;DRVP;CONF", 5},
                                                 {"REG2;CONF", 7},
                                                 {"REG;SOLO", 14},
                                                 {"REG2;SOLO", 2}}));
    // The page-setup keys are the ones handed to a print job unchanged.
    EXPECT_EQ(withDev, (std::set<int>{TAVSETTINGS_KEY_Duplex, TAVSETTINGS_KEY_Orientation, TAVSETTINGS_KEY_Resolution,
                                      TAVSETTINGS_KEY_PaperSize}));
}

// Collects every key whose save behaviour is RemoveWhenDefault. The set must match exactly, so a
// fifth such key also fails.
TEST(MasterCatalogue, OnlyTheTrackTextsAndSpoolerSessionAreRemovedWhenDefault)
{
    std::set<int> removed;
    for (const auto& [key, s] : AllSettings::Get())
        if (s.GetSaveBehavior() == tavrel::RemoveWhenDefault)
            removed.insert(key);
    EXPECT_EQ(removed, (std::set<int>{TAVSETTINGS_KEY_IGSendSpoolerSession, TAVSETTINGS_KEY_Track1Data,
                                      TAVSETTINGS_KEY_Track2Data, TAVSETTINGS_KEY_Track3Data}));
}

// Checks each default against its entry's own rules by type. It then shows that a reset copy
// counts as default and accepts its default text again.
TEST(MasterCatalogue, DefaultsAreAllowedValues)
{
    for (const auto& [key, s] : AllSettings::Get()) {
        const std::string name = s.GetKeyName();
        switch (s.GetType()) {
        case TAVSETTINGS_TYPE_LIST:
            // A LIST entry must list its allowed values, and its default must be one of them.
            EXPECT_FALSE(s.GetAllowedValuesString().empty()) << name;
            EXPECT_TRUE(s.IsValidValue(s.GetDefaultStringValue())) << name;
            break;
        case TAVSETTINGS_TYPE_INT:
            // INT entries hold exactly two allowed values, read as bounds (BColorBrightness
            // accepts 1 and 20 but not 0 or 21). ASSERT here leaves the whole test, not only this
            // entry.
            ASSERT_EQ(s.GetAllowedValues().size(), 2u) << name;
            EXPECT_TRUE(s.IsValidValue(s.GetDefaultStringValue())) << name;
            // The int default printed back must equal the default text, e.g. 10 and "10", so the
            // two defaults cannot drift apart.
            EXPECT_EQ(std::to_string(s.GetDefaultIntValue()), s.GetDefaultStringValue()) << name;
            break;
        default: // TEXT and BLOB: nothing allowed is listed, nothing is default but the pipe definition
            EXPECT_EQ(s.GetAllowedValuesString(), "") << name;
            // The pipe definition is the one TEXT or BLOB entry whose default is not empty; its
            // default is "||".
            EXPECT_EQ(s.GetDefaultStringValue(), key == TAVSETTINGS_KEY_IPipeDefinition ? "||" : "") << name;
            // An entry is BLOB exactly when its connectors are REG and SOLO alone. This ties the
            // 14 BLOB entries to the 14 "REG;SOLO" masks counted above.
            EXPECT_EQ(s.GetType() == TAVSETTINGS_TYPE_BLOB, s.GetConnectors() == (TAVSETTINGS_CONNECTOR_REG |
                                                                                  TAVSETTINGS_CONNECTOR_SOLO))
                << name;
        }
        // Works on a copy so the shared catalogue entry is never changed by ResetToDefault or
        // SetValue.
        Setting copy = s;
        copy.ResetToDefault();
        EXPECT_TRUE(copy.IsDefaultValue()) << name;
        EXPECT_TRUE(copy.SetValue(s.GetDefaultStringValue())) << name;
    }
}

// Pairs each front-face entry with its back twin and requires every stored field to match.
TEST(MasterCatalogue, FrontAndBackTwinsAgree)
{
    int twins = 0;
    for (const auto& [key, front] : AllSettings::Get()) {
        std::string name = front.GetKeyName();
        // Finds which character names the face. A name starting "IF" has it at index 1
        // ("IFHeatLevel" becomes "IBHeatLevel"), a name starting "F" at index 0
        // ("FColorBrightness" becomes "BColorBrightness"), and any other name is skipped. rfind
        // with position 0 is a prefix test.
        const std::size_t face = name.rfind("IF", 0) == 0 ? 1 : name.rfind("F", 0) == 0 ? 0 : std::string::npos;
        if (face == std::string::npos)
            continue;
        name[face] = 'B';
        // An unknown name yields the empty record whose key is Unknown, so the ASSERT below
        // catches a front entry with no back twin.
        const Setting& back = AllSettings::GetGlobalSetting(name);
        ASSERT_NE(back.GetKey(), TAVSETTINGS_KEY_Unknown) << name;
        EXPECT_EQ(back.IsPrnOption(), front.IsPrnOption()) << name;
        EXPECT_EQ(back.GetConnectors(), front.GetConnectors()) << name;
        EXPECT_EQ(back.GetType(), front.GetType()) << name;
        EXPECT_EQ(back.GetDefaultStringValue(), front.GetDefaultStringValue()) << name;
        EXPECT_EQ(back.GetAllowedValuesString(), front.GetAllowedValuesString()) << name;
        EXPECT_EQ(back.GetSaveBehavior(), front.GetSaveBehavior()) << name;
        ++twins;
    }
    EXPECT_EQ(twins, 18 + 23 + 5); // F..., IF..., FGamma, FGammaFactor, FBlackPrinting, FSilverManagement, IFSilverCustom
}

TEST(MasterCatalogue, GlobalSettingByKeyOrName)
{
    // The empty record is what every failed lookup returns. It has key Unknown, type UNKNOWN, no
    // connectors, no print option and an empty default.
    const Setting& empty = AllSettings::GetGlobalSetting(TAVSETTINGS_KEY_Unknown);
    EXPECT_EQ(empty.GetKey(), TAVSETTINGS_KEY_Unknown);
    EXPECT_EQ(empty.GetType(), TAVSETTINGS_TYPE_UNKNOWN);
    EXPECT_EQ(empty.GetConnectors(), 0);
    EXPECT_FALSE(empty.IsPrnOption());
    EXPECT_EQ(empty.GetDefaultStringValue(), "");
    // Keys outside 1 to 165, including 0 and negatives, all return the one empty record, compared
    // by address.
    for (int key : {166, -5, 167, 0})
        EXPECT_EQ(&AllSettings::GetGlobalSetting(static_cast<tavsettings_key_e>(key)), &empty) << key;
    // Name lookup is exact. Lower case, a trailing space, the empty string, "Unknown" and the
    // uncatalogued "UIScannerActivation" all miss.
    for (const char* name : {"", "Unknown", "UIScannerActivation", "gribbontype", "GRibbonType "})
        EXPECT_EQ(&AllSettings::GetGlobalSetting(name), &empty) << name;

    // A lookup by name or by key returns the catalogue's own entry, not a copy.
    EXPECT_EQ(&AllSettings::GetGlobalSetting("GRibbonType"), &AllSettings::Get().at(TAVSETTINGS_KEY_GRibbonType));
    EXPECT_EQ(&AllSettings::GetGlobalSetting(TAVSETTINGS_KEY_IBSilverCustom),
              &AllSettings::Get().at(TAVSETTINGS_KEY_IBSilverCustom));
}

// Each case names an entry, a text and whether IsValidValue must accept it. The cases cover INT
// bounds, case-sensitive LIST values, an empty text and numbers one past the top.
TEST(MasterCatalogue, EntriesCheckTheirValues)
{
    struct Case {
        const char* name;
        const char* text;
        bool valid;
    } cases[] = {
        {"BColorBrightness", "1", true},   {"BColorBrightness", "20", true},  {"BColorBrightness", "0", false},
        {"BColorBrightness", "21", false}, {"GMagCoercivity", "OFF", true},   {"GMagCoercivity", "LOCO", true},
        {"GMagCoercivity", "HICO", true},  {"GMagCoercivity", "off", false},  {"GMagCoercivity", "NONE", false},
        {"IGMonoReaderType", "REG", true}, {"IGMonoReaderType", "FILE", true}, {"IGMonoReaderType", "", false},
        {"IShortPanelShift", "9999", true}, {"IShortPanelShift", "10000", false}, {"GRibbonType", "RC_YMCKS", false},
        {"GRibbonType", "RM_KBLACK_R", true}, {"FSilverManagement", "NOSILVER", true}, {"GDuplexType", "NoDuplex", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AllSettings::GetGlobalSetting(c.name).IsValidValue(c.text), c.valid) << c.name << " " << c.text;

    const Setting& ribbon = AllSettings::GetGlobalSetting("GRibbonType");
    // GRibbonType's allowed string has 357 characters and splits into 35 values; its default is
    // "RC_YMCKO".
    EXPECT_EQ(ribbon.GetAllowedValuesString().size(), 357u);
    EXPECT_EQ(ribbon.GetAllowedValues().size(), 35u);
    EXPECT_EQ(ribbon.GetDefaultStringValue(), "RC_YMCKO");
}
