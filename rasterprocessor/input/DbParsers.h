// The panel-data parsers: a file that already holds printer panel data (a PRN
// of data blocks) is scanned for its blocks; each block's header sets the
// media to the format it announces, and the data of every panel the parser
// has a memory manager for is copied into that manager (a new raster per
// block, the colour planes into one raster allocated once per parse); panels
// without a manager are skipped. The parser factory gives a parser exactly
// one manager, the device's, so that each device picks its own panel out of
// the file. The file is read whole (IGDataParser.h); the scan is a pure
// function of its bytes (`parseBuffer`).
//
// Main family (CR80DBParser), blocks ESC "Db" header data CR:
//   header  ";" letter ";" levels ";"                                 300 dpi, 1016 x 648
//           "x;" letter ";" levels ";" dpiX ";" dpiY ";"              1016 x 648
//           "xs;" letter ";" levels ";" dpiX ";" dpiY ";" CRWidth ";" CRHeight ";"
//   letters y, m, c at levels 128 (7-bit, 7 x ceil(length / 8) bytes) or 256
//           (length bytes); k, l, o at levels 2 (the 1-bit raster of
//           datamanager/MonoLayout.h, ceil(length / 8) bytes); f at 256 in
//           the two longer headers only (length bytes)
//   numbers decimal, a digit taken only while the value so far is at most
//           256, then ";" (so at most 2569)
//   the scan ends at "Se" or "Sv" (the card's end), or at the end of the
//           file or a byte 0xFF (error 4)
// A 7-bit colour block sets job option 1 (`InputDataDepth`) to 4 in the
// parser's options so that the device's input chain widens it.
//
// Second family (KelCR80DBParser), lines "B," n "," ... LF:
//   a line whose count n (between its first two commas, blanks ignored) is
//   2662436 is a panel block: "Db" letter "," then the 32 bytes of the
//   transfer command, 2048 x 1300 bytes of data and LF; media 600 dpi,
//   1024 x 650. Letters y, m, c (planes 0, 1, 2), o (bytes as they are),
//   k and s (packed into the 1-bit raster, a non-zero byte a set bit). Other
//   lines are passed over; the line "D,FACE_END" ends the scan.
//
// Errors (`getError`): 1 a block cut short, not followed by its end byte, or
// a skip past the end; 2 a bad header, letter, level or number, or a media
// beyond the cap of MediaDefinition.h; 4 the end of the file reached before
// the card's end (not counted by `isOnError`, but `parse` answers false);
// 5 a colour plane above 2 or beyond the colour raster, or a raster that
// could not be allocated. `parse` answers true only when the scan ended at
// the card's end with no error. When one block type comes twice, the last
// block wins.
#pragma once

#include "rasterprocessor/datamanager/GDMemoryManager.h"
#include "rasterprocessor/input/IGDataParser.h"

#include <cstdint>

namespace tavprn::processor::raw::input {

class AbstractCR80DBParser : public IGDataParser {
public:
    enum Error : int {
        NoError = 0,
        ReadError = 1,
        FormatError = 2,
        EndOfFile = 4,
        PlaneError = 5,
    };

    AbstractCR80DBParser(const AbstractCR80DBParser&) = delete;
    AbstractCR80DBParser& operator=(const AbstractCR80DBParser&) = delete;
    ~AbstractCR80DBParser() override;

    bool parse(const char* path, option::IGDataOptions* options, graphic::MediaDefinition* media) override;
    bool parse(std::FILE* file, option::IGDataOptions* options, graphic::MediaDefinition* media) override;
    /// Not supported: error 2, false.
    bool parse(const unsigned char* raster, unsigned size, unsigned width, unsigned height,
               datamanager::Data::DataType type, option::IGDataOptions* options,
               graphic::MediaDefinition* media) override;
    unsigned getHeight() override { return _media != nullptr ? _media->Height : 0; }
    unsigned getWidth() override { return _media != nullptr ? _media->Width : 0; }
    type::CardOrientation getCardOrientation() override { return type::Landscape; }
    bool isOnError() override { return _error != NoError && _error != EndOfFile; }
    bool isDataAvailable() override { return _available; }

    /// Reads one block header; `*depth` is 7 or 8 for colour, 1 otherwise.
    virtual bool parseDbHeader(char* letter, int* depth) = 0;
    /// Moves to the next block; false at the card's end or on an error.
    virtual bool findDb() = 0;
    /// Reads one block: header, then the data into its manager or past it.
    virtual void parseDbContent();
    /// The data bytes of a block; 0 and error 2 for an unknown letter.
    virtual unsigned getPanelSize(char letter, int depth) = 0;
    /// Loads colour plane `plane` of the colour raster.
    virtual bool loadColorDb(int plane, unsigned size, int depth) = 0;
    virtual bool loadMonochromeDb(datamanager::IGDataMemoryManager* memory, unsigned size) = 0;
    virtual bool loadUvDb(datamanager::IGDataMemoryManager* memory, unsigned size) = 0;

