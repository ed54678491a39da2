/*
 * Implements the two families of panel-data parsers over a file held whole in memory. parseBuffer
 * loops findDb then parseDbContent, and parseDbContent reads a header, sizes the block and either
 * hands its bytes to the manager placed for its letter or passes over them. The shared state is
 * the cursor (_bytes, _size, _pos), read through nextByte, and _error, which each step sets
 * through fail. Both findDb versions refuse to go on once _error is set, so the first error ends
 * the scan. Each family supplies its own block search, header grammar, sizes and loaders, while
 * readBlock, skip and allocateRaster do the bounded copying and allocation for both.
 */
#include "rasterprocessor/input/DbParsers.h"

#include "rasterprocessor/datamanager/MonoLayout.h"
#include "rasterprocessor/gprocessor/FormatConverters.h"
#include "rasterprocessor/log/InternalLog.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace tavprn::processor::raw::input {

using datamanager::IGDataMemoryManager;
using graphic::MediaDefinition;
using option::TavGdiOptions;
using tavprn::log::addr;
using tavprn::log::InternalLog;

namespace {

// End byte of a main-family block; the second family ends its blocks with LF (kLf).
constexpr int kCr = 0x0D;
constexpr int kLf = 0x0A;
// The index of a letter here is where its manager is kept in _places, so y, m, c are 0 to 2 and f
// is 7.
constexpr char kPanelLetters[] = "ymckolsf";

static_assert(std::endian::native == std::endian::little, "the 1-bit packing reads eight pixels as one little-endian word");

// Letters loaded into the shared colour raster rather than into a raster of their own.
bool isColorLetter(char letter)
{
    return letter == 'y' || letter == 'm' || letter == 'c';
}

} // namespace

// ---- Common ----

AbstractCR80DBParser::AbstractCR80DBParser(const wchar_t* name, unsigned transferBytes, char uvLetter,
                                           IGDataMemoryManager* color, IGDataMemoryManager* black,
                                           IGDataMemoryManager* overlay)
    : _name(name), _transferBytes(transferBytes), _uvLetter(uvLetter)
{
    // y, m and c are planes of the same colour raster, so all three places hold the one colour
    // manager; the colour loaders always write through _places[0].
    _places[0] = _places[1] = _places[2] = color;
    _places[3] = black;
    _places[4] = overlay;
}

AbstractCR80DBParser::~AbstractCR80DBParser() = default;

int AbstractCR80DBParser::planeOf(char letter)
{
    // strchr would match '\0' against the terminator and give place 8, past the end of _places, so
    // '\0' is answered -1 without searching.
    const char* at = letter != '\0' ? std::strchr(kPanelLetters, letter) : nullptr;
    return at != nullptr ? static_cast<int>(at - kPanelLetters) : -1;
}

bool AbstractCR80DBParser::fail(int error)
{
    _error = error;
    return false;
}

// Reads the file into a local string that lives until parseBuffer returns; a failed read is error
// 1.
bool AbstractCR80DBParser::parse(const char* path, option::IGDataOptions* options, MediaDefinition* media)
{
    std::string bytes;
    if (!readInputFile(path, bytes, _name))
        return fail(ReadError);
    return parseBuffer(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), options, media);
}

bool AbstractCR80DBParser::parse(std::FILE* file, option::IGDataOptions* options, MediaDefinition* media)
{
    std::string bytes;
    if (!readInputFile(file, bytes, _name))
        return fail(ReadError);
    return parseBuffer(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), options, media);
}

bool AbstractCR80DBParser::parse(const unsigned char*, unsigned, unsigned, unsigned, datamanager::Data::DataType,
                                 option::IGDataOptions*, MediaDefinition*)
{
    return fail(FormatError);
}

