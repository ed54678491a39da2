// The main family's information and magnetic replies, read by the library's
// own connection from the simulated printer's engine over memory: ribbon and
// film descriptions, cleaning counters (and the older printers' commands),
// the printer description, the network interface, magnetic tracks and the
// coercivity. The input holds one reply per command, cut at "\n%%\n" in the
// order of kCommands. Results stay within their documented codes, texts stay
// terminated inside their buffers, and records hold what the replies say.
#include "fuzz/FuzzTarget.h"
#include "peers/tav/EngineIo.h"
#include "peers/tav/TavPrinterEngine.h"
#include "src/com/HardwareStatus.h"
#include "src/com/PrinterInfo.h"
#include "src/com/TavConnection.h"
#include "src/com/TavReplies.h"
#include "tavrel/tavrel_mag.h"
#include "tavrel/tavrel_rc.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

using namespace tavrel;
using tavsim::asReceived;

namespace {

const char* const kCommands[] = {
    "Rrt;all", "Rct;all", "Rrt;progress", "Rco;clean", "Rco;card", "Rco;c", "Rco;n", "Rco;clp", "Rco;s;1",
    "Rco;r",   "Rco;cnac", "Rtp;d",       "Rfv",       "Rsn",      "Rkn",   "Rzp",   "Clcd;Rfv", "Clcd;Rbmp",
    "Rip",     "Renm",    "Regw",         "Rmip",      "Rmac",     "Rmb;1", "Rmb;2", "Rmb;3",   "Rmc;1",
};

struct Printer {
    tavsim::TavPrinterEngine engine;
    std::unique_ptr<TavConnection> connection;

