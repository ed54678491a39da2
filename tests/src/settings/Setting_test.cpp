/*
 * Tests a single `Setting` record against the rules for its type: INT values must lie between two
 * bounds, LIST values must match an allowed text exactly, and TEXT, BLOB and UNKNOWN accept
 * anything. `record` builds free-standing records with default "10", so validation, storage,
 * boolean and integer reading can be tested apart from the catalogue. The later tests cover the
 * default text and its optional constant pointer, the fallback of `GetIntValue` with its log line,
 * constructors seeded from the master entry, and what copies carry.
 */
#include "src/settings/Setting.h"

#include "src/settings/AllSettings.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

using tavrel::Setting;

namespace {

using Texts = std::vector<std::string>;

// A free-standing record of the given type and allowed values, default "10".
Setting record(tavsettings_type_e type, const std::string& allowed)
{
    // The arguments are the key, a flag, the connector mask, the type, the default, the
    // allowed-values string and the save behaviour. Only the type and the allowed string vary
    // between calls.
    return Setting(TAVSETTINGS_KEY_BColorBrightness, true, TAVSETTINGS_CONNECTOR_CUPS, type, Setting::DefaultValue{"10"},
                   allowed, tavrel::SaveAlways);
}

// One text and whether `IsValidValue` should accept it.
struct Check {
    const char* text;
    bool valid;
};

void expectChecks(const Setting& s, std::initializer_list<Check> checks, const char* what)
{
    for (const Check& c : checks)
        EXPECT_EQ(s.IsValidValue(c.text), c.valid) << what << ": '" << c.text << "'";
}

} // namespace

TEST(Setting, DefaultConstructedIsEmpty)
{
    const Setting s;
    EXPECT_EQ(s.GetKey(), TAVSETTINGS_KEY_Unknown);
    EXPECT_FALSE(s.IsPrnOption());
    EXPECT_EQ(s.GetConnectors(), 0);
    EXPECT_EQ(s.GetType(), TAVSETTINGS_TYPE_UNKNOWN);
    EXPECT_EQ(s.GetDefaultStringValue(), "");
    EXPECT_STREQ(s.GetDefaultConstCharValue(), "");
    EXPECT_EQ(s.GetAllowedValuesString(), "");
    EXPECT_TRUE(s.GetAllowedValues().empty());
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetSaveBehavior(), tavrel::SaveAlways);
    EXPECT_STREQ(s.GetKeyName(), "Unknown");
    // The UNKNOWN type applies no rule, so any text is valid.
    EXPECT_TRUE(s.IsValidValue("anything")); // UNKNOWN checks nothing
}

TEST(Setting, IntValuesLieBetweenTwoBoundsInEitherOrder)
{
    // Values are read like `std::stoi`: blanks, a '+' and trailing junk pass. "0x5" reads as 0,
    // which falls below the lower bound. "- 7" and overflowing text are refused.
    const std::initializer_list<Check> oneToTwenty = {
        {"1", true},   {"20", true},     {"0", false},  {"21", false},         {"", false},     {"abc", false},
        {" 7", true},  {"7xyz", true},   {"+7", true},  {"2147483648", false}, {"-1", false},   {"\t\n20", true},
        {"- 7", false}, {"0x5", false},
    };
    expectChecks(record(TAVSETTINGS_TYPE_INT, "1,20"), oneToTwenty, "1,20");
    expectChecks(record(TAVSETTINGS_TYPE_INT, "20,1"), oneToTwenty, "20,1");
    // The bounds are read the same way, so blanks and signs around them are allowed.
    expectChecks(record(TAVSETTINGS_TYPE_INT, " -5, +5"), {{"-5", true}, {"5", true}, {"6", false}}, "blanks");

    // Anything but exactly two numeric bounds refuses every value.
    for (const char* allowed : {"5", "1,5,9", "", "a,b", "1,", ",20"})
        expectChecks(record(TAVSETTINGS_TYPE_INT, allowed), {{"5", false}, {"1", false}, {"", false}}, allowed);
}

