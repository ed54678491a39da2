/*
 * Parses a firmware image's header to learn its kind and the command and expected reply that
 * verify the update, then builds the full download command around the image. Both constructors
 * pass raw bytes to _init. _init refuses images shorter than kMinSize, or too short for their
 * header fields, by setting NONE and clearing the check strings, which leaves the download command
 * empty. Otherwise _readHeader stores the kind and check data, and _buildDfCommand copies the
 * image into the command. isCheckReplyOk and resolveTimeout then answer from the stored kind and
 * check strings alone.
 */
#include "src/com/TavFirmware.h"

#include "logging/LogSite.h"
#include "src/utils/FileUtils.h"
#include "src/utils/LogText.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

TAVREL_LOG_SOURCE("../../src/com/TavFirmware")

namespace tavrel {

namespace {

// Framing bytes: the download command starts with ESC and ends with CR.
constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kCr = '\r';

// Default deadlines of an update (milliseconds).
constexpr int kDefaultMs = 240000;
// Longer deadlines apply only to the LCD kinds, mostly when a laminator is fitted.
constexpr int kLcdWithLaminatorMs = 480000;
constexpr int kPackageWithLaminatorMs = 600000;
constexpr int kPictureMs = 480000;
constexpr int kPictureWithLaminatorMs = 1500000;

// Header offsets.
constexpr std::size_t kChecksumAt = 14;
// A package carries two checksums, one at byte 18 and one at (size - 4) / 2 + 18.
constexpr std::size_t kPackageChecksumAt = 18;
constexpr std::size_t kVersionAt = 15;
constexpr std::size_t kPictureVersionAt = 36;
constexpr std::size_t kPictureVersionSize = 9;

// Read-only view over the image: has() checks bounds, while bigEndian, littleEndian and text rely
// on callers having checked the size.
class Header {
public:
    Header(const unsigned char* data, std::size_t size) : _data(data), _size(size) {}

