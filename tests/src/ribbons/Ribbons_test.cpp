/*
 * Checks the shared catalogue returned by Ribbons::allRibbons and the static look-ups over it. The
 * catalogue tests fix its contents: the ordered 34 types, unique names and codes, which ribbon
 * owns each preset number, how panel text sets a preset's duplex kind, and the code prefixes. The
 * look-up tests fix each family's miss behaviour: find returns an invalid copy, exists returns
 * false, it returns end() and get throws std::out_of_range. They also check that references point
 * into the one catalogue.
 */
#include "src/ribbons/Ribbons.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace Ribbons_test {

using tavrel::Ribbon;
using tavrel::Ribbons;
using namespace tavrel::ribbon;
using Config = tavrel::Ribbon::Config;

namespace {

Ribbon::Type T(int t)
{
    return static_cast<Ribbon::Type>(t);
}

// Returns keys in iteration order; the expected lists below are ascending, so the tests rely on
// the map iterating by key.
std::vector<int> presetNumbers(const Ribbon& r)
{
    std::vector<int> out;
    for (const auto& [key, preset] : r.configs)
        out.push_back(key);
    return out;
}

// A face is colour when its panels include Y, M or C.
bool colourFace(const std::string& panels)
{
    return panels.find_first_of("YMC") != std::string::npos;
}

} // namespace

// ---- catalogue ------------------------------------------------------------

TEST(RibbonCatalogue, TypesInOrder)
{
    const auto& c = Ribbons::allRibbons();
    // The same address on every call shows one shared catalogue object rather than a fresh map per
    // call.
    EXPECT_EQ(&c, &Ribbons::allRibbons());
    // The types in iteration order, starting with -1 for UNKNOWN; the loop after the comparison
    // keeps gaps such as 2 and 104 unused.
    const std::vector<int> types = {-1,  0,   1,   3,   4,   5,   9,   10,   12,   13,   16,   91,
                                    100, 101, 102, 103, 105, 106, 107, 108,  112,  114,  115,  116,
                                    1000, 1001, 1002, 1003, 1004, 1005, 1050, 1051, 1100, 2000};
    std::vector<int> seen;
    std::set<std::string> names, codes;
    for (const auto& [key, ribbon] : c) {
        EXPECT_EQ(key, ribbon.type);
        seen.push_back(key);
        EXPECT_TRUE(names.insert(ribbon.name).second) << ribbon.name;
        EXPECT_TRUE(codes.insert(ribbon.gpdCode).second) << ribbon.gpdCode;
    }
    EXPECT_EQ(seen, types);
    for (int t : {2, 6, 104, 1006, 2001})
        EXPECT_EQ(c.count(T(t)), 0u) << t;
}

TEST(RibbonCatalogue, PresetsBelongToExactlyOneRibbon)
{
    std::map<int, int> owner; // preset number -> ribbon type
    for (const auto& [type, ribbon] : Ribbons::allRibbons()) {
        for (const auto& [key, preset] : ribbon.configs) {
            EXPECT_EQ(key, preset.type);
            EXPECT_EQ(preset.ribbonType, type);
            // emplace fails on a number already seen, which flags a preset held by two ribbons.
            EXPECT_TRUE(owner.emplace(key, type).second) << "preset " << key << " held twice";
        }
        if (ribbon.configs.empty()) {
            EXPECT_EQ(ribbon.defaultConfig, -1) << ribbon.name;
        } else {
            EXPECT_EQ(ribbon.configs.count(ribbon.defaultConfig), 1u) << ribbon.name << " default is its own";
        }
    }
    // Numbers 1 to 82 without 18 and 24 give 80 presets; the -1 entry of UNKNOWN makes 81.
    EXPECT_EQ(owner.size(), 81u);
    EXPECT_EQ(owner.count(18), 0u);
    EXPECT_EQ(owner.count(24), 0u);
    for (int n = 1; n <= 82; ++n) {
        if (n != 18 && n != 24) {
            EXPECT_EQ(owner.count(n), 1u) << n;
        }
    }
}