TEST(Setting, ListValuesMatchAnAllowedTextExactly)
{
    expectChecks(record(TAVSETTINGS_TYPE_LIST, "ON,OFF"),
                 {{"ON", true}, {"OFF", true}, {"on", false}, {" ON", false}, {"ON ", false}, {"", false},
                  {"ON,OFF", false}, {"O", false}},
                 "ON,OFF");
    // An empty allowed string splits into one empty text, so exactly the empty value is valid.
    expectChecks(record(TAVSETTINGS_TYPE_LIST, ""), {{"", true}, {"ON", false}}, "empty");
    expectChecks(record(TAVSETTINGS_TYPE_LIST, "A,,B"), {{"", true}, {"A", true}, {"B", true}, {",", false}},
                 "A,,B");

    const Setting empty = record(TAVSETTINGS_TYPE_LIST, "");
    EXPECT_EQ(empty.GetAllowedValues(), Texts{""});
    const Setting trailing = record(TAVSETTINGS_TYPE_LIST, ",A, B,");
    // Splitting keeps empty pieces at either end and blanks inside a piece. Joining them again
    // gives back the original string.
    EXPECT_EQ(trailing.GetAllowedValues(), (Texts{"", "A", " B", ""}));
    EXPECT_EQ(trailing.GetAllowedValuesString(), ",A, B,");
}

TEST(Setting, SetValueStoresValidTextsAsGiven)
{
    Setting n = record(TAVSETTINGS_TYPE_INT, "1,20");
    // Each text is stored exactly as given, while `GetIntValue` reads the leading number, 7 in
    // both cases.
    for (const char* text : {" 7", "7xyz"}) {
        EXPECT_TRUE(n.SetValue(text)) << text;
        EXPECT_EQ(n.GetValue(), text);
        EXPECT_EQ(n.GetIntValue(), 7);
    }
    EXPECT_FALSE(n.SetValue("21"));
    // A null pointer is refused, and the earlier value "7xyz" stays.
    EXPECT_FALSE(n.SetValue(static_cast<const char*>(nullptr)));
    EXPECT_EQ(n.GetValue(), "7xyz");
    EXPECT_TRUE(n.SetValue(12));
    EXPECT_EQ(n.GetValue(), "12");
    EXPECT_FALSE(n.SetValue(-3));
    // On an INT record a bool becomes "1" or "0", so `false` fails against bounds 1 to 20 and the
    // value stays "1".
    EXPECT_TRUE(n.SetValue(true));
    EXPECT_EQ(n.GetValue(), "1");
    EXPECT_TRUE(n.GetBoolValue());
    EXPECT_FALSE(n.SetValue(false)); // "0" is below the bounds
    EXPECT_EQ(n.GetValue(), "1");

    Setting onOff = record(TAVSETTINGS_TYPE_LIST, "ON,OFF");
    // On a LIST record a bool becomes "ON" or "OFF". The int overload writes "1", which is not a
    // member.
    EXPECT_TRUE(onOff.SetValue(false));
    EXPECT_EQ(onOff.GetValue(), "OFF");
    EXPECT_FALSE(onOff.GetBoolValue());
    EXPECT_TRUE(onOff.SetValue(true));
    EXPECT_EQ(onOff.GetConstCharValue(), std::string("ON"));
    EXPECT_TRUE(onOff.GetBoolValue());
    EXPECT_FALSE(onOff.SetValue(1)); // "1" is no member

    // TEXT and BLOB accept any bytes, including NUL.
    for (tavsettings_type_e type : {TAVSETTINGS_TYPE_TEXT, TAVSETTINGS_TYPE_BLOB}) {
        Setting free = record(type, "");
        EXPECT_TRUE(free.SetValue("any, text\n"));
        EXPECT_TRUE(free.SetValue(std::string("\0\x01", 2)));
        EXPECT_EQ(free.GetValue().size(), 2u);
        // On these types a bool stores the empty text.
        EXPECT_TRUE(free.SetValue(true)); // stores the empty text
        EXPECT_TRUE(free.IsEmpty());
        EXPECT_FALSE(free.GetBoolValue());
    }
}

TEST(Setting, BooleansReadOnlyTheirTypesTexts)
{
    // `GetDefaultBoolValue` is true only for "ON" on a LIST record and exactly "1" on an INT
    // record. "01", other spellings and every other type read as false.
    struct Case {
        tavsettings_type_e type;
        const char* defaultText;
        bool expected;
    } cases[] = {
        {TAVSETTINGS_TYPE_LIST, "ON", true},  {TAVSETTINGS_TYPE_LIST, "1", false}, {TAVSETTINGS_TYPE_LIST, "on", false},
        {TAVSETTINGS_TYPE_INT, "1", true},    {TAVSETTINGS_TYPE_INT, "ON", false}, {TAVSETTINGS_TYPE_INT, "01", false},
        {TAVSETTINGS_TYPE_TEXT, "ON", false}, {TAVSETTINGS_TYPE_UNKNOWN, "1", false},
    };
    for (const Case& c : cases) {
        const Setting s(TAVSETTINGS_KEY_Unknown, false, 0, c.type, Setting::DefaultValue{c.defaultText}, "",
                        tavrel::SaveAlways);
        EXPECT_EQ(s.GetDefaultBoolValue(), c.expected) << c.type << " " << c.defaultText;
    }
}

