#include "src/settings/SettingsUtils.h"

#include <gtest/gtest.h>

#include <string>

using tavrel::SettingsUtils;

namespace {

std::string orNull(const char* text)
{
    return text ? text : "(null)";
}

} // namespace

TEST(SettingsUtils, KeyNamesAreNumberedAsPublished)
{
    // Numbers that no alphabetical order gives, and the names of odd case.
    const std::pair<int, const char*> cases[] = {
        {0, "Unknown"},          {1, "BBlackManagement"},      {19, "Duplex"},
        {52, "GRibbonType"},     {77, "IBTextRegion"},         {78, "IBThresholdValue"},
        {79, "IBUvContent"},     {80, "IBUvCustom"},           {100, "IFTextRegion"},
        {103, "IFThresholdValue"}, {104, "IGBlackSub"},        {105, "IG10milCardThickness"},
        {135, "srvAddress"},     {154, "passthrough"},         {165, "IBSilverCustom"},
        {166, "UIScannerActivation"}, {-1, nullptr},           {167, nullptr},
    };
    for (const auto& [key, name] : cases)
        EXPECT_EQ(orNull(SettingsUtils::keyToString(static_cast<tavsettings_key_e>(key))), orNull(name)) << key;

    for (int key = 0; key <= 166; ++key) {
        const char* name = SettingsUtils::keyToString(static_cast<tavsettings_key_e>(key));
        ASSERT_NE(name, nullptr) << key;
        EXPECT_EQ(SettingsUtils::keyFromString(name), key) << name;
    }
}

TEST(SettingsUtils, KeyFromStringMatchesWholeNamesExactly)
{
    const std::pair<const char*, int> cases[] = {
        {"bblackmanagement", 0}, {"BBlackManagement ", 0}, {" BBlackManagement", 0}, {"BBlack", 0},
        {"", 0},                 {"Unknown", 0},           {"UIScannerActivation", 166}, {"SrvAddress", 0},
    };
    for (const auto& [name, key] : cases)
        EXPECT_EQ(SettingsUtils::keyFromString(name), key) << '"' << name << '"';
    EXPECT_EQ(SettingsUtils::keyFromString(std::string("Duplex\0x", 8)), 0);
}

TEST(SettingsUtils, ConnectorNamesAndMasks)
{
    // Every flag in ascending order pins each value to its name.
    EXPECT_EQ(SettingsUtils::connectorsToString(0x7FFF),
              "COMPOSITE;PRINTER;DRIVER;PRN;DRV;DRVP;DEV;DEVG;REG;REG2;PC1;CUPS;CONF;SOLO;HTTP");
    const std::pair<int, const char*> toText[] = {
        {0, ""},        {6, "PRINTER;DRIVER"}, {0x810, "DRV;CUPS"}, {0x8c0, "DEV;DEVG;CUPS"},
        {0x10010, "DRV"}, {-1, "COMPOSITE;PRINTER;DRIVER;PRN;DRV;DRVP;DEV;DEVG;REG;REG2;PC1;CUPS;CONF;SOLO;HTTP"},
    };
    for (const auto& [mask, text] : toText)
        EXPECT_EQ(SettingsUtils::connectorsToString(mask), text) << mask;

    const std::pair<const char*, int> fromText[] = {
        {"DRV;;CUPS", 0x810}, {"CUPS;FOO", 2048}, {"", 0},          {"cups", 0},
        {"UNKNOWN", 0},       {";HTTP;", 16384},  {"DRV ;CUPS", 2048},
    };
    for (const auto& [text, mask] : fromText)
        EXPECT_EQ(SettingsUtils::connectorsFromString(text), mask) << '"' << text << '"';

    for (int bit = 1; bit <= 16384; bit <<= 1) {
        const auto connector = static_cast<tavsettings_connector_e>(bit);
        ASSERT_NE(SettingsUtils::connectorToString(connector), nullptr) << bit;
        EXPECT_EQ(SettingsUtils::connectorFromString(SettingsUtils::connectorToString(connector)), bit);
    }
    EXPECT_EQ(orNull(SettingsUtils::connectorToString(TAVSETTINGS_CONNECTOR_UNKNOWN)), "UNKNOWN");
    EXPECT_EQ(SettingsUtils::connectorToString(static_cast<tavsettings_connector_e>(3)), nullptr);
    EXPECT_EQ(SettingsUtils::connectorToString(static_cast<tavsettings_connector_e>(32768)), nullptr);
    EXPECT_EQ(SettingsUtils::connectorFromString("Cups"), 0);
}

TEST(SettingsUtils, TypeNames)
{
    const char* names[] = {"UNKNOWN", "BLOB", "LIST", "INT", "TEXT"};
    for (int type = 0; type < 5; ++type) {
        EXPECT_EQ(orNull(SettingsUtils::typeToString(static_cast<tavsettings_type_e>(type))), names[type]);
        EXPECT_EQ(SettingsUtils::typeFromString(names[type]), type);
    }
    EXPECT_EQ(SettingsUtils::typeToString(static_cast<tavsettings_type_e>(5)), nullptr);
    EXPECT_EQ(SettingsUtils::typeToString(static_cast<tavsettings_type_e>(-1)), nullptr);
    EXPECT_EQ(SettingsUtils::typeFromString("int"), 0);
    EXPECT_EQ(SettingsUtils::typeFromString("INT "), 0);
}

TEST(SettingsUtils, ExpandAliasesWidensInPlace)
{
    const std::pair<int, int> cases[] = {
        {4, 0x7B74}, {2, 10}, {6, 0x7B7E}, {8, 8}, {0, 0}, {0x80, 0x80}, {0x1004, 0x7B74},
    };
    for (const auto& [mask, expanded] : cases) {
        int connectors = mask;
        EXPECT_EQ(SettingsUtils::expandAliases(&connectors), expanded) << mask;
        EXPECT_EQ(connectors, expanded) << mask;
    }
    EXPECT_EQ(SettingsUtils::expandAliases(nullptr), 0);
}

TEST(SettingsUtils, DocumentSettingsAreNeverEnabled)
{
    for (const char* name : {"", "GRibbonType", "true", "1"})
        EXPECT_FALSE(SettingsUtils::isDocSettingsEnabled(name)) << name;
}
