// Value vocabulary of the driver settings: each value enumeration pairs its
// members with the texts that every settings store exchanges.
#pragma once

#include <string>

namespace tavrel {

/// Rewritable-card kinds, values of the "GRwCard" setting.
enum GRwCard : int {
    GRwCard_MBLACK = 0,
    GRwCard_MBLUE = 1,
    GRwCard_CUSTOM_FRONT = 2,
    GRwCard_CUSTOM_DUPLEX = 3,
};

class AllSettings {
public:
    AllSettings() = delete;

    /// The member's text; the shared empty text for a number that is no member.
    static const std::string& toString(GRwCard value);
    /// True with `*out` set when `text` is exactly a member's text; otherwise
    /// false and `*out` untouched.
    static bool fromString(const std::string& text, GRwCard* out);
};

} // namespace tavrel
