// Small helpers of the raster processor.
#pragma once

#include "rasterprocessor/utils/Types.h"

namespace tavprn::utils {

class Utils {
public:
    Utils() = delete;

    /// Turns front into back and anything else into front, in place; answers the new face.
    static type::CardFace nextFace(type::CardFace& face);
    /// '1'..'9', 'A'..'F', 'a'..'f' give 1..15; every other character (also '0') gives 0.
    static unsigned char hexCharToByte(char c);
    static unsigned char hexChar2ToByte(char high, char low);
    /// Adds a decimal digit of a number read from its end (units first):
    /// `value` grows by digit x `weight`, which becomes the next digit's
    /// weight; past INT_MAX the value stays at INT_MAX.
    static void prependDigit(long long& value, long long& weight, char digit);
};

} // namespace tavprn::utils
