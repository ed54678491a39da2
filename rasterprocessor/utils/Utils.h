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
};

} // namespace tavprn::utils
