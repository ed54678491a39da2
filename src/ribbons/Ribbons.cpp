/*
 * Builds the ribbon catalogue once from two constant tables, ribbons and duplex presets, and
 * answers lookups by type, driver code or short name, plus two word tables for Vostral printers.
 * allRibbons makes every preset a Config, then each ribbon row a Ribbon that keeps the presets
 * naming its type; the other lookups read that catalogue. The get functions throw
 * std::out_of_range when nothing matches, while the find functions and getByString return the
 * invalid ribbon instead. Every table is built on first use and never freed.
 */
#include "src/ribbons/Ribbons.h"

#include <stdexcept>

namespace tavrel {

namespace {

// One ribbon: attributes are ribbon::Attribute bits, duplex Ribbon::Duplex bits, defaultConfig a
// preset number or -1.
struct RibbonRow {
    int type;
    const char* name;
    const char* gpdCode;
    int attributes;
    int duplex;
    int defaultConfig;
};

// YMCKOO has attributes 133 = BLACK 1 + OVERLAY 4 + OVERLAY_SECOND 128 and duplex 3 = DUPLEX_CC +
// DUPLEX_CM. The UNKNOWN row is catalogued too, so exists(Ribbon::UNKNOWN) is true.
constexpr RibbonRow kRibbonRows[] = {
    {-1, "UNKNOWN", "UNKNOWN", 0, 0, -1},
    {0, "YMCKO", "RC_YMCKO", 5, 15, 1},
    {1, "KO", "RM_KO", 7, 8, 42},
    {3, "YMCKOS", "RC_YMCKOS", 13, 15, 7},
    {4, "YMCKOK", "RC_YMCKOK", 5, 15, 22},
    {5, "YMCKOS13", "RC_YMCKOS13", 13, 15, 14},
    {9, "YMCKOKS13", "RC_YMCKOKS13", 13, 15, 29},
    {10, "YMCKOKOS", "RC_YMCKOKOS", 13, 15, 36},
    {12, "SOKO", "RM_SOKO", 7, 8, 55},
    {13, "YMCKOO", "RC_YMCKOO", 133, 3, 56},
    {16, "SO", "RM_SO", 7, 8, 82},
    {91, "HOLO", "RM_HOLO", 19, 8, 54},
    {100, "KBLACK", "RM_KBLACK", 3, 8, 43},
    {101, "KBLUE", "RM_KBLUE", 3, 8, 47},
    {102, "KGREEN", "RM_KGREEN", 3, 8, 46},
    {103, "KRED", "RM_KRED", 3, 8, 45},
    {105, "KWHITE", "RM_KWHITE", 3, 8, 44},
    {106, "KMETALGOLD", "RM_KMETALGOLD", 3, 8, 50},
    {107, "KMETALSILVER", "RM_KMETALSILVER", 3, 8, 49},
    {108, "KSCRATCH", "RM_KSCRATCH", 3, 8, 48},
    {112, "KWAX", "RM_KWAX", 3, 8, 52},
    {114, "KSIGNATURE", "RM_KSIGNATURE", 3, 8, 51},
    {115, "KPREMIUM", "RM_KPREMIUM", 3, 8, 53},
    {116, "KRMS", "RM_KRMS", 3, 8, 80},
    {1000, "YMCK", "RC_YMCK", 1, 15, 59},
    {1001, "YMCKK", "RC_YMCKK", 1, 15, 61},
    {1002, "YMCFK", "RC_YMCFK", 1025, 15, 77},
    {1003, "YMCKH", "RC_YMCKH", 17, 15, -1},
    {1004, "YMCKI", "RC_YMCKI", 513, 15, 68},
    {1005, "YMCKKI", "RC_YMCKKI", 513, 15, 71},
    {1050, "YMCKS", "RC_YMCKS", 9, 15, -1},
    {1051, "YMCKKS", "RC_YMCKKS", 9, 15, -1},
    {1100, "KBLACK_R", "RM_KBLACK_R", 3, 8, 81},
    {2000, "CLEAR", "RT_CLEAR", 256, 0, -1},
};

// One preset: the ribbon type it belongs to, its duplex kind, and the attribute bits of the front
// (recto) and the back (verso).
struct PresetRow {
    int number;
    int ribbonType;
    const char* name;
    int duplex;
    int recto;
    int verso;
};

// Preset 2, "YMCO/K", belongs to ribbon 0 with duplex 2 (DUPLEX_CM), front bits 4 (OVERLAY) and
// back bits 1 (BLACK). The -1 row belongs to ribbon -1, so only the UNKNOWN ribbon holds it.
constexpr PresetRow kPresetRows[] = {
    {-1, -1, "", 0, 0, 0},
    {1, 0, "YMCKO/YMCKO", 1, 5, 5},
    {2, 0, "YMCO/K", 2, 4, 1},
    {3, 0, "YMC/KO", 2, 0, 5},
    {4, 0, "YMCKO/KO", 2, 5, 5},
    {5, 0, "KO/KO", 8, 5, 5},
    {6, 0, "KO/YMCKO", 4, 5, 5},
    {7, 3, "YMCKO/YMCKO", 1, 5, 5},
    {8, 3, "YMCO/K", 2, 4, 1},
    {9, 3, "YMC/KO", 2, 0, 5},
    {10, 3, "YMCO/YMCO", 1, 4, 4},
    {11, 3, "YMCO/KO", 2, 4, 5},
    {12, 3, "KO/KO", 8, 5, 5},
    {13, 3, "KO/YMCO", 4, 5, 4},
    {14, 5, "YMCKO/YMCKO", 1, 5, 5},
    {15, 5, "YMCO/K", 2, 4, 1},
    {16, 5, "YMCO/KO", 2, 4, 5},
    {17, 5, "YMCO/YMCO", 1, 4, 4},
    {19, 5, "KO/KO", 8, 5, 5},
    {20, 5, "KO/YMCO", 4, 5, 4},
    {21, 4, "YMCKO/YMCKO", 1, 5, 5},
    {22, 4, "YMCKO/K", 2, 5, 1},
    {23, 4, "K/YMCKO", 4, 1, 5},
    {25, 4, "KO/YMCKO", 4, 5, 5}, // kinds as the panel names read
    {26, 4, "KO/KO", 8, 5, 5},
    {27, 4, "YMCKO/KO", 2, 5, 5}, // kinds as the panel names read
    {28, 9, "YMCKO/YMCKO", 1, 5, 5},
    {29, 9, "YMCKO/K", 2, 5, 1},
    {30, 9, "K/YMCKO", 4, 1, 5},
    {31, 9, "YMCO/YMCO", 1, 4, 4},
    {32, 9, "YMCO/KO", 2, 4, 5},
    {33, 9, "KO/KO", 8, 5, 5},
    {34, 9, "KO/YMCO", 4, 5, 4},
    {35, 10, "YMCKO/YMCKO", 1, 5, 5},
    {36, 10, "YMCKO/KO", 2, 5, 5},
    {37, 10, "KO/YMCKO", 4, 5, 5},
    {38, 10, "YMCO/YMCO", 1, 4, 4},
    {39, 10, "YMCO/KO", 2, 4, 5},
    {40, 10, "KO/KO", 8, 5, 5},
    {41, 10, "KO/YMCO", 4, 5, 4},
    {42, 1, "KO/KO", 8, 5, 5},
    {43, 100, "K/K", 8, 1, 1},
    {44, 105, "K/K", 8, 1, 1},
    {45, 103, "K/K", 8, 1, 1},
    {46, 102, "K/K", 8, 1, 1},
    {47, 101, "K/K", 8, 1, 1},
    {48, 108, "K/K", 8, 1, 1},
    {49, 107, "K/K", 8, 1, 1},
    {50, 106, "K/K", 8, 1, 1},
    {51, 114, "K/K", 8, 1, 1},
    {52, 112, "K/K", 8, 1, 1},
    {53, 115, "K/K", 8, 1, 1},
    {54, 91, "KH/KH", 8, 17, 17},
    {55, 12, "KO/KO", 8, 5, 5},
    {56, 13, "YMCKOO/YMCKOO", 1, 133, 133},
    {57, 13, "YMCOO/K", 2, 132, 1},
    {58, 13, "YMCO/KO", 2, 4, 5},
    {59, 1000, "YMCK/YMCK", 1, 1, 1},
    {60, 1000, "YMC/K", 2, 0, 1},
    {61, 1001, "YMCK/K", 2, 1, 1},
    {62, 1001, "YMCK/YMCK", 1, 1, 1},
    {63, 1001, "K/YMCK", 4, 1, 1},
    {64, 1001, "K/K", 8, 1, 1},
    {65, 1000, "K/YMC", 4, 1, 0},
    {66, 1000, "K/K", 8, 1, 1},
    {67, 1004, "YMCKI/YMCKI", 1, 513, 513},
    {68, 1004, "YMC/KI", 2, 0, 513},
    {69, 1004, "YMC/K", 2, 0, 1},
    {70, 1004, "YMCK/YMCKI", 1, 1, 513},
    {71, 1005, "YMCK/KI", 2, 1, 513},
    {72, 1005, "YMCKI/YMCKI", 1, 513, 513},
    {73, 1005, "YMCK/YMCK", 1, 1, 1},
    {74, 1005, "YMCKI/YMCK", 1, 513, 1},
    {75, 1005, "YMCK/YMCKI", 1, 1, 513},
    {76, 1005, "YMCK/K", 2, 1, 1},
    {77, 1002, "YMCFK/YMCFK", 1, 1025, 1025},
    {78, 1002, "YMCF/K", 2, 1024, 1},
    {79, 1002, "YMC/FK", 2, 0, 1025},
    {80, 116, "K/K", 8, 1, 1},
    {81, 1100, "K/K", 8, 1, 1},
    {82, 16, "KO/KO", 8, 5, 5},
};

// A ribbon type and the text a Vostral printer uses for it.
struct WordRow {
    int type;
    const char* word;
};

// Words naming the ribbon in a Vostral print command.
constexpr WordRow kVostralCmdWords[] = {
    {0, "ymcko"},    {1, "ko"},    {3, "ymckos"}, {4, "ymckok"}, {5, "ymckos13"},
    {91, "h"},       {100, "k"},   {101, "kbl"},  {102, "kgr"},  {103, "kr"},
    {105, "kw"},     {106, "kgo"}, {107, "ksi"},  {108, "ksc"},  {114, "ksg"},
};

// Ribbons as a Vostral printer reports them.
constexpr WordRow kVostralReported[] = {
    {0, "ymcko"},     {3, "ymckos"},    {5, "ymckos13"},   {4, "ymckok"},      {100, "k Black"},
    {1, "ko"},        {101, "k Blue"},  {102, "k Green"},  {103, "k Red"},     {105, "k White"},
    {106, "k Gold"},  {107, "k Silver"}, {108, "k Scratch"}, {114, "k Signature"}, {91, "h"},
};

} // namespace

const Ribbons::Catalogue& Ribbons::allRibbons()
{
    // Never destroyed, like every static object of this file: threads may still use them while the process exits.
    static const auto& catalogue = *new const Catalogue([] {
        Ribbon::Configs presets;
        // Every preset is made first, keyed by number, so each ribbon's constructor can filter the
        // whole set.
        for (const PresetRow& p : kPresetRows) {
            const auto number = static_cast<Ribbon::Config::Type>(p.number);
            presets.emplace(number, Ribbon::Config(number, static_cast<Ribbon::Type>(p.ribbonType), p.name,
                                                   static_cast<Ribbon::Duplex>(p.duplex), p.recto, p.verso));
        }
        Catalogue c;
        // KO (type 1) keeps only preset 42, its default; YMCKH (1003) keeps none and has default
        // -1, so its findDefaultConfig gives the invalid preset.
        for (const RibbonRow& r : kRibbonRows) {
            // Each ribbon keeps the presets that name it.
            Ribbon ribbon(static_cast<Ribbon::Type>(r.type), r.name, r.gpdCode, r.attributes, r.duplex,
                          static_cast<Ribbon::Config::Type>(r.defaultConfig), presets);
            // Inserted under the ribbon's type.
            c.emplace(ribbon.type, std::move(ribbon));
        }
        return c;
    }());
    // The first call builds it; the function-local static makes concurrent first calls wait for
    // that one build.
    return catalogue;
}

Ribbons::const_iterator Ribbons::itByGpdCode(const std::string& gpdCode)
{
    const Catalogue& c = allRibbons();
    // A linear scan in catalogue order; the first ribbon with this exact, case-sensitive code
    // wins.
    for (auto it = c.begin(); it != c.end(); ++it)
        if (it->second.gpdCode == gpdCode)
            return it;
    return c.end();
}

Ribbons::const_iterator Ribbons::itByType(Ribbon::Type type)
{
    const Catalogue& c = allRibbons();
    // Compares each stored ribbon's type rather than using the key.
    for (auto it = c.begin(); it != c.end(); ++it)
        if (it->second.type == type)
            return it;
    return c.end();
}

const Ribbon& Ribbons::getByGpdCode(const std::string& gpdCode)
{
    const auto it = itByGpdCode(gpdCode);
    if (it == allRibbons().end())
        throw std::out_of_range("no catalogued ribbon has the GPD code '" + gpdCode + "'");
    return it->second;
}

const Ribbon& Ribbons::getByType(Ribbon::Type type)
{
    const auto it = itByType(type);
    if (it == allRibbons().end())
        throw std::out_of_range("no catalogued ribbon has the type " + std::to_string(type));
    // The reference points into the never-freed catalogue, so it stays valid until the process
    // ends.
    return it->second;
}

bool Ribbons::exists(const std::string& gpdCode)
{
    // Also true for "UNKNOWN", the code of the catalogued type -1 row.
    return itByGpdCode(gpdCode) != allRibbons().end();
}

bool Ribbons::exists(Ribbon::Type type)
{
    return itByType(type) != allRibbons().end();
}

Ribbon Ribbons::findByGpdCode(const std::string& gpdCode)
{
    const auto it = itByGpdCode(gpdCode);
    // A copy; the invalid ribbon when no code matches.
    return it == allRibbons().end() ? Ribbon() : it->second;
}

Ribbon Ribbons::findByType(Ribbon::Type type)
{
    const auto it = itByType(type);
    return it == allRibbons().end() ? Ribbon() : it->second;
}

Ribbon Ribbons::getByString(const std::string& name)
{
    // The first exact match of the short name; "UNKNOWN" returns the catalogued -1 ribbon, which
    // looks the same as no match.
    for (const auto& [type, ribbon] : allRibbons())
        if (ribbon.name == name)
            return ribbon;
    return Ribbon();
}

Ribbon::Type Ribbons::vostralNameToType(const std::string& reported)
{
    // Built once from the reported table; keys are case-sensitive, so "k black" is not found.
    static const auto& table = *new const std::map<std::string, Ribbon::Type>([] {
        std::map<std::string, Ribbon::Type> m;
        for (const WordRow& w : kVostralReported)
            m.emplace(w.word, static_cast<Ribbon::Type>(w.type));
        return m;
    }());
    const auto it = table.find(reported);
    // Texts not in the table give Ribbon::UNKNOWN.
    return it == table.end() ? Ribbon::UNKNOWN : it->second;
}

const std::string& Ribbons::vostralRibbonCmdName(Ribbon::Type type)
{
    // A never-freed empty string, so a type without a word can still be answered by reference.
    static const auto& none = *new const std::string();
    static const auto& table = *new const std::map<Ribbon::Type, std::string>([] {
        std::map<Ribbon::Type, std::string> m;
        for (const WordRow& w : kVostralCmdWords)
            m.emplace(static_cast<Ribbon::Type>(w.type), w.word);
        return m;
    }());
    const auto it = table.find(type);
    // Type 4 gives "ymckok"; type 9 (YMCKOKS13) has no word and gives the empty string.
    return it == table.end() ? none : it->second;
}

} // namespace tavrel
