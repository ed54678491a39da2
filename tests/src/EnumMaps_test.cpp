/*
 * Checks EnumMaps' tables between enum values and their texts. Each value-to-text map must hold
 * exactly the listed pairs, and each text-to-value map must be the exact inverse of its
 * counterpart. Lookups must match text exactly. Return-code names are stored without their prefix
 * and must agree with Utils' own naming of the codes. Two helpers do the map comparisons, and the
 * tests call the static getters directly.
 */
#include "src/EnumMaps.h"

#include "src/Utils.h"

#include <gtest/gtest.h>

#include <vector>

using tavrel::EnumMaps;

namespace {

// The sizes must be equal, and each text must lead to a value whose text is that same text.
// Together these make the maps inverse one-to-one. If two texts pointed at one value, that value's
// single text could not equal both.
template <typename E>
void expectSamePairs(const std::map<E, std::string>& byValue, const std::map<std::string, E>& byText)
{
    // An ASSERT in a helper returns only from the helper, so a size mismatch skips the pair checks
    // without stopping the test.
    ASSERT_EQ(byValue.size(), byText.size());
    for (const auto& [text, value] : byText) {
        const auto it = byValue.find(value);
        ASSERT_NE(it, byValue.end()) << text;
        EXPECT_EQ(it->second, text);
    }
}

// The expected table is written as plain ints, cast to the enum for the lookup, so it can list
// values that no enumerator names.
template <typename E>
void expectTexts(const std::map<E, std::string>& map, const std::vector<std::pair<int, const char*>>& expected)
{
    // The size check forbids extra entries, so the map must hold exactly the listed values and no
    // others.
    ASSERT_EQ(map.size(), expected.size());
    for (const auto& [value, text] : expected) {
        const auto it = map.find(static_cast<E>(value));
        // Stops before dereferencing end() when a value is absent, and the streamed value names
        // which one.
        ASSERT_NE(it, map.end()) << value;
        EXPECT_EQ(it->second, text) << value;
    }
}

} // namespace

TEST(EnumMaps, ValuesAndTexts)
{
    // Values need not run 0..n: this map uses scattered numbers, and the tray maps below use one
    // bit per entry (1, 2, 4 ... 256).
    expectTexts(EnumMaps::getMagCoercivityStrFromEnum(), {{112, "PRINTER"}, {97, "AUTO"}, {108, "LOCO"}, {104, "HICO"}});
    expectTexts(EnumMaps::getPcscProtocolStrFromEnum(), {{0, "NONE"}, {1, "T0"}, {2, "T1"}, {3, "RAW"}, {4, "ANY"}});
    expectTexts(EnumMaps::getPcscDispositionStrFromEnum(), {{0, "NONE"}, {1, "LEAVE"}, {2, "RESET"}, {3, "UNPOWER"}});
    expectTexts(EnumMaps::getServiceActionStrFromEnum(), {{0, "NONE"}, {1, "OK"}, {2, "RETRY"}, {4, "CANCEL"}});
    expectTexts(EnumMaps::getInputTrayStrFromEnum(), {{1, "FEEDER"},
                                                      {2, "MANUAL"},
                                                      {4, "MANUALANDCMD"},
                                                      {8, "BEZEL"},
                                                      {16, "BOTH"},
                                                      {32, "NOFEEDER"},
                                                      {64, "REAR"}});
    expectTexts(EnumMaps::getOutputTrayStrFromEnum(), {{1, "STANDARD"},
                                                       {2, "STANDARDSTANDBY"},
                                                       {4, "MANUAL"},
                                                       {8, "ERROR"},
                                                       {16, "ERRORSTANDBY"},
                                                       {32, "EJECT"},
                                                       {64, "BEZEL"},
                                                       {128, "ERRORSLOT"},
                                                       {256, "LOCKED"}});
    expectTexts(EnumMaps::getCardPosStrFromEnum(), {{0, "INSERT"},
                                                    {1, "INSERTBACK"},
                                                    {2, "INSERTEJECT"},
                                                    {3, "EJECT"},
                                                    {4, "REJECT"},
                                                    {5, "CONTACT"},
                                                    {6, "CONTACTLESS"},
                                                    {7, "SCAN"},
                                                    {8, "MAG"},
                                                    {9, "PRINT"}});
    expectTexts(EnumMaps::getMagFormatStrFromEnum(), {{0, "UNKNOWN"},
                                                      {1, "ISO1"},
                                                      {2, "ISO2"},
                                                      {3, "ISO3"},
                                                      {4, "SIPASS"},
                                                      {5, "CUSTOM2"},
                                                      {6, "JIS2"},
                                                      {7, "CUSTOM4"}});
}

TEST(EnumMaps, BothDirectionsHoldTheSamePairs)
{
    expectSamePairs(EnumMaps::getMagCoercivityStrFromEnum(), EnumMaps::getMagCoercivityEnumFromStr());
    expectSamePairs(EnumMaps::getServiceActionStrFromEnum(), EnumMaps::getServiceActionFromStr());
    expectSamePairs(EnumMaps::getInputTrayStrFromEnum(), EnumMaps::getInputTrayEnumFromStr());
    expectSamePairs(EnumMaps::getOutputTrayStrFromEnum(), EnumMaps::getOutputTrayEnumFromStr());
    expectSamePairs(EnumMaps::getMagFormatStrFromEnum(), EnumMaps::getMagFormatEnumFromStr());
    // One map per function, built once.
    EXPECT_EQ(&EnumMaps::getServiceActionFromStr(), &EnumMaps::getServiceActionFromStr());
}

// Keys are compared as exact std::string, so a different case or a trailing space finds nothing.
TEST(EnumMaps, LookUpsAreExact)
{
    const auto& actions = EnumMaps::getServiceActionFromStr();
    EXPECT_EQ(actions.count("Cancel"), 0u);
    EXPECT_EQ(actions.count("CANCEL "), 0u);
    EXPECT_EQ(actions.at("CANCEL"), TAVREL_SERVICE_ACTION_CANCEL);
    // 3 falls between RETRY (2) and CANCEL (4) and has no entry, so the map does not fill gaps.
    EXPECT_EQ(EnumMaps::getServiceActionStrFromEnum().count(static_cast<tavrel_service_action_e>(3)), 0u);
}

TEST(EnumMaps, ReturnCodesByNameWithoutPrefix)
{
    const auto& codes = EnumMaps::getRCEnumFromStr();
    // The count pins the table, so adding or removing a code must update this number.
    EXPECT_EQ(codes.size(), 70u);
    EXPECT_EQ(codes.at("EPARAMS"), TAVREL_RC_EPARAMS);
    EXPECT_EQ(codes.at("OK"), TAVREL_RC_OK);
    // Compared with the raw number, so a renumbered enumerator fails this line.
    EXPECT_EQ(codes.at("HTTP_ERROR"), -20500);
    // Only the bare name is a key; the full prefixed name is not.
    EXPECT_EQ(codes.count("TAVREL_RC_EPARAMS"), 0u);
    // Each name, with the prefix put back, must equal rcCodeToString of its code, so both naming
    // sources agree for all 70 entries.
    for (const auto& [name, code] : codes)
        EXPECT_EQ("TAVREL_RC_" + name, tavrel::Utils::rcCodeToString(code));
}
