// A short self-test of the simulated main-family printer: request parsing,
// session rules, knobs, and the TCP front end with plain sockets.
#include "peers/tav/TavPrinterSimulator.h"
#include "support/Elapsed.h"
#include "support/LoopbackClient.h"
#include "support/TavSimulatedTest.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace TavPrinterSimulator_test {

using namespace std::string_literals;
using tavsim::ClientEnd;
using tavsim::RequestKind;
using tavsim::Step;
using tavsim::TavPrinterEngine;
using tavtest::connectLoopback;
using tavtest::replyWith;
using tavtest::roundTrip;

namespace {

std::string textOf(const std::string& reply)
{
    return reply.substr(0, reply.find('\0'));
}

std::string framed(const std::string& cmd)
{
    return "\x1b" + cmd + "\r" + '\0';
}

} // namespace

// parse sorts a request by its bytes. Empty bytes are a status read, and unframed bytes are raw
// data. ESC-framed commands are listed in order; bytes after a command's CR and before any NUL are
// kept as its raw data.
TEST(TavSimulatorEngine, ParsesStatusReadsFramedCommandsAndRawData)
{
    EXPECT_EQ(TavPrinterEngine::parse("").kind, RequestKind::Status);
    const auto raw = TavPrinterEngine::parse("\x1c\x6e\0\0\0\0"s);
    EXPECT_EQ(raw.kind, RequestKind::Raw);
    EXPECT_EQ(raw.raw.size(), 6u);
    const auto two = TavPrinterEngine::parse(framed("Psid;5;45") + framed("Rok"));
    EXPECT_EQ(two.kind, RequestKind::Command);
    EXPECT_EQ(two.commands, (std::vector<std::string>{"Psid;5;45", "Rok"}));
    const auto withData = TavPrinterEngine::parse("\x1b" "Df;3\r" "\x01\x02\x03"s);
    EXPECT_EQ(withData.commands, (std::vector<std::string>{"Df;3"}));
    EXPECT_EQ(withData.raw, "\x01\x02\x03");
    // ESC followed at once by NUL still yields one command, an empty one.
    EXPECT_EQ(TavPrinterEngine::parse("\x1b\0"s).commands, (std::vector<std::string>{""}));
}

TEST(TavSimulatorEngine, RepliesCarryTextNulFillerAndTheBlock)
{
    TavPrinterEngine e;
    e.setWord(tavsim::CFG, 0x11223344);
    e.setSession(0x0102);
    e.setExtensionCount(1);
    e.setWord(tavsim::EX1, 0xA1A2A3A4);
    // The CFG word set above appears right after the first byte, most significant byte first. The
    // session 0x0102 appears as 01 02, and EX1 fills the last four bytes.
    const std::string block = "\x10\x11\x22\x33\x44"s + std::string(12, '\0') + "\x02\x01\x02\x04\xA1\xA2\xA3\xA4"s;
    EXPECT_EQ(e.statusBlock(), block);
    // Each reply is its text, a NUL, the filler bytes 0xfe 0xff, then the status block; a status
    // read has empty text.
    EXPECT_EQ(e.handle(framed("Rok")).bytes, "OK\0\xfe\xff"s + block);
    EXPECT_EQ(e.handle("").bytes, "\0\xfe\xff"s + block);
    // Rpst answers the status words as 40 hex digits, five 8-digit words: CFG first, EX1 last, and
    // zeros between.
    EXPECT_EQ(textOf(e.handle(framed("Rpst")).bytes), "11223344000000000000000000000000A1A2A3A4");
    EXPECT_EQ(textOf(e.handle(framed("Rtp")).bytes), "Tavrel Norvane");
    EXPECT_EQ(textOf(e.handle(framed("Huh")).bytes), "ERROR CDE");
    // The reply key "Rem;" is a prefix and serves "Rem;1" as well.
    e.setReply("Rem;", "0");
    EXPECT_EQ(textOf(e.handle(framed("Rem;1")).bytes), "0");
    // The handler is asked first. A nullopt lets the ordinary reply stand, so "Roem" keeps its
    // usual answer.
    e.setHandler([](TavPrinterEngine&, const std::string& cmd) -> std::optional<std::string> {
        if (cmd == "Rok")
            return "HANDLED";
        return std::nullopt;
    });
    EXPECT_EQ(textOf(e.handle(framed("Rok")).bytes), "HANDLED");
    EXPECT_EQ(textOf(e.handle(framed("Roem")).bytes), "0");
}

