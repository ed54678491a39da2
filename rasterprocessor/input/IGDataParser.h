// A parser loads one panel device's memory manager from outside bytes: a
// bitmap (a BMP file or the raw rows of a bitmap bundle, BmpParsers.h) or a
// file of printer panel data (DbParsers.h). The parser factory
// (DataParserFactory.h) builds one per load; it is used once and destroyed,
// and never owns the memory manager it fills.
//
// Files are read whole into memory first, never more than kMaxInputFile
// bytes: a path names a regular file (links followed; a FIFO or device is
// refused without waiting), and an open FILE* is read from where it stands
// and left open for its owner to close.
#pragma once

#include "rasterprocessor/datamanager/Data.h"
#include "rasterprocessor/graphic/MediaDefinition.h"
#include "rasterprocessor/option/GDataOptions.h"
#include "rasterprocessor/utils/Types.h"

#include <cstddef>
#include <cstdio>
#include <string>

namespace tavprn::processor::raw::input {

class IGDataParser {
public:
    /// How the bitmap parsers copy rows: 1 packed (the padding removed, the
    /// layout of the device's data manager), any other value the bitmap's
    /// rows as they are, padded to 32 bits.
    enum AlignmentOutputBuffer : int {
        Padded = 0,
        Packed = 1,
    };

    /// Largest file a parser reads.
    static constexpr std::size_t kMaxInputFile = std::size_t(64) << 20;

    /// Loads the file at `path`.
    virtual bool parse(const char* path, option::IGDataOptions* options, graphic::MediaDefinition* media) = 0;
    /// Loads the rest of an open file (left open).
    virtual bool parse(std::FILE* file, option::IGDataOptions* options, graphic::MediaDefinition* media) = 0;
    /// Loads a raw bitmap of `size` bytes: bottom-up rows of width x height
    /// pixels at the depth of `type`, each padded to 32 bits.
    virtual bool parse(const unsigned char* raster, unsigned size, unsigned width, unsigned height,
                       datamanager::Data::DataType type, option::IGDataOptions* options,
                       graphic::MediaDefinition* media) = 0;
    virtual unsigned getHeight() = 0;
    virtual unsigned getWidth() = 0;
    virtual type::CardOrientation getCardOrientation() = 0;
    virtual bool isOnError() = 0;
    virtual bool isDataAvailable() = 0;
    virtual ~IGDataParser() = default;

    /// The whole regular file at `path` (links followed, never blocking) into
    /// `out`; false, logged at debug level under `className`, when it cannot
    /// be opened or read, is no regular file or holds more than kMaxInputFile bytes.
    static bool readInputFile(const char* path, std::string& out, const wchar_t* className);
    /// The rest of an open file into `out`; false when the file is null,
    /// cannot be read or holds more than kMaxInputFile bytes.
    static bool readInputFile(std::FILE* file, std::string& out, const wchar_t* className);
};

} // namespace tavprn::processor::raw::input