TEST(RibbonCatalogue, PresetKindsFollowTheirPanels)
{
    for (const auto& [type, ribbon] : Ribbons::allRibbons()) {
        for (const auto& [key, preset] : ribbon.configs) {
            // The -1 entry is the default Config with an empty name and no slash, so it is
            // skipped.
            if (key == -1)
                continue;
            const auto slash = preset.name.find('/');
            ASSERT_NE(slash, std::string::npos) << preset.name;
            const bool front = colourFace(preset.name.substr(0, slash));
            const bool back = colourFace(preset.name.substr(slash + 1));
            // Colour on both faces gives 1 (CC), front only 2 (CM), back only 4 (MC), neither 8
            // (MM). For example, "YMCKO/K" has Y in front and only K behind, so 2.
            const int kind = front ? (back ? 1 : 2) : (back ? 4 : 8);
            EXPECT_EQ(preset.duplex, kind) << key << " " << preset.name;
            EXPECT_NE(Ribbon::duplexToString(preset.duplex), nullptr);
            EXPECT_TRUE(ribbon.has(preset.duplex)) << key << ": the ribbon allows its presets' kinds";
            for (int face : {preset.rectoAttributes, preset.versoAttributes})
                EXPECT_EQ(face & (MONO | SHORT_PANEL | 32 | 64), 0) << key;
        }
    }
    const Ribbon& ymckok = Ribbons::getByType(Ribbon::YMCKOK);
    // Presets 25 and 27 pin down which face holds the colour: back only gives MC, front only gives
    // CM.
    EXPECT_EQ(ymckok.configs.at(static_cast<Config::Type>(25)).duplex, Ribbon::DUPLEX_MC);
    EXPECT_EQ(ymckok.configs.at(static_cast<Config::Type>(27)).duplex, Ribbon::DUPLEX_CM);
}

TEST(RibbonCatalogue, CodesAndMonochromeRibbons)
{
    int mono = 0;
    for (const auto& [type, ribbon] : Ribbons::allRibbons()) {
        const std::string& code = ribbon.gpdCode;
        // rfind from position 0 can only match at the start, so this is a prefix test.
        if (code.rfind("RM_", 0) == 0) {
            ++mono;
            EXPECT_TRUE(ribbon.has(MONO)) << code;
            EXPECT_EQ(ribbon.duplex, Ribbon::DUPLEX_MM) << code;
            EXPECT_EQ(code, "RM_" + ribbon.name);
        } else {
            EXPECT_FALSE(ribbon.has(MONO)) << code;
            if (code.rfind("RC_", 0) == 0) {
                EXPECT_EQ(code, "RC_" + ribbon.name);
            }
        }
        EXPECT_EQ(ribbon.attributes & (32 | 64), 0) << code;
    }
    EXPECT_EQ(mono, 17);

    const Ribbon& clear = Ribbons::getByType(Ribbon::CLEAR);
    EXPECT_EQ(clear.gpdCode, "RT_CLEAR");
    EXPECT_EQ(clear.attributes, CLEAR_FILM);
    EXPECT_EQ(clear.duplex, 0);
    // CLEAR has duplex 0, so has fails for each single kind, although an empty request would still
    // succeed.
    for (auto d : {Ribbon::DUPLEX_CC, Ribbon::DUPLEX_CM, Ribbon::DUPLEX_MC, Ribbon::DUPLEX_MM})
        EXPECT_FALSE(clear.has(d));
}

TEST(RibbonCatalogue, PresetsAndDefaults)
{
    struct Case {
        Ribbon::Type type;
        std::vector<int> presets;
        int defaultConfig;
    } cases[] = {
        {Ribbon::UNKNOWN, {-1}, -1},
        {Ribbon::YMCKO, {1, 2, 3, 4, 5, 6}, 1},
        {Ribbon::YMCKOK, {21, 22, 23, 25, 26, 27}, 22},
        {Ribbon::YMCKOKS13, {28, 29, 30, 31, 32, 33, 34}, 29},
        {Ribbon::YMCK, {59, 60, 65, 66}, 59},
        {Ribbon::YMCKI, {67, 68, 69, 70}, 68},
        {Ribbon::YMCKKI, {71, 72, 73, 74, 75, 76}, 71},
        {Ribbon::YMCKH, {}, -1},
        {Ribbon::YMCKS, {}, -1},
        {Ribbon::YMCKKS, {}, -1},
        {Ribbon::CLEAR, {}, -1},
    };
    for (const Case& c : cases) {
        const Ribbon& r = Ribbons::getByType(c.type);
        // Ribbons without presets keep default -1, and findDefaultConfig then reports type -1.
        EXPECT_EQ(presetNumbers(r), c.presets) << r.name;
        EXPECT_EQ(r.defaultConfig, c.defaultConfig) << r.name;
        EXPECT_EQ(r.findDefaultConfig().type, c.defaultConfig) << r.name;
    }
    const Ribbon& unknown = Ribbons::getByType(Ribbon::UNKNOWN);
    EXPECT_FALSE(unknown.isValid());
    EXPECT_EQ(unknown.gpdCode, "UNKNOWN");
    EXPECT_FALSE(unknown.findDefaultConfig().isValid());
    EXPECT_TRUE(unknown.has(static_cast<Attribute>(0)));

    const Config p = Ribbons::getByType(Ribbon::YMCKOO).findDefaultConfig();
    EXPECT_EQ(p.name, "YMCKOO/YMCKOO");
    // The front face is pinned as a whole value, so any flag change to this preset shows up here.
    EXPECT_EQ(p.rectoAttributes, 133);
    EXPECT_TRUE(p.rectoHas(OVERLAY_SECOND));
}