    bool has(std::size_t at, const char* text) const
    {
        const std::size_t n = std::strlen(text);
        // For example, has(3, ";VEZ") on a 6-byte image fails on length instead of reading past
        // the end.
        return at + n <= _size && std::memcmp(_data + at, text, n) == 0;
    }
    // Bytes 0x1A 0x2B give 0x1A2B here, and littleEndian gives 0x2B1A from the same bytes.
    uint16_t bigEndian(std::size_t at) const { return static_cast<uint16_t>(_data[at] << 8 | _data[at + 1]); }
    uint16_t littleEndian(std::size_t at) const { return static_cast<uint16_t>(_data[at] | _data[at + 1] << 8); }
    /// `size` bytes as text, ending at the first NUL.
    std::string text(std::size_t at, std::size_t size) const
    {
        const auto* begin = reinterpret_cast<const char*>(_data + at);
        return std::string(begin, ::strnlen(begin, size));
    }

private:
    const unsigned char* _data;
    std::size_t _size;
};

std::string hex4(uint16_t value)
{
    char text[8];
    // Four upper-case hex digits, zero-padded: 0x00FF gives "00FF".
    std::snprintf(text, sizeof text, "%04hX", value);
    return text;
}

} // namespace

TavFirmware::TavFirmware(const std::string& path)
{
    std::vector<char> data;
    if (!FileUtils::readFile(path, &data)) {
        TAV_LOG_ERROR << "Failed to read firmware file";
        return;
    }
    // The file buffer lives only in this constructor; _init stores what it needs from it.
    _init(reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

TavFirmware::TavFirmware(const unsigned char* data, std::size_t size)
{
    if (data == nullptr || size == 0) {
        TAV_LOG_ERROR << "No firmware data to send";
        return;
    }
    _init(data, size);
}

TavFirmware::~TavFirmware() = default;

void TavFirmware::_init(const unsigned char* data, std::size_t size)
{
    TAV_LOG_INFO << "Firmware size is " << size;
    // For a refused image _dfCommand stays empty, because _buildDfCommand is never reached.
    if (size < kMinSize || !_readHeader(data, size)) {
        TAV_LOG_ERROR << "File is too small to be a valid firmware update";
        _type = NONE;
        _hasNewHeader = true;
        _checkCommand.clear();
        _checkReply.clear();
        _checkReply2.clear();
        return;
    }
    _buildDfCommand(data, size);
    TAV_LOG_DEBUG << "[FwUpdate] TavFirmware init finished: " << "_type=" << _type
                  << ", _hasNewHeader=" << _hasNewHeader << ", _checkCommand=" << _checkCommand
                  << ", _checkReply=" << _checkReply << ", _checkReply2=" << _checkReply2;
}

bool TavFirmware::_readHeader(const unsigned char* data, std::size_t size)
{
    const Header h(data, size);
    // ";VEZ" at byte 3 or 7, or "acc;" at byte 0, marks the old header; anything else is read as
    // the new one.
    _hasNewHeader = !(h.has(3, ";VEZ") || h.has(7, ";VEZ") || h.has(0, "acc;"));
    if (_hasNewHeader) {
        // The version needs bytes 15..20; the bytes 02 00 05 00 0A 00 there give "2.5.10", which
        // is then checked with Rfv.
        if (size <= kVersionAt + 5)
            return false;
        char version[24];
        std::snprintf(version, sizeof version, "%hu.%hu.%hu", h.littleEndian(kVersionAt),
                      h.littleEndian(kVersionAt + 2), h.littleEndian(kVersionAt + 4));
        _type = PRINTER;
        _checkCommand = "Rfv";
        _checkReply = version;
        return true;
    }

    if (h.has(0, "pkg;lcd;") || h.has(0, "pkg;LCD;")) {
        // For example, a 1004-byte package takes its second checksum at 500 + 18 = 518.
        const std::size_t second = (size - 4) / 2 + kPackageChecksumAt;
        if (second + 1 >= size)
            return false;
        _type = LCD_PACKAGE;
        _checkCommand = "Rck";
        _checkReply = hex4(h.bigEndian(kPackageChecksumAt));
        _checkReply2 = hex4(h.bigEndian(second));
    } else if (h.has(0, "img;")) {
        if (size < kPictureVersionAt + kPictureVersionSize)
            return false;
        _type = LCD_PICTURE;
        _checkCommand = "Rbmp";
        _checkReply = h.text(kPictureVersionAt, kPictureVersionSize);
    } else if (h.has(0, "acc;")) {
        _type = LCD_ACCESSORY;
    } else {
        if (h.has(0, "L01;"))
            _type = LAMINATOR;
        else if (h.has(0, "lcd;") || h.has(0, "LCD;"))
            _type = LCD;
        else
            _type = PRINTER;
        _checkCommand = "Rck";
        _checkReply = hex4(h.bigEndian(kChecksumAt));
    }
    return true;
}

unsigned char TavFirmware::xorOf(const unsigned char* data, std::size_t size)
{
    // Eight bytes at a time, folded at the end: images run to tens of MiB.
    uint64_t wide = 0;
    std::size_t i = 0;
    // XOR does not depend on order, so folding the eight bytes of `wide` gives the same result as
    // a byte-by-byte loop on either byte order; a 10-byte image does one word, then two single
    // bytes.
    for (; i + sizeof wide <= size; i += sizeof wide) {
        uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        wide ^= word;
    }
    unsigned char result = 0;
    for (std::size_t b = 0; b < sizeof wide; ++b)
        result ^= static_cast<unsigned char>(wide >> (8 * b));
    for (; i < size; ++i)
        result ^= data[i];
    return result;
}

void TavFirmware::_buildDfCommand(const unsigned char* data, std::size_t size)
{
    char head[32];
    // A 1000-byte image gives "Df;1000;", which follows the leading ESC.
    const int headSize = std::snprintf(head, sizeof head, "Df;%zu;", size);
    const unsigned char tail[] = {';', xorOf(data, size), kCr};
    // Filled by copies alone: no zero-fill of tens of MiB first.
    _dfCommand.reserve(1 + static_cast<std::size_t>(headSize) + size + sizeof tail);
    _dfCommand.push_back(kEsc);
    _dfCommand.insert(_dfCommand.end(), head, head + headSize);
    _dfCommand.insert(_dfCommand.end(), data, data + size);
    _dfCommand.insert(_dfCommand.end(), tail, tail + sizeof tail);
}

bool TavFirmware::isCheckReplyOk(const std::string& reply, bool second) const
{
    const std::string& expected = second ? _checkReply2 : _checkReply;
    // The reply must match the stored text exactly, including case.
    if (reply == expected)
        return true;
    TAV_LOG_DEBUG << "[FwUpdate] reply check failed: checkSecondReply=" << second
                  << ", expected=" << LogText::printable(expected) << ", reply=" << LogText::printable(reply)
                  << " (_type=" << _type << ", _hasNewHeader=" << _hasNewHeader << ", _checkCommand=" << _checkCommand
                  << ")";
    return false;
}

Timeout TavFirmware::resolveTimeout(bool laminatorFitted, int timeoutMs) const
{
    // Any non-zero value wins, negative ones included; only 0 selects the kind's own default.
    if (timeoutMs != 0)
        return Timeout(timeoutMs);
    switch (_type) {
    case LCD: return Timeout(laminatorFitted ? kLcdWithLaminatorMs : kDefaultMs);
    case LCD_PACKAGE: return Timeout(laminatorFitted ? kPackageWithLaminatorMs : kDefaultMs);
    case LCD_PICTURE: return Timeout(laminatorFitted ? kPictureWithLaminatorMs : kPictureMs);
    // PRINTER, LAMINATOR, LCD_ACCESSORY and NONE always get 240 s.
    default: return Timeout(kDefaultMs);
    }
}

} // namespace tavrel