// "Psid;id;timeout" takes the session. The same id again is accepted, another id is busy, id 0
// releases it, and an unreadable argument is a command error.
TEST(TavSimulatorEngine, SessionRulesBusyStuckStealAndExpiry)
{
    TavPrinterEngine e;
    EXPECT_EQ(textOf(e.handle(framed("Psid;100;30")).bytes), "OK");
    EXPECT_EQ(e.session(), 100);
    EXPECT_EQ(e.sessionTimeout(), 30);
    EXPECT_EQ(textOf(e.handle(framed("Psid;100;30")).bytes), "OK");
    EXPECT_EQ(textOf(e.handle(framed("Psid;200;30")).bytes), "ERROR BUSY");
    EXPECT_EQ(e.session(), 100);
    EXPECT_EQ(textOf(e.handle(framed("Psid;0;30")).bytes), "OK");
    EXPECT_EQ(e.session(), 0);
    EXPECT_EQ(textOf(e.handle(framed("Psid;x")).bytes), "ERROR CDE");

    // A stuck printer answers OK but keeps its session at 0.
    e.setStuck(true);
    EXPECT_EQ(textOf(e.handle(framed("Psid;300;30")).bytes), "OK");
    EXPECT_EQ(e.session(), 0);
    e.setStuck(false);

    // The steal shows only from the second request after it: the first status read still sees
    // session 0.
    e.setSteal(1, 777);
    e.handle("");
    EXPECT_EQ(e.session(), 0);
    e.handle("");
    EXPECT_EQ(e.session(), 777);

    e.setSession(0);
    // With a 50 ms expiry, the session taken with a time-out of 1 is gone after the 100 ms sleep.
    e.setSessionExpiry(50);
    e.handle(framed("Psid;400;1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    e.handle("");
    EXPECT_EQ(e.session(), 0);
}

// The two steps under "R" answer in turn, and the last one repeats. The exact key "Rtp" beats the
// shorter prefix. kAll serves whatever no other key matches; its noBlock drops the status block.
TEST(TavSimulatorEngine, StepsRunInOrderTheLastStaysAndTheLongestKeyWins)
{
    TavPrinterEngine e;
    Step a;
    a.text = "first";
    Step b;
    b.text = "second";
    e.setSteps("R", {a, b});
    Step exact;
    exact.text = "exact";
    e.setStep("Rtp", exact);
    Step all;
    all.noBlock = true;
    e.setStep(TavPrinterEngine::kAll, all);
    EXPECT_EQ(textOf(e.handle(framed("Rok")).bytes), "first");
    EXPECT_EQ(textOf(e.handle(framed("Roem")).bytes), "second");
    EXPECT_EQ(textOf(e.handle(framed("Rok")).bytes), "second");
    EXPECT_EQ(textOf(e.handle(framed("Rtp")).bytes), "exact");
    // "Pps;1" matches no "R" key, so the global step applies and the reply has no block.
    EXPECT_EQ(e.handle(framed("Pps;1")).bytes, "OK\0\xfe\xff"s); // the global step
    EXPECT_EQ(e.handle("").bytes, "\0\xfe\xff"s);

    // clearKnobs removes the steps but keeps the capture, as the command list at the end shows.
    e.clearKnobs();
    Step close;
    close.closeWithoutReply = true;
    // A step on kStatusRead touches only status reads; the command right after is still answered.
    e.setStep(TavPrinterEngine::kStatusRead, close);
    EXPECT_EQ(e.handle("").action, tavsim::Outcome::Close);
    EXPECT_EQ(e.handle(framed("Rok")).action, tavsim::Outcome::Reply);
    EXPECT_EQ(e.commands(), (std::vector<std::string>{"Rok", "Roem", "Rok", "Rtp", "Pps;1", "Rok"}));
    // Two status reads were counted: the empty requests above, one answered without a block and
    // one closed.
    EXPECT_EQ(e.statusReads(), 2);
    e.clear();
    EXPECT_EQ(e.count(), 0u);
}

TEST(TavSimulatorTcp, AnswersManyClientsAndSurvivesResetsAndDowntime)
{
    tavsim::TavPrinterSimulator sim;
    const uint16_t port = sim.port();
    EXPECT_EQ(sim.uri("?type=tavrel"), "socket://127.0.0.1:" + std::to_string(port) + "?type=tavrel");

    std::vector<std::future<std::string>> replies;
    // Eighty clients connect at once. waitForCount then confirms that the engine recorded every
    // exchange.
    for (int i = 0; i < 80; ++i)
        replies.push_back(std::async(std::launch::async, [port] { return roundTrip(port, framed("Rok")); }));
    for (auto& r : replies)
        EXPECT_EQ(textOf(r.get()), "OK");
    EXPECT_TRUE(sim.engine().waitForCount(80, static_cast<int>(tavtest::kLoadSlackMs)));

    // A client that resets its connection before ending the request.
    const int fd = connectLoopback(port);
    ASSERT_GE(fd, 0);
    ::send(fd, "\x1bRok", 4, 0);
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
    ASSERT_TRUE(sim.engine().waitForCount(81, static_cast<int>(tavtest::kLoadSlackMs)));
    const auto last = sim.engine().exchanges().back();
    EXPECT_EQ(last.end, ClientEnd::Reset);
    EXPECT_EQ(last.in, "\x1bRok");
    // The simulator keeps serving after a reset.
    EXPECT_EQ(textOf(roundTrip(port, framed("Rok"))), "OK");

    sim.down();
    // While down, a connect is refused; up listens again on the same port.
    EXPECT_EQ(roundTrip(port, framed("Rok")), "<refused>");
    sim.up();
    EXPECT_EQ(sim.port(), port);
    const auto reply = roundTrip(port, framed("Rok"));
    EXPECT_EQ(textOf(reply), "OK");
    // The exchange's sent count equals the bytes the client received.
    EXPECT_EQ(sim.engine().exchanges().back().sent, reply.size());
}

// A silent step never replies, so the client is still waiting after 200 ms. Destroying the
// simulator ends the connection, and the client reads nothing.
TEST(TavSimulatorTcp, SilentConnectionsEndWhenTheSimulatorStops)
{
    auto sim = std::make_unique<tavsim::TavPrinterSimulator>();
    Step silent;
    silent.silent = true;
    sim->engine().setStep("Rok", silent);
    const uint16_t port = sim->port();
    auto pending = std::async(std::launch::async, [port] { return roundTrip(port, framed("Rok")); });
    ASSERT_TRUE(sim->engine().waitForCount(1, static_cast<int>(tavtest::kLoadSlackMs)));
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    sim.reset();
    EXPECT_EQ(pending.get(), "");
}

TEST(TavSimulatorEngine, KeepsTheSettingsItsWritesStore)
{
    TavPrinterEngine e;
    const auto read = [&](const std::string& cmd) { return textOf(e.handle(framed(cmd)).bytes); };
    // Each read answers the printer's own code until a write stores another.
    struct Case {
        const char* read;
        const char* initial;
        const char* write;
        const char* stored;
    };
    // Each row gives a read, its value before any write, a write and the value the read gives
    // after it. setting() reads the stored value without an exchange.
    const Case cases[] = {
        {"Rl;y", "10", "Pl;a;=;7", "7"},          {"Rc;y", "10", "Pc;a;=;12", "12"},
        {"Rc;k", "10", "Pc;k;=;3", "3"},          {"Rc;o", "10", "Pc;o;=;20", "20"},
        {"Reoic;k", "D", "Peoic;k;E", "E"},       {"Rkc;m", "0", "Pkc;m;a", "a"},
        {"Rcim;1;1;1", "F", "Pcim;M", "M"},       {"Rcem;1", "D", "Pcem;K", "K"},
        {"Rcrm;1", "R", "Pcrm;I", "I"},           {"Rmc;1", "af2", "Pmc;h", "h"},
        {"Rmt;1;1", "1", "Pmt;1;5", "5"},         {"Rmt;2;1", "2", "Pmt;2;cI", "cI"},
        {"Rmt;3;1", "3", "Pmt;3;7", "7"},         {"Rpmode", "0", "Ppmode;1", "1"},
        {"Rr;1;1;1", "0", "Pr;1050;t", "1050"},   {"Rr;a", "ymcko", "Pr;ymckos", "ymckos"},
        {"Rrw", "mblack", "Prw;rw custom", "rw custom"}, {"Rct", "0", "Pct;CR80 10mil", "CR80 10mil"},
        {"Rsk", "10", "Psk;4", "4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.read), c.initial) << c.read;
        EXPECT_EQ(read(c.write), "OK") << c.write;
        EXPECT_EQ(read(c.read), c.stored) << c.write;
        EXPECT_EQ(e.setting(c.read), c.stored);
    }
    // The older tray reads give the same trays in their long form; the
    // printing mode shows in CFG bit 16.
    EXPECT_EQ(read("Rcim"), "Card insertion mode (M)");
    EXPECT_EQ(read("Rcem"), "(K)");
    EXPECT_EQ(read("Rcrm"), "(I)");
    // The "Ppmode;1" row set CFG bit 16, so the word is 1 << 16; "Ppmode;0" clears it.
    EXPECT_EQ(e.word(tavsim::CFG), 1u << 16);
    read("Ppmode;0");
    EXPECT_EQ(e.word(tavsim::CFG), 0u);
    // Codes the printer does not know are refused.
    for (const char* refused : {"Pmc;-", "Ppmode;2", "Pcim;", "Pl;a;=;1;2"})
        EXPECT_EQ(read(refused), "ERROR CDE") << refused;
    EXPECT_EQ(e.setting("Rmc;1"), "h");
    EXPECT_EQ(e.setting("Rpmode"), "0");
    // A batch of framed writes stores each one.
    e.handle(framed("Psid;2;180") + framed("Pcim;B") + framed("Pr;3;t"));
    EXPECT_EQ(e.setting("Rcim;1;1;1"), "B");
    EXPECT_EQ(e.setting("Rr;1;1;1"), "3");
}

TEST(TavSimulatorEngine, AWriteTakesEffectOnlyWhenItsReplyAcceptsIt)
{
    TavPrinterEngine e;
    struct Case {
        const char* name;
        Step step;
        bool stored;
    };
    // A write is stored only when its reply, blanks trimmed, is exactly "OK". "OK!", an error word
    // or a closed connection leave the old value.
    const Case cases[] = {
        {"OK!", replyWith("OK!"), false},
        {"blanks around OK", replyWith(" OK \r\n"), true},
        {"error word", replyWith("ERROR CDE"), false},
        {"closed", tavtest::closed(), false},
    };
    int value = 1;
    for (const Case& c : cases) {
        e.setStep("Pl;a;=;", c.step);
        // Each case writes a fresh value (2, 3, 4, 5), so no case can pass on a value stored by an
        // earlier one.
        const std::string code = std::to_string(++value);
        e.handle(framed("Pl;a;=;" + code));
        EXPECT_EQ(e.setting("Rl;y") == code, c.stored) << c.name;
    }
    e.clearKnobs();
    // A knob on a read: "Rem;1" giving "2".
    e.setStep("Rem;1", replyWith("2"));
    EXPECT_EQ(textOf(e.handle(framed("Rem;1")).bytes), "2");
    // A foreign session keeps the printer.
    e.setBusy(7);
    EXPECT_EQ(textOf(e.handle(framed("Psid;1;5")).bytes), "ERROR BUSY");
}

} // namespace TavPrinterSimulator_test
