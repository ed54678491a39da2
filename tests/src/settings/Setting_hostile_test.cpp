// Hostile texts where stores, imports and callers hand names and values to
// the settings vocabulary: each answer is checked against a plain reading of
// its rule (std::stoi for numbers, exact membership for lists and names).
#include "src/settings/AllSettings.h"
#include "src/settings/SettingsUtils.h"
#include "support/HostileInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

using tavrel::AllSettings;
using tavrel::Setting;
using tavrel::SettingsUtils;

namespace {

// This mirrors `std::stoi`: it allows leading whitespace, a sign and trailing junk. It reports
// false on `std::invalid_argument` and `std::out_of_range`, which both derive from
// `std::logic_error`.
bool stoiReading(const std::string& text, int& out)
{
    try {
        out = std::stoi(text);
        return true;
    } catch (const std::logic_error&) { // invalid_argument, out_of_range
        return false;
    }
}

} // namespace

TEST(SettingHostile, ValuesOfAnyText)
{
    const std::vector<std::string> samples = {"10", " -7xyz", "2147483648", "+255", "RC_YMCKO", "ON", "OFF",
                                              "DUPLEX_CM", "NOSILVER", "1,20", "", "\t\n 0"};
    // The keys mix INT, LIST and other types. Only INT and LIST get a rule below, so for any other
    // type every text is expected to be valid.
    const std::vector<tavsettings_key_e> keys = {TAVSETTINGS_KEY_BColorBrightness, TAVSETTINGS_KEY_IBDarkLevelValue,
                                                 TAVSETTINGS_KEY_IShortPanelShift, TAVSETTINGS_KEY_GRibbonType,
                                                 TAVSETTINGS_KEY_FGamma,           TAVSETTINGS_KEY_GDuplexType,
                                                 TAVSETTINGS_KEY_BSilverManagement, TAVSETTINGS_KEY_IPipeDefinition};
    tavtest::forEachHostileInput(samples, 20000, [&](const std::string& input) {
        for (tavsettings_key_e key : keys) {
            // The test works on a copy of the master entry. It is first set to its own default so
            // that `before` is a known valid value.
            Setting s = AllSettings::GetGlobalSetting(key);
            ASSERT_TRUE(s.SetValue(s.GetDefaultStringValue()));
            const auto& allowed = s.GetAllowedValues();
            bool expected = true;
            int v = 0;
            // LIST: the input must equal an allowed text exactly. INT: stoi must read the input,
            // and the number must lie within the first and second allowed bounds.
            if (s.GetType() == TAVSETTINGS_TYPE_LIST)
                expected = std::find(allowed.begin(), allowed.end(), input) != allowed.end();
            else if (s.GetType() == TAVSETTINGS_TYPE_INT)
                expected = stoiReading(input, v) && v >= std::stoi(allowed[0]) && v <= std::stoi(allowed[1]);
            ASSERT_EQ(s.IsValidValue(input), expected) << s.GetKeyName() << " '" << input << "'";
            const std::string before = s.GetValue();
            ASSERT_EQ(s.SetValue(input), expected);
            // A refused `SetValue` keeps the earlier value. An accepted one stores the input byte
            // for byte, not a normalised form.
            ASSERT_EQ(s.GetValue(), expected ? input : before);
            if (s.GetType() == TAVSETTINGS_TYPE_INT && expected) {
                // `GetIntValue` must read the stored text the same way `std::stoi` does, so "
                // -7xyz" gives -7.
                ASSERT_EQ(s.GetIntValue(), v);
            }
        }
    });
}

TEST(SettingHostile, NamesOfAnyText)
{
    const std::vector<std::string> samples = {"GRibbonType", "srvAddress", "UIScannerActivation", "DRV;CUPS",
                                              "PRN;DRVP;CONF", "INT", "ON", "RC_YMCKSI_A", "DUPLEX_MM", ""};
    tavtest::forEachHostileInput(samples, 20000, [&](const std::string& input) {
        const tavsettings_key_e key = SettingsUtils::keyFromString(input);
        // For each key from 1 to 166, `keyFromString` answers that key exactly when the input is
        // its name. Any text that names no key therefore maps outside this range.
        for (int k = 1; k <= 166; ++k)
            ASSERT_EQ(input == SettingsUtils::keyToString(static_cast<tavsettings_key_e>(k)), key == k) << input;

        int mask = 0;
        std::size_t start = 0;
        // The input is split on ';', keeping empty pieces at the ends and between separators. Each
        // piece that exactly names one of the bit connectors from 1 to 16384 adds that bit to the
        // expected mask.
        for (std::size_t end = 0; start <= input.size(); start = end + 1) {
            end = std::min(input.find(';', start), input.size());
            const std::string piece = input.substr(start, end - start);
            for (int bit = 1; bit <= 16384; bit <<= 1)
                if (piece == SettingsUtils::connectorToString(static_cast<tavsettings_connector_e>(bit)))
                    mask |= bit;
        }
        ASSERT_EQ(SettingsUtils::connectorsFromString(input), mask) << input;

        const tavsettings_type_e type = SettingsUtils::typeFromString(input);
        // An unknown type name reads as 0. Any other answer must print back as the very same
        // input.
        ASSERT_TRUE(type == 0 || SettingsUtils::typeToString(type) == input) << input;

        // The -3 sentinel checks that a successful parse round trips through `toString` and that a
        // failed one leaves the output untouched. The duplex check below does the same, using
        // NoDuplex as its sentinel.
        tavrel::GRibbonType ribbon = static_cast<tavrel::GRibbonType>(-3);
        if (AllSettings::fromString(input, &ribbon)) {
            ASSERT_EQ(AllSettings::toString(ribbon), input);
        } else {
            ASSERT_EQ(ribbon, -3);
        }
        tavrel::Ribbon::Duplex duplex = tavrel::Ribbon::NoDuplex;
        if (AllSettings::fromString(input, &duplex)) {
            ASSERT_EQ(AllSettings::toString(duplex), input);
        } else {
            ASSERT_EQ(duplex, tavrel::Ribbon::NoDuplex);
        }
    });
}
