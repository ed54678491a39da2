// Small value types shared across the raster processor.
#pragma once

namespace tavprn::type {

/// The face of a card; 2 means no face.
enum CardFace : int {
    Front = 0,
    Back = 1,
    NoFace = 2,
};

enum DuplexModeType : int {
    Simplex = 0,
    Duplex = 1,
};

/// 0 and 1 landscape, 2 and 3 portrait; 1 and 3 turned by 180 degrees. Any
/// other value may arrive from a caller and is handled where it is read.
enum CardOrientation : int {
    Landscape = 0,
    Landscape180 = 1,
    Portrait = 2,
    Portrait180 = 3,
};

/// The places of the printer's command stream, one command aggregator each.
enum PrintingTagsType : int {
    CH = 0, ///< card head
    CT = 1, ///< card tail
    FH = 2, ///< front-face head
    FT = 3, ///< front-face tail
    BH = 4, ///< back-face head
    BT = 5, ///< back-face tail
    DH = 6, ///< document head
    DT = 7, ///< document tail
    InvalidTag = 8,
};

} // namespace tavprn::type