bool AbstractCR80DBParser::parseBuffer(const unsigned char* bytes, std::size_t size, option::IGDataOptions* options,
                                       MediaDefinition* media)
{
    // Per-parse state is reset so a reused parser starts with no error and allocates its colour
    // raster again.
    _options = options;
    _media = media;
    _error = NoError;
    _colorAllocated = false;
    // A null buffer or media ends the parse as false while _error stays 0.
    if (bytes == nullptr || media == nullptr)
        return false;
    _bytes = bytes;
    _size = size;
    _pos = 0;
    // findDb answers false at the card's end or once _error is set, so the first failing block
    // stops the loop.
    while (findDb())
        parseDbContent();
    // The cursor points into the caller's buffer; clearing it makes nextByte answer -1 afterwards
    // instead of reading a buffer that is gone.
    _bytes = nullptr;
    _size = _pos = 0;
    if (_error != NoError)
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [%ls::parse] [WARNING - error %d (ptr:%lx)]", _name, _error,
                           addr(this));
    // An end of file reached before the card's end leaves error 4 and answers false here, though
    // isOnError does not count it.
    return _error == NoError;
}

bool AbstractCR80DBParser::skip(uint64_t count)
{
    // Compared against the bytes left rather than as _pos + count, so a huge count cannot wrap
    // round; with 10 bytes left, a count of 11 is error 1 and the cursor stays where it is.
    if (count > _size - _pos)
        return fail(ReadError);
    _pos += static_cast<std::size_t>(count);
    return true;
}

bool AbstractCR80DBParser::allocateRaster(IGDataMemoryManager* memory, uint64_t size)
{
    // Size 0 and sizes over the media cap are refused before the int conversion and the
    // allocation; each of the three cases is error 5.
    if (size == 0 || size > MediaDefinition::kMaxColorLength || !memory->allocate(static_cast<int>(size), 0))
        return fail(PlaneError);
    return true;
}

bool AbstractCR80DBParser::colorRaster()
{
    // Allocated once per parse: later colour blocks write into the same raster, so the three
    // planes end up side by side.
    if (_colorAllocated)
        return true;
    // The raster holds colorLength bytes, with plane p starting at p * length.
    _colorAllocated = allocateRaster(_places[0], _media->colorLength);
    return _colorAllocated;
}

bool AbstractCR80DBParser::checkPlane(int plane)
{
    return plane >= 0 && plane <= 2 ? true : fail(PlaneError);
}

bool AbstractCR80DBParser::readBlock(IGDataMemoryManager* memory, uint64_t offset, unsigned size, int endByte)
{
    // The fit in the manager is checked first, so a plane beyond the raster is error 5 even when
    // the file is also short; offset + size is summed in 64 bits.
    if (offset + size > memory->getSize())
        return fail(PlaneError);
    if (size > _size - _pos)
        return fail(ReadError);
    if (size != 0)
        std::memcpy(memory->getBuffer(static_cast<unsigned>(offset)), _bytes + _pos, size);
    _pos += size;
    // The byte after the data must be the block's end byte (CR or LF); anything else, or the
    // file's end, is error 1 even though the data was already copied.
    return nextByte() == endByte ? true : fail(ReadError);
}

void AbstractCR80DBParser::parseDbContent()
{
    char letter = 0;
    int depth = 0;
    if (!parseDbHeader(&letter, &depth))
        return;
    // An unknown letter sets error 2 here and the block is abandoned.
    const unsigned size = getPanelSize(letter, depth);
    if (_error != NoError)
        return;
    const int place = planeOf(letter);
    // A letter outside the panel letters, or one whose manager is null (a panel for another
    // device), has no target.
    IGDataMemoryManager* target = place >= 0 ? _places[place] : nullptr;
    // Passed-over blocks skip the transfer command and the data but not the end byte; findDb reads
    // past that byte while searching.
    if (target == nullptr)
        skip(uint64_t(_transferBytes) + size);
    else if (isColorLetter(letter))
        loadColorDb(place, size, depth);
    else if (letter == _uvLetter)
        loadUvDb(target, size);
    else
        loadMonochromeDb(target, size);
    // Every block read without error, passed-over ones included, marks data as available.
    if (_error == NoError)
        _available = true;
}

// ---- Main family ----

CR80DBParser::CR80DBParser(IGDataMemoryManager* color, IGDataMemoryManager* black, IGDataMemoryManager* overlay,
                           IGDataMemoryManager* secondOverlay, IGDataMemoryManager* uv)
    : AbstractCR80DBParser(L"CR80DBParser", 0, 'f', color, black, overlay)
{
    // Main-family places: l is the second overlay (5) and f the UV panel (7).
    _places[5] = secondOverlay;
    _places[7] = uv;
    log::lifeLine(L"CR80DBParser", this, true);
}

