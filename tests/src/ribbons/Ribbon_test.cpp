/*
 * Exercises the Ribbon record and its nested Config preset without the catalogue. It covers
 * default-built values, the bit tests behind has, rectoHas and versoHas, and how the constructor
 * filters a preset map by ribbon type. It also covers keepOnly with findDefaultConfig, copying,
 * null-text rejection and the duplex text table. The one-letter helpers only cast integers to the
 * enum types, so tests can pass -1 or unnamed bit unions.
 */
#include "src/ribbons/Ribbon.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using tavrel::Ribbon;
using namespace tavrel::ribbon;
using Config = tavrel::Ribbon::Config;

namespace {

Config::Type N(int n)
{
    return static_cast<Config::Type>(n);
}

Ribbon::Type T(int t)
{
    return static_cast<Ribbon::Type>(t);
}

Attribute A(int bits)
{
    return static_cast<Attribute>(bits);
}

Ribbon::Duplex D(int bits)
{
    return static_cast<Ribbon::Duplex>(bits);
}

} // namespace

TEST(RibbonRecord, InvalidValues)
{
    const Ribbon r;
    EXPECT_FALSE(r.isValid());
    EXPECT_EQ(r.type, -1);
    EXPECT_EQ(r.name, "");
    EXPECT_EQ(r.gpdCode, "");
    EXPECT_EQ(r.attributes, 0);
    EXPECT_EQ(r.duplex, 0);
    EXPECT_EQ(r.defaultConfig, -1);
    EXPECT_TRUE(r.configs.empty());
    // An empty request is held even by a record with no bits, so has reads as "every requested bit
    // is set".
    EXPECT_TRUE(r.has(A(0)));
    EXPECT_TRUE(r.has(Ribbon::NoDuplex));
    EXPECT_FALSE(r.findDefaultConfig().isValid());

    const Config c;
    EXPECT_FALSE(c.isValid());
    EXPECT_EQ(c.ribbonType, -1);
    EXPECT_EQ(c.name, "");
    EXPECT_EQ(c.duplex, 0);
    EXPECT_TRUE(c.has(A(0)));
    EXPECT_TRUE(c.has(Ribbon::NoDuplex));
}

TEST(RibbonRecord, AttributeAndDuplexTests)
{
    // Duplex 15 sets all four kind bits (1, 2, 4 and 8, as the text table below maps them). So 9,
    // which is DUPLEX_CC plus DUPLEX_MM, is held; ribbon mm with 8 lacks bit 1 and fails 9.
    const Ribbon ko(T(7), "X", "RC_X", BLACK | OVERLAY, 15, N(-1), {});
    EXPECT_TRUE(ko.has(BLACK));
    EXPECT_TRUE(ko.has(OVERLAY));
    EXPECT_TRUE(ko.has(A(BLACK | OVERLAY)));
    EXPECT_FALSE(ko.has(A(BLACK | MONO)));
    EXPECT_TRUE(ko.has(Ribbon::DUPLEX_MC));
    EXPECT_TRUE(ko.has(D(9)));
    const Ribbon mm(T(7), "X", "RC_X", 0, 8, N(-1), {});
    EXPECT_FALSE(mm.has(D(9)));
    EXPECT_TRUE(mm.has(Ribbon::DUPLEX_MM));

    // The last two arguments are the front and back attributes, 5 and 1; OVERLAY is on the front
    // only, yet the preset-wide has still accepts it.
    const Config front(N(1), T(7), "YMCKO/K", Ribbon::DUPLEX_CM, 5, 1);
    EXPECT_TRUE(front.has(BLACK));
    EXPECT_TRUE(front.has(OVERLAY));
    EXPECT_TRUE(front.rectoHas(OVERLAY));
    EXPECT_FALSE(front.versoHas(OVERLAY));
    EXPECT_TRUE(front.has(Ribbon::DUPLEX_CM));
    EXPECT_FALSE(front.has(Ribbon::DUPLEX_CC));
    const Config split(N(2), T(7), "YMCO/K", Ribbon::DUPLEX_CM, 4, 1);
    EXPECT_FALSE(split.has(A(BLACK | OVERLAY))) << "each face is tested on its own";
}

TEST(RibbonRecord, ConstructorKeepsThePresetsOfItsType)
{
    // Only entries whose ribbonType matches the ribbon survive. Ribbon seven keeps keys 1 and 9
    // and drops the default Config of type -1 and the type-8 preset.
    const Ribbon::Configs presets = {
        {N(-1), Config()},
        {N(1), Config(N(1), T(7), "YMCKO/YMCKO", Ribbon::DUPLEX_CC, 5, 5)},
        {N(2), Config(N(2), T(8), "K/K", Ribbon::DUPLEX_MM, 1, 1)},
        {N(9), Config(N(3), T(7), "KO/KO", Ribbon::DUPLEX_MM, 5, 5)}, // key differs from the preset's number
    };
    const Ribbon seven(T(7), "X", "RC_X", 5, 15, N(1), presets);
    ASSERT_EQ(seven.configs.size(), 2u);
    EXPECT_EQ(seven.configs.begin()->first, 1);
    EXPECT_EQ(seven.configs.rbegin()->first, 9) << "the key is kept";
    EXPECT_EQ(seven.configs.rbegin()->second.type, 3);
    EXPECT_EQ(presets.size(), 4u) << "the caller's map is unchanged";

    const Ribbon none(T(5), "X", "RC_X", 0, 0, N(-1), presets);
    EXPECT_TRUE(none.configs.empty());
    // Type -1 keeps the default Config, whose ribbonType is also -1; with default -1,
    // findDefaultConfig yields an invalid preset of type -1.
    const Ribbon invalid(T(-1), "UNKNOWN", "UNKNOWN", 0, 0, N(-1), presets);
    ASSERT_EQ(invalid.configs.size(), 1u);
    EXPECT_EQ(invalid.configs.begin()->first, -1);
    EXPECT_FALSE(invalid.findDefaultConfig().isValid());
    EXPECT_EQ(invalid.findDefaultConfig().type, -1);
}

