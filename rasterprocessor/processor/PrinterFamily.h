// The two printer families the raster processor writes for.
#pragma once

namespace tavprn::processor::raw {

class PrinterFamily {
public:
    enum PrinterFamilyName : int {
        Tav = 0, ///< main family: escape commands and framed binary blocks
        Kel = 1, ///< second family: "D," lines and "B," binary command blocks
    };
};

} // namespace tavprn::processor::raw
