// The ribbons the legacy drivers (driver types 42 and 43) name by letters in
// their card head, by the ribbon value of document option 69.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace tavprn::processor::raw::workflow::document {

struct LegacyRibbon {
    int ribbon;
    std::string_view letters;
};

/// In ascending ribbon order; a ribbon without a row has no legacy name.
inline constexpr std::array<LegacyRibbon, 15> tavGdiOptionsLegacyRibbonMap = {{
    {0, "ymcko"},  // YMCKO
    {1, "ko"},     // KO
    {3, "ymckos"}, // YMCKOS
    {4, "ymckok"}, // YMCKOK
    {91, "h"},     // HOLO
    {100, "k"},    // KBLACK
    {101, "kbl"},  // KBLUE
    {102, "kgr"},  // KGREEN
    {103, "kr"},   // KRED
    {105, "kw"},   // KWHITE
    {106, "kgo"},  // KMETALGOLD
    {107, "ksi"},  // KMETALSILVER
    {108, "ksc"},  // KSCRATCH
    {112, "ka"},   // KWAX
    {114, "ksg"},  // KSIGNATURE
}};

static_assert(std::adjacent_find(tavGdiOptionsLegacyRibbonMap.begin(), tavGdiOptionsLegacyRibbonMap.end(),
                                 [](const LegacyRibbon& a, const LegacyRibbon& b) { return a.ribbon >= b.ribbon; }) ==
                  tavGdiOptionsLegacyRibbonMap.end(),
              "rows in strictly ascending ribbon order");

/// The letters of a ribbon value, or an empty view when it has no row.
constexpr std::string_view legacyRibbonLetters(int ribbon)
{
    const auto* row = std::lower_bound(tavGdiOptionsLegacyRibbonMap.begin(), tavGdiOptionsLegacyRibbonMap.end(), ribbon,
                                       [](const LegacyRibbon& r, int value) { return r.ribbon < value; });
    return row != tavGdiOptionsLegacyRibbonMap.end() && row->ribbon == ribbon ? row->letters : std::string_view();
}

static_assert(legacyRibbonLetters(0) == "ymcko" && legacyRibbonLetters(114) == "ksg" && legacyRibbonLetters(2).empty());

} // namespace tavprn::processor::raw::workflow::document
