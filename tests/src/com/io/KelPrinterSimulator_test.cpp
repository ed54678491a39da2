// A short self-test of the simulated second-family printer's print side:
// command and test-card frames, a panel-sized transfer frame, and the status
// script with plain sockets.
#include "peers/kel/KelPrinterSimulator.h"
#include "support/Elapsed.h"
#include "support/LoopbackClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace KelPrinterSimulator_test {

using namespace std::string_literals;
using kelsim::Fault;
using kelsim::KelPrinterSimulator;
using kelsim::replyHeader;
using tavtest::roundTrip;

namespace {

std::string frame(char code, const std::string& payload)
{
    return replyHeader(code, static_cast<uint32_t>(payload.size())) + payload;
}

const std::string kStatusRead = "\x1c\x54\0\0\0\x3c"s;
const std::string kStartPrint = frame('P', "\x1b>");

unsigned char statusByte(uint16_t port, std::size_t index)
{
    const std::string reply = roundTrip(port, kStatusRead);
    return reply.size() > 6 + index ? static_cast<unsigned char>(reply[6 + index]) : 0xFF;
}

/// Reads the status until `bit` of byte 0 is `on`; false after 3 s.
bool pollBit(uint16_t port, unsigned char bit, bool on)
{
    return tavtest::waitUntil([&] { return ((statusByte(port, 0) & bit) != 0) == on; });
}

} // namespace

TEST(KelSimulatorPrinting, AnswersCommandTestCardAndPanelFrames)
{
    KelPrinterSimulator sim;
    // A panel's transfer frame: 26 bytes of command and 2048 x 1300 bytes.
    const std::string panel = "\x1bJ"s + std::string(24, '\0') + std::string(2048 * 1300, '\x5a');
    ASSERT_EQ(panel.size(), 2662426u);
    EXPECT_EQ(roundTrip(sim.port(), frame('P', panel)), replyHeader('P', 0));
    EXPECT_EQ(sim.requests().back().payload, panel);
    sim.setRecordedPayload(2);
    EXPECT_EQ(roundTrip(sim.port(), frame('P', panel)), replyHeader('P', 0));
    EXPECT_EQ(sim.requests().back().payload, "\x1bJ");
    EXPECT_EQ(sim.requests().back().length, panel.size());
    sim.setRecordedPayload(SIZE_MAX);
    EXPECT_EQ(roundTrip(sim.port(), frame('x', "A,U.")), replyHeader('x', 0));
    EXPECT_EQ(sim.requests().back().payload, "A,U.");

    sim.addFault(Fault{Fault::WrongCode, 'x', 'P', 1});
    EXPECT_EQ(roundTrip(sim.port(), frame('x', "X.")), replyHeader('P', 0));
    sim.setReplyHook([](const kelsim::Request& r, const std::string& reply) {
        return r.code == 'x' ? reply.substr(0, 5) : reply;
    });
    EXPECT_EQ(roundTrip(sim.port(), frame('x', "Y.")), replyHeader('x', 0).substr(0, 5));
    EXPECT_EQ(roundTrip(sim.port(), kStartPrint), replyHeader('P', 0));
}

TEST(KelSimulatorPrinting, StatusScriptPlaysReadyPrintingAndError)
{
    constexpr unsigned char kIrdy = KelPrinterSimulator::kIrdy;
    constexpr unsigned char kMprt = KelPrinterSimulator::kMprt;
    constexpr unsigned char kMerr = KelPrinterSimulator::kMerr;
    KelPrinterSimulator sim;
    const uint16_t port = sim.port();

    // IRDY after two reads; never.
    sim.setStatusScript({.irdyAfterReads = 2});
    EXPECT_EQ(statusByte(port, 0) & kIrdy, 0);
    EXPECT_EQ(statusByte(port, 0) & kIrdy, 0);
    EXPECT_EQ(statusByte(port, 0) & kIrdy, kIrdy);
    EXPECT_EQ(sim.statusReads(), 3);
    sim.setStatusScript({.irdyAfterReads = -1});
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(statusByte(port, 0) & kIrdy, 0);

    // MERR from the second read on.
    sim.setStatusScript({.errorAtRead = 1});
    EXPECT_EQ(statusByte(port, 0) & kMerr, 0);
    EXPECT_EQ(statusByte(port, 0) & kMerr, kMerr);
    sim.setByte('T', 0, KelPrinterSimulator::kMrdy);

    // Printing for a while after the start frame, then the card waits to be
    // taken out. One block shows both bytes: only a machine stalled for the
    // whole printing time would miss it printing.
    sim.setStatusScript({.printingMs = 2000, .byte41AfterPrinting = 2});
    EXPECT_EQ(statusByte(port, 0) & kMprt, 0);
    roundTrip(port, kStartPrint);
    const std::string printing = roundTrip(port, kStatusRead);
    ASSERT_GT(printing.size(), 6u + 41u);
    EXPECT_EQ(printing[6] & kMprt, kMprt);
    EXPECT_EQ(printing[6 + 41], 0);
    EXPECT_TRUE(pollBit(port, kMprt, false));
    EXPECT_EQ(statusByte(port, 41), 2);

    // Printing that never ends; printing that ends at once.
    sim.setByte('T', 41, 0);
    sim.setStatusScript({.printingMs = -1});
    roundTrip(port, kStartPrint);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(statusByte(port, 0) & kMprt, kMprt);
    sim.setStatusScript({.printingMs = 0, .byte41AfterPrinting = 1});
    roundTrip(port, kStartPrint);
    EXPECT_EQ(statusByte(port, 0) & kMprt, 0);
    EXPECT_EQ(statusByte(port, 41), 1);
}

TEST(KelSimulatorPrinting, OnlyAPrinterResetTakesItDown)
{
    KelPrinterSimulator sim;
    sim.setResetBehaviour(500, true);
    // A card's reset at the start of each card: the printer stays up.
    EXPECT_EQ(roundTrip(sim.port(), frame('P', "\x1b@1.")), replyHeader('P', 0));
    EXPECT_EQ(roundTrip(sim.port(), kStatusRead).size(), 6u + KelPrinterSimulator::kStatusSize);
    // The printer's reset: refused connections while it restarts.
    EXPECT_EQ(roundTrip(sim.port(), frame('P', "\x1b@2.")), replyHeader('P', 0));
    EXPECT_TRUE(tavtest::waitUntil([&] { return roundTrip(sim.port(), kStatusRead) == "<refused>"; }));
}

} // namespace KelPrinterSimulator_test