// ---- look-ups -------------------------------------------------------------

TEST(RibbonLookups, ByGpdCodeTypeAndName)
{
    const Ribbon ymcko = Ribbons::findByGpdCode("RC_YMCKO");
    EXPECT_EQ(ymcko.type, Ribbon::YMCKO);
    EXPECT_EQ(ymcko.name, "YMCKO");
    EXPECT_EQ(ymcko.configs.size(), 6u);

    // Code matching is exact and case-sensitive. A bare name, an empty text and codes absent from
    // the catalogue miss in all four look-up families.
    for (const char* miss : {"rc_ymcko", "RC_YMCKO ", "YMCKO", "", "RC_YMCK_A", "RM_KBLACK_A"}) {
        EXPECT_FALSE(Ribbons::findByGpdCode(miss).isValid()) << miss;
        EXPECT_FALSE(Ribbons::exists(std::string(miss))) << miss;
        EXPECT_EQ(Ribbons::itByGpdCode(miss), Ribbons::allRibbons().end()) << miss;
        EXPECT_THROW(Ribbons::getByGpdCode(miss), std::out_of_range) << miss;
    }
    const Ribbon empty = Ribbons::findByGpdCode("");
    EXPECT_EQ(empty.name, "");
    EXPECT_TRUE(empty.configs.empty());

    EXPECT_EQ(Ribbons::getByString("YMCKO").type, Ribbon::YMCKO);
    EXPECT_EQ(Ribbons::getByString("CLEAR").gpdCode, "RT_CLEAR");
    // getByString matches the ribbon name, not the code, and returns an invalid record on a miss
    // instead of throwing.
    EXPECT_FALSE(Ribbons::getByString("RC_YMCKO").isValid());
    EXPECT_FALSE(Ribbons::getByString("").isValid());
    EXPECT_EQ(Ribbons::getByString("").name, "");

    EXPECT_EQ(Ribbons::findByType(Ribbon::KBLACK_R).name, "KBLACK_R");
    EXPECT_FALSE(Ribbons::findByType(T(2)).isValid());
    EXPECT_TRUE(Ribbons::findByType(T(2)).configs.empty());
    EXPECT_FALSE(Ribbons::exists(T(2)));
    EXPECT_EQ(Ribbons::itByType(T(2)), Ribbons::allRibbons().end());
    EXPECT_THROW(Ribbons::getByType(T(2)), std::out_of_range);

    const Ribbon& ref = Ribbons::getByGpdCode("RM_KO");
    // get returns a reference into the map, so its address equals the stored entry's.
    EXPECT_EQ(&ref, &Ribbons::allRibbons().at(Ribbon::KO)) << "references point into the catalogue";
    EXPECT_EQ(&Ribbons::itByType(Ribbon::KO)->second, &ref);
}

TEST(RibbonLookups, UnknownRibbonIsCatalogued)
{
    // UNKNOWN is a real catalogue entry, so exists reports it while isValid on it stays false.
    EXPECT_TRUE(Ribbons::exists(std::string("UNKNOWN")));
    EXPECT_TRUE(Ribbons::exists(Ribbon::UNKNOWN));
    for (const Ribbon& r : {Ribbons::findByType(Ribbon::UNKNOWN), Ribbons::findByGpdCode("UNKNOWN")}) {
        EXPECT_FALSE(r.isValid());
        EXPECT_EQ(r.name, "UNKNOWN");
        EXPECT_EQ(r.gpdCode, "UNKNOWN");
        ASSERT_EQ(r.configs.size(), 1u);
        EXPECT_FALSE(r.configs.begin()->second.isValid());
    }
}

