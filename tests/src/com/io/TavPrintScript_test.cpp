// The simulated main-family printer taking print jobs: job data inside
// requests, the claim flag script, timed changes, and the same job sent by
// the library's transports (in memory and over TCP).
#include "peers/tav/EngineIo.h"
#include "peers/tav/PrintScript.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/HardwareStatus.h"
#include "src/com/TavConnection.h"
#include "support/Elapsed.h"
#include "support/TavSimulatedTest.h"
#include "tavrel/tavrel_flags.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::string_literals;
using tavsim::BitChange;
using tavsim::PrintScript;
using tavsim::TavPrinterEngine;

namespace {

std::string framed(const std::string& cmd)
{
    return "\x1b" + cmd + "\r" + '\0';
}

std::string textOf(const std::string& reply)
{
    return reply.substr(0, reply.find('\0'));
}

// A job in two parts: its binary block holds NUL, CR, ESC and '<' bytes.
const std::string kHead = "\x1bPcla;1\r<HEADER><BINARY Size=5>\0\r\x1b<>"
                          "</BINARY>\x1bPsync;1\r"s;
const std::string kTail = "\x1bPcla;0\r<END>"s;
const std::string kWhole = "<HEADER><BINARY Size=2>\0\r</BINARY><END>"s;

PrintScript::Options timing(int claimMs, int releaseMs, bool alreadyOn = false)
{
    PrintScript::Options o;
    o.claimMs = claimMs;
    o.releaseMs = releaseMs;
    o.claimAlreadyOn = alreadyOn;
    return o;
}

bool claimed(TavPrinterEngine& e)
{
    return (e.word(tavsim::INF) >> PrintScript::kClaimBit) & 1;
}

/// Reads the status until the claim flag is `wanted`.
bool pollClaim(TavPrinterEngine& e, bool wanted)
{
    return tavtest::waitUntil(
        [&] {
            e.handle("");
            return claimed(e) == wanted;
        });
}

} // namespace

TEST(TavSimulatorJobData, CommandsAfterTheFramedOnesAreAnsweredInOrder)
{
    TavPrinterEngine e;
    // Framed commands, job data whose last command is a write, then a read
    // written after the transport's NUL: the reply is the read's.
    const auto outcome = e.handle(framed("Rok") + "<HEADER>\x1bPcim;M\r\x1bPl;a;=;4\r<END>"s + '\0' + framed("Rl;y"));
    EXPECT_EQ(textOf(outcome.bytes), "4");
    EXPECT_EQ(e.setting("Rcim;1;1;1"), "M");
    EXPECT_EQ(e.commands(), (std::vector<std::string>{"Rok"})) << "the capture keeps the framed commands";
    // Raw data that starts with a tag is job data too; other raw data is not.
    EXPECT_EQ(textOf(e.handle(kWhole + '\0' + framed("Rfv")).bytes), "F1.2.3");
    EXPECT_EQ(textOf(e.handle("\x1c\x6e\0\0\0\0"s).bytes), "");
    // The knob of the last command applies.
    e.setStep("Rfv", tavtest::closed());
    EXPECT_EQ(e.handle(kWhole + '\0' + framed("Rfv")).action, tavsim::Outcome::Close);
}

