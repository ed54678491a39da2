// The kinds of panel raster; each selects its data manager, parser and output
// builder.
#pragma once

namespace tavprn::processor::raw::datamanager {

class Data {
public:
    enum DataType : int {
        Ymc = 0,           ///< colour panels Y, M, C (output)
        Black = 1,         ///< black panel k (output)
        Overlay = 2,       ///< overlay panel o (output)
        SecondOverlay = 3, ///< second overlay panel l, main family (output)
        Silver = 4,        ///< silver panel s, second family (output)
        Uv = 5,            ///< UV panel f, main family (output)
        Color24 = 6,       ///< colour bitmap, 24 bits per pixel (input)
        Color8 = 7,        ///< colour bitmap, 8 bits per pixel (input)
        ColorOneInk = 8,   ///< colour bitmap processed as one ink (input)
        Mono1 = 9,         ///< 1-bit bitmap (input)
    };
};

} // namespace tavprn::processor::raw::datamanager
