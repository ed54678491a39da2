/*
 * Translates between setting values and the printer's command language for the settings the
 * printer keeps. A constant table gives each setting a read command, a write command with one "%s"
 * slot, and an optional list of value-code pairs. The table is sorted by setting name and searched
 * by binary search. A reading formatter turns a setting name into its read command, and a reply
 * code into the first value carrying that code. A writing formatter turns a value into its code
 * and splices that code into the write command; compile-time checks keep the table sorted and each
 * write command holding one slot.
 */
#include "src/settings/SettingIo/PrnValueFormattor.h"

#include "src/settings/Setting.h"

#include <algorithm>
#include <iterator>

namespace tavrel {

namespace {

using CodePair = PrnValueFormattor::CodePair;
using Command = PrnValueFormattor::Command;

constexpr CodePair kPreloading[] = {{"ON", "E"}, {"OFF", "D"}};
constexpr CodePair kFeeder[] = {{"AUTO", "0"},    {"ALTERNATE", "a"}, {"FEEDER1", "1"},
                                {"FEEDER2", "2"}, {"FEEDER3", "3"},   {"FEEDER4", "4"}};
constexpr CodePair kInputTray[] = {{"AUTO", "B"},  {"FEEDER", "F"}, {"MANUAL", "M"},
                                   {"BEZEL", "I"}, {"HOPPER", "R"}, {"PRINTER", ""}};
// A read maps any of the three non-empty codes to OFF, but a write of OFF takes the first pair,
// whose code is empty, so nothing is sent.
constexpr CodePair kCoercivity[] = {{"HICO", "h"}, {"LOCO", "l"}, {"OFF", ""},
                                    {"OFF", "a"},  {"OFF", "af"}, {"OFF", "af2"}};
// Likewise NONE writes with the empty code and sends nothing, while "cI" and "d" still read as
// NONE.
constexpr CodePair kTrackEncoding[] = {{"C2", "5"},     {"C4", "7"},   {"ISO1", "1"}, {"ISO2", "2"}, {"ISO3", "3"},
                                       {"JIS2", "6"},   {"SIPASS", "4"}, {"NONE", ""}, {"NONE", "cI"}, {"NONE", "d"}};
constexpr CodePair kOutputTray[] = {{"BEZEL", "I"},  {"HOPPER", "D"}, {"REJECT", "K"},
                                    {"MANUAL", "M"}, {"REAR", "R"},   {"PRINTER", ""}};
constexpr CodePair kPrintingMode[] = {{"D2T2", "0"}, {"RW_2IN1", "1"}};
constexpr CodePair kRejectBox[] = {{"BEZEL", "I"},  {"DEFAULTREJECT", "D"}, {"HOPPER", "R"},
                                   {"MANUAL", "M"}, {"REJECT", "K"},        {"PRINTER", ""}};
constexpr CodePair kRibbons[] = {
    {"UNKNOWN", "-1"},         {"RC_YMCKO", "0"},        {"RC_YMCKOS", "3"},      {"RC_YMCKOS13", "5"},
    {"RC_YMCKOK", "4"},        {"RC_YMCKOKS13", "9"},    {"RC_YMCKOKOS", "10"},   {"RC_YMCKOO", "13"},
    {"RM_KO", "1"},            {"RM_KBLACK", "100"},     {"RM_KWHITE", "105"},    {"RM_KRED", "103"},
    {"RM_KGREEN", "102"},      {"RM_KBLUE", "101"},      {"RM_KSCRATCH", "108"},  {"RM_KMETALSILVER", "107"},
    {"RM_KMETALGOLD", "106"},  {"RM_KSIGNATURE", "114"}, {"RM_KWAX", "112"},      {"RM_KPREMIUM", "115"},
    {"RM_KRMS", "116"},        {"RM_HOLO", "91"},        {"RM_SOKO", "12"},       {"RC_YMCFK", "1002"},
    {"RC_YMCK", "1000"},       {"RC_YMCKS", "1050"},     {"RC_YMCKH", "1003"},    {"RC_YMCKI", "1004"},
    {"RC_YMCKK", "1001"},      {"RC_YMCKKS", "1051"},    {"RC_YMCKKI", "1005"},   {"RM_KBLACK_R", "1100"},
    {"RT_CLEAR", "2000"},      {"RM_SO", "16"},
};
static_assert(std::size(kRibbons) == 34);
// The reply "custom" reads as CUSTOM_FRONT, the first pair with that code; writing CUSTOM_DUPLEX
// sends "custom" too.
constexpr CodePair kRwCard[] = {{"MBLACK", "mblack"}, {"MBLACK", "rw mblack"},  {"MBLUE", "mblue"},
                                {"MBLUE", "rw mblue"}, {"CUSTOM_FRONT", "custom"}, {"CUSTOM_DUPLEX", "custom"},
                                {"CUSTOM_DUPLEX", "rw custom"}};
// Writes of ON and OFF send "1" and "0"; the two card descriptions are only recognised in replies.
constexpr CodePair kThickness[] = {{"ON", "1"}, {"OFF", "0"}, {"OFF", "CR80 30mil"}, {"ON", "CR80 10mil"}};

// The front and back variants of a contrast or brightness share one pair of
// commands.
constexpr Command kCommands[] = {
    {"BColorBrightness", "Rl;y", "Pl;a;=;%s", {}},
    {"BColorContrast", "Rc;y", "Pc;a;=;%s", {}},
    {"BMonochromeContrast", "Rc;k", "Pc;k;=;%s", {}},
    {"BOverlayContrast", "Rc;o", "Pc;o;=;%s", {}},
    {"FColorBrightness", "Rl;y", "Pl;a;=;%s", {}},
    {"FColorContrast", "Rc;y", "Pc;a;=;%s", {}},
    {"FMonochromeContrast", "Rc;k", "Pc;k;=;%s", {}},
    {"FOverlayContrast", "Rc;o", "Pc;o;=;%s", {}},
    {"GCardPreloading", "Reoic;k", "Peoic;k;%s", kPreloading},
    {"GFeederCfg", "Rkc;m", "Pkc;m;%s", kFeeder},
    {"GInputTray", "Rcim;1;1;1", "Pcim;%s", kInputTray},
    {"GMagCoercivity", "Rmc;1", "Pmc;%s", kCoercivity},
    {"GMagT1Encoding", "Rmt;1;1", "Pmt;1;%s", kTrackEncoding},
    {"GMagT2Encoding", "Rmt;2;1", "Pmt;2;%s", kTrackEncoding},
    {"GMagT3Encoding", "Rmt;3;1", "Pmt;3;%s", kTrackEncoding},
    {"GOutputTray", "Rcem;1", "Pcem;%s", kOutputTray},
    {"GPrintingMode", "Rpmode", "Ppmode;%s", kPrintingMode},
    {"GRejectBox", "Rcrm;1", "Pcrm;%s", kRejectBox},
    {"GRibbonType", "Rr;1;1;1", "Pr;%s;t", kRibbons},
    {"GRwCard", "Rrw", "Prw;%s", kRwCard},
    {"IG10milCardThickness", "Rct", "Pct;%s", kThickness},
    {"IGMonochromeSpeed", "Rsk", "Psk;%s", {}},
};
static_assert(std::size(kCommands) == 22);
// FindCommand's lower_bound needs this byte order of names; a row out of place fails the build
// instead of becoming unfindable.
static_assert(std::ranges::is_sorted(kCommands, {}, &Command::name));

constexpr std::string_view kCodeMark = "%s";

// _FormatWrite splices the code at the first "%s" without checking for npos, so each write command
// must hold exactly one, and each read command must be non-empty.
constexpr bool writesHoldOneCode()
{
    for (const Command& c : kCommands) {
        const std::size_t at = c.write.find(kCodeMark);
        if (at == std::string_view::npos || c.write.find(kCodeMark, at + 1) != std::string_view::npos ||
            c.read.empty())
            return false;
    }
    return true;
}
static_assert(writesHoldOneCode());

const Command* commandOf(const Setting& setting)
{
    const char* name = setting.GetKeyName();
    // A setting without a key name gets no command, so its text passes through both directions
    // unchanged.
    return name != nullptr ? PrnValueFormattor::FindCommand(name) : nullptr;
}

} // namespace

PrnValueFormattor::PrnValueFormattor(bool read) : ValueFormattor(read) {}

std::span<const Command> PrnValueFormattor::Commands()
{
    return kCommands;
}

const Command* PrnValueFormattor::FindCommand(std::string_view name)
{
    // Binary search on name: "GRwCard" finds its row; "GRw" lands on the same row but fails the
    // equality test and yields null.
    const auto it = std::ranges::lower_bound(kCommands, name, {}, &Command::name);
    return it != std::end(kCommands) && it->name == name ? it : nullptr;
}

std::string_view PrnValueFormattor::CodeOf(const Command& command, std::string_view value)
{
    // First match wins, so a value listed twice always writes its first code; an unlisted value,
    // or a command with no pairs, sends the value itself as the code, a view into the caller's
    // string.
    for (const CodePair& pair : command.codes)
        if (pair.value == value)
            return pair.code;
    return value;
}

// A setting without a printer command passes through unchanged: its name is
// the command, the reply its value and its value the command sent.

std::string PrnValueFormattor::FormatKey(const std::string& name) const
{
    // A writing formatter keeps the name, because the write command is built from the value in
    // _FormatWrite.
    const Command* command = IsRead() ? FindCommand(name) : nullptr;
    return command != nullptr ? std::string(command->read) : name;
}

std::string PrnValueFormattor::_FormatRead(const Setting& setting, const std::string& text) const
{
    const Command* command = commandOf(setting);
    // An empty reply returns before the code search, so pairs with an empty code, such as PRINTER,
    // are never produced by a read.
    if (command == nullptr || text.empty())
        return text;
    for (const CodePair& pair : command->codes)
        if (pair.code == text)
            return std::string(pair.value);
    // Replies not in the table, such as a contrast's number, become the value as they are.
    return text;
}

std::string PrnValueFormattor::_FormatWrite(const Setting& setting, const std::string& text) const
{
    const Command* command = commandOf(setting);
    if (command == nullptr || text.empty())
        return text;
    const std::string_view code = CodeOf(*command, text);
    // An empty result tells the writer there is nothing to send, e.g. GInputTray "PRINTER" or
    // GMagCoercivity "OFF".
    if (code.empty())
        return {};
    const std::size_t at = command->write.find(kCodeMark);
    std::string out;
    out.reserve(command->write.size() + code.size());
    // Example: GMagT2Encoding "ISO2" maps to code "2", and "Pmt;2;%s" becomes "Pmt;2;2"; a
    // contrast "12" has no pairs, so "Pc;k;=;%s" becomes "Pc;k;=;12".
    out.append(command->write.substr(0, at)).append(code).append(command->write.substr(at + kCodeMark.size()));
    return out;
}

} // namespace tavrel
