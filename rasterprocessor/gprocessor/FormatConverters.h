// Processors that change how a panel's raster is stored, and the grey formula.
//
// W and H are the medium's width and height, N = W x H; a colour memory holds
// planes 0, 1 and 2 of N bytes each, one after the other.
//
//   Convert8to7bitProcessor   packs each colour plane in place to 7 bits per
//                             value: groups of 8 values (value >> 1) into 7
//                             bytes, most significant bit first, group g at
//                             offset 7g; a last shorter group is completed with
//                             zeros, so a plane packs to 7 x ceil(N / 8) bytes
//                             (a plane too small for that fails);
//   Convert7to8bitProcessor   unpacks such planes (each value x 2), reading the
//                             ceil(7N / 8) bytes that hold N values;
//   Convert1to8bitsProcessor  widens a 1-bit raster in the layout of
//                             datamanager/MonoLayout.h to one byte per pixel
//                             (255 set, 0 clear), rows of W bytes, and hands
//                             the new block to the memory manager as its own;
//   RGBToGrayProcessor        turns every pixel of a data manager grey (mean);
//   RasterToMonoBmpProcessor  spreads a 1-bit raster (MonoLayout.h) into
//                             bitmap-file rows padded to 32 bits.
//
// For the standard media (N a multiple of 8, W of 32 for the second family's
// 1-bit panels) the packed, unpacked and widened data are exactly the rows of
// whole bytes the printers take.
#pragma once

#include "rasterprocessor/gprocessor/DataProcessor.h"

namespace tavprn::processor::raw::gprocessor {

class RgbToGrayConverter {
public:
    RgbToGrayConverter() = delete;

    enum ConversionMethod : int {
        Mean = 0,  ///< (first + second + third) / 3, rounded down (every value but 1)
        Bt709 = 1, ///< trunc((0.7152 second + 0.2126 third) + 0.0722 first), third being red
    };

    static unsigned char rgbToGray(unsigned char first, unsigned char second, unsigned char third,
                                   ConversionMethod method);
};

class Convert8to7bitProcessor final : public GenericCompositeProcessor {
public:
    explicit Convert8to7bitProcessor(IGDataProcessor* next = nullptr) : GenericCompositeProcessor(next, L"Convert8to7bitProcessor") {}
    bool _process(IGDataManager* data, IGDataMemoryManager* memory, MediaDefinition* media) override;
    const char* getName() const override { return "Convert8to7bitProcessor"; }

    /// Bytes of a plane of `length` values once packed.
    static unsigned packedLength(unsigned length) { return static_cast<unsigned>((uint64_t(length) + 7) / 8 * 7); }
    /// Packs the `length` values of `plane` in place; bytes past
    /// min(packedLength, length) are left as they were.
    static void reduceBuffer(unsigned char* plane, unsigned length);
};

class Convert7to8bitProcessor final : public GenericCompositeProcessor {
public:
    explicit Convert7to8bitProcessor(IGDataProcessor* next = nullptr) : GenericCompositeProcessor(next, L"Convert7to8bitProcessor") {}
    /// A plane whose scratch area cannot be had stays packed; the others are
    /// still unpacked, and the answer is false.
    bool _process(IGDataManager* data, IGDataMemoryManager* memory, MediaDefinition* media) override;
    const char* getName() const override { return "Convert7to8bitProcessor"; }

    /// Unpacks the values of `packed` (`packedBytes` bytes, missing bytes read
    /// as 0) into `length` bytes of `target`.
    static void expandBuffer(const unsigned char* packed, unsigned packedBytes, unsigned char* target, unsigned length);
};

class Convert1to8bitsProcessor final : public GenericCompositeProcessor {
public:
    explicit Convert1to8bitsProcessor(IGDataProcessor* next = nullptr) : GenericCompositeProcessor(next, L"Convert1to8bitsProcessor") {}
    /// False when memory, medium or the new block is missing, or the memory
    /// holds fewer bytes than the 1-bit raster of the medium.
    bool _process(IGDataManager* data, IGDataMemoryManager* memory, MediaDefinition* media) override;
    const char* getName() const override { return "Convert1to8bitsProcessor"; }
};

class RGBToGrayProcessor final : public GenericCompositeProcessor {
public:
    explicit RGBToGrayProcessor(IGDataProcessor* next = nullptr) : GenericCompositeProcessor(next, L"RGBToGrayProcessor") {}
    bool _process(IGDataManager* data, IGDataMemoryManager* memory, MediaDefinition* media) override;
    const char* getName() const override { return "RGBToGrayProcessor"; }
};

class RasterToMonoBmpProcessor final : public GenericCompositeProcessor {
public:
    explicit RasterToMonoBmpProcessor(IGDataProcessor* next = nullptr) : GenericCompositeProcessor(next, L"RasterToMonoBmpProcessor") {}
    /// The memory must hold exactly the 1-bit raster of the medium; afterwards
    /// it holds getHeight() rows of ((getWidth() + 31) / 32) x 4 bytes.
    bool _process(IGDataManager* data, IGDataMemoryManager* memory, MediaDefinition* media) override;
    const char* getName() const override { return "RasterToMonoBmpProcessor"; }
};

} // namespace tavprn::processor::raw::gprocessor