TEST(Setting, DefaultsAndTheConstantDefault)
{
    static const char kBig[] = "a constant default";
    Setting s = record(TAVSETTINGS_TYPE_TEXT, "");
    // The value starts empty and the default is "10", so the record is not at its default.
    EXPECT_FALSE(s.IsDefaultValue()); // empty value, default "10"
    EXPECT_STREQ(s.GetValueOrDefault(), "10");
    ASSERT_TRUE(s.SetValue("10"));
    EXPECT_TRUE(s.IsDefaultValue());
    EXPECT_EQ(s.GetDefaultIntValue(), 10);

    // With a constant text given, `IsDefaultValue`, `GetValueOrDefault` and `ResetToDefault` all
    // use that constant, while `GetDefaultStringValue` still answers "10".
    s.SetDefaultValue(Setting::DefaultValue{"10", kBig});
    EXPECT_FALSE(s.IsDefaultValue()); // compared with the constant text
    EXPECT_EQ(s.GetDefaultStringValue(), "10");
    EXPECT_EQ(s.GetDefaultConstCharValue(), kBig);
    ASSERT_TRUE(s.SetValue(""));
    // With an empty value, the constant's own pointer comes back, not a copy of its text.
    EXPECT_EQ(s.GetValueOrDefault(), kBig);
    s.ResetToDefault();
    EXPECT_EQ(s.GetValue(), kBig);
    EXPECT_TRUE(s.IsDefaultValue());
    EXPECT_STREQ(s.GetValueOrDefault(), kBig);

    // Setting an int default drops the constant, so the constant getter then answers the new
    // string's text.
    s.SetDefaultIntValue(-42); // clears the constant default
    EXPECT_EQ(s.GetDefaultStringValue(), "-42");
    EXPECT_STREQ(s.GetDefaultConstCharValue(), "-42");
    EXPECT_EQ(s.GetDefaultIntValue(), -42);
    s.SetDefaultValue(Setting::DefaultValue{"abc"});
    // A default that is not a number reads as 0.
    EXPECT_EQ(s.GetDefaultIntValue(), 0);

    // An empty default matches only an empty value.
    Setting blank = Setting(TAVSETTINGS_KEY_Unknown, false, 0, TAVSETTINGS_TYPE_TEXT, {}, "", tavrel::SaveAlways);
    EXPECT_TRUE(blank.IsDefaultValue());
    ASSERT_TRUE(blank.SetValue(" "));
    EXPECT_FALSE(blank.IsDefaultValue());
}

TEST(Setting, GetIntValueFallsBackToTheDefaultWithAnErrorLine)
{
    tavtest::LogCapture log;
    Setting s = record(TAVSETTINGS_TYPE_TEXT, "");
    // The errno value set before the call must survive it, so the failed read must leave errno as
    // the caller set it.
    errno = 1234;
    EXPECT_EQ(s.GetIntValue(), 10);
    EXPECT_EQ(errno, 1234);
    // One error line at level 3 names the failing value. An empty value leaves two blanks after
    // the colon.
    EXPECT_EQ(log.linesWith("GetIntValue"), std::vector<std::string>{"3|GetIntValue:  is not a valid int value"});

    ASSERT_TRUE(s.SetValue("x9"));
    s.SetDefaultValue(Setting::DefaultValue{"none"});
    // When both the value and the default fail to read, the answer is 0.
    EXPECT_EQ(s.GetIntValue(), 0);
    EXPECT_EQ(log.linesWith("GetIntValue"), std::vector<std::string>{"3|GetIntValue: x9 is not a valid int value"});

    // INT_MIN reads without falling back, and no new error line appears.
    ASSERT_TRUE(s.SetValue("-2147483648"));
    EXPECT_EQ(s.GetIntValue(), -2147483647 - 1);
    EXPECT_TRUE(log.linesWith("GetIntValue").empty());
}