CR80DBParser::~CR80DBParser()
{
    log::lifeLine(L"CR80DBParser", this, false);
}

bool CR80DBParser::findDb()
{
    if (_error != NoError)
        return false;
    // Looks for the bytes D and b in sequence, whatever comes before them, so the header is read
    // from the byte after b; S followed by e or v ends the card, and a byte 0xFF counts as the end
    // of the file.
    int previous = -1;
    for (;;) {
        const int c = nextByte();
        if (c < 0 || c == 0xFF)
            return fail(EndOfFile);
        if (previous == 'D' && c == 'b')
            return true;
        if (previous == 'S' && (c == 'e' || c == 'v'))
            return false;
        previous = c;
    }
}

bool CR80DBParser::parseInt(unsigned& value)
{
    value = 0;
    int c = nextByte();
    // A digit is taken only while the value is at most 256, so no value exceeds 2569 and nothing
    // overflows; a longer number stops on a digit and fails. Example: "128;" gives 128 and true,
    // while "3000;" stops at the last 0 and answers false.
    while (c >= '0' && c <= '9' && value <= 256) {
        value = value * 10 + static_cast<unsigned>(c - '0');
        c = nextByte();
    }
    // An empty number (";" alone) is accepted as 0.
    return c == ';';
}

bool CR80DBParser::parseDbHeader(char* letter, int* depth)
{
    // Error 2 is set up front so every early false leaves a format error; it is cleared only once
    // the whole header has been accepted.
    _error = FormatError;
    // Plain headers keep these defaults; the extended forms replace them below.
    _media->setResolution(300, 300, 1016, 648);
    enum { Plain, Extended, ExtendedSize } form;
    int c = nextByte();
    if (c == ';') {
        form = Plain;
    } else if (c == 'x') {
        c = nextByte();
        if (c == ';')
            form = Extended;
        else if (c == 's' && nextByte() == ';')
            form = ExtendedSize;
        else
            return false;
    } else {
        return false;
    }
    const int l = nextByte();
    unsigned levels = 0;
    if (l < 0 || nextByte() != ';' || !parseInt(levels))
        return false;
    if (form != Plain) {
        unsigned dpiX = 0;
        unsigned dpiY = 0;
        unsigned crWidth = 1016;
        unsigned crHeight = 648;
        if (!parseInt(dpiX) || !parseInt(dpiY))
            return false;
        // Only the xs form carries a card size; x keeps 1016 x 648.
        if (form == ExtendedSize && (!parseInt(crWidth) || !parseInt(crHeight)))
            return false;
        _media->setResolution(dpiX, dpiY, crWidth, crHeight);
        // A media refused by isValid, such as one beyond the cap, fails the header with error 2.
        if (!_media->isValid())
            return false;
    }
    int d;
    switch (l) {
    case 'y':
    case 'm':
    case 'c':
        if (levels != 128 && levels != 256)
            return false;
        // 128 levels means 7-bit data, 256 levels means 8-bit data.
        d = levels == 128 ? 7 : 8;
        break;
    case 'k':
    case 'l':
    case 'o':
        if (levels != 2)
            return false;
        d = 1;
        break;
    case 'f':
        // f (UV) needs one of the two longer headers and 256 levels.
        if (form == Plain || levels != 256)
            return false;
        d = 8;
        break;
    default:
        return false;
    }
    *letter = static_cast<char>(l);
    *depth = d;
    _error = NoError;
    return true;
}

unsigned CR80DBParser::getPanelSize(char letter, int depth)
{
    switch (letter) {
    case 'k':
    case 'l':
    case 'o':
        // Monochrome panels are sized as the 1-bit raster of the media.
        return datamanager::mono::rasterBytes(_media->Width, _media->Height);
    case 'f':
        return _media->length;
    case 'y':
    case 'm':
    case 'c':
        // 7-bit planes are packed at 7 x ceil(length / 8) bytes, so a length of 16 takes 14.
        return depth == 7 ? gprocessor::Convert8to7bitProcessor::packedLength(_media->length) : _media->length;
    default:
        fail(FormatError);
        return 0;
    }
}

