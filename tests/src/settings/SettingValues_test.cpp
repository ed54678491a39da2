/*
 * Checks the text tables that `AllSettings::toString` and `AllSettings::fromString` keep for each
 * value enumeration, and how the master catalogue and typed `Setting` constructors use them.
 * `visitValueEnum` turns a runtime `ValueEnum` into a call on its C++ type, which lets one loop
 * reach all 37 enumerations. `membersOf` reads a table by probing numbers and keeping every
 * non-empty answer, so the tests rely on non-members answering the empty text. The checks cover
 * member numbering and text shape, the round trip from text back to number, the match with LIST
 * catalogue entries, the shared empty text, and exact per-enumeration lookup.
 */
#include "src/settings/AllSettings.h"

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using tavrel::AllSettings;
using tavrel::Setting;
using tavrel::ValueEnum;

namespace {

using Members = std::vector<std::pair<int, std::string>>;

// The members of an enumeration, in ascending number order, as its text
// table answers them (no member is numbered above 63).
Members membersOf(ValueEnum id)
{
    // `visitValueEnum` calls the lambda with `std::type_identity<E>` for the enumeration named by
    // `id` and answers whatever the lambda answers, here the members list.
    return tavrel::visitValueEnum(id, []<typename E>(std::type_identity<E>) {
        Members members;
        // Probing from -2 catches any negative member. A non-member answers the empty text, so
        // only members are kept, already in ascending number order.
        for (int n = -2; n < 64; ++n)
            if (const std::string& text = AllSettings::toString(static_cast<E>(n)); !text.empty())
                members.emplace_back(n, text);
        return members;
    });
}

// Every id from 0 up to, but not including, `ValueEnum::Count`, in numeric order.
std::vector<ValueEnum> allEnums()
{
    std::vector<ValueEnum> ids;
    for (int i = 0; i < static_cast<int>(ValueEnum::Count); ++i)
        ids.push_back(static_cast<ValueEnum>(i));
    return ids;
}

} // namespace

TEST(SettingValues, TablesHoldDistinctWellFormedTexts)
{
    // The count is fixed, so adding or dropping an enumeration must update this test and the
    // `used.size()` check further down.
    ASSERT_EQ(allEnums().size(), 37u);
    for (ValueEnum id : allEnums()) {
        const Members members = membersOf(id);
        const std::string name = tavrel::valueEnumName(id);
        ASSERT_FALSE(members.empty()) << name;
        std::set<std::string> texts;
        for (std::size_t i = 0; i < members.size(); ++i) {
            const auto& [number, text] = members[i];
            // RibbonDuplex members are bit flags, so the i-th member is 1 << i: 1, 2, 4, 8
            // (DUPLEX_MM is 8 further down). Every other table numbers its members 0, 1, 2, … with
            // no gap.
            if (id == ValueEnum::RibbonDuplex)
                EXPECT_EQ(number, 1 << i) << name;
            else
                EXPECT_EQ(number, static_cast<int>(i)) << name;
            EXPECT_TRUE(texts.insert(text).second) << name << " " << text;
            // The upper bound of 19 is exactly the length of "CLUSTERED_DITHERING", the longest
            // text.
            EXPECT_GE(text.size(), 2u) << name;
            EXPECT_LE(text.size(), 19u) << name;
            EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"), std::string::npos) << text;
        }
        // Back from text to number, through the same table.
        tavrel::visitValueEnum(id, [&]<typename E>(std::type_identity<E>) {
            for (const auto& [number, text] : members) {
                // The -7 sentinel shows whether `fromString` overwrote the output. On success it
                // must be replaced by the member's number; on failure it must stay -7, as the
                // empty-text check below asserts.
                E value = static_cast<E>(-7);
                EXPECT_TRUE(AllSettings::fromString(text, &value)) << text;
                EXPECT_EQ(value, number) << name << " " << text;
            }
            E untouched = static_cast<E>(-7);
            EXPECT_FALSE(AllSettings::fromString("", &untouched)) << name;
            EXPECT_EQ(untouched, -7);
        });
    }
}

