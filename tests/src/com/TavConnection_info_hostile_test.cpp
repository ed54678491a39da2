// Hostile information replies from a main-family printer: the ribbon and film
// descriptions, the cleaning counters (and the older printers' commands), the
// printer description and the network interface, each answered with real
// replies cut, changed and stretched, through the simulated printer's engine
// over memory. The results stay within their documented codes and the records
// hold exactly what the replies say.
#include "src/com/TavConnection.h"

#include "peers/tav/EngineIo.h"
#include "peers/tav/TavPrinterEngine.h"
#include "src/com/HardwareStatus.h"
#include "src/com/PrinterInfo.h"
#include "src/com/TavReplies.h"
#include "support/HostileInput.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace TavConnection_info_hostile_test {

using namespace tavrel;
using tavsim::EngineIo;
using tavsim::TavPrinterEngine;

namespace {

constexpr int kInputs = 3000;

void setFlag(TavPrinterEngine& printer, int flag)
{
    const FlagPosition at = kFlagPositions[static_cast<std::size_t>(flag)];
    printer.setBit(static_cast<tavsim::Word>(at.word), at.bit, true);
}

std::unique_ptr<TavConnection> open(TavPrinterEngine& printer)
{
    std::unique_ptr<TavConnection> c(TavConnection::build(std::make_unique<EngineIo>(printer, "?modelId=35")));
    EXPECT_TRUE(c && c->open());
    return c;
}

std::string nextWithText(tavtest::HostileInputs& inputs)
{
    for (;;) {
        std::string s = inputs.next();
        if (tavsim::hasText(s))
            return s;
    }
}

bool digitsField(const std::map<std::string, std::string>& values, const char* key, uint32_t* out)
{
    const auto it = values.find(key);
    return it != values.end() && info::digitsOnly(it->second, out);
}

} // namespace

TEST(TavConnectionInfoHostile, RibbonRepliesFillOnlyWhatTheySay)
{
    TavPrinterEngine printer;
    std::unique_ptr<TavConnection> c = open(printer);
    const std::vector<std::string> samples = {
        "label: YMCKO ribbon\nzone: EU\ntype: 0\nqty: 300\ncount: 120\nprogress: 40\nref: R1\nk7: 7\n"
        "date: 86400\ntavsn: RS1\nm3: M3\n",
        "label: Film\nzone: EU\ntype: 2000\nqty: 500\ncount: 450\nref: F1\nk7: 8\ndate: 0\n",
        "date: 253402300799\ntype: 4294967295\nqty: 4294967296\n",
        "ymcko",
        "ERROR CDE",
    };
    static const std::regex dateForm(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d GMT)");
    std::map<int, int> seen;
    tavtest::forEachHostileInput(samples, kInputs, [&](const std::string& input) {
        if (!tavsim::hasText(input))
            return;
        tavsim::answer(printer, "Rrt;all", input);
        tavsim::answer(printer, "Rrt;progress", "7" + input.substr(0, input.size() / 3));
        ColorRibbonInfo info;
        info.capacity = 12345; // every field is reset first
        const int rc = c->getRibbonInfo(&info, TAVREL_CACHE_REFRESH);
        ++seen[rc];
        ASSERT_TRUE(rc == TAVREL_RC_OK || rc == TAVREL_RC_EUNDEFINED || rc == TAVREL_RC_PRINTER_EREPLY) << rc;
        const std::string text = tavsim::asReceived(input, 2048);
        if (tavreply::isError(text.c_str())) {
            ASSERT_EQ(rc, TAVREL_RC_PRINTER_EREPLY);
            return;
        }
        if (rc != TAVREL_RC_OK || text.find('\n') == std::string::npos) {
            ASSERT_EQ(info.capacity, rc == TAVREL_RC_OK ? 0 : info.capacity);
            return;
        }
        std::map<std::string, std::string> values;
        ASSERT_TRUE(tavreply::parseKeyValueReply(text.c_str(), &values));
        const auto textOf = [&](const char* key) {
            const auto it = values.find(key);
            return it == values.end() ? std::string() : it->second;
        };
        EXPECT_EQ(info.description, textOf("label"));
        EXPECT_EQ(info.zone, textOf("zone"));
        EXPECT_EQ(info.productCode, textOf("ref"));
        EXPECT_EQ(info.serialNumber, textOf("tavsn"));
        EXPECT_EQ(info.internalCode, textOf("m3"));
        uint32_t n = 0;
        EXPECT_EQ(info.type, digitsField(values, "type", &n) ? static_cast<int32_t>(n) : -1);
        EXPECT_EQ(info.capacity, digitsField(values, "qty", &n) ? static_cast<int32_t>(n) : 0);
        EXPECT_EQ(info.remaining, digitsField(values, "count", &n) ? static_cast<int32_t>(n) : 0);
        EXPECT_EQ(info.batchNumber, digitsField(values, "k7", &n) ? n : 0u);
        if (digitsField(values, "progress", &n)) {
            EXPECT_EQ(info.progress, static_cast<int32_t>(n));
        }
        // The date is either empty or a whole, well-formed date.
        EXPECT_TRUE(info.buildAt.empty() || std::regex_match(info.buildAt, dateForm)) << info.buildAt;
        EXPECT_EQ(info.buildAt.empty(), textOf("date").empty() || textOf("date").size() > 19 ||
                                            textOf("date").find_first_not_of("0123456789") != std::string::npos ||
                                            std::stoull(textOf("date")) > 253402300799ull)
            << textOf("date");
    });
    EXPECT_GT(seen[TAVREL_RC_OK], kInputs / 4);
}

