/*
 * Checks the static name conversions of SettingsUtils against fixed tables: setting keys, single
 * connectors, semicolon-separated connector masks and value types, each both ways, with
 * out-of-range input giving null or 0. It also checks how expandAliases widens a connector mask in
 * place and that document settings stay disabled for each name tried. Finally it checks that
 * isXmlText takes exactly UTF-8 text of XML 1.0 characters.
 */
#include "src/settings/SettingsUtils.h"

#include <gtest/gtest.h>

#include <string>

using tavrel::SettingsUtils;

namespace {

// A null pointer cannot build a std::string, so it becomes "(null)" first. That lets EXPECT_EQ
// compare an expected null like a name.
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
    // -1 and 167 fall outside the keys and give null.
    for (const auto& [key, name] : cases)
        EXPECT_EQ(orNull(SettingsUtils::keyToString(static_cast<tavsettings_key_e>(key))), orNull(name)) << key;

    for (int key = 0; key <= 166; ++key) {
        const char* name = SettingsUtils::keyToString(static_cast<tavsettings_key_e>(key));
        // ASSERT ends the test on a null name before keyFromString could receive a null pointer.
        ASSERT_NE(name, nullptr) << key;
        EXPECT_EQ(SettingsUtils::keyFromString(name), key) << name;
    }
}

// Anything but an exact whole name gives 0: wrong case, a leading or trailing space, a prefix or
// the empty string.
TEST(SettingsUtils, KeyFromStringMatchesWholeNamesExactly)
{
    const std::pair<const char*, int> cases[] = {
        {"bblackmanagement", 0}, {"BBlackManagement ", 0}, {" BBlackManagement", 0}, {"BBlack", 0},
        {"", 0},                 {"Unknown", 0},           {"UIScannerActivation", 166}, {"SrvAddress", 0},
    };
    for (const auto& [name, key] : cases)
        EXPECT_EQ(SettingsUtils::keyFromString(name), key) << '"' << name << '"';
    // Eight bytes with a NUL after "Duplex". Taken whole, the string gives 0 rather than 19, so
    // the name is not cut at the NUL.
    EXPECT_EQ(SettingsUtils::keyFromString(std::string("Duplex\0x", 8)), 0);
}

TEST(SettingsUtils, ConnectorNamesAndMasks)
{
    // Every flag in ascending order pins each value to its name.
    EXPECT_EQ(SettingsUtils::connectorsToString(0x7FFF),
              "COMPOSITE;PRINTER;DRIVER;PRN;DRV;DRVP;DEV;DEVG;REG;REG2;PC1;CUPS;CONF;SOLO;HTTP");
    // Bits past the fifteen are ignored, so 0x10010 gives DRV and -1 gives every name.
    const std::pair<int, const char*> toText[] = {
        {0, ""},        {6, "PRINTER;DRIVER"}, {0x810, "DRV;CUPS"}, {0x8c0, "DEV;DEVG;CUPS"},
        {0x10010, "DRV"}, {-1, "COMPOSITE;PRINTER;DRIVER;PRN;DRV;DRVP;DEV;DEVG;REG;REG2;PC1;CUPS;CONF;SOLO;HTTP"},
    };
    for (const auto& [mask, text] : toText)
        EXPECT_EQ(SettingsUtils::connectorsToString(mask), text) << mask;

    // Empty items are skipped, and unknown or wrongly cased names add nothing. "DRV " with its
    // space is unknown, so "DRV ;CUPS" gives only 2048.
    const std::pair<const char*, int> fromText[] = {
        {"DRV;;CUPS", 0x810}, {"CUPS;FOO", 2048}, {"", 0},          {"cups", 0},
        {"UNKNOWN", 0},       {";HTTP;", 16384},  {"DRV ;CUPS", 2048},
    };
    for (const auto& [text, mask] : fromText)
        EXPECT_EQ(SettingsUtils::connectorsFromString(text), mask) << '"' << text << '"';

    // Each of the fifteen single bits from 1 to 16384 round-trips.
    for (int bit = 1; bit <= 16384; bit <<= 1) {
        const auto connector = static_cast<tavsettings_connector_e>(bit);
        ASSERT_NE(SettingsUtils::connectorToString(connector), nullptr) << bit;
        EXPECT_EQ(SettingsUtils::connectorFromString(SettingsUtils::connectorToString(connector)), bit);
    }
    EXPECT_EQ(orNull(SettingsUtils::connectorToString(TAVSETTINGS_CONNECTOR_UNKNOWN)), "UNKNOWN");
    // 3 sets two bits and is no single connector; 32768 is past the last bit.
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
    // Type names match only exactly: a lower-case name or a trailing space gives 0.
    EXPECT_EQ(SettingsUtils::typeFromString("int"), 0);
    EXPECT_EQ(SettingsUtils::typeFromString("INT "), 0);
}

// expandAliases writes the widened mask through the pointer and also returns it. For example, 2
// becomes 10 (bit 8 added), and 6 gives 0x7B74|0xA = 0x7B7E. 0x1004 gives 0x7B74 because 0x1000
// already lies within that mask. 8 and 0x80 stay as they are.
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

// Every code point, encoded as UTF-8, against XML 1.0's Char production; then
// the byte sequences that are no UTF-8 at all.
TEST(SettingsUtils, XmlTextIsUtf8OfXmlCharacters)
{
    // Encodes any code point, surrogates included, in one to four bytes by range. For example,
    // U+00E9 gives 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
    const auto utf8 = [](char32_t c) {
        std::string s;
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (c >> 18));
            s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
        return s;
    };
    // Tab, LF and CR are the only controls allowed, and the surrogates, U+FFFE and U+FFFF are
    // excluded.
    const auto isXmlChar = [](char32_t c) {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
               (c >= 0x10000 && c <= 0x10FFFF);
    };
    // Every mismatch is counted, but only the first four are reported, which keeps the output
    // short across all 1,114,112 code points.
    int wrong = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // The bytes sit between two letters so the check sees them mid-text. For U+0000 the NUL
        // stays, because the text is built as a std::string.
        const std::string text = "a" + utf8(c) + "b";
        if (SettingsUtils::isXmlText(text) != isXmlChar(c) && ++wrong < 5)
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
    }
    EXPECT_EQ(wrong, 0);

    const char* const notUtf8[] = {
        "\x80",             // a continuation byte alone
        "\xC0\x80",         // overlong NUL
        "\xC1\xBF",         // overlong 0x7F
        "\xE0\x9F\xBF",     // overlong U+07FF
        "\xF0\x8F\xBF\xBF", // overlong U+FFFF
        "\xF4\x90\x80\x80", // U+110000
        "\xF5\x80\x80\x80", "\xFE", "\xFF",
        "\xC3",             // cut short at the end
        "\xE2\x82",         //
        "\xE2\x82x",        // cut short by an ASCII byte
        "\xF0\x9F\x98",     //
    };
    for (const char* bytes : notUtf8)
        EXPECT_FALSE(SettingsUtils::isXmlText(std::string("a") + bytes)) << ::testing::PrintToString(std::string(bytes));
    // The explicit length keeps the NUL, which a C string would end at, and NUL is no XML
    // character.
    EXPECT_FALSE(SettingsUtils::isXmlText(std::string("a\0b", 3)));
    // Empty text is accepted.
    EXPECT_TRUE(SettingsUtils::isXmlText(""));
}