    Printer()
    {
        for (const int flag : {9, 22, static_cast<int>(TAVREL_FLAG_CFG_17)}) { // Ethernet, LCD panel, encoder
            const FlagPosition at = kFlagPositions[static_cast<std::size_t>(flag)];
            engine.setBit(static_cast<tavsim::Word>(at.word), at.bit, true);
        }
        tavsim::answer(engine, "Smr", "OK");
        tavsim::answer(engine, "Pmt;", "OK");
        connection.reset(TavConnection::build(std::make_unique<tavsim::EngineIo>(engine, "?modelId=35")));
        connection->open();
    }
};

std::string textOf(const std::map<std::string, std::string>& values, const char* key)
{
    const auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

bool digitsField(const std::map<std::string, std::string>& values, const char* key, uint32_t* out)
{
    const auto it = values.find(key);
    return it != values.end() && info::digitsOnly(it->second, out);
}

bool isDate(const std::string& s)
{
    // "YYYY-MM-DDTHH:MM:SS GMT"
    static const char form[] = "dddd-dd-ddTdd:dd:dd GMT";
    if (s.size() != sizeof form - 1)
        return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != form[i])
            return false;
    return true;
}

template <typename T> void checkRibbon(TavConnection& c, const std::string& sent)
{
    T info;
    info.capacity = 12345; // every field is reset first
    const int rc = c.getRibbonInfo(&info, TAVREL_CACHE_REFRESH);
    FUZZ_CHECK(rc == TAVREL_RC_OK || rc == TAVREL_RC_EUNDEFINED || rc == TAVREL_RC_PRINTER_EREPLY);
    const std::string text = asReceived(sent, 2048);
    if (tavreply::isError(text.c_str())) {
        FUZZ_CHECK_EQ(rc, TAVREL_RC_PRINTER_EREPLY);
        return;
    }
    if (rc != TAVREL_RC_OK || text.find('\n') == std::string::npos)
        return;
    std::map<std::string, std::string> values;
    FUZZ_CHECK(tavreply::parseKeyValueReply(text.c_str(), &values));
    FUZZ_CHECK_EQ(info.description, textOf(values, "label"));
    FUZZ_CHECK_EQ(info.zone, textOf(values, "zone"));
    FUZZ_CHECK_EQ(info.productCode, textOf(values, "ref"));
    FUZZ_CHECK_EQ(info.serialNumber, textOf(values, "tavsn"));
    FUZZ_CHECK_EQ(info.internalCode, textOf(values, "m3"));
    uint32_t n = 0;
    FUZZ_CHECK_EQ(info.type, digitsField(values, "type", &n) ? static_cast<int32_t>(n) : -1);
    FUZZ_CHECK_EQ(info.capacity, digitsField(values, "qty", &n) ? static_cast<int32_t>(n) : 0);
    FUZZ_CHECK_EQ(info.remaining, digitsField(values, "count", &n) ? static_cast<int32_t>(n) : 0);
    FUZZ_CHECK_EQ(info.batchNumber, digitsField(values, "k7", &n) ? n : 0u);
    if (digitsField(values, "progress", &n))
        FUZZ_CHECK_EQ(info.progress, static_cast<int32_t>(n));
    FUZZ_CHECK(info.buildAt.empty() || isDate(info.buildAt));
}

void checkCleaning(TavConnection& c, const std::string& clean, const std::string& card)
{
    CleaningInfo info;
    const int rc = c.getCleaningInfo(&info, TAVREL_CACHE_REFRESH);
    // 2: a reply without any pair (the exchange's count, nothing filled).
    FUZZ_CHECK(rc == TAVREL_RC_OK || rc == 2 || rc == TAVREL_RC_EUNDEFINED);
    if (rc == 2)
        FUZZ_CHECK(info == CleaningInfo());
    if (rc != TAVREL_RC_OK || tavreply::isError(asReceived(clean, 1024).c_str()) ||
        tavreply::isError(asReceived(card, 1024).c_str()))
        return;
    // The counters relate as their rule says, in wrapping arithmetic.
    FUZZ_CHECK_EQ(static_cast<uint32_t>(info.cardCount),
                  static_cast<uint32_t>(info.totalCardCount) - static_cast<uint32_t>(info.cardCountAtLastCleaning));
    FUZZ_CHECK_EQ(static_cast<uint32_t>(info.cardCountBeforeWarrantyLost),
                  static_cast<uint32_t>(info.warrantyLostThreshold) - static_cast<uint32_t>(info.warningThreshold) +
                      static_cast<uint32_t>(info.cardCountBeforeWarning));
}

void checkDescription(TavConnection& c, const std::map<std::string, std::string>& sent)
{
    PrinterInfo info;
    FUZZ_CHECK_EQ(c.getInfo(&info, TAVREL_CACHE_REFRESH), TAVREL_RC_OK);
    // Texts come from 32-byte replies: at most 31 bytes, nothing past a NUL.
    const std::pair<const std::string*, const char*> texts[] = {
        {&info.firmwareVersion, "Rfv"}, {&info.serialNumber, "Rsn"}, {&info.printHeadKitNumber, "Rkn"},
        {&info.zone, "Rzp"},           {&info.lcdFwVersion, "Clcd;Rfv"}, {&info.lcdGraphVersion, "Clcd;Rbmp"},
    };
    for (const auto& [field, cmd] : texts) {
        // The panel's versions are asked only while the status says it is fitted.
        const bool asked = info.hasLcd || std::strncmp(cmd, "Clcd;", 5) != 0;
        FUZZ_CHECK_EQ(*field, asked ? asReceived(sent.at(cmd), 32) : std::string());
    }
    FUZZ_CHECK_EQ(info.modelId, info::leadingNumber(asReceived(sent.at("Rtp;d"), 32)));

    NetworkInterfaceInfo net;
    const int rc = c.getNetworkInterfaceInfo(&net, TAVREL_NETWORK_INTERFACE_WIRED);
    FUZZ_CHECK(rc == TAVREL_RC_OK || rc == TAVREL_RC_EDISABLED);
    if (rc != TAVREL_RC_OK) {
        FUZZ_CHECK(net == NetworkInterfaceInfo());
        return;
    }
    FUZZ_CHECK_EQ(net.ip, asReceived(sent.at("Rip"), 32));
    FUZZ_CHECK_EQ(net.mac, asReceived(sent.at("Rmac"), 32));
    FUZZ_CHECK(net.gateway.size() <= 31);
}

void checkMagnetic(TavConnection& c, const std::map<std::string, std::string>& sent)
{
    tavrel_mag_tracks_s tracks;
    std::memset(&tracks, 0x5A, sizeof tracks);
    tracks.coercivity = TAVREL_MAG_COERCIVITY_PRINTER;
    for (int n = 0; n < 3; ++n) {
        tracks.format[n] = static_cast<tavrel_mag_format_e>(n + 1);
        tracks.selected[n] = true;
    }
    const int rc = c.readMagTracks(&tracks, 30000);
    int expected = TAVREL_RC_OK;
    for (int n = 0; n < 3; ++n) {
        FUZZ_CHECK(std::memchr(tracks.data[n], '\0', sizeof tracks.data[n]) != nullptr);
        const std::string text = asReceived(sent.at("Rmb;" + std::to_string(n + 1)), sizeof tracks.data[n]);
        FUZZ_CHECK_EQ(std::string(tracks.data[n]), text);
        if (tavreply::isError(text.c_str())) {
            expected = tavreply::magReplyToRc(text.c_str());
            FUZZ_CHECK_EQ(tracks.result[n], expected);
        } else {
            FUZZ_CHECK_EQ(tracks.result[n], static_cast<int32_t>(text.size()));
        }
    }
    FUZZ_CHECK_EQ(rc, expected);

    tavrel_mag_coercivity_e coercivity = TAVREL_MAG_COERCIVITY_PRINTER;
    const int coercivityRc = c.getMagCoercivity(&coercivity, 30000);
    const char first = asReceived(sent.at("Rmc;1"), 8)[0]; // an 8-byte reply buffer
    if (first == 'h' || first == 'l' || first == 'a') {
        FUZZ_CHECK_EQ(coercivityRc, TAVREL_RC_OK);
        FUZZ_CHECK_EQ(coercivity, first == 'h'   ? TAVREL_MAG_COERCIVITY_HICO
                                  : first == 'l' ? TAVREL_MAG_COERCIVITY_LOCO
                                                 : TAVREL_MAG_COERCIVITY_AUTO);
    } else {
        FUZZ_CHECK_EQ(coercivityRc, TAVREL_RC_EUNDEFINED);
        FUZZ_CHECK_EQ(coercivity, TAVREL_MAG_COERCIVITY_PRINTER);
    }
}

} // namespace

TAVREL_FUZZ_TARGET(data, size)
{
    static Printer printer;
    const tavfuzz::Pieces pieces(data, size);
    std::map<std::string, std::string> sent;
    for (std::size_t i = 0; i < std::size(kCommands); ++i) {
        // The printer ends its text with a NUL: a NUL inside would move where
        // the status block is read from (the transport's own target covers
        // that). A reply without any text is silence, which the transport
        // waits out until the command's time-out: it reads as a plain "0".
        const std::string piece = pieces[i].substr(0, pieces[i].find('\0'));
        sent[kCommands[i]] = piece.empty() ? "0" : piece;
        tavsim::answer(printer.engine, kCommands[i], sent[kCommands[i]]);
    }
    TavConnection& c = *printer.connection;
    checkRibbon<ColorRibbonInfo>(c, sent["Rrt;all"]);
    checkRibbon<RetransferFilmInfo>(c, sent["Rct;all"]);
    checkCleaning(c, sent["Rco;clean"], sent["Rco;card"]);
    checkDescription(c, sent);
    checkMagnetic(c, sent);
}
