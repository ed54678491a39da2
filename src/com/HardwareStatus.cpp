/*
 * Stores a printer status as 32-bit words: CFG, INF, WAR, ERR, the extensions EX1 to EX4 and the
 * link-state word ESV. Each flag id maps to one bit of these words through kFlagPositions, whose
 * layout is checked at compile time. flagTable and esvFlagTable turn those positions into FlagDesc
 * entries with read and write accessors, built once while the library loads. TavHwStatus fills the
 * words from a binary record, hex text, a "hex:session" string or a tavrel_status_s, can translate
 * the Vostral bit layout into the standard one, and answers readiness questions by combining flag
 * ids.
 */
#include "src/com/HardwareStatus.h"

#include "logging/LogSite.h"
#include "src/com/Connection.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

TAVREL_LOG_SOURCE("../../src/com/HardwareStatus");

namespace tavrel {

// Word getters of the flag descriptors.

uint32_t _get_cfg(const HardwareStatus& s) { return s.word(HardwareStatus::CFG); }
uint32_t _get_inf(const HardwareStatus& s) { return s.word(HardwareStatus::INF); }
uint32_t _get_war(const HardwareStatus& s) { return s.word(HardwareStatus::WAR); }
uint32_t _get_err(const HardwareStatus& s) { return s.word(HardwareStatus::ERR); }
uint32_t _get_ex1(const HardwareStatus& s) { return s.word(HardwareStatus::EX1); }
uint32_t _get_ex2(const HardwareStatus& s) { return s.word(HardwareStatus::EX2); }
uint32_t _get_ex3(const HardwareStatus& s) { return s.word(HardwareStatus::EX3); }
uint32_t _get_ex4(const HardwareStatus& s) { return s.word(HardwareStatus::EX4); }
uint32_t _get_esv(const HardwareStatus& s) { return s.word(HardwareStatus::ESV); }
// Writable counterparts of the getters above, giving a FlagDesc write access to the same word.
uint32_t& _get_cfg_ref(HardwareStatus& s) { return s.wordRef(HardwareStatus::CFG); }
uint32_t& _get_inf_ref(HardwareStatus& s) { return s.wordRef(HardwareStatus::INF); }
uint32_t& _get_war_ref(HardwareStatus& s) { return s.wordRef(HardwareStatus::WAR); }
uint32_t& _get_err_ref(HardwareStatus& s) { return s.wordRef(HardwareStatus::ERR); }
uint32_t& _get_ex1_ref(HardwareStatus& s) { return s.wordRef(HardwareStatus::EX1); }
uint32_t& _get_ex2_ref(HardwareStatus& s) { return s.wordRef(HardwareStatus::EX2); }
uint32_t& _get_ex3_ref(HardwareStatus& s) { return s.wordRef(HardwareStatus::EX3); }
uint32_t& _get_ex4_ref(HardwareStatus& s) { return s.wordRef(HardwareStatus::EX4); }
uint32_t& _get_esv_ref(HardwareStatus& s) { return s.wordRef(HardwareStatus::ESV); }

namespace {

constexpr bool checkFlagPositions()
{
    // Every bit of the eight reported words has exactly one id.
    bool seen[8][32] = {};
    for (const FlagPosition& p : kFlagPositions) {
        // The range is tested before seen[] is indexed, so a bad entry fails the constant
        // evaluation instead of reading outside the array; a repeated position fails too.
        if (p.word > HardwareStatus::EX4 || p.bit > 31 || seen[p.word][p.bit])
            return false;
        seen[p.word][p.bit] = true;
    }
    return true;
}
static_assert(checkFlagPositions(), "the flag runs must cover every status bit once");
// Spot checks pin single ids to their positions, so a reordering that still covers every bit once
// is caught here.
static_assert(kFlagPositions[14].word == HardwareStatus::CFG && kFlagPositions[14].bit == 17);
static_assert(kFlagPositions[43].word == HardwareStatus::EX1 && kFlagPositions[43].bit == 19);
static_assert(kFlagPositions[82].word == HardwareStatus::INF && kFlagPositions[82].bit == 1);
static_assert(kFlagPositions[181].word == HardwareStatus::ERR && kFlagPositions[181].bit == 27);

// The getter arrays are indexed by the word, so their order must follow the Word enumeration from
// CFG to ESV. Bit 17 gives the mask 0x00020000.
FlagDesc descFor(HardwareStatus::Word word, unsigned bit)
{
    static constexpr uint32_t (*getters[])(const HardwareStatus&) = {
        _get_cfg, _get_inf, _get_war, _get_err, _get_ex1, _get_ex2, _get_ex3, _get_ex4, _get_esv};
    static constexpr uint32_t& (*refGetters[])(HardwareStatus&) = {
        _get_cfg_ref, _get_inf_ref, _get_war_ref, _get_err_ref, _get_ex1_ref,
        _get_ex2_ref, _get_ex3_ref, _get_ex4_ref, _get_esv_ref};
    return FlagDesc{getters[word], refGetters[word], uint32_t{1} << bit};
}

// Link-state ids start at TAVREL_ESV_FLAG_NO_STATUS, so subtracting that base gives the bit in the
// ESV word.
bool validFlag(int id) { return id >= 0 && id < TAVREL_FLAG_COUNT; }
bool validEsvFlag(int id) { return id >= TAVREL_ESV_FLAG_NO_STATUS && id < TAVREL_ESV_FLAG_NO_STATUS + kEsvFlagCount; }

// Both tables are built while the library loads.
[[maybe_unused]] const bool kTablesBuilt = (flagTable(), esvFlagTable(), true);

} // namespace

// Holds one entry for each id from 0 to TAVREL_FLAG_COUNT - 1. The function-local static is
// initialised once, and the language makes that first initialisation thread-safe.
const std::map<tavrel_flag_e, FlagDesc>& flagTable()
{
    // Never destroyed, like every static object of this file: threads may still use them while the process exits.
    static const auto& table = *new const std::map<tavrel_flag_e, FlagDesc>([] {
        std::map<tavrel_flag_e, FlagDesc> t;
        for (int id = 0; id < TAVREL_FLAG_COUNT; ++id)
            t.emplace(static_cast<tavrel_flag_e>(id), descFor(kFlagPositions[id].word, kFlagPositions[id].bit));
        return t;
    }());
    return table;
}

// Id TAVREL_ESV_FLAG_NO_STATUS + n maps to bit n of ESV: the base plus 3 gives the mask 8.
const std::map<tavrel_esv_flag_e, FlagDesc>& esvFlagTable()
{
    static const auto& table = *new const std::map<tavrel_esv_flag_e, FlagDesc>([] {
        std::map<tavrel_esv_flag_e, FlagDesc> t;
        for (int n = 0; n < kEsvFlagCount; ++n)
            t.emplace(static_cast<tavrel_esv_flag_e>(TAVREL_ESV_FLAG_NO_STATUS + n),
                      descFor(HardwareStatus::ESV, static_cast<unsigned>(n)));
        return t;
    }());
    return table;
}

// HardwareStatus

HardwareStatus::HardwareStatus(tavrel_type_e type) : _type(type) {}

HardwareStatus::~HardwareStatus() = default;

tavrel_type_e HardwareStatus::type() const { return _type; }

// Returns whether Connection::getStatus returned non-zero for this record; a null connection gives
// false without any call.
bool HardwareStatus::updateWith(Connection* connection)
{
    if (connection == nullptr)
        return false;
    return connection->getStatus(this, Connection::STATUS_INTERNAL) != 0;
}

// Only a main-family connection yields a record; any other connection, like a null one, gives
// null.
std::unique_ptr<HardwareStatus> HardwareStatus::build(Connection* connection)
{
    if (connection == nullptr)
        return nullptr;
    if (connection->type() == TAVREL_TYPE_TAVREL)
        return std::make_unique<TavHwStatus>();
    // The second family builds its own record through its connection.
    return nullptr;
}

// The flag ids are contiguous, so the position table answers as the map would.
bool HardwareStatus::isOn(tavrel_flag_e flag) const
{
    const int id = static_cast<int>(flag);
    // Ids outside the table read as off rather than indexing past kFlagPositions.
    if (!validFlag(id))
        return false;
    const uint32_t mask = uint32_t{1} << kFlagPositions[id].bit;
    return (_words[kFlagPositions[id].word] & mask) == mask;
}

bool HardwareStatus::isOn(tavrel_esv_flag_e flag) const
{
    const int id = static_cast<int>(flag);
    if (!validEsvFlag(id))
        return false;
    const uint32_t mask = uint32_t{1} << (id - TAVREL_ESV_FLAG_NO_STATUS);
    return (_words[ESV] & mask) == mask;
}

void HardwareStatus::set(tavrel_flag_e flag, bool on)
{
    const int id = static_cast<int>(flag);
    // An invalid id changes nothing, silently.
    if (!validFlag(id))
        return;
    const uint32_t mask = uint32_t{1} << kFlagPositions[id].bit;
    uint32_t& word = _words[kFlagPositions[id].word];
    word = on ? (word | mask) : (word & ~mask);
}

void HardwareStatus::set(tavrel_esv_flag_e flag, bool on)
{
    const int id = static_cast<int>(flag);
    if (!validEsvFlag(id))
        return;
    const uint32_t mask = uint32_t{1} << (id - TAVREL_ESV_FLAG_NO_STATUS);
    _words[ESV] = on ? (_words[ESV] | mask) : (_words[ESV] & ~mask);
}

// Compares every word, ESV included, and the extension count, but neither the type nor any
// session; TavHwStatus::operator== adds the session.
bool HardwareStatus::sameContent(const HardwareStatus& other) const
{
    return _words == other._words && _extensionCount == other._extensionCount;
}

// TavHwStatus

namespace {

uint32_t be32(const unsigned char* p)
{
    // Big-endian: the hex bytes 12 34 56 78 give 0x12345678.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// One number from at most `length` characters of `text` (a bounded copy, so
// that the read never runs into the next group).
unsigned long readNumber(const char* text, std::size_t length, int base)
{
    // The group is capped at 15 characters so the copy keeps its terminator. strtoul stops at the
    // first character that is not a digit of the base, so an empty or non-numeric group gives 0.
    char group[16] = {};
    if (length >= sizeof group)
        length = sizeof group - 1;
    std::memcpy(group, text, length);
    return std::strtoul(group, nullptr, base);
}

bool anyOn(const HardwareStatus& s, std::initializer_list<int> ids)
{
    for (int id : ids)
        if (s.isOn(static_cast<tavrel_flag_e>(id)))
            return true;
    return false;
}

// Where a Vostral printer reports the bits of the standard flags.
struct VostralRow {
    HardwareStatus::Word rawWord;
    uint8_t rawBit;
    uint8_t flag;
};

// rawWord indexes the four-entry raw array of _trVostralFlags, so only CFG to ERR may appear. Some
// flags have two source bits (WAR 30 and 29 both give 159), and either one sets the flag.
constexpr VostralRow kVostralRows[] = {
    {HardwareStatus::CFG, 31, 33},  {HardwareStatus::CFG, 30, 34},  {HardwareStatus::CFG, 29, 35},
    {HardwareStatus::CFG, 28, 36},  {HardwareStatus::CFG, 27, 37},  {HardwareStatus::CFG, 23, 40},
    {HardwareStatus::CFG, 22, 41},  {HardwareStatus::CFG, 21, 42},  {HardwareStatus::CFG, 20, 11},
    {HardwareStatus::CFG, 19, 12},  {HardwareStatus::CFG, 18, 13},  {HardwareStatus::CFG, 17, 14},
    {HardwareStatus::CFG, 16, 15},  {HardwareStatus::CFG, 15, 16},  {HardwareStatus::CFG, 14, 17},
    {HardwareStatus::CFG, 13, 18},  {HardwareStatus::CFG, 12, 19},  {HardwareStatus::CFG, 11, 20},
    {HardwareStatus::CFG, 10, 43},  {HardwareStatus::CFG, 9, 22},   {HardwareStatus::CFG, 8, 9},
    {HardwareStatus::INF, 30, 53},  {HardwareStatus::INF, 29, 54},  {HardwareStatus::INF, 28, 55},
    {HardwareStatus::INF, 27, 56},  {HardwareStatus::INF, 26, 57},  {HardwareStatus::INF, 25, 58},
    {HardwareStatus::INF, 24, 59},  {HardwareStatus::INF, 23, 60},  {HardwareStatus::INF, 21, 62},
    {HardwareStatus::INF, 20, 63},  {HardwareStatus::INF, 19, 64},  {HardwareStatus::INF, 18, 75},
    {HardwareStatus::INF, 17, 66},  {HardwareStatus::INF, 16, 67},  {HardwareStatus::INF, 15, 68},
    {HardwareStatus::INF, 14, 69},  {HardwareStatus::INF, 13, 88},  {HardwareStatus::INF, 12, 71},
    {HardwareStatus::WAR, 30, 159}, {HardwareStatus::WAR, 29, 159}, {HardwareStatus::WAR, 28, 153},
    {HardwareStatus::WAR, 27, 154}, {HardwareStatus::WAR, 26, 155}, {HardwareStatus::WAR, 25, 157},
    {HardwareStatus::WAR, 24, 157}, {HardwareStatus::WAR, 22, 95},  {HardwareStatus::WAR, 21, 169},
    {HardwareStatus::WAR, 18, 161}, {HardwareStatus::WAR, 17, 162}, {HardwareStatus::WAR, 16, 163},
    {HardwareStatus::ERR, 29, 179}, {HardwareStatus::ERR, 28, 180}, {HardwareStatus::ERR, 27, 181},
    {HardwareStatus::ERR, 26, 182}, {HardwareStatus::ERR, 25, 183}, {HardwareStatus::ERR, 24, 184},
    {HardwareStatus::ERR, 19, 189}, {HardwareStatus::ERR, 18, 190}, {HardwareStatus::ERR, 17, 191},
    {HardwareStatus::ERR, 16, 192},
};

} // namespace

TavHwStatus::TavHwStatus() : HardwareStatus(TAVREL_TYPE_TAVREL) {}

// The struct always carries four extensions, so the count is 4 and the session comes from sid.
TavHwStatus::TavHwStatus(const tavrel_status_s& status) : HardwareStatus(TAVREL_TYPE_TAVREL)
{
    setWord(CFG, status.cfg);
    setWord(INF, status.inf);
    setWord(WAR, status.war);
    setWord(ERR, status.err);
    setWord(EX1, status.ex1);
    setWord(EX2, status.ex2);
    setWord(EX3, status.ex3);
    setWord(EX4, status.ex4);
    setExtensionCount(4);
    _session = status.sid;
}

TavHwStatus::~TavHwStatus() = default;

// The binary layout: byte 0 must be 16, then CFG, INF, WAR and ERR follow as big-endian words at
// offsets 1, 5, 9 and 13. Byte 17 must be 2, followed by the session in bytes 18 and 19. Then come
// up to four extensions, each a length byte of 4 and a word, at 20 + 5k.
bool TavHwStatus::setData(const char* data, std::size_t size)
{
    if (data == nullptr || size == 0) {
        TAV_LOG_DEBUG << "TavHwStatus::setData null data or negative size, size=" << size;
        return false;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    if (p[0] != 16) {
        TAV_LOG_DEBUG << "TavHwStatus::setData invalid status length";
        return false;
    }
    if (size < 20) {
        TAV_LOG_DEBUG << "TavHwStatus::setData insufficient data size, size=" << size;
        return false;
    }
    setWord(CFG, be32(p + 1));
    setWord(INF, be32(p + 5));
    setWord(WAR, be32(p + 9));
    setWord(ERR, be32(p + 13));
    // By this check the four main words are already stored, so a record rejected here still
    // changes them.
    if (p[17] != 2) {
        TAV_LOG_DEBUG << "TavHwStatus::setData invalid session length";
        return false;
    }
    _session = static_cast<uint16_t>((p[18] << 8) | p[19]);
    setWord(EX1, 0);
    setWord(EX2, 0);
    setWord(EX3, 0);
    setWord(EX4, 0);
    // The count is 4 whatever the loop copies; extensions not present stay 0.
    setExtensionCount(4);
    int copied = 0;
    // An extension is taken only when all five of its bytes are present. With size 30, k = 0 needs
    // 25 and k = 1 needs 30, while k = 2 needs 35 and stops the loop, so two are copied. A wrong
    // length byte ends the loop, but the call still succeeds.
    for (int k = 0; k < 4; ++k) {
        const std::size_t lengthAt = 20 + 5 * static_cast<std::size_t>(k);
        if (size < lengthAt + 5)
            break;
        if (p[lengthAt] != 4) {
            TAV_LOG_DEBUG << "TavHwStatus::setData: extension " << k << " as unexpected size of "
                          << static_cast<int>(p[lengthAt]) << " bytes";
            break;
        }
        setWord(static_cast<Word>(EX1 + k), be32(p + lengthAt + 1));
        ++copied;
    }
    TAV_LOG_TRACE << "TavHwStatus::setData " << copied << " extensions copied";
    return true;
}

bool TavHwStatus::setDataHex(const char* hex, const char* sid, bool vostral)
{
    if (hex == nullptr)
        return false;
    // Nothing beyond the eighth group is read.
    const std::size_t length = ::strnlen(hex, 64);
    // Fewer than 32 characters, the four main groups, is rejected before any word changes.
    if (length < 32)
        return false;
    setWord(CFG, static_cast<uint32_t>(readNumber(hex, 8, 16)));
    setWord(INF, static_cast<uint32_t>(readNumber(hex + 8, 8, 16)));
    setWord(WAR, static_cast<uint32_t>(readNumber(hex + 16, 8, 16)));
    setWord(ERR, static_cast<uint32_t>(readNumber(hex + 24, 8, 16)));
    // A null sid gives session 0; a decimal number above 65535 wraps into 16 bits.
    _session = sid ? static_cast<uint16_t>(std::strtoul(sid, nullptr, 10)) : 0;
    setWord(EX1, 0);
    setWord(EX2, 0);
    setWord(EX3, 0);
    setWord(EX4, 0);
    uint32_t count = 0;
    // Each further group of 8 characters fills the next extension, and a short tail is read as it
    // is: 36 characters give one extension from the last 4 characters, and the count 1.
    for (std::size_t offset = 32; offset < length && count < 4; offset += 8, ++count) {
        const std::size_t groupLength = std::min<std::size_t>(8, length - offset);
        setWord(static_cast<Word>(EX1 + count), static_cast<uint32_t>(readNumber(hex + offset, groupLength, 16)));
    }
    setExtensionCount(count);
    // The translation runs last, on the freshly read words, and clears the extensions; the
    // extension count is kept.
    if (vostral)
        _trVostralFlags();
    return true;
}

bool TavHwStatus::setString(const char* text)
{
    if (text == nullptr)
        return false;
    // Everything before the first colon is the hex words and everything after it the decimal
    // session. No colon fails, and no Vostral translation is applied.
    const std::string copy(text);
    const std::size_t colon = copy.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string words = copy.substr(0, colon);
    const std::string session = copy.substr(colon + 1);
    return setDataHex(words.c_str(), session.c_str(), false);
}

std::string TavHwStatus::toString(bool withSession) const
{
    // 81 bytes: at most eight groups of 8 characters are written, since the extension count is
    // capped at 4, plus the terminator. Four main words and two extensions give 48 upper-case hex
    // digits, then ":" and the session when asked; setString reads this form back.
    char buffer[9 * 8 + 1 + 8];
    int n = std::snprintf(buffer, sizeof buffer, "%08X%08X%08X%08X", word(CFG), word(INF), word(WAR), word(ERR));
    const uint32_t count = std::min<uint32_t>(extensionCount(), 4);
    for (uint32_t k = 0; k < count; ++k)
        n += std::snprintf(buffer + n, sizeof buffer - static_cast<std::size_t>(n), "%08X",
                           word(static_cast<Word>(EX1 + k)));
    std::string text(buffer, static_cast<std::size_t>(n));
    if (withSession)
        text += ":" + std::to_string(_session);
    return text;
}

// All four extension words are copied, whatever the extension count.
tavrel_status_s* TavHwStatus::copyTo(tavrel_status_s* out) const
{
    if (out == nullptr)
        return nullptr;
    out->cfg = word(CFG);
    out->inf = word(INF);
    out->war = word(WAR);
    out->err = word(ERR);
    out->ex1 = word(EX1);
    out->ex2 = word(EX2);
    out->ex3 = word(EX3);
    out->ex4 = word(EX4);
    out->sid = _session;
    return out;
}

void TavHwStatus::_trVostralFlags()
{
    // The raw words are copied first because every word from CFG to EX4 is cleared before the
    // standard flags are set; ESV is not touched.
    const uint32_t raw[4] = {word(CFG), word(INF), word(WAR), word(ERR)};
    for (int w = CFG; w <= EX4; ++w)
        setWord(static_cast<Word>(w), 0);
    for (const VostralRow& row : kVostralRows)
        if (raw[row.rawWord] & (uint32_t{1} << row.rawBit))
            set(static_cast<tavrel_flag_e>(row.flag), true);
}

bool TavHwStatus::isPrintOnError() const { return anyOn(*this, {162, 163}); }

// Needs user action when printing on error, when any listed flag is on, when flag 157 is on with
// none of 53 to 59, or when flag 43 is on with any of 171 to 175.
bool TavHwStatus::needUserAction() const
{
    if (isPrintOnError())
        return true;
    if (anyOn(*this, {164, 160, 163, 166, 165, 161, 152, 159, 155, 154, 169}))
        return true;
    if (isOn(static_cast<tavrel_flag_e>(157)) && !anyOn(*this, {53, 54, 55, 56, 57, 58, 59}))
        return true;
    return isOn(static_cast<tavrel_flag_e>(43)) && anyOn(*this, {174, 172, 175, 173, 171});
}

bool TavHwStatus::isInErrorState() const
{
    // Flags 189 to 192 count as errors only together with flag 14 or 25.
    if (anyOn(*this, {181, 184, 187, 195, 196, 182, 186, 183, 179, 188, 185, 158, 206, 207, 205, 208, 204, 201}))
        return true;
    return anyOn(*this, {14, 25}) && anyOn(*this, {189, 190, 191, 192});
}

bool TavHwStatus::isReadyToPrint() const
{
    // With flag 43 off, the status is ready at this point; with it on, flags 114, 115 and 111 must
    // also be off.
    if (isInErrorState() || needUserAction() || anyOn(*this, {78, 82}))
        return false;
    if (!isOn(static_cast<tavrel_flag_e>(43)))
        return true;
    return !anyOn(*this, {114, 115, 111});
}

// Session 2 counts as printing, as in the kPrinting rule, and session 0 as free.
bool TavHwStatus::isPrinting() const { return _session == 2; }

bool TavHwStatus::isSessionFree() const { return _session == 0; }

bool TavHwStatus::operator==(const TavHwStatus& other) const
{
    return sameContent(other) && _session == other._session;
}

} // namespace tavrel
