/*
 * Splits a borrowed option text into printer commands. begin() resets the cursor, and each next()
 * skips blanks, reads an optional bracketed location through readLocation(), then takes the bytes
 * up to the terminator as the command. The getters report the command read last. Any failure moves
 * the cursor to the end, so every later next() also returns false until begin() is called again.
 */
#include "rasterprocessor/input/PassthroughOptionsParser.h"

#include "rasterprocessor/log/InternalLog.h"

#include <cctype>
#include <cstring>

namespace tavprn::processor::raw::input {

using output::AggregatePersistence;
using tavprn::log::InternalLog;
namespace type = tavprn::type;

namespace {

bool isBlank(unsigned char c)
{
    // The unsigned char parameter keeps std::isspace away from negative values.
    return std::isspace(c) != 0;
}

bool isLetter(unsigned char c)
{
    // ASCII letters only, whatever the locale.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

PassthroughOptionsParser::PassthroughOptionsParser() : PassthroughOptionsParser('|', '[', ']', ',')
{
}

PassthroughOptionsParser::PassthroughOptionsParser(char terminator, char locationStart, char locationEnd, char separator)
    : _terminator(terminator), _locationStart(locationStart), _locationEnd(locationEnd), _separator(separator)
{
    log::lifeLine(L"PassthroughOptionsParser", this, true);
}

PassthroughOptionsParser::~PassthroughOptionsParser()
{
    log::lifeLine(L"PassthroughOptionsParser", this, false);
}

type::PrintingTagsType PassthroughOptionsParser::placeOf(const char* name, int length)
{
    static constexpr struct {
        const char* name;
        type::PrintingTagsType tag;
    } kPlaces[] = {
        {DOCHEAD_DESC, type::DH},       {DOCTAIL_DESC, type::DT},       {CARDHEAD_DESC, type::CH},
        {CARDTAIL_DESC, type::CT},      {FRONTFACEHEAD_DESC, type::FH}, {FRONTFACETAIL_DESC, type::FT},
        {BACKFACEHEAD_DESC, type::BH},  {BACKFACETAIL_DESC, type::BT},
    };
    // Only two-byte names can match. The name need not be NUL-terminated, but it must already be
    // upper case, as the table is.
    for (const auto& place : kPlaces)
        if (length == 2 && std::memcmp(name, place.name, 2) == 0)
            return place.tag;
    return type::InvalidTag;
}

bool PassthroughOptionsParser::begin(const unsigned char* text, int length)
{
    _data = text;
    _size = length > 0 ? length : 0;
    _position = 0;
    _commandStart = 0;
    _commandSize = 0;
    _printingTag = type::InvalidTag;
    _priority = 0;
    _persistence = AggregatePersistence::Once;
    // On failure the data pointer stays null, which makes next() return false at once.
    if (text == nullptr || length <= 0) {
        _data = nullptr;
        _size = 0;
        InternalLog::print(log::Debug, L"[RAWPROCESSOR] [PassthroughOptionsParser::begin] [Null or zero length input]");
        return false;
    }
    return true;
}

void PassthroughOptionsParser::skipBlanks()
{
    while (!atEnd() && isBlank(_data[_position]))
        ++_position;
}

bool PassthroughOptionsParser::readLocation()
{
    // Called only when the cursor is on the location start.
    ++_position; // the location start
    skipBlanks();
    char place[kMaxRun + 1];
    int letters = 0;
    while (!atEnd() && isLetter(_data[_position])) {
        // A run longer than kMaxRun letters fails instead of overflowing `place`.
        if (letters == kMaxRun)
            return false;
        place[letters++] = static_cast<char>(std::toupper(_data[_position++]));
    }
    // Reaching the end here, or after the priority, means the closing delimiter can never come.
    if (atEnd())
        return false;
    _printingTag = placeOf(place, letters);
    if (_printingTag == type::InvalidTag)
        return false;

    skipBlanks();
    if (!atEnd() && _data[_position] == static_cast<unsigned char>(_separator)) {
        ++_position;
        skipBlanks();
        int digits = 0;
        unsigned value = 0;
        while (!atEnd() && std::isdigit(_data[_position])) {
            if (digits == kMaxRun)
                return false;
            // Kept modulo 65536 as the digits arrive.
            value = (value * 10 + (_data[_position++] - '0')) & 0xFFFF;
            ++digits;
        }
        if (atEnd())
            return false;
        // Example: "[ch,70000]" gives priority 70000 - 65536 = 4464; a separator followed by no
        // digits gives 0.
        _priority = static_cast<unsigned short>(value);

        skipBlanks();
        if (!atEnd() && _data[_position] == static_cast<unsigned char>(_separator)) {
            ++_position;
            skipBlanks();
            if (atEnd())
                return false;
            // Only one letter is read, so "Once" fails at the closing check on its 'n'.
            const unsigned char lifetime = _data[_position++];
            if (lifetime == 'O' || lifetime == 'o')
                _persistence = AggregatePersistence::Once;
            else if (lifetime == 'A' || lifetime == 'a')
                _persistence = AggregatePersistence::Kept;
            else
                return false;
        }
    }
    skipBlanks();
    if (atEnd() || _data[_position] != static_cast<unsigned char>(_locationEnd))
        return false;
    ++_position;
    return true;
}

bool PassthroughOptionsParser::next()
{
    if (_data == nullptr)
        return false;
    // Defaults for a command without a location, or for the parts a location leaves out: document
    // head, priority 0, kept for every card.
    _printingTag = type::DH;
    _priority = 0;
    _persistence = AggregatePersistence::Kept;
    skipBlanks();
    // A location is tried only when the first non-blank byte is the location start; a bad one ends
    // all parsing.
    if (!atEnd() && _data[_position] == static_cast<unsigned char>(_locationStart) && !readLocation()) {
        _commandSize = 0;
        _position = _size;
        InternalLog::print(log::Debug, L"[RAWPROCESSOR] [PassthroughOptionsParser::next] [End of parsing (location)]");
        return false;
    }

    _commandSize = 0;
    skipBlanks();
    _commandStart = _position;
    const std::size_t left = _position < _size ? static_cast<std::size_t>(_size - _position) : 0;
    // The command bytes are never examined, so they may hold brackets or separators; only the
    // terminator ends them.
    const void* terminator = std::memchr(_data + _position, _terminator, left);
    const int end = terminator != nullptr ? static_cast<int>(static_cast<const unsigned char*>(terminator) - _data) : _size;
    // Step past the terminator so the next call starts on the following command.
    _position = terminator != nullptr ? end + 1 : _size;
    int last = end;
    while (last > _commandStart && isBlank(_data[last - 1]))
        --last;
    // Example: "[FT,5,o] AB |CD" yields FT, 5, once and "AB" first, then document head, 0, kept
    // and "CD"; a trailing "|" leaves an empty command that ends the parsing.
    _commandSize = last - _commandStart;
    if (_commandSize <= 0) {
        _commandSize = 0;
        _position = _size;
        InternalLog::print(log::Debug, L"[RAWPROCESSOR] [PassthroughOptionsParser::next] [End of parsing (trim esc cmd)]");
        return false;
    }
    return true;
}

} // namespace tavprn::processor::raw::input
