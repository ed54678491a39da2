// The ribbon catalogue: every ribbon a printer can report, with its presets,
// and the look-ups over it.
#pragma once

#include "src/ribbons/Ribbon.h"

#include <map>
#include <string>

namespace tavrel {

/// Static operations only. The catalogue and the word tables are built on
/// first use and never change afterwards: any thread may read them.
class Ribbons {
public:
    Ribbons() = delete;

    using Catalogue = std::map<Ribbon::Type, Ribbon>;
    using const_iterator = Catalogue::const_iterator;

    /// The catalogue: 34 ribbons ordered by type, the unknown ribbon (-1) first.
    static const Catalogue& allRibbons();

    // Look-ups walk the catalogue in type order; texts compare byte for byte.

    /// The entry whose GPD code is `gpdCode`; the catalogue's end when none.
    static const_iterator itByGpdCode(const std::string& gpdCode);
    /// The entry of that type; the catalogue's end when none.
    static const_iterator itByType(Ribbon::Type type);
    /// The catalogue's own ribbon; throws std::out_of_range when there is none.
    static const Ribbon& getByGpdCode(const std::string& gpdCode);
    static const Ribbon& getByType(Ribbon::Type type);
    static bool exists(const std::string& gpdCode);
    static bool exists(Ribbon::Type type);
    /// Copies of the catalogue's ribbon; the invalid ribbon when none.
    static Ribbon findByGpdCode(const std::string& gpdCode);
    static Ribbon findByType(Ribbon::Type type);
    /// By short name ("YMCKO").
    static Ribbon getByString(const std::string& name);

    /// The type of a ribbon as a Vostral printer reports it ("k Black");
    /// -1 for any other text.
    static Ribbon::Type vostralNameToType(const std::string& reported);
    /// The word naming the ribbon in a Vostral print command ("k"); one
    /// shared empty word for a type without one.
    static const std::string& vostralRibbonCmdName(Ribbon::Type type);
};

} // namespace tavrel