    /// Scans a whole file held in memory (what both file forms read).
    bool parseBuffer(const unsigned char* bytes, std::size_t size, option::IGDataOptions* options,
                     graphic::MediaDefinition* media);
    int getError() const { return _error; }
    datamanager::IGDataMemoryManager* getColorManager() const { return _places[0]; }
    datamanager::IGDataMemoryManager* getBlackManager() const { return _places[3]; }
    datamanager::IGDataMemoryManager* getOverlayManager() const { return _places[4]; }

    /// A letter's place in "ymckolsf" (its colour plane for y, m, c), or -1.
    static int planeOf(char letter);

protected:
    /// `transferBytes` come before the data of a block (passed over with
    /// it); `uvLetter` is the panel loaded by `loadUvDb`, the others but
    /// colour by `loadMonochromeDb`.
    AbstractCR80DBParser(const wchar_t* name, unsigned transferBytes, char uvLetter,
                         datamanager::IGDataMemoryManager* color, datamanager::IGDataMemoryManager* black,
                         datamanager::IGDataMemoryManager* overlay);

    /// The next byte of the file, or -1 at its end.
    int nextByte() { return _pos < _size ? _bytes[_pos++] : -1; }
    /// Passes over `count` bytes; error 1 when fewer are left.
    bool skip(uint64_t count);
    /// A new raster of `size` bytes of 0; error 5 when it cannot be had.
    bool allocateRaster(datamanager::IGDataMemoryManager* memory, uint64_t size);
    /// The colour raster, allocated on the first colour block of the parse.
    bool colorRaster();
    /// Copies `size` bytes of the file to `offset` of `memory` (error 5 when
    /// they do not fit it, error 1 when the file is shorter) and expects
    /// `endByte` after them (error 1).
    bool readBlock(datamanager::IGDataMemoryManager* memory, uint64_t offset, unsigned size, int endByte);
    /// Error 5 for a plane above 2.
    bool checkPlane(int plane);
    bool fail(int error);

    const wchar_t* _name;
    unsigned _transferBytes;
    char _uvLetter;
    /// The managers by place in "ymckolsf" (y, m and c the colour raster's).
    datamanager::IGDataMemoryManager* _places[8] = {};
    option::IGDataOptions* _options = nullptr;
    int _error = NoError;
    graphic::MediaDefinition* _media = nullptr;
    bool _colorAllocated = false;
    bool _available = false;
    const unsigned char* _bytes = nullptr;
    std::size_t _size = 0;
    std::size_t _pos = 0;
};

class CR80DBParser final : public AbstractCR80DBParser {
public:
    CR80DBParser(datamanager::IGDataMemoryManager* color, datamanager::IGDataMemoryManager* black,
                 datamanager::IGDataMemoryManager* overlay, datamanager::IGDataMemoryManager* secondOverlay,
                 datamanager::IGDataMemoryManager* uv);
    ~CR80DBParser() override;

    bool parseDbHeader(char* letter, int* depth) override;
    bool findDb() override;
    unsigned getPanelSize(char letter, int depth) override;
    bool loadColorDb(int plane, unsigned size, int depth) override;
    bool loadMonochromeDb(datamanager::IGDataMemoryManager* memory, unsigned size) override;
    bool loadUvDb(datamanager::IGDataMemoryManager* memory, unsigned size) override;

    datamanager::IGDataMemoryManager* getSecondOverlayManager() const { return _places[5]; }
    datamanager::IGDataMemoryManager* getUvManager() const { return _places[7]; }

private:
    /// A number ended by ";" (see the file's opening comment).
    bool parseInt(unsigned& value);
};

class KelCR80DBParser final : public AbstractCR80DBParser {
public:
    /// The count of a 2048 x 1300 panel block.
    static constexpr uint32_t kPanelBlockCount = 2662436;
    /// The transfer command before the data of a block.
    static constexpr unsigned kTransferBytes = 32;

    KelCR80DBParser(datamanager::IGDataMemoryManager* color, datamanager::IGDataMemoryManager* black,
                    datamanager::IGDataMemoryManager* overlay, datamanager::IGDataMemoryManager* silver);
    ~KelCR80DBParser() override;

    bool parseDbHeader(char* letter, int* depth) override;
    bool findDb() override;
    unsigned getPanelSize(char letter, int depth) override;
    bool loadColorDb(int plane, unsigned size, int depth) override;
    bool loadMonochromeDb(datamanager::IGDataMemoryManager* memory, unsigned size) override;
    bool loadUvDb(datamanager::IGDataMemoryManager* memory, unsigned size) override;

    datamanager::IGDataMemoryManager* getSilverManager() const { return _places[6]; }

private:
    /// Packs one byte a pixel into the 1-bit raster of the media.
    bool internalLoadMonoDb(datamanager::IGDataMemoryManager* memory, unsigned size);
    /// Passes over the rest of a line, its LF included; error 4 at the end of the file.
    bool skipLine();
};

} // namespace tavprn::processor::raw::input