TEST(RibbonRecord, NullTextsAreRejected)
{
    EXPECT_THROW(Ribbon(T(0), nullptr, "RC", 0, 0, N(-1), {}), std::invalid_argument);
    EXPECT_THROW(Ribbon(T(0), "N", nullptr, 0, 0, N(-1), {}), std::invalid_argument);
    EXPECT_THROW(Config(N(1), T(0), nullptr, Ribbon::DUPLEX_CC, 0, 0), std::invalid_argument);
    // std::invalid_argument derives from std::logic_error, so this checks that the throw can be
    // caught as its base.
    EXPECT_THROW(Ribbon(T(0), nullptr, "RC", 0, 0, N(-1), {}), std::logic_error);
}

TEST(RibbonRecord, KeepOnlyAndDefaultPreset)
{
    const Ribbon::Configs presets = {
        {N(1), Config(N(1), T(7), "A/A", Ribbon::DUPLEX_CC, 5, 5)},
        {N(2), Config(N(2), T(7), "B/B", Ribbon::DUPLEX_CM, 5, 1)},
        {N(3), Config(N(3), T(7), "C/C", Ribbon::DUPLEX_MM, 1, 1)},
    };
    Ribbon r(T(7), "X", "RC_X", 5, 15, N(2), presets);
    EXPECT_EQ(r.findDefaultConfig().name, "B/B");

    Ribbon kept = r;
    // The repeated 3 and the unknown 99 are ignored. defaultConfig stays 2 although preset 2 is
    // gone, so findDefaultConfig cannot rely on the number alone.
    kept.keepOnly({N(3), N(1), N(3), N(99)});
    ASSERT_EQ(kept.configs.size(), 2u);
    EXPECT_EQ(kept.configs.begin()->first, 1);
    EXPECT_EQ(kept.defaultConfig, 2);
    EXPECT_FALSE(kept.findDefaultConfig().isValid()) << "the default preset was removed";
    EXPECT_EQ(r.configs.size(), 3u) << "copies are independent";

    Ribbon emptied = r;
    emptied.keepOnly({});
    EXPECT_TRUE(emptied.configs.empty());

    Ribbon noDefault(T(7), "X", "RC_X", 5, 15, N(-1), presets);
    EXPECT_FALSE(noDefault.findDefaultConfig().isValid());
}

TEST(RibbonRecord, CopyKeepsForeignPresets)
{
    Ribbon r(T(7), "X", "RC_X", 5, 15, N(1), {{N(1), Config(N(1), T(7), "A/A", Ribbon::DUPLEX_CC, 5, 5)}});
    // Preset 5 of ribbon type 8 is inserted after construction, bypassing the type filter, so the
    // copy holds both entries.
    r.configs.emplace(N(5), Config(N(5), T(8), "K/K", Ribbon::DUPLEX_MM, 1, 1));
    const Ribbon copy(r);
    EXPECT_EQ(copy.configs.size(), 2u);
    r.configs.clear();
    r.name = "changed";
    EXPECT_EQ(copy.configs.size(), 2u);
    EXPECT_EQ(copy.name, "X");
}

TEST(RibbonRecord, DuplexTexts)
{
    struct Case {
        const char* text;
        int value;
    } fromText[] = {{"DUPLEX_CC", 1}, {"DUPLEX_CM", 2}, {"DUPLEX_MC", 4}, {"DUPLEX_MM", 8}, {"NoDuplex", 0},
                    {"duplex_mc", 0}, {"DUPLEX_MC ", 0}, {"", 0}};
    // Matching is exact: other case or a trailing space gives 0, the same value as NoDuplex.
    for (const Case& c : fromText)
        EXPECT_EQ(Ribbon::duplexFromString(c.text), c.value) << '"' << c.text << '"';

    EXPECT_STREQ(Ribbon::duplexToString(Ribbon::DUPLEX_MM), "DUPLEX_MM");
    EXPECT_STREQ(Ribbon::duplexToString(Ribbon::NoDuplex), "NoDuplex");
    // Only single kinds and NoDuplex have text; the union 3, the full set 15, the unused bit 16
    // and -1 give nullptr.
    for (int v : {3, 15, 16, -1})
        EXPECT_EQ(Ribbon::duplexToString(D(v)), nullptr) << v;
    // Equal pointers show that each call returns the same stored text.
    EXPECT_EQ(Ribbon::duplexToString(Ribbon::DUPLEX_CM), Ribbon::duplexToString(Ribbon::DUPLEX_CM));
    // duplexNames must stay strictly sorted by text, which also forbids duplicate names.
    for (std::size_t i = 1; i < std::size(Ribbon::duplexNames); ++i)
        EXPECT_LT(std::string(Ribbon::duplexNames[i - 1].text), std::string(Ribbon::duplexNames[i].text));
}