TEST(TavSimulatorJobData, TimedActionsRunAtTheFirstRequestWhenDue)
{
    TavPrinterEngine e;
    std::vector<int> ran;
    e.schedule(0, [&](TavPrinterEngine&) { ran.push_back(1); });
    e.schedule(40, [&](TavPrinterEngine&) { ran.push_back(2); });
    e.handle("");
    EXPECT_EQ(ran, (std::vector<int>{1}));
    EXPECT_EQ(e.scheduled(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    e.handle("");
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    e.schedule(0, [&](TavPrinterEngine&) { ran.push_back(3); });
    e.cancelScheduled();
    e.settle();
    EXPECT_EQ(ran.size(), 2u);

    // Without status blocks a reply is its text, NUL and filler.
    e.setStatusBlocks(false);
    EXPECT_EQ(e.handle(framed("Rok")).bytes, "OK\0\xfe\xff"s);
    EXPECT_EQ(e.handle("").bytes, "\0\xfe\xff"s);
}

TEST(TavPrintScript, ClaimsAfterTheHeadAndReleasesAfterTheTail)
{
    TavPrinterEngine e;
    PrintScript print(e);
    e.handle(kHead + '\0');
    EXPECT_TRUE(claimed(e)) << "the head's own reply shows the claim";
    EXPECT_TRUE(print.inProgress());
    e.handle(kTail + '\0');
    EXPECT_FALSE(claimed(e));
    ASSERT_EQ(print.jobs().size(), 1u);
    const PrintScript::Job job = print.jobs()[0];
    EXPECT_EQ(job.head, kHead);
    EXPECT_EQ(job.tail, kTail);
    EXPECT_TRUE(job.claimed);
    EXPECT_EQ(job.commands, (std::vector<std::string>{"Pcla;1", "Psync;1", "Pcla;0"}));
    EXPECT_FALSE(print.inProgress());
}

TEST(TavPrintScript, ClaimAndReleaseTimings)
{
    constexpr int kNever = PrintScript::kNever;
    struct Case {
        const char* name;
        PrintScript::Options options;
        bool onAtHead;     // in the head's reply
        bool onLater;      // once what is scheduled has run
        bool onAtTail;     // in the tail's reply
        bool onAfterTail;  // once what is scheduled has run
    };
    const Case cases[] = {
        {"at once", timing(0, 0), true, true, false, false},
        {"claim after 30 ms", timing(30, 0), false, true, false, false},
        {"never claimed", timing(kNever, 0), false, false, false, false},
        {"already on", timing(kNever, 0, true), true, true, false, false},
        {"release after 30 ms", timing(0, 30), true, true, true, false},
        {"never released", timing(0, kNever), true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TavPrinterEngine e;
        PrintScript print(e, c.options);
        e.handle(kHead + '\0');
        EXPECT_EQ(claimed(e), c.onAtHead);
        if (c.onLater != c.onAtHead) {
            EXPECT_TRUE(pollClaim(e, c.onLater));
        }
        EXPECT_EQ(e.scheduled(), 0u);
        EXPECT_EQ(claimed(e), c.onLater);
        e.handle(kTail + '\0');
        EXPECT_EQ(claimed(e), c.onAtTail);
        if (c.onAfterTail != c.onAtTail) {
            EXPECT_TRUE(pollClaim(e, c.onAfterTail));
        }
        EXPECT_EQ(e.scheduled(), 0u);
        EXPECT_EQ(print.jobs().size(), 1u);
    }
}

TEST(TavPrintScript, StatusBitsChangeWhenAJobEnds)
{
    const std::vector<BitChange> after = {PrintScript::errorAfterJob(), PrintScript::printedOnErrorAfterJob(17)};
    {
        // With the claim: when the flag falls.
        TavPrinterEngine e;
        PrintScript::Options o = timing(0, 30);
        o.afterJob = after;
        PrintScript print(e, o);
        e.handle(kHead + '\0');
        e.handle(kTail + '\0');
        EXPECT_EQ(e.word(tavsim::ERR), 0u);
        EXPECT_TRUE(pollClaim(e, false));
        EXPECT_EQ(e.word(tavsim::ERR), 1u << 27);
        EXPECT_EQ(e.word(tavsim::WAR), 1u << 17);
    }
    // A job in one part, followed by "Rfv" in the same exchange: at once; the
    // reply waits for the printing.
    TavPrinterEngine e;
    PrintScript::Options o;
    o.processingMs = 25;
    o.afterJob = {PrintScript::needsActionAfterJob()};
    PrintScript print(e, o);
    const auto outcome = e.handle(kWhole + '\0' + framed("Rfv"));
    EXPECT_EQ(textOf(outcome.bytes), "F1.2.3");
    EXPECT_EQ(outcome.delayMs, 25);
    EXPECT_EQ(e.word(tavsim::WAR), 1u << 15);
    ASSERT_EQ(print.jobs().size(), 1u);
    EXPECT_EQ(print.jobs()[0].head, "");
    EXPECT_EQ(print.jobs()[0].tail, kWhole);
    EXPECT_FALSE(print.jobs()[0].claimed);
    // Commands alone are no job.
    e.handle(framed("Psid;2;180") + framed("Pcim;F"));
    EXPECT_EQ(print.jobs().size(), 1u);
}

namespace {

/// A main-family connection to the simulated printer: in memory or over TCP.
struct Link {
    const char* name;
    std::function<std::unique_ptr<tavrel::TavConnection>(tavsim::TavPrinterSimulator&, const std::string& query)> open;
};

const Link kLinks[] = {
    {"memory",
     [](tavsim::TavPrinterSimulator& sim, const std::string& query) {
         return std::unique_ptr<tavrel::TavConnection>(
             tavrel::TavConnection::build(std::make_unique<tavsim::EngineIo>(sim.engine(), "?" + query)));
     }},
    {"tcp",
     [](tavsim::TavPrinterSimulator& sim, const std::string& query) {
         std::unique_ptr<tavrel::TavConnection> c(
             tavrel::TavConnection::build(tavrel::TavConnectionIo::build(sim.uri("?type=tavrel&" + query))));
         if (c && c->open())
             c->tavIo()->ioSetSessionManagementOn(false);
         return c;
     }},
};

/// Reads the status as the print session does until flag 52 is `wanted`;
/// false after 3 s.
bool waitClaimFlag(tavrel::TavConnection& c, bool wanted)
{
    tavrel::TavHwStatus status;
    return tavtest::waitUntil(
        [&] {
            return c.getStatus(&status, tavrel::Connection::STATUS_INTERNAL) == 0 &&
                   status.isOn(TAVREL_FLAG_INF_31) == wanted;
        },
        tavtest::kLoadSlackMs, 20);
}

} // namespace

TEST(TavPrintScript, TakesJobsFromTheLibrarysTransports)
{
    for (const Link& link : kLinks) {
        SCOPED_TRACE(link.name);
        tavsim::TavPrinterSimulator sim;
        PrintScript print(sim.engine(), timing(50, 0));
        auto c = link.open(sim, "modelId=35");
        ASSERT_TRUE(c);
        char reply[64] = {};

        // The claim hand-shake.
        ASSERT_EQ(c->write(kHead.data(), kHead.size(), 3000), static_cast<int>(kHead.size()));
        EXPECT_TRUE(waitClaimFlag(*c, true));
        ASSERT_EQ(c->write(kTail.data(), kTail.size(), 3000), static_cast<int>(kTail.size()));
        EXPECT_TRUE(waitClaimFlag(*c, false));
        ASSERT_EQ(print.jobs().size(), 1u);
        EXPECT_EQ(print.jobs()[0].prn(), kHead + kTail);

        // The printing mode and a test card.
        EXPECT_EQ(c->sendCommand("Ppmode;1", reply, sizeof reply, 3000), 2);
        tavrel::TavHwStatus status;
        EXPECT_EQ(c->getStatus(&status, tavrel::Connection::STATUS_FRESH), 0);
        EXPECT_TRUE(status.isOn(TAVREL_FLAG_CFG_16));
        EXPECT_EQ(c->sendCommand("St", reply, sizeof reply, 3000), 2);
        EXPECT_STREQ(reply, "OK");
    }
}

TEST(TavPrintScript, AJobWithoutStatusGoesOutWholeAndIsAnsweredThroughRfv)
{
    for (const Link& link : kLinks) {
        SCOPED_TRACE(link.name);
        tavsim::TavPrinterSimulator sim;
        sim.engine().setStatusBlocks(false);
        PrintScript print(sim.engine());
        auto c = link.open(sim, "modelId=35&disableStatus=1");
        ASSERT_TRUE(c);
        EXPECT_FALSE(c->tavIo()->ioIsReadStatusEnabled());
        char reply[64] = {};
        ASSERT_EQ(c->sendCommand("Rfv", reply, sizeof reply, 3000), 6);
        ASSERT_EQ(c->write(kWhole.data(), kWhole.size(), 3000), static_cast<int>(kWhole.size()));
        ASSERT_EQ(c->sendCommand("Rfv", reply, sizeof reply, 3000), 6);
        EXPECT_STREQ(reply, "F1.2.3");
        EXPECT_FALSE(c->tavIo()->ioIsReadStatusEnabled()) << "no reply carried a status block";
        ASSERT_EQ(print.jobs().size(), 1u);
        EXPECT_EQ(print.jobs()[0].tail, kWhole);

        // A Vostral 2: the batch's ribbon word is kept for "Rr;a".
        auto vostral = link.open(sim, "modelId=48");
        ASSERT_TRUE(vostral);
        EXPECT_TRUE(vostral->tavIo()->ioIsVostral());
        const std::string batch = "\x1bPcim;M\r\x1bPr;ymckos\r";
        EXPECT_EQ(vostral->blockingWrite(batch.data(), batch.size(), 3000), static_cast<int>(batch.size()));
        EXPECT_EQ(sim.engine().setting("Rr;a"), "ymckos");
        EXPECT_EQ(sim.engine().setting("Rcim;1;1;1"), "M");
    }
}