TEST(RibbonLookups, CopiesAreIndependent)
{
    // findByType returns a copy; clearing it, even through keepOnly, leaves the catalogue's 7
    // presets and its code in place.
    Ribbon copy = Ribbons::findByType(Ribbon::YMCKOS);
    copy.configs.clear();
    copy.keepOnly({});
    copy.gpdCode = "changed";
    const Ribbon again = Ribbons::findByType(Ribbon::YMCKOS);
    EXPECT_EQ(again.configs.size(), 7u);
    EXPECT_EQ(again.gpdCode, "RC_YMCKOS");
}

TEST(RibbonLookups, VostralReportedNames)
{
    const std::pair<const char*, int> known[] = {
        {"ymcko", 0},     {"ymckos", 3},      {"ymckos13", 5}, {"ymckok", 4},       {"k Black", 100},
        {"ko", 1},        {"k Blue", 101},    {"k Green", 102}, {"k Red", 103},     {"k White", 105},
        {"k Gold", 106},  {"k Silver", 107},  {"k Scratch", 108}, {"k Signature", 114}, {"h", 91},
    };
    for (const auto& [text, type] : known) {
        // Each reported name maps to a catalogued type. Matching is exact, so other case, a
        // trailing space or a bare "k" give -1.
        EXPECT_EQ(Ribbons::vostralNameToType(text), type) << text;
        EXPECT_TRUE(Ribbons::findByType(T(type)).isValid()) << text;
    }
    for (const char* miss : {"", "YMCKO", "k black", "k Black ", "KBLACK", "k"})
        EXPECT_EQ(Ribbons::vostralNameToType(miss), -1) << miss;
}

TEST(RibbonLookups, VostralCommandWords)
{
    const std::pair<int, const char*> words[] = {
        {0, "ymcko"}, {1, "ko"},   {3, "ymckos"}, {4, "ymckok"}, {5, "ymckos13"}, {91, "h"},   {100, "k"},  {101, "kbl"},
        {102, "kgr"}, {103, "kr"}, {105, "kw"},   {106, "kgo"},  {107, "ksi"},    {108, "ksc"}, {114, "ksg"},
    };
    for (const auto& [type, word] : words) {
        EXPECT_EQ(Ribbons::vostralRibbonCmdName(T(type)), word) << type;
        // Equal addresses across calls show the word is returned by reference to stored text.
        EXPECT_EQ(&Ribbons::vostralRibbonCmdName(T(type)), &Ribbons::vostralRibbonCmdName(T(type)));
        EXPECT_TRUE(Ribbons::exists(T(type)));
    }
    int withoutWord = 0;
    for (const auto& [type, ribbon] : Ribbons::allRibbons())
        withoutWord += Ribbons::vostralRibbonCmdName(type).empty();
    // 34 catalogued types minus the 15 with a word leave 19 with an empty one.
    EXPECT_EQ(withoutWord, 19);
    const std::string& none = Ribbons::vostralRibbonCmdName(Ribbon::UNKNOWN);
    for (int t : {9, 13, 1000, 2000, 2, 104, 113}) {
        // Types without a word, catalogued or not, all return the same empty string object as
        // UNKNOWN.
        EXPECT_EQ(&Ribbons::vostralRibbonCmdName(T(t)), &none) << t;
    }
    EXPECT_TRUE(none.empty());
}

TEST(RibbonLookups, ConcurrentFirstCalls)
{
    std::vector<std::thread> threads;
    std::vector<int> results(8, 0);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&results, i] {
            // Each of the eight threads folds three results into one number. That is type 103 for
            // "k Red", plus 34 catalogue entries, plus the two letters of "kr", so every thread
            // must see the complete tables.
            results[i] = Ribbons::vostralNameToType("k Red") + static_cast<int>(Ribbons::allRibbons().size()) +
                         static_cast<int>(Ribbons::vostralRibbonCmdName(Ribbon::KRED).size());
        });
    for (auto& t : threads)
        t.join();
    for (int r : results)
        EXPECT_EQ(r, 103 + 34 + 2);
}

} // namespace Ribbons_test
