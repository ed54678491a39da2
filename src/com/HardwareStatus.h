// One printer status: the eight status words a printer reports, the link-state
// word the library keeps itself, and the flag tables that name every bit.
//
// Every status bit has a flag id (`tavrel_flag_e`, 0 to 255; the link-state
// bits `tavrel_esv_flag_e`, 256 to 262). The positions of the ids are constant
// data (`kFlagPositions`); `flagTable()` and `esvFlagTable()` give them as
// ordered maps of descriptors, built once when the library is loaded.
#pragma once

#include "tavrel/tavrel_flags.h"
#include "tavrel/tavrel_io.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace tavrel {

class Connection;

class HardwareStatus {
public:
    /// The words of a status, in storage order.
    enum Word : uint8_t { CFG = 0, INF, WAR, ERR, EX1, EX2, EX3, EX4, ESV, WORD_COUNT };

    /// An empty status of the family: every word, the extension count and ESV are 0.
    explicit HardwareStatus(tavrel_type_e type);
    HardwareStatus(const HardwareStatus&) = default;
    HardwareStatus& operator=(const HardwareStatus&) = default;
    virtual ~HardwareStatus();

    virtual tavrel_type_e type() const;
    /// Fills this status through the connection's internal status read; false
    /// without a connection. True when the read answered a non-zero code.
    virtual bool updateWith(Connection* connection);
    virtual bool isReadyToPrint() const = 0;
    virtual bool isInErrorState() const = 0;
    virtual bool isPrinting() const = 0;

    /// Whether a flag is on; false for an id the table does not have.
    bool isOn(tavrel_flag_e flag) const;
    bool isOn(tavrel_esv_flag_e flag) const;
    /// Switches a flag on or off; nothing for an id the table does not have.
    void set(tavrel_flag_e flag, bool on);
    void set(tavrel_esv_flag_e flag, bool on);

    uint32_t word(Word w) const { return _words[w]; }
    uint32_t& wordRef(Word w) { return _words[w]; }
    void setWord(Word w, uint32_t value) { _words[w] = value; }

    /// How many extension words the text form prints (0 to 4).
    uint32_t extensionCount() const { return _extensionCount; }
    void setExtensionCount(uint32_t count) { _extensionCount = count; }

    /// A new empty status of the connection's family; null for a null
    /// connection or a family without a status record here.
    static std::unique_ptr<HardwareStatus> build(Connection* connection);

protected:
    bool sameContent(const HardwareStatus& other) const;

private:
    std::array<uint32_t, WORD_COUNT> _words{};
    uint32_t _extensionCount = 0;
    tavrel_type_e _type;
};

/// Where one flag lives: its word and its bit.
struct FlagPosition {
    HardwareStatus::Word word;
    uint8_t bit;
};

namespace detail {

struct FlagRun {
    int firstId;
    HardwareStatus::Word word;
    int highBit;
    int lowBit;
};

// Runs of consecutive flag ids; within a run the ids take the bits from the
// high bit down to the low bit.
inline constexpr FlagRun kFlagRuns[] = {
    {0, HardwareStatus::CFG, 31, 0},    {32, HardwareStatus::EX1, 31, 24},  {40, HardwareStatus::EX1, 22, 19},
    {44, HardwareStatus::EX1, 9, 9},    {45, HardwareStatus::EX2, 31, 31},  {46, HardwareStatus::EX2, 23, 23},
    {47, HardwareStatus::EX3, 31, 31},  {48, HardwareStatus::EX3, 24, 24},  {49, HardwareStatus::EX3, 7, 7},
    {50, HardwareStatus::EX3, 5, 5},    {51, HardwareStatus::EX4, 31, 31},  {52, HardwareStatus::INF, 31, 0},
    {84, HardwareStatus::WAR, 9, 9},    {85, HardwareStatus::EX1, 23, 23},  {86, HardwareStatus::EX1, 18, 10},
    {95, HardwareStatus::EX1, 8, 0},    {104, HardwareStatus::EX2, 30, 24}, {111, HardwareStatus::EX2, 22, 16},
    {118, HardwareStatus::EX2, 10, 8},  {121, HardwareStatus::EX2, 2, 0},   {124, HardwareStatus::EX3, 30, 25},
    {130, HardwareStatus::EX3, 23, 11}, {143, HardwareStatus::EX3, 8, 8},   {144, HardwareStatus::EX3, 6, 6},
    {145, HardwareStatus::EX3, 4, 0},   {150, HardwareStatus::EX4, 29, 29}, {151, HardwareStatus::WAR, 31, 30},
    {153, HardwareStatus::WAR, 28, 24}, {158, HardwareStatus::WAR, 21, 15}, {165, HardwareStatus::WAR, 13, 10},
    {169, HardwareStatus::WAR, 8, 8},   {170, HardwareStatus::WAR, 0, 0},   {171, HardwareStatus::EX2, 15, 11},
    {176, HardwareStatus::EX3, 10, 9},  {178, HardwareStatus::EX4, 28, 28}, {179, HardwareStatus::ERR, 29, 6},
    {203, HardwareStatus::ERR, 0, 0},   {204, HardwareStatus::EX2, 7, 3},   {209, HardwareStatus::WAR, 29, 29},
    {210, HardwareStatus::WAR, 23, 22}, {212, HardwareStatus::WAR, 14, 14}, {213, HardwareStatus::WAR, 7, 1},
    {220, HardwareStatus::ERR, 31, 30}, {222, HardwareStatus::ERR, 5, 1},   {227, HardwareStatus::EX4, 30, 30},
    {228, HardwareStatus::EX4, 27, 0},
};

constexpr std::array<FlagPosition, TAVREL_FLAG_COUNT> buildFlagPositions()
{
    std::array<FlagPosition, TAVREL_FLAG_COUNT> positions{};
    for (const FlagRun& run : kFlagRuns)
        for (int bit = run.highBit, id = run.firstId; bit >= run.lowBit; --bit, ++id)
            positions[static_cast<std::size_t>(id)] = {run.word, static_cast<uint8_t>(bit)};
    return positions;
}

} // namespace detail