TEST(Setting, CatalogueConstructorsStartFromTheMasterEntry)
{
    // IGTextRectErr: a print option, DRVP;CONF, INT 2 within 0,20.
    const Setting ranged(TAVSETTINGS_KEY_IGTextRectErr, 10, 1, 20);
    EXPECT_EQ(ranged.GetDefaultStringValue(), "10");
    EXPECT_EQ(ranged.GetAllowedValuesString(), "1,20");
    EXPECT_EQ(ranged.GetAllowedValues(), (Texts{"1", "20"}));
    EXPECT_EQ(ranged.GetType(), TAVSETTINGS_TYPE_INT);
    EXPECT_EQ(ranged.GetConnectors(), TAVSETTINGS_CONNECTOR_DRVP | TAVSETTINGS_CONNECTOR_CONF);
    EXPECT_TRUE(ranged.IsPrnOption());
    EXPECT_TRUE(ranged.IsEmpty());

    // Given only a default, the master's bounds "0,20" stay.
    const Setting numbered(TAVSETTINGS_KEY_IGTextRectErr, 0);
    EXPECT_EQ(numbered.GetDefaultStringValue(), "0");
    EXPECT_EQ(numbered.GetAllowedValuesString(), "0,20");
    // Reversed bounds are kept as written and still validate, as the either-order test above
    // showed.
    const Setting reversed(TAVSETTINGS_KEY_IGTextRectErr, 5, 30, -30);
    EXPECT_EQ(reversed.GetAllowedValuesString(), "30,-30");
    EXPECT_TRUE(reversed.IsValidValue("-30"));

    // Track1Data: not a print option, removed from its file while default.
    static const char kConstant[] = "constant";
    // An empty allowed string keeps the master's list (GMagCoercivity below keeps
    // "OFF,LOCO,HICO"), and a non-empty one replaces it. For Track1Data the master list is empty.
    const Setting kept(TAVSETTINGS_KEY_Track1Data, Setting::DefaultValue{}, "");
    EXPECT_EQ(kept.GetDefaultStringValue(), "");
    EXPECT_EQ(kept.GetSaveBehavior(), tavrel::RemoveWhenDefault);
    EXPECT_FALSE(kept.IsPrnOption());
    const Setting constant(TAVSETTINGS_KEY_Track1Data, Setting::DefaultValue{"", kConstant}, "X,Y");
    EXPECT_EQ(constant.GetDefaultConstCharValue(), kConstant);
    EXPECT_EQ(constant.GetAllowedValues(), (Texts{"X", "Y"}));

    const Setting listed(TAVSETTINGS_KEY_GMagCoercivity, Setting::DefaultValue{"LOCO"}, "");
    EXPECT_EQ(listed.GetDefaultStringValue(), "LOCO");
    EXPECT_EQ(listed.GetAllowedValuesString(), "OFF,LOCO,HICO");
    EXPECT_STREQ(listed.GetKeyName(), "GMagCoercivity");
}

TEST(Setting, KeysWithoutMasterEntryCannotBeBuilt)
{
    // None of these four keys has a master entry, so every catalogue-based constructor throws
    // `std::runtime_error`. The first one is checked for its exact message.
    for (int key : {0, 166, -5, 167}) {
        const auto k = static_cast<tavsettings_key_e>(key);
        try {
            Setting s(k, Setting::DefaultValue{"1"}, "");
            ADD_FAILURE() << key;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Setting not referenced in AllSettings::Get() map.");
        }
        EXPECT_THROW((void)Setting(k, 1), std::runtime_error);
        EXPECT_THROW((void)Setting(k, 1, 0, 2), std::runtime_error);
        EXPECT_THROW((void)Setting(k, tavrel::OnOff_ON, {tavrel::OnOff_ON}), std::runtime_error);
    }
}

TEST(Setting, CopiesCarryEverythingAndShareTheConstantText)
{
    static const char kBitmap[] = "Qk0...";
    Setting original(TAVSETTINGS_KEY_Track2Data, Setting::DefaultValue{"d", kBitmap}, "");
    ASSERT_TRUE(original.SetValue("track"));
    // `SetKey` changes only the key. The copy below must carry that change along with the value
    // and save behaviour.
    original.SetKey(TAVSETTINGS_KEY_Track3Data);

    const Setting copy = original;
    EXPECT_EQ(copy.GetKey(), TAVSETTINGS_KEY_Track3Data);
    EXPECT_EQ(copy.GetValue(), "track");
    EXPECT_EQ(copy.GetSaveBehavior(), tavrel::RemoveWhenDefault);
    // The constant default is shared by pointer, so the caller must keep `kBitmap` alive as long
    // as any copy exists.
    EXPECT_EQ(copy.GetDefaultConstCharValue(), kBitmap); // the pointer, not a copy of its text
    EXPECT_EQ(copy.GetDefaultStringValue(), "d");

    Setting assigned;
    assigned = copy;
    EXPECT_EQ(assigned.GetValue(), "track");
    EXPECT_EQ(assigned.GetDefaultConstCharValue(), kBitmap);
    // The empty allowed string of Track2Data splits into one empty text, and that split is carried
    // through assignment.
    EXPECT_EQ(assigned.GetAllowedValues(), Texts{""});
}