bool CR80DBParser::loadColorDb(int plane, unsigned size, int depth)
{
    // The block is read at plane * length in the colour raster, so y, m and c land at 0, length
    // and 2 * length.
    if (!checkPlane(plane) || !colorRaster() ||
        !readBlock(_places[0], uint64_t(plane) * _media->length, size, kCr))
        return false;
    // This happens only when options were given; a parse without options leaves the depth
    // unrecorded.
    if (depth == 7 && _options != nullptr)
        _options->setOption(TavGdiOptions::InputDataDepth, TavGdiOptions::SevenBitData);
    return true;
}

bool CR80DBParser::loadMonochromeDb(IGDataMemoryManager* memory, unsigned size)
{
    // The raster and the block have the same size, so the whole raster is overwritten.
    return allocateRaster(memory, datamanager::mono::rasterBytes(_media->Width, _media->Height)) &&
           readBlock(memory, 0, size, kCr);
}

bool CR80DBParser::loadUvDb(IGDataMemoryManager* memory, unsigned size)
{
    // UV data is length bytes, copied as it is.
    return allocateRaster(memory, _media->length) && readBlock(memory, 0, size, kCr);
}

// ---- Second family ----

KelCR80DBParser::KelCR80DBParser(IGDataMemoryManager* color, IGDataMemoryManager* black, IGDataMemoryManager* overlay,
                                 IGDataMemoryManager* silver)
    : AbstractCR80DBParser(L"KelCR80DBParser", kTransferBytes, 'o', color, black, overlay)
{
    // Second family: s is silver (6); because _uvLetter is 'o', the overlay is copied byte for
    // byte, while k and s go through the 1-bit packing.
    _places[6] = silver;
    log::lifeLine(L"KelCR80DBParser", this, true);
}

KelCR80DBParser::~KelCR80DBParser()
{
    log::lifeLine(L"KelCR80DBParser", this, false);
}

bool KelCR80DBParser::skipLine()
{
    for (;;) {
        const int c = nextByte();
        if (c < 0)
            return fail(EndOfFile);
        if (c == kLf)
            return true;
    }
}

bool KelCR80DBParser::findDb()
{
    if (_error != NoError)
        return false;
    // Works line by line: a line starting with D is read whole and compared, and every other line
    // is parsed as comma-separated fields.
    for (;;) {
        const int first = nextByte();
        if (first < 0)
            return fail(EndOfFile);
        if (first == kLf)
            continue;
        if (first == 'D') {
            // The rest of the line, at most 1023 characters; what is longer
            // is read as the next line.
            std::string rest;
            for (int c; rest.size() < 1023 && (c = nextByte()) >= 0 && c != kLf;)
                rest.push_back(static_cast<char>(c));
            // A CRLF ending is accepted as well as LF.
            if (!rest.empty() && rest.back() == '\r')
                rest.pop_back();
            if (rest == ",FACE_END")
                return false;
            continue;
        }
        // The first byte counts as a comma too, so a line starting with ',' is already in its
        // second field.
        int commas = first == ',' ? 1 : 0;
        bool number = true;
        int digits = 0;
        uint64_t count = 0;
        for (;;) {
            const int c = nextByte();
            if (c < 0)
                return fail(EndOfFile);
            if (c == kLf)
                break;
            if (c == ',') {
                if (++commas < 2)
                    continue;
                // At the second comma the cursor sits on the first byte of the block, which
                // parseDbHeader reads as Db. Example: "B,2662436,Db..." and "B, 2662436 ,Db..."
                // answer true, while "B,12,..." skips the rest of the line.
                if (number && digits > 0 && count == kPanelBlockCount)
                    return true;
                if (!skipLine())
                    return false;
                break;
            }
            // Only the second field is parsed, and blanks inside it are ignored.
            if (commas != 1 || c == ' ' || c == '\t')
                continue;
            // Digits are added only while the count is at most kPanelBlockCount, which keeps the
            // count from overflowing; any later digit marks the field as not a number.
            if (c >= '0' && c <= '9' && count <= kPanelBlockCount) {
                count = count * 10 + static_cast<unsigned>(c - '0');
                ++digits;
            } else {
                number = false;
            }
        }
    }
}