TEST(TavConnectionInfoHostile, CleaningCountersStayConsistentWithTheirReplies)
{
    TavPrinterEngine printer;
    std::unique_ptr<TavConnection> c = open(printer);
    const std::vector<std::string> samples = {
        "rem_advised: 300\nadvised: 1000\nmandatory: 1500\nlast_periodic: 1700\nperiodic_global: 4\n"
        "advanced_global: 1\n",
        "inserted_head: 1200\ninserted_total: 1300",
        "ERROR CDE",
        "last_periodic: 2147483648\nadvised 1\ninserted_head: 4294967295",
    };
    // The older printers' replies are hostile too.
    const std::vector<std::string> oldSamples = {"900", "1000 1500", "1600 ", "-2147483649", "ERROR"};
    tavtest::HostileInputs oldReplies(oldSamples, 99);
    std::map<int, int> seen;
    tavtest::forEachHostileInput(samples, kInputs, [&](const std::string& input) {
        if (!tavsim::hasText(input))
            return;
        // One reply hostile, the other a good one or hostile too.
        const bool cleanFirst = input.size() % 2 == 0;
        tavsim::answer(printer, "Rco;clean", cleanFirst ? input : samples[0]);
        tavsim::answer(printer, "Rco;card", cleanFirst ? samples[1] : input);
        for (const char* cmd : {"Rco;c", "Rco;n", "Rco;clp", "Rco;s;1", "Rco;r", "Rco;cnac"})
            tavsim::answer(printer, cmd, nextWithText(oldReplies));
        CleaningInfo info;
        const int rc = c->getCleaningInfo(&info, TAVREL_CACHE_REFRESH);
        ++seen[rc];
        // 2: a reply without any pair (the exchange's count, nothing filled).
        ASSERT_TRUE(rc == TAVREL_RC_OK || rc == 2 || rc == TAVREL_RC_EUNDEFINED) << rc;
        if (rc == 2) {
            ASSERT_EQ(info, CleaningInfo());
        }
        const std::string clean = tavsim::asReceived(cleanFirst ? input : samples[0], 1024);
        const std::string card = tavsim::asReceived(cleanFirst ? samples[1] : input, 1024);
        if (rc != TAVREL_RC_OK || tavreply::isError(clean.c_str()) || tavreply::isError(card.c_str()))
            return;
        // The counters of the newer printers relate as their rule says, in wrapping arithmetic.
        EXPECT_EQ(static_cast<uint32_t>(info.cardCount),
                  static_cast<uint32_t>(info.totalCardCount) - static_cast<uint32_t>(info.cardCountAtLastCleaning));
        EXPECT_EQ(static_cast<uint32_t>(info.cardCountBeforeWarrantyLost),
                  static_cast<uint32_t>(info.warrantyLostThreshold) - static_cast<uint32_t>(info.warningThreshold) +
                      static_cast<uint32_t>(info.cardCountBeforeWarning));
    });
    EXPECT_GT(seen[TAVREL_RC_OK], kInputs / 4);
}