/// Word and bit of every flag id 0 to 255.
inline constexpr std::array<FlagPosition, TAVREL_FLAG_COUNT> kFlagPositions = detail::buildFlagPositions();

/// Number of link-state flags (ids 256 + n are ESV bit n).
inline constexpr int kEsvFlagCount = 7;

/// One flag: how to read its word, how to reach its word, and its bit.
struct FlagDesc {
    uint32_t (*word)(const HardwareStatus&);
    uint32_t& (*wordRef)(HardwareStatus&);
    uint32_t mask;
};

uint32_t _get_cfg(const HardwareStatus& s);
uint32_t _get_inf(const HardwareStatus& s);
uint32_t _get_war(const HardwareStatus& s);
uint32_t _get_err(const HardwareStatus& s);
uint32_t _get_ex1(const HardwareStatus& s);
uint32_t _get_ex2(const HardwareStatus& s);
uint32_t _get_ex3(const HardwareStatus& s);
uint32_t _get_ex4(const HardwareStatus& s);
uint32_t _get_esv(const HardwareStatus& s);
uint32_t& _get_cfg_ref(HardwareStatus& s);
uint32_t& _get_inf_ref(HardwareStatus& s);
uint32_t& _get_war_ref(HardwareStatus& s);
uint32_t& _get_err_ref(HardwareStatus& s);
uint32_t& _get_ex1_ref(HardwareStatus& s);
uint32_t& _get_ex2_ref(HardwareStatus& s);
uint32_t& _get_ex3_ref(HardwareStatus& s);
uint32_t& _get_ex4_ref(HardwareStatus& s);
uint32_t& _get_esv_ref(HardwareStatus& s);

/// The 256 status flags, by id.
const std::map<tavrel_flag_e, FlagDesc>& flagTable();
/// The 7 link-state flags, by id.
const std::map<tavrel_esv_flag_e, FlagDesc>& esvFlagTable();

/// The main family's status: the words, and the printer-session id that the
/// printer reports with every status (0 none, 2 while it prints).
class TavHwStatus : public HardwareStatus {
public:
    TavHwStatus();
    /// From the exported record: the eight words and the session; four extensions.
    explicit TavHwStatus(const tavrel_status_s& status);
    TavHwStatus(const TavHwStatus&) = default;
    TavHwStatus& operator=(const TavHwStatus&) = default;
    ~TavHwStatus() override;

    bool isReadyToPrint() const override;
    bool isInErrorState() const override;
    bool isPrinting() const override;

    bool needUserAction() const;
    bool isPrintOnError() const;
    bool isSessionFree() const;

    uint16_t session() const { return _session; }
    void setSession(uint16_t session) { _session = session; }

    /// Reads a binary status frame (the block after a reply's text).
    bool setData(const char* data, std::size_t size);
    /// Reads the hexadecimal status text and a decimal session id; with
    /// `vostral`, translates a Vostral printer's bits afterwards.
    bool setDataHex(const char* hex, const char* sid, bool vostral);
    /// Reads the text form: hexadecimal words, ':', session id.
    bool setString(const char* text);
    /// The text form; with the session id when `withSession`.
    std::string toString(bool withSession) const;
    /// Writes the words and the session into `out`; answers `out`.
    tavrel_status_s* copyTo(tavrel_status_s* out) const;
    /// Rebuilds the standard flags from a Vostral printer's raw words.
    void _trVostralFlags();

    bool operator==(const TavHwStatus& other) const;
    bool operator!=(const TavHwStatus& other) const { return !(*this == other); }

private:
    uint16_t _session = 0;
};

} // namespace tavrel