// Every LIST entry of the master catalogue allows exactly its enumeration's
// texts, in number order; the key map names an enumeration for LIST keys only.
TEST(SettingValues, ListEntriesAllowTheirEnumerationsTexts)
{
    std::set<ValueEnum> used;
    // The range runs one key past each end of the catalogue. Every key must still get an entry,
    // and any entry that is not LIST must map to `ValueEnum::None`.
    for (int key = -1; key <= 167; ++key) {
        const auto k = static_cast<tavsettings_key_e>(key);
        const Setting& entry = AllSettings::GetGlobalSetting(k);
        const ValueEnum id = tavrel::valueEnumOf(k);
        if (entry.GetType() != TAVSETTINGS_TYPE_LIST) {
            EXPECT_EQ(id, ValueEnum::None) << key;
            continue;
        }
        ASSERT_NE(id, ValueEnum::None) << entry.GetKeyName();
        used.insert(id);
        std::string joined;
        for (const auto& [number, text] : membersOf(id))
            joined += (joined.empty() ? "" : ",") + text;
        EXPECT_EQ(entry.GetAllowedValuesString(), joined) << entry.GetKeyName();
    }
    // Each of the 37 enumerations backs at least one LIST key.
    EXPECT_EQ(used.size(), 37u);
    // The two colour profile mode keys use different enumerations. Further down, "DEPRECATED"
    // exists only in the legacy one.
    EXPECT_EQ(tavrel::valueEnumOf(TAVSETTINGS_KEY_GColorProfileMode), ValueEnum::ColorProfileModeLegacy);
    EXPECT_EQ(tavrel::valueEnumOf(TAVSETTINGS_KEY_IBColorProfileMode), ValueEnum::ColorProfileMode);
    EXPECT_EQ(tavrel::valueEnumOf(TAVSETTINGS_KEY_GDuplexType), ValueEnum::RibbonDuplex);
    EXPECT_STREQ(tavrel::valueEnumName(ValueEnum::OnOff), "OnOff");
    EXPECT_EQ(tavrel::valueEnumName(ValueEnum::None), nullptr);
    EXPECT_EQ(tavrel::valueEnumName(ValueEnum::Count), nullptr);
    // `None` names no type, so visiting it throws instead of calling the lambda.
    EXPECT_THROW(tavrel::visitValueEnum(ValueEnum::None, [](auto) { return 0; }), std::invalid_argument);
}

TEST(SettingValues, ToStringAnswersTheSharedEmptyTextForNonMembers)
{
    // NoDuplex is not in the RibbonDuplex table, so it answers the empty text. The ribbon
    // catalogue's own name for it appears at the end of this test.
    EXPECT_EQ(AllSettings::toString(tavrel::Ribbon::NoDuplex), "");
    EXPECT_EQ(AllSettings::toString(static_cast<tavrel::OnOff>(2)), "");
    EXPECT_EQ(AllSettings::toString(static_cast<tavrel::BSilverManagement>(1)), "");
    EXPECT_EQ(AllSettings::toString(static_cast<tavrel::GRibbonType>(-1)), "");
    EXPECT_EQ(AllSettings::toString(tavrel::GRibbonType_RM_KBLACK_R), "RM_KBLACK_R");
    // 34 is RM_KBLACK_R's own number, one past RC_YMCKSI_A at 33, so the cast finds the member.
    EXPECT_EQ(AllSettings::toString(static_cast<tavrel::GRibbonType>(34)), "RM_KBLACK_R");
    EXPECT_EQ(AllSettings::toString(tavrel::Halftoning_CLUSTERED_DITHERING), "CLUSTERED_DITHERING");
    EXPECT_EQ(AllSettings::toString(tavrel::Ribbon::DUPLEX_MC), "DUPLEX_MC");

    // `toString` returns a reference to stored text, so the same member gives the same address.
    // Every non-member, from any enumeration, shares one empty string object.
    EXPECT_EQ(&AllSettings::toString(tavrel::OnOff_OFF), &AllSettings::toString(tavrel::OnOff_OFF));
    EXPECT_EQ(&AllSettings::toString(static_cast<tavrel::OnOff>(2)), &AllSettings::toString(tavrel::Ribbon::NoDuplex));
    // The ribbon catalogue keeps its own name for "no duplex".
    EXPECT_STREQ(tavrel::Ribbon::duplexToString(tavrel::Ribbon::NoDuplex), "NoDuplex");
}

TEST(SettingValues, FromStringIsExactAndPerEnumeration)
{
    // One text, different numbers in different enumerations.
    auto number = [](ValueEnum id, const std::string& text) {
        // The lambda answers the parsed number on success. On a refusal it answers -1 if the
        // output was left at -7, and -100 if a failed lookup wrote to it.
        return tavrel::visitValueEnum(id, [&]<typename E>(std::type_identity<E>) {
            E value = static_cast<E>(-7);
            const bool found = AllSettings::fromString(text, &value);
            return found ? static_cast<int>(value) : (value == -7 ? -1 : -100);
        });
    };
    // The same text maps to different numbers in different enumerations ("OFF" is 1, 0, 2 or 6).
    // Case, leading or trailing blanks and prefixes never match.
    const std::tuple<ValueEnum, const char*, int> cases[] = {
        {ValueEnum::OnOff, "OFF", 1},
        {ValueEnum::GPipeDetection, "OFF", 0},
        {ValueEnum::GShortPanelManagement, "OFF", 2},
        {ValueEnum::GFeederPos, "OFF", 6},
        {ValueEnum::MagEncoding, "NONE", 7},
        {ValueEnum::GFeederCfg, "NONE", 11},
        {ValueEnum::GOutputTray, "HOPPER", 1},
        {ValueEnum::GRejectBox, "HOPPER", 2},
        {ValueEnum::QIScanImageResolution, "DPI600", 1},
        {ValueEnum::Resolution, "DPI600", 3},
        {ValueEnum::OnOff, "on", -1},
        {ValueEnum::OnOff, " ON", -1},
        {ValueEnum::OnOff, "ON ", -1},
        {ValueEnum::OnOff, "O", -1},
        {ValueEnum::RibbonDuplex, "DUPLEX_MM", 8},
        {ValueEnum::RibbonDuplex, "NoDuplex", -1},
        {ValueEnum::GRibbonType, "RC_YMCKSI_A", 33},
        {ValueEnum::GRibbonType, "RC_YMCKS", -1},
        {ValueEnum::GRibbonType, "RT_CLEAR", -1},
        {ValueEnum::ColorProfileModeLegacy, "DEPRECATED", 3},
        {ValueEnum::ColorProfileMode, "DEPRECATED", -1},
        {ValueEnum::Orientation, "LANDSCAPE", -1},
        {ValueEnum::RegionOrientation, "LANDSCAPE", 0},
    };
    for (const auto& [id, text, expected] : cases)
        EXPECT_EQ(number(id, text), expected) << tavrel::valueEnumName(id) << " '" << text << "'";
    // "ON\0" is three bytes long, and the embedded NUL prevents a match, so lookup compares the
    // whole string rather than stopping at the NUL.
    EXPECT_EQ(number(ValueEnum::OnOff, std::string("ON\0", 3)), -1);
}