TEST(TavConnectionInfoHostile, DescriptionAndNetworkTextsAreKeptWithinTheirReplies)
{
    TavPrinterEngine printer;
    setFlag(printer, 9);  // Ethernet
    setFlag(printer, 22); // LCD panel
    std::unique_ptr<TavConnection> c = open(printer);
    const std::vector<std::string> samples = {"35", "F1.2.3", "SN0042", "EU", "192.168.1.10", "00:11:22:33:44:55",
                                              "ERROR CDE", "  L1.0  "};
    const char* const commands[] = {"Rtp;d", "Rfv",  "Rsn",  "Rkn",  "Rzp",  "Clcd;Rfv", "Clcd;Rbmp",
                                    "Rip",   "Renm", "Regw", "Rmip", "Rmac"};
    tavtest::HostileInputs replies(samples, 5);
    for (int i = 0; i < kInputs / 3; ++i) {
        std::map<std::string, std::string> sent;
        for (const char* cmd : commands) {
            sent[cmd] = nextWithText(replies);
            tavsim::answer(printer, cmd, sent[cmd]);
        }
        PrinterInfo info;
        const int rc = c->getInfo(&info, TAVREL_CACHE_REFRESH);
        ASSERT_EQ(rc, TAVREL_RC_OK);
        // Texts come from 32-byte replies: at most 31 bytes, no NUL inside.
        for (const auto& [field, cmd] : std::vector<std::pair<std::string*, const char*>>{
                 {&info.firmwareVersion, "Rfv"},
                 {&info.serialNumber, "Rsn"},
                 {&info.printHeadKitNumber, "Rkn"},
                 {&info.zone, "Rzp"},
                 {&info.lcdFwVersion, "Clcd;Rfv"},
                 {&info.lcdGraphVersion, "Clcd;Rbmp"}}) {
            // The panel's versions are asked only when the status says it is fitted
            // (a hostile text may move where the status block is read from).
            const bool asked = info.hasLcd || std::string(cmd).rfind("Clcd;", 0) != 0;
            ASSERT_EQ(*field, asked ? tavsim::asReceived(sent[cmd], 32) : std::string()) << cmd;
        }
        EXPECT_EQ(info.modelId, info::leadingNumber(tavsim::asReceived(sent["Rtp;d"], 32)));

        NetworkInterfaceInfo net;
        // A NUL inside a hostile text moves where the status block is read
        // from: the words may then deny the interface.
        const int netRc = c->getNetworkInterfaceInfo(&net, TAVREL_NETWORK_INTERFACE_WIRED);
        ASSERT_TRUE(netRc == TAVREL_RC_OK || netRc == TAVREL_RC_EDISABLED) << netRc;
        if (netRc != TAVREL_RC_OK) {
            EXPECT_EQ(net, NetworkInterfaceInfo());
            continue;
        }
        EXPECT_EQ(net.ip, tavsim::asReceived(sent["Rip"], 32));
        EXPECT_EQ(net.mac, tavsim::asReceived(sent["Rmac"], 32));
        EXPECT_LE(net.gateway.size(), 31u);
    }
}

} // namespace TavConnection_info_hostile_test