bool KelCR80DBParser::parseDbHeader(char* letter, int* depth)
{
    _error = FormatError;
    // The header must follow the second comma directly.
    if (nextByte() != 'D' || nextByte() != 'b')
        return false;
    const int l = nextByte();
    if (l < 0 || nextByte() != ',')
        return false;
    // Every second-family block sets the media to 600 dpi, 1024 x 650.
    _media->setResolution(600, 600, 1024, 650);
    switch (l) {
    case 'y':
    case 'm':
    case 'c':
        *depth = 8;
        break;
    case 'k':
    case 'o':
    case 's':
        *depth = 1;
        break;
    default:
        return false;
    }
    *letter = static_cast<char>(l);
    _error = NoError;
    return true;
}

unsigned KelCR80DBParser::getPanelSize(char letter, int)
{
    switch (letter) {
    case 'y':
    case 'm':
    case 'c':
    case 'k':
    case 'o':
    case 's':
        // Every panel block carries length bytes, one byte per pixel even for k, o and s.
        return _media->length;
    default:
        fail(FormatError);
        return 0;
    }
}

bool KelCR80DBParser::loadColorDb(int plane, unsigned size, int)
{
    // The plane is checked and the colour raster allocated before the transfer command is passed
    // over; the data ends with LF.
    return checkPlane(plane) && colorRaster() && skip(kTransferBytes) &&
           readBlock(_places[0], uint64_t(plane) * _media->length, size, kLf);
}

bool KelCR80DBParser::loadMonochromeDb(IGDataMemoryManager* memory, unsigned size)
{
    return internalLoadMonoDb(memory, size);
}

bool KelCR80DBParser::loadUvDb(IGDataMemoryManager* memory, unsigned size)
{
    // The transfer command is passed over, then length bytes are copied as they are.
    return skip(kTransferBytes) && allocateRaster(memory, _media->length) && readBlock(memory, 0, size, kLf);
}

bool KelCR80DBParser::internalLoadMonoDb(IGDataMemoryManager* memory, unsigned size)
{
    const uint32_t bytes = datamanager::mono::rasterBytes(_media->Width, _media->Height);
    if (!skip(kTransferBytes) || !allocateRaster(memory, bytes))
        return false;
    if (size > _size - _pos)
        return fail(ReadError);
    // One byte a pixel, rows of Width bytes, into rows of Width bits: pixel i
    // of the block is bit i of the raster, the first of eight the highest.
    const unsigned char* values = _bytes + _pos;
    // No more pixels are packed than the raster has, even if the block carries more bytes; the
    // cursor still moves past the whole block below.
    const uint64_t count = std::min<uint64_t>(size, uint64_t(_media->Width) * _media->Height);
    unsigned char* bits = memory->getBuffer(0);
    uint64_t i = 0;
    // Eight pixels at a time: the three shifts fold every bit of a byte into its bit 0, because
    // bit 8j only ever receives bits 8j+1 to 8j+7 of the same byte.
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, values + i, 8); // little-endian: pixel i in the lowest byte
        word |= word >> 4;
        word |= word >> 2;
        word |= word >> 1;
        word &= 0x0101010101010101ull; // bit 0 of each byte: that pixel is not 0
        // The multiply sends byte j's bit 0 (bit 8j) to bit 63 - j, and each partial product lands
        // on its own bit, so there are no carries; pixel 0 becomes the output byte's top bit.
        // Example: pixels 1,0,0,0,0,0,0,5 give 0x81.
        bits[i / 8] = static_cast<unsigned char>((word * 0x8040201008040201ull) >> 56);
    }
    // The last pixels, fewer than eight, are set one by one into the raster, which was allocated
    // zeroed.
    for (; i < count; ++i)
        if (values[i] != 0)
            bits[i / 8] = static_cast<unsigned char>(bits[i / 8] | (0x80u >> (i % 8)));
    _pos += size;
    // The block must be followed by LF.
    return nextByte() == kLf ? true : fail(ReadError);
}

} // namespace tavprn::processor::raw::input
