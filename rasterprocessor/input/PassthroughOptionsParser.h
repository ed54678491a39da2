// Printer commands carried by a driver option, each with an optional
// location naming its place in the job, its priority there and its lifetime:
//
//   text     = command { command }          each ending at "|" or at the end
//   command  = [ location ] bytes           bytes up to the terminator, trailing
//                                           white space dropped, never examined
//   location = "[" place [ "," priority [ "," lifetime ] ] "]"
//   place    = DH DT CH CT FH FT BH BT      in any case
//   priority = decimal digits               kept modulo 65536 (none reads 0)
//   lifetime = O (once) or A (every card)   in any case
//
// White space is allowed before every element. A command without a location
// goes to the document head at priority 0 for every card. A syntax error or
// an empty command ends the parsing; the commands before it stand. The four
// delimiters can be chosen at construction. The parser borrows the text.
#pragma once

#include "rasterprocessor/output/InternalBufferAggregator.h"
#include "rasterprocessor/utils/Types.h"

namespace tavprn::processor::raw::input {

class IPassthroughOptionsParser {
public:
    /// Starts on a text; false for a null or empty one.
    virtual bool begin(const unsigned char* text, int length) = 0;
    /// Reads the next command: false at the end or on a syntax error.
    virtual bool next() = 0;
    virtual tavprn::type::PrintingTagsType getPrintingTag() = 0;
    /// The command's bytes inside the text (null when it has none).
    virtual const unsigned char* getCommand() = 0;
    virtual int getCommandSize() = 0;
    virtual unsigned short getPriority() = 0;
    virtual output::AggregatePersistence::AggregatePersistenceType getPersistence() = 0;
    virtual ~IPassthroughOptionsParser() = default;
};

class PassthroughOptionsParser final : public IPassthroughOptionsParser {
public:
    static constexpr const char* DOCHEAD_DESC = "DH";
    static constexpr const char* DOCTAIL_DESC = "DT";
    static constexpr const char* CARDHEAD_DESC = "CH";
    static constexpr const char* CARDTAIL_DESC = "CT";
    static constexpr const char* FRONTFACEHEAD_DESC = "FH";
    static constexpr const char* FRONTFACETAIL_DESC = "FT";
    static constexpr const char* BACKFACEHEAD_DESC = "BH";
    static constexpr const char* BACKFACETAIL_DESC = "BT";

    /// Longest place name and priority digit run accepted.
    static constexpr int kMaxRun = 255;

    PassthroughOptionsParser();
    PassthroughOptionsParser(char terminator, char locationStart, char locationEnd, char separator);
    ~PassthroughOptionsParser() override;

    bool begin(const unsigned char* text, int length) override;
    bool next() override;
    tavprn::type::PrintingTagsType getPrintingTag() override { return _printingTag; }
    const unsigned char* getCommand() override { return _commandSize > 0 ? _data + _commandStart : nullptr; }
    int getCommandSize() override { return _commandSize; }
    unsigned short getPriority() override { return _priority; }
    output::AggregatePersistence::AggregatePersistenceType getPersistence() override { return _persistence; }

    /// The place of a name (upper case), `InvalidTag` for any other.
    static tavprn::type::PrintingTagsType placeOf(const char* name, int length);

private:
    bool readLocation();
    void skipBlanks();
    bool atEnd() const { return _position >= _size; }

    const unsigned char* _data = nullptr;
    int _size = 0;
    int _commandStart = 0;
    int _commandSize = 0;
    tavprn::type::PrintingTagsType _printingTag = tavprn::type::InvalidTag;
    unsigned short _priority = 0;
    output::AggregatePersistence::AggregatePersistenceType _persistence = output::AggregatePersistence::Once;
    int _position = 0;
    char _terminator;
    char _locationStart;
    char _locationEnd;
    char _separator;
};

} // namespace tavprn::processor::raw::input
