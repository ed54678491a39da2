// A resource read from a file named in the job's options. Opening the named
// file is the feature; what is read is bounded: only a regular file (links
// followed, a FIFO never waited on) of at most 64 MiB, and a path of at most
// 511 characters (a longer one is refused rather than cut, which would name
// another file). Without decoding (colour profiles) the answer is the file's
// bytes.
//
// Decoding serves 8-bit colour and 1-bit images (data types 7 and 9) only:
// the BMP file is parsed by the family's bitmap parser (input/BmpParsers.h)
// and brought to the media, its rows kept padded to 32 bits and unrotated
// (a portrait image is Width rows of Height pixels); the answer is a copy of
// those rows, and nothing unless every row is there. Any other data type is
// answered nothing without opening the file.
#pragma once

#include "rasterprocessor/input/IGDataParser.h"
#include "rasterprocessor/input/IResourceReader.h"
#include "rasterprocessor/processor/PrinterFamily.h"

#include <cstddef>
#include <string>

namespace tavprn::processor::raw::input {

class FileResourceReader final : public IResourceReader {
public:
    static constexpr std::size_t kMaxPath = 511;
    static constexpr std::size_t kMaxFileSize = IGDataParser::kMaxInputFile;

    /// `path` is a NUL-terminated text (may be null).
    FileResourceReader(void* path, PrinterFamily::PrinterFamilyName family, bool decode);
    FileResourceReader(const FileResourceReader&) = delete;
    FileResourceReader& operator=(const FileResourceReader&) = delete;
    ~FileResourceReader() override;

    const uint8_t* read(graphic::MediaDefinition* media, datamanager::Data::DataType type, unsigned* size) override;

    bool decodes() const { return _decode; }
    /// The path kept (empty when none was given or it was too long).
    const char* path() const { return _path; }
    PrinterFamily::PrinterFamilyName family() const { return _family; }

private:
    const uint8_t* decode(graphic::MediaDefinition* media, datamanager::Data::DataType type, unsigned* size);

    char _path[kMaxPath + 1] = {};
    bool _pathRefused = false;
    PrinterFamily::PrinterFamilyName _family;
    bool _decode;
    uint8_t* _result = nullptr;
};

} // namespace tavprn::processor::raw::input
