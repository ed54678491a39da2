// The bitmap parsers: a BMP file, or the raw rows of a bitmap bundle, into
// the memory manager of an input panel device, in the layout of its data
// manager (datamanager/DataManagers.h).
//
// A BMP file is read whole (IGDataParser.h) and its headers by the pure
// `readBmpFile`: signature "BM", "BA", "CI", "CP", "IC" or "PT"; headers
// that keep the rules of BmpHeader.h; 24, 8 or 1 bits per pixel (data types
// 6, 7, 9; 4, 16 and 32 bits are refused); bottom-up rows (a negative height, top-down, is
// refused); the image size recomputed from width and height.
//
// A raster of width x height pixels must hold height rows of its stride
// (padded to 32 bits) and stay within the media cap of MediaDefinition.h;
// nothing is read past it. Against the media (Width x Height): the same size
// is landscape (orientation 0), the swapped size portrait (2, kept unrotated:
// the data manager's orientation maps it); any other size is resized by
// nearest neighbour to the closer of the two (squared distances, portrait
// only when strictly closer) unless the job's options ask for a strict page
// setup (option 71 other than 28).
//
// Rows are then copied packed (alignment 1: the layout of the data manager)
// or as they are, padded (any other alignment), into a buffer of bytes 255:
//
//   data type          main family (CR80BmpParser)       second family (KelCR80BmpParser)
//   6 24-bit colour    3 bytes a pixel, stored as 6      the same
//   7 8-bit colour     1 byte a pixel                    the same
//   8 one ink          24-bit rows, stored as 6          8-bit rows (grey), kept 8; never resized
//   9 and any other    1 bit a pixel, stored as 9        1 bit a pixel, type kept
//
// Packed 1-bit rows follow datamanager/MonoLayout.h (rows of width bits, one
// after the other). A padded copy keeps height x stride bytes.
//
// Errors (`getError`): 1 the file could not be opened or read; 2 bad header,
// format, size or raster, or a size refused; 5 no buffer. Once set, every
// later step does nothing; no partial raster is marked available.
#pragma once

#include "rasterprocessor/datamanager/GDMemoryManager.h"
#include "rasterprocessor/input/BmpHeader.h"
#include "rasterprocessor/input/IGDataParser.h"
#include "rasterprocessor/processor/PrinterFamily.h"

#include <cstdint>

namespace tavprn::processor::raw::input {

/// What `readBmpFile` found in a BMP file held in memory.
struct BmpFileView {
    int error = 0; ///< 0, or 2: bad header, format, size or raster
    TAVBMPINFOHEADER_S info;
    uint32_t dataOffset = 0; ///< the pixel data offset (file offset 10)
    const char* badField = nullptr; ///< the header field refused (BmpHeader.h), if one was
    datamanager::Data::DataType type = datamanager::Data::Color24;
    const unsigned char* raster = nullptr; ///< inside the bytes read; null with an error
    uint32_t rasterSize = 0;               ///< height x stride
};

/// Reads the headers of the BMP file `bytes` and finds its raster (pure).
BmpFileView readBmpFile(const unsigned char* bytes, std::size_t size);

class AbstractCR80BmpParser : public IGDataParser {
public:
    enum Error : int {
        NoError = 0,
        FileError = 1,
        FormatError = 2,
        MemoryError = 5,
    };

    AbstractCR80BmpParser(const AbstractCR80BmpParser&) = delete;
    AbstractCR80BmpParser& operator=(const AbstractCR80BmpParser&) = delete;
    ~AbstractCR80BmpParser() override;

    bool parse(const char* path, option::IGDataOptions* options, graphic::MediaDefinition* media) override;
    bool parse(std::FILE* file, option::IGDataOptions* options, graphic::MediaDefinition* media) override;
    bool parse(const unsigned char* raster, unsigned size, unsigned width, unsigned height,
               datamanager::Data::DataType type, option::IGDataOptions* options,
               graphic::MediaDefinition* media) override;
    /// 648 and 1016 (second family 650 and 1024) until a parse succeeds, then
    /// the media's Height and Width.
    unsigned getHeight() override { return _height; }
    unsigned getWidth() override { return _width; }
    type::CardOrientation getCardOrientation() override { return _orientation; }
    bool isOnError() override { return _error != NoError; }
    bool isDataAvailable() override { return _available; }

    /// Nearest-neighbour resize of a raster of `rasterSize` bytes (see
    /// graphic/Resizer.h); `*out` is the caller's to release. Logged.
    virtual bool resize(const unsigned char* raster, uint64_t rasterSize, unsigned width, unsigned height,
                        datamanager::Data::DataType type, unsigned char** out, unsigned targetWidth,
                        unsigned targetHeight, unsigned* outSize);
    /// Copies the rows of a raster already of the media's size (width x
    /// height pixels at the depth of the parser's data type, `rasterSize`
    /// bytes) into the memory manager, packed or padded, the family's way
    /// (table above).
    virtual bool parseRawData(unsigned width, unsigned height, graphic::MediaDefinition* media,
                              const unsigned char* raster, uint64_t rasterSize);

    /// Loads a whole BMP file held in memory (what both file forms read).
    bool parseFile(const unsigned char* bytes, std::size_t size, graphic::MediaDefinition* media);

    int getError() const { return _error; }
    /// The data type of the last raster (6 before any).
    datamanager::Data::DataType getDataType() const { return _dataType; }
    AlignmentOutputBuffer getAlignment() const { return _alignment; }
    datamanager::IGDataMemoryManager* getMemoryManager() const { return _memory; }

protected:
    AbstractCR80BmpParser(const wchar_t* name, PrinterFamily::PrinterFamilyName family,
                          datamanager::IGDataMemoryManager* memory, AlignmentOutputBuffer alignment);

    bool fail(int error);

    const wchar_t* _name;
    PrinterFamily::PrinterFamilyName _family;
    int _error = NoError;
    datamanager::Data::DataType _dataType = datamanager::Data::Color24;
    datamanager::IGDataMemoryManager* _memory;
    unsigned _height;
    unsigned _width;
    type::CardOrientation _orientation = type::Landscape;
    bool _available = false;
    AlignmentOutputBuffer _alignment;
};

class CR80BmpParser final : public AbstractCR80BmpParser {
public:
    CR80BmpParser(datamanager::IGDataMemoryManager* memory, AlignmentOutputBuffer alignment);
    ~CR80BmpParser() override;
};

class KelCR80BmpParser final : public AbstractCR80BmpParser {
public:
    KelCR80BmpParser(datamanager::IGDataMemoryManager* memory, AlignmentOutputBuffer alignment);
    ~KelCR80BmpParser() override;
};

} // namespace tavprn::processor::raw::input