TEST(SettingValues, TypedConstructorTakesTextsFromMembers)
{
    using namespace tavrel;
    // The typed constructor turns the default and each list member into text through `toString`.
    // It keeps the list's own order, and takes type, connectors, print-option flag and save
    // behaviour from the master entry. The value starts empty.
    const Setting feeder(TAVSETTINGS_KEY_GFeederPos, GFeederPos_OFF, {GFeederPos_PRINTER, GFeederPos_MIDDLE, GFeederPos_OFF});
    const Setting& master = AllSettings::GetGlobalSetting(TAVSETTINGS_KEY_GFeederPos);
    EXPECT_EQ(feeder.GetDefaultStringValue(), "OFF");
    EXPECT_EQ(feeder.GetAllowedValuesString(), "PRINTER,MIDDLE,OFF");
    EXPECT_EQ(feeder.GetAllowedValues(), (std::vector<std::string>{"PRINTER", "MIDDLE", "OFF"}));
    EXPECT_EQ(feeder.GetType(), master.GetType());
    EXPECT_EQ(feeder.GetConnectors(), master.GetConnectors());
    EXPECT_EQ(feeder.IsPrnOption(), master.IsPrnOption());
    EXPECT_EQ(feeder.GetSaveBehavior(), master.GetSaveBehavior());
    EXPECT_TRUE(feeder.IsEmpty());
    EXPECT_FALSE(feeder.IsValidValue("FEEDERA"));

    // 40 is not a GFeederPos member, so the default stays the master's "PRINTER". The empty list
    // gives an empty allowed string, and then only the empty text is valid.
    const Setting none(TAVSETTINGS_KEY_GFeederPos, static_cast<GFeederPos>(40), std::list<GFeederPos>{});
    EXPECT_EQ(none.GetDefaultStringValue(), "PRINTER"); // a non-member default keeps the master's
    EXPECT_EQ(none.GetAllowedValuesString(), "");
    EXPECT_TRUE(none.IsValidValue(""));
    EXPECT_FALSE(none.IsValidValue("PRINTER"));

    const Setting spooler(TAVSETTINGS_KEY_IGSendSpoolerSession, OnOff_OFF, {OnOff_ON, OnOff_OFF});
    EXPECT_EQ(spooler.GetSaveBehavior(), RemoveWhenDefault);
    EXPECT_FALSE(spooler.IsPrnOption());

    // Non-members add empty texts; a "," follows a text once something was written.
    const auto off = static_cast<OnOff>(7);
    // A non-member adds an empty text, and a comma comes before each text once the joined string
    // is non-empty. For example, {ON, off, OFF} gives "ON", then "ON,", then "ON,,OFF". A leading
    // non-member writes nothing, and duplicates are kept.
    const std::pair<std::list<OnOff>, const char*> lists[] = {
        {{off, OnOff_ON, OnOff_OFF}, "ON,OFF"},      {{OnOff_ON, off, OnOff_OFF}, "ON,,OFF"},
        {{OnOff_ON, OnOff_OFF, off}, "ON,OFF,"},     {{OnOff_OFF, OnOff_OFF}, "OFF,OFF"},
        {{off, off}, ""},                            {{OnOff_OFF, OnOff_ON}, "OFF,ON"},
    };
    for (const auto& [list, text] : lists)
        EXPECT_EQ(Setting(TAVSETTINGS_KEY_FGamma, OnOff_ON, list).GetAllowedValuesString(), text) << text;

    // The duplex kinds of the ribbon catalogue are the values of GDuplexType.
    const Setting duplex(TAVSETTINGS_KEY_GDuplexType, Ribbon::DUPLEX_MM, {Ribbon::DUPLEX_CC, Ribbon::DUPLEX_MM});
    EXPECT_EQ(duplex.GetDefaultStringValue(), "DUPLEX_MM");
    EXPECT_EQ(duplex.GetAllowedValuesString(), "DUPLEX_CC,DUPLEX_MM");
}
