// The main-family print session against the simulated printer: the exact
// wire sequence of a job (locks, synchronisation, the claim hand-shake or the
// "Rfv" poll, restores), each way a job fails, the test card, and a job made
// by the real raster processor.
#include "peers/tav/EngineIo.h"
#include "peers/tav/PrintScript.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/TavConnection.h"
#include "src/com/io/TavConnectionIo.h"
#include "src/print/PrintExecutionData.h"
#include "src/Utils.h"
#include "src/print/TavPrintSession.h"
#include "support/BitmapFiles.h"
#include "support/Elapsed.h"
#include "support/FakeJobProcessor.h"
#include "support/LogCapture.h"
#include "support/TavSimulatedTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace TavPrintSession_test {

using namespace std::string_literals;
using tavrel::Face;
using tavrel::Panel;
using tavsim::BitChange;
using tavsim::PrintScript;

namespace {

/// The session with the raster processor replaced by a recording fake,
/// unless the test asks for the real one.
class Session : public tavrel::TavPrintSession {
public:
    Session(tavrel::TavConnection& connection, std::shared_ptr<tavtest::FakeJobRecord> fake)
        : TavPrintSession(connection), _fake(std::move(fake))
    {
    }
    tavprn::processor::IJobProcessor* getJobProcessor() const override
    {
        return _fake ? new tavtest::FakeJobProcessor(_fake) : TavPrintSession::getJobProcessor();
    }

private:
    std::shared_ptr<tavtest::FakeJobRecord> _fake;
};

const std::string kClaim = "\x1bPcla;1\r";
// The document's end as the raster processor writes it for a direct printer:
// the claim release, then the end tag.
const std::string kTail = "\x1bPsync;4;1\r</DOC>\x1bPsync;4;0\r\x1bPcla;0\r\x1bPsync;11;1\r<END>\x1bPsync;11;0\r";
const std::string kTailWithoutRelease = "\x1bPsync;4;1\r</DOC>\x1bPsync;4;0\r\x1bPsync;11;1\r<END>\x1bPsync;11;0\r";

/// One exchange as a line: "?" for a status read, else its framed commands
/// joined by " ", "+data" when job data follows them, and " Rfv" when a
/// "Rfv" was written behind the job in the same exchange.
std::vector<std::string> wire(const tavsim::TavPrinterEngine& engine)
{
    std::vector<std::string> out;
    for (const tavsim::Exchange& e : engine.exchanges()) {
        if (e.request.kind == tavsim::RequestKind::Status) {
            out.push_back("?");
            continue;
        }
        std::string line;
        for (const std::string& cmd : e.request.commands)
            line += (line.empty() ? "" : " ") + cmd;
        if (!e.request.raw.empty()) {
            line += line.empty() ? "+data" : " +data";
            std::string in = e.in;
            while (!in.empty() && in.back() == '\0')
                in.pop_back();
            if (in.size() > 5 && in.compare(in.size() - 5, 5, "\x1bRfv\r") == 0)
                line += " Rfv";
        }
        out.push_back(line);
    }
    return out;
}

/// The exchanges without the status reads: whether a read goes to the printer
/// or is answered from the status cache depends on how old the cached status
/// is, which a loaded machine changes. The commands are what a job promises.
std::vector<std::string> commands(std::vector<std::string> exchanges)
{
    exchanges.erase(std::remove(exchanges.begin(), exchanges.end(), "?"), exchanges.end());
    return exchanges;
}

/// The lines of `log` that hold `part`.
std::vector<std::string> matching(const std::vector<std::string>& lines, const std::string& part)
{
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.find(part) != std::string::npos)
            out.push_back(l);
    return out;
}

std::string bytesOf(const tavrel::PrnFile& prn)
{
    return std::string(reinterpret_cast<const char*>(prn.constData()), prn.size());
}

tavsim::Step closed()
{
    tavsim::Step s;
    s.closeWithoutReply = true;
    return s;
}

tavsim::Step replying(const std::string& text)
{
    tavsim::Step s;
    s.text = text;
    return s;
}

/// A printer on TCP, a connection to it and a session with a one-face job.
class TavPrintSessionTest : public ::testing::Test {
protected:
    void open(const std::string& query = "modelId=35", bool sessions = true)
    {
        session.reset();
        connection.reset(tavrel::TavConnection::build(tavrel::TavConnectionIo::build(sim.uri("?type=tavrel&" + query))));
        ASSERT_TRUE(connection && connection->open());
        connection->tavIo()->ioSetSessionManagementOn(sessions);
        session = std::make_unique<Session>(*connection, fake);
        ASSERT_TRUE(session->setBlankImage(Face::Front));
        session->settings().setForcedSetting("GRibbonType", "RC_YMCKO");
        sim.engine().clear();
        log.lines();
    }
    void TearDown() override
    {
        session.reset();
        connection.reset();
    }

    /// The PRN the session sent (the job is not touched after printExec).
    std::string sentPrn() { return bytesOf(*session->executionData()->prn()); }

    std::shared_ptr<tavtest::FakeJobRecord> fake = [] {
        auto f = std::make_shared<tavtest::FakeJobRecord>();
        f->before = kClaim;
        f->tail = kTail;
        return f;
    }();
    tavtest::LogCapture log{TAVREL_LOG_DEBUG};
    tavsim::TavPrinterSimulator sim;
    std::unique_ptr<tavrel::TavConnection> connection;
    std::unique_ptr<Session> session;
};

} // namespace


// ---- The claim hand-shake ----

TEST_F(TavPrintSessionTest, ClaimJobOnTheWire)
{
    PrintScript print(sim.engine());
    open();
    EXPECT_EQ(session->printExec(5000), 0);
    const std::vector<std::string> expected = {
        "Psid;2;45",                                  // session 2 reserved
        "Rem;1", "Pem;2",                             // the application's error management
        "Psid;2;180",                                 // the synchronisation: the session renewed
        "Pcla;1 Psync;1;0 +data",                     // the head ...
        "Pcla;0 Psync;11;1 +data",                    // ... the tail from the claim release on
        "Pem;0", "Psid;0;45",                         // restored, released
    };
    const std::vector<std::string> w = wire(sim.engine());
    EXPECT_EQ(commands(w), expected);
    EXPECT_EQ(w.front(), "?") << "the reservation reads the printer first";
    ASSERT_EQ(print.jobs().size(), 1u);
    const std::string prn = sentPrn();
    const std::size_t release = prn.rfind("\x1bPcla;0\r");
    EXPECT_EQ(print.jobs()[0].head, prn.substr(0, release));
    EXPECT_EQ(print.jobs()[0].tail, prn.substr(release));
    EXPECT_TRUE(print.jobs()[0].claimed);

    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(matching(lines, "printExec: Current session: ").size(), 1u);
    EXPECT_EQ(matching(lines, "First part of the PRN sent, waiting for Claim flag").size(), 1u);
    EXPECT_EQ(matching(lines, "Sending second part of the PRN to the printer").size(), 1u);
    EXPECT_EQ(matching(lines, "Waiting for the claim flag to be released").size(), 1u);
    EXPECT_EQ(matching(lines, "printExec: Current status: ").size(), 2u);
    EXPECT_TRUE(matching(lines, "TavPrintSession::printExec() =>").empty());

    // Printing again sends the whole job again.
    EXPECT_EQ(session->printExec(5000), 0);
    ASSERT_EQ(print.jobs().size(), 2u);
    EXPECT_EQ(print.jobs()[1].prn(), print.jobs()[0].prn());
}

TEST_F(TavPrintSessionTest, ClaimTimings)
{
    struct Case {
        const char* name;
        int claimMs;
        bool alreadyOn;
        int releaseMs;
        int budgetMs;
        int result;
    };
    const Case cases[] = {
        {"claimed at once", 0, false, 0, 5000, 0},
        {"claimed after 300 ms", 300, false, 0, 5000, 0},
        {"already claimed", PrintScript::kNever, true, 0, 5000, 0},
        {"released after 300 ms", 0, false, 300, 5000, 0},
        {"never claimed", PrintScript::kNever, false, 0, 800, TAVREL_RC_ETIMEOUT},
        {"never released", 0, false, PrintScript::kNever, 800, TAVREL_RC_ETIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.engine().setBit(tavsim::INF, PrintScript::kClaimBit, false);
        PrintScript::Options options;
        options.claimMs = c.claimMs;
        options.claimAlreadyOn = c.alreadyOn;
        options.releaseMs = c.releaseMs;
        PrintScript print(sim.engine(), options);
        open("modelId=35", false);
        EXPECT_EQ(session->printExec(c.budgetMs), c.result);
        const std::vector<std::string> lines = log.lines();
        EXPECT_EQ(matching(lines, "TavPrintSession::printExec() => TAVREL_RC_ETIMEOUT").size(),
                  c.result == TAVREL_RC_ETIMEOUT ? 1u : 0u);
        EXPECT_EQ(wire(sim.engine()).back(), "Pem;0") << "restored after a time-out too";
        sim.engine().cancelScheduled();
    }
}

TEST_F(TavPrintSessionTest, FirstClaimPollReadsThePrinter)
{
    // A claim flag left on by another job: the status kept from before the
    // head must not pass for the printer's answer to it, or the tail would go
    // out in the head's exchange.
    PrintScript::Options options;
    options.claimAlreadyOn = true;
    PrintScript print(sim.engine(), options);
    open();
    EXPECT_EQ(session->printExec(5000), 0);
    ASSERT_EQ(print.jobs().size(), 1u);
    EXPECT_TRUE(print.jobs()[0].claimed);
    const std::vector<std::string> w = wire(sim.engine());
    EXPECT_EQ(std::count(w.begin(), w.end(), "Pcla;1 Psync;1;0 +data"), 1);
    EXPECT_EQ(std::count(w.begin(), w.end(), "Pcla;0 Psync;11;1 +data"), 1);
}

TEST_F(TavPrintSessionTest, PrinterInErrorDuringTheClaimWaits)
{
    // The printer shows an error or waits for its user while the card is in:
    // that is the job's answer at once, not a time-out.
    struct Case {
        const char* name;
        int claimMs;
        int releaseMs;
        std::vector<BitChange> atHead;
        std::vector<BitChange> afterJob;
        int result;
    };
    const Case cases[] = {
        {"error after the head", PrintScript::kNever, 0, {PrintScript::errorAfterJob()}, {},
         TAVREL_RC_PRINT_EMECHANICAL},
        {"needs an action after the head", PrintScript::kNever, 0, {PrintScript::needsActionAfterJob()}, {},
         TAVREL_RC_PRINT_NEEDACTION},
        {"error after the tail, card kept", 0, PrintScript::kNever, {}, {PrintScript::errorAfterJob()},
         TAVREL_RC_PRINT_EMECHANICAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.engine().setWord(tavsim::WAR, 0);
        sim.engine().setWord(tavsim::ERR, 0);
        sim.engine().setBit(tavsim::INF, PrintScript::kClaimBit, false);
        PrintScript::Options options;
        options.claimMs = c.claimMs;
        options.releaseMs = c.releaseMs;
        options.atHead = c.atHead;
        options.afterJob = c.afterJob;
        PrintScript print(sim.engine(), options);
        open();
        // A budget that only a wait for the claim flag would use up.
        EXPECT_EQ(session->printExec(tavtest::kAnsweredMs), c.result);
        EXPECT_EQ(matching(log.lines(), "TavPrintSession::printExec() => " + tavrel::Utils::rcCodeToString(c.result))
                      .size(),
                  1u);
        const std::vector<std::string> w = wire(sim.engine());
        EXPECT_NE(std::find(w.begin(), w.end(), "Pem;0"), w.end()) << "restored";
        EXPECT_EQ(w.back(), "?") << "released";
        sim.engine().cancelScheduled();
    }
}

TEST_F(TavPrintSessionTest, PrinterGoneQuietAfterTheHead)
{
    // Silent, or dripping its replies a byte at a time, once the head is in:
    // the job ends with its budget, the restores each within their short
    // wait, whatever the printer does. Only a wait longer than those (a
    // fixed 30 s) would break the guard.
    constexpr int kBudgetMs = 3000;
    tavsim::Step silent;
    silent.silent = true;
    tavsim::Step dripping;
    dripping.dripMs = 600;
    for (const tavsim::Step& quiet : {silent, dripping}) {
        SCOPED_TRACE(quiet.silent ? "silent" : "dripping");
        sim.engine().clearKnobs();
        sim.engine().setBit(tavsim::INF, PrintScript::kClaimBit, false);
        sim.engine().setSession(0); // what a silent printer kept has expired
        PrintScript::Options options;
        options.afterHead = quiet;
        PrintScript print(sim.engine(), options);
        open();
        const std::optional<int> rc =
            tavtest::returnsWithin(tavtest::withinTimeout(kBudgetMs + 2 * tavrel::TavPrintSession::kRestoreMs),
                                   [this] { return session->printExec(kBudgetMs); });
        ASSERT_TRUE(rc.has_value()) << "the call came back only after a fixed wait";
        EXPECT_EQ(*rc, TAVREL_RC_ETIMEOUT);
        EXPECT_EQ(matching(log.lines(), "TavPrintSession::printExec() => TAVREL_RC_ETIMEOUT").size(), 1u);
    }
}

TEST_F(TavPrintSessionTest, RestoresWaitForAPrinterStillAnswering)
{
    // A job the printer answered: its restores take their full waits, so
    // answers just past the short wait kept for a printer gone quiet still
    // restore it: the reply to the error management's restore, then the
    // status read that the release of the printer session starts with.
    PrintScript print(sim.engine());
    open();
    tavsim::Step late;
    late.delayMs = tavrel::TavPrintSession::kRestoreMs + 200;
    sim.engine().setStep("Pem;0", late);
    sim.engine().setStepsFrom("Pem;0", tavsim::TavPrinterEngine::kStatusRead, {late, tavsim::Step{}});
    const std::optional<int> rc = tavtest::returnsWithin(tavtest::kBelowFixedWaitMs,
                                                         [this] { return session->printExec(tavtest::kAnsweredMs); });
    ASSERT_TRUE(rc.has_value());
    EXPECT_EQ(*rc, 0);
    const std::vector<std::string> w = commands(wire(sim.engine()));
    ASSERT_GE(w.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(w.end() - 2, w.end()), (std::vector<std::string>{"Pem;0", "Psid;0;45"}));
    EXPECT_EQ(sim.engine().session(), 0) << "the printer session released";
    EXPECT_TRUE(matching(log.lines(), "Error restoring EM").empty());
}

TEST_F(TavPrintSessionTest, ASpentBudgetTriesNothingMore)
{
    // A budget spent before the printer session is reserved sends nothing;
    // one spent while it is reserved (within its own fixed wait) sends
    // nothing more than the release.
    struct Case {
        int budgetMs;
        int firstReadMs; ///< how late the reservation's first status read is answered
        std::vector<std::vector<std::string>> wires; ///< what may be sent
    };
    const std::vector<std::string> reserved = {"Psid;2;45", "Psid;0;45"};
    const Case cases[] = {
        {-1, 0, {{}}},
        {1, 0, {{}, reserved}},
        {100, 300, {reserved}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budgetMs);
        sim.engine().clearKnobs();
        PrintScript print(sim.engine());
        open();
        tavsim::Step first;
        first.delayMs = c.firstReadMs;
        sim.engine().setSteps(tavsim::TavPrinterEngine::kStatusRead, {first, tavsim::Step{}});
        EXPECT_EQ(session->printExec(c.budgetMs), TAVREL_RC_ETIMEOUT);
        const std::vector<std::string> w = commands(wire(sim.engine()));
        EXPECT_TRUE(std::find(c.wires.begin(), c.wires.end(), w) != c.wires.end()) << ::testing::PrintToString(w);
        EXPECT_EQ(sim.engine().session(), 0) << "no printer session left behind";
        EXPECT_EQ(fake->made, 0) << "no job made";
    }
}

// ---- Synchronisation ----

TEST_F(TavPrintSessionTest, SynchronisationBatch)
{
    struct Case {
        const char* name;
        const char* query;
        bool sessions;
        bool cfg16;             // the printer's printing mode is 1
        const char* mode;       // the job's forced GPrintingMode ("" none)
        const char* tray;       // the job's forced GInputTray ("" none)
        const char* ribbon;
        std::vector<std::string> wire; // from the error management to the job
    };
    const std::string head = "Pcla;1 Psync;1;0 +data", tail = "Pcla;0 Psync;11;1 +data";
    const Case cases[] = {
        {"session renewed, tray", "modelId=35", true, false, "", "FEEDER", "RC_YMCKO",
         {"Rem;1", "Pem;2", "Psid;2;180 Pcim;F", head, tail}},
        {"no session, no tray: no batch", "modelId=35", false, false, "", "", "RC_YMCKO",
         {"Rem;1", "Pem;2", head, tail}},
        {"printing mode 1 first, alone", "modelId=35", false, false, "RW_2IN1", "MANUAL", "RC_YMCKO",
         {"Rem;1", "Pem;2", "Ppmode;1", "Pcim;M", head, tail}},
        {"printing mode back to 0", "modelId=35", false, true, "D2T2", "", "RC_YMCKO",
         {"Rem;1", "Pem;2", "Ppmode;0", head, tail}},
        {"mode already 1", "modelId=35", false, true, "RW_2IN1", "", "RC_YMCKO", {"Rem;1", "Pem;2", head, tail}},
        // A Vostral reads no status blocks: the "Rfv" poll. Its model has no
        // tray setting: a forced text is not sent as a command.
        {"Vostral ribbon word", "modelId=48", false, false, "", "Srs", "RC_YMCKOS",
         {"Rem;1", "Pem;2", "Pr;ymckos", "Rpst", "Rfv", head + " Rfv", "Rpst"}},
        {"Vostral ribbon without word: no batch, printed", "modelId=48", false, false, "", "", "RC_YMCKOKOS",
         {"Rem;1", "Pem;2", "Rfv", head + " Rfv", "Rpst"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.engine().setBit(tavsim::CFG, 16, c.cfg16);
        PrintScript print(sim.engine());
        open(c.query, c.sessions);
        if (*c.mode)
            session->settings().setForcedSetting("GPrintingMode", c.mode);
        if (*c.tray)
            session->settings().setForcedSetting("GInputTray", c.tray);
        session->settings().setForcedSetting("GRibbonType", c.ribbon);
        if (std::string(c.query) == "modelId=48") {
            EXPECT_NE(session->printSettings().getModelSetting(TAVSETTINGS_KEY_GInputTray).GetKey(),
                      TAVSETTINGS_KEY_GInputTray);
        }
        EXPECT_EQ(session->printExec(5000), 0);
        std::vector<std::string> w = wire(sim.engine());
        const auto from = std::find(w.begin(), w.end(), "Rem;1");
        const auto to = std::find(w.begin(), w.end(), "Pem;0");
        ASSERT_TRUE(from != w.end() && to != w.end());
        EXPECT_EQ(commands(std::vector<std::string>(from, to)), commands(c.wire));
        ASSERT_EQ(print.jobs().size(), 1u);
        EXPECT_EQ(print.jobs()[0].prn(), sentPrn()) << "the job made after the synchronisation went out";
    }
}

// ---- Without the hand-shake: the "Rfv" poll ----

TEST_F(TavPrintSessionTest, RfvPoll)
{
    struct Case {
        const char* name;
        const char* query;
        std::string before; // written ahead of the document
        std::string tail;
        bool warned;
        std::vector<std::string> wire;
    };
    const Case cases[] = {
        {"no claim release", "modelId=35", "", kTailWithoutRelease, true,
         {"Rem;1", "Pem;2", "Rfv", "Psync;1;0 +data Rfv", "Rpst", "Pem;0"}},
        {"claim release first", "modelId=35", "\x1bPcla;0\r", kTailWithoutRelease, true,
         {"Rem;1", "Pem;2", "Rfv", "Pcla;0 Psync;1;0 +data Rfv", "Rpst", "Pem;0"}},
        {"no status reading", "modelId=35&disableStatus=1", kClaim, kTail, false,
         {"Rem;1", "Pem;2", "Rpst", "Rfv", "Pcla;1 Psync;1;0 +data Rfv", "Rpst", "Pem;0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.engine().setStatusBlocks(std::string(c.query).find("disableStatus") == std::string::npos);
        fake->before = c.before;
        fake->tail = c.tail;
        PrintScript print(sim.engine());
        open(c.query, false);
        EXPECT_EQ(session->printExec(5000), 0);
        std::vector<std::string> w = wire(sim.engine());
        w.erase(std::remove(w.begin(), w.end(), "?"), w.end());
        EXPECT_EQ(w, c.wire);
        ASSERT_EQ(print.jobs().size(), 1u);
        EXPECT_EQ(print.jobs()[0].tail, sentPrn()) << "in one write";
        const std::vector<std::string> lines = log.lines();
        EXPECT_EQ(matching(lines, "Expecting claim flag handling but the command was not found in the PRN").size(),
                  c.warned ? 1u : 0u);
        EXPECT_EQ(matching(lines, "PRN sent to printer").size(), 1u);
        EXPECT_EQ(matching(lines, "Waiting for end of processing").size(), 1u);
        EXPECT_EQ(matching(lines, "PRN processing done").size(), 1u);
    }
}

TEST_F(TavPrintSessionTest, RfvPollReadsUntilTheAnswerComesAndEndsWithTheBudget)
{
    fake->before.clear();
    fake->tail = kTailWithoutRelease;
    PrintScript print(sim.engine());
    // The "Rfv" behind the job is answered late: the reads between collect it.
    sim.engine().setSteps("Rfv", {replying("F1.2.3"), replying("BUSY")});
    sim.engine().setStep(tavsim::TavPrinterEngine::kStatusRead, replying("F1.2.3"));
    open("modelId=35", false);
    EXPECT_EQ(session->printExec(5000), 0);
    const std::vector<std::string> w = wire(sim.engine());
    const auto job = std::find(w.begin(), w.end(), "Psync;1;0 +data Rfv");
    ASSERT_NE(job, w.end());
    EXPECT_EQ(std::vector<std::string>(job, w.end()),
              (std::vector<std::string>{"Psync;1;0 +data Rfv", "?", "Rpst", "Pem;0"}));

    // Never answered alike: the poll ends with the job's budget.
    sim.engine().clearKnobs();
    sim.engine().setSteps("Rfv", {replying("F1.2.3"), replying("BUSY")});
    sim.engine().setStep(tavsim::TavPrinterEngine::kStatusRead, replying("BUSY"));
    open("modelId=35", false);
    EXPECT_EQ(session->printExec(1500), TAVREL_RC_ETIMEOUT);
    EXPECT_EQ(wire(sim.engine()).back(), "Pem;0");
}

// ---- Failures ----

TEST_F(TavPrintSessionTest, PrinterStateDecidesBeforeAnythingIsSent)
{
    struct Case {
        const char* name;
        BitChange bit;
        int result;
    };
    const Case cases[] = {
        {"needs an action", PrintScript::needsActionAfterJob(), TAVREL_RC_PRINT_NEEDACTION},
        {"in error", PrintScript::errorAfterJob(), TAVREL_RC_PRINT_EMECHANICAL},
        {"busy", PrintScript::busyAfterJob(), TAVREL_RC_PRINTER_EBUSY},
        {"updating", PrintScript::updatingAfterJob(), TAVREL_RC_PRINTER_EBUSY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.engine().setWord(tavsim::WAR, 0);
        sim.engine().setWord(tavsim::ERR, 0);
        sim.engine().setWord(tavsim::INF, 0);
        sim.engine().setBit(c.bit.word, c.bit.bit, true);
        PrintScript print(sim.engine());
        open("modelId=35", false);
        EXPECT_EQ(session->printExec(5000), c.result);
        EXPECT_EQ(wire(sim.engine()), (std::vector<std::string>{"Rem;1", "Pem;2", "Pem;0"}));
        EXPECT_EQ(fake->made, 0) << "no job made";
        EXPECT_EQ(matching(log.lines(), "TavPrintSession::printExec() => " + tavrel::Utils::rcCodeToString(c.result))
                      .size(),
                  1u);
    }
}

TEST_F(TavPrintSessionTest, PrinterStateAfterTheJob)
{
    struct Case {
        const char* name;
        std::vector<BitChange> afterJob;
        int result;
    };
    const Case cases[] = {
        {"fine", {}, 0},
        {"in error", {PrintScript::errorAfterJob()}, TAVREL_RC_PRINT_EMECHANICAL},
        {"printed on error (16)", {PrintScript::printedOnErrorAfterJob(16)}, TAVREL_RC_PRINT_EMECHANICAL},
        {"printed on error (17)", {PrintScript::printedOnErrorAfterJob(17)}, TAVREL_RC_PRINT_EMECHANICAL},
        {"needs an action only", {PrintScript::needsActionAfterJob()}, 0},
    };
    for (const bool claim : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (claim ? " (claim)" : " (Rfv)"));
            sim.engine().setWord(tavsim::WAR, 0);
            sim.engine().setWord(tavsim::ERR, 0);
            fake->before = claim ? kClaim : "";
            fake->tail = claim ? kTail : kTailWithoutRelease;
            PrintScript::Options options;
            options.afterJob = c.afterJob;
            PrintScript print(sim.engine(), options);
            open("modelId=35", false);
            EXPECT_EQ(session->printExec(5000), c.result);
            ASSERT_EQ(print.jobs().size(), 1u);
            EXPECT_EQ(matching(log.lines(), "TavPrintSession::printExec() =>").size(), c.result ? 1u : 0u);
        }
    }
}

TEST_F(TavPrintSessionTest, EmptyPrnAnswersTheJobsError)
{
    PrintScript print(sim.engine());
    open("modelId=35", false);
    session->images().clear();
    EXPECT_EQ(session->printExec(5000), TAVREL_RC_PRINT_ENOIMAGE);
    EXPECT_EQ(wire(sim.engine()), (std::vector<std::string>{"Rem;1", "Pem;2", "Pem;0"}));
    EXPECT_EQ(matching(log.lines(), "TavPrintSession::printExec() => TAVREL_RC_PRINT_ENOIMAGE").size(), 1u);
}

TEST_F(TavPrintSessionTest, LocksThatFail)
{
    // The printer session held by another application: its code, no line.
    open("modelId=35", true);
    sim.engine().setBusy(7);
    const int busy = session->printExec(5000);
    EXPECT_LT(busy, 0);
    EXPECT_TRUE(matching(log.lines(), "TavPrintSession::printExec()").empty());
    const std::vector<std::string> reserving = wire(sim.engine());
    EXPECT_TRUE(std::find(reserving.begin(), reserving.end(), "Rem;1") == reserving.end());
    sim.engine().setBusy(0);

    // The error management refused.
    sim.engine().setStep("Pem;", replying("ERROR CDE"));
    open("modelId=35", false);
    const int refused = session->printExec(5000);
    EXPECT_LT(refused, 0);
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(matching(lines, "printExec(): Couldn't set ErrorManagement mode").size(), 1u);
    EXPECT_EQ(wire(sim.engine()), (std::vector<std::string>{"Rem;1", "Pem;2", "Pem;0"}));
}

TEST_F(TavPrintSessionTest, ExchangesThatFailWhileSending)
{
    struct Case {
        const char* name;
        bool claim;
        std::string key; // the request that gets no reply
        int nth;         // of those, the first one failing (0 the first)
    };
    const Case cases[] = {
        {"head", true, "Psync;4;0", 0},
        {"first Rfv", false, "Rfv", 0},
        {"job and the Rfv behind it", false, "Rfv", 1},
        {"status request at the end", false, "Rpst", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake->before = c.claim ? kClaim : "";
        fake->tail = c.claim ? kTail : kTailWithoutRelease;
        PrintScript print(sim.engine());
        open("modelId=35", false);
        std::vector<tavsim::Step> steps(static_cast<std::size_t>(c.nth), tavsim::Step{});
        steps.push_back(closed());
        steps.push_back(tavsim::Step{});
        sim.engine().setSteps(c.key, steps);
        const int rc = session->printExec(5000);
        EXPECT_LT(rc, 0);
        EXPECT_EQ(matching(log.lines(), "TavPrintSession::printExec() => " + tavrel::Utils::rcCodeToString(rc)).size(),
                  1u);
        sim.engine().clearKnobs();
    }
}

TEST_F(TavPrintSessionTest, StatusThatCannotBeRead)
{
    // Both reads fail: that code. The reply to the switch carries no status,
    // so the first read goes to the printer.
    tavsim::Step noStatus;
    noStatus.noBlock = true;
    sim.engine().setStep("Pem;", noStatus);
    sim.engine().setStep(tavsim::TavPrinterEngine::kStatusRead, closed());
    open("modelId=35", false);
    const int rc = session->printExec(5000);
    EXPECT_LT(rc, 0);
    EXPECT_EQ(matching(log.lines(), "TavPrintSession::printExec() => " + tavrel::Utils::rcCodeToString(rc)).size(), 1u);

    // The first read fails and the second finds the printer in error: the
    // second read decides.
    sim.engine().clearKnobs();
    sim.engine().setStep("Pem;", noStatus);
    sim.engine().setSteps(tavsim::TavPrinterEngine::kStatusRead, {closed(), tavsim::Step{}});
    sim.engine().setBit(tavsim::ERR, 27, true);
    open("modelId=35", false);
    EXPECT_EQ(session->printExec(5000), TAVREL_RC_PRINT_EMECHANICAL);
}

// ---- Test card and processor ----

TEST_F(TavPrintSessionTest, TestCard)
{
    struct Case {
        int type;
        const char* reply; // null: the default "OK"
        const char* cmd;
        int result;
    };
    const Case cases[] = {
        {0, nullptr, "St", 0},     {1, nullptr, "Stt", 0},     {-4, nullptr, "Stt", 0},
        {0, "OKAY", "St", -1},     {0, "ERROR", "St", -1},     {1, "O", "Stt", -1},
    };
    open("modelId=35", false);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + (c.reply ? c.reply : "OK"));
        sim.engine().clearKnobs();
        if (c.reply)
            sim.engine().setStep(c.cmd, replying(c.reply));
        sim.engine().clear();
        EXPECT_EQ(session->printTestCard(c.type), c.result);
        EXPECT_EQ(sim.engine().commands(), std::vector<std::string>{c.cmd});
    }
    std::unique_ptr<tavprn::processor::IJobProcessor> processor(session->TavPrintSession::getJobProcessor());
    EXPECT_NE(processor, nullptr);
}

// ---- A job of the raster processor ----

TEST_F(TavPrintSessionTest, RealJobOnTheSimulator)
{
    fake.reset();
    PrintScript print(sim.engine());
    open("modelId=35", true);
    ASSERT_TRUE(session->setBlankImage(Face::Back));
    EXPECT_EQ(session->printExec(tavtest::kRealJobBudgetMs), 0);
    ASSERT_EQ(print.jobs().size(), 1u);
    const PrintScript::Job job = print.jobs()[0];
    EXPECT_TRUE(job.claimed);
    EXPECT_EQ(job.prn(), sentPrn());
    EXPECT_EQ(job.tail.rfind("\x1bPcla;0\r", 0), 0u);
    const std::vector<std::string> w = wire(sim.engine());
    EXPECT_EQ(std::count(w.begin(), w.end(), "Pem;0"), 1);
}

TEST_F(TavPrintSessionTest, RunsOnTheInMemoryTransport)
{
    tavsim::TavPrinterEngine engine;
    PrintScript print(engine);
    std::unique_ptr<tavrel::TavConnection> memory(
        tavrel::TavConnection::build(std::make_unique<tavsim::EngineIo>(engine, "?modelId=35")));
    Session s(*memory, fake);
    ASSERT_TRUE(s.setBlankImage(Face::Front));
    s.settings().setForcedSetting("GRibbonType", "RC_YMCKO");
    EXPECT_EQ(s.printExec(tavtest::kRealJobBudgetMs), 0);
    ASSERT_EQ(print.jobs().size(), 1u);
    EXPECT_TRUE(print.jobs()[0].claimed);
    EXPECT_EQ(print.jobs()[0].prn(), bytesOf(*s.executionData()->prn()));
}

// ---- Two clients, and a printer that answers late or drops its link ----
// Suites of their own: their waits run beside the other suites.

namespace {

/// The job of ClaimJobOnTheWire, as one client prints it.
const std::vector<std::string> kOneJob = {"Psid;2;45", "Rem;1", "Pem;2", "Psid;2;180", "Pcla;1 Psync;1;0 +data",
                                          "Pcla;0 Psync;11;1 +data", "Pem;0", "Psid;0;45"};

tavsim::Step reset()
{
    tavsim::Step s;
    s.reset = true;
    return s;
}

class TavPrintSessionTwoClients : public TavPrintSessionTest {};
class TavPrintSessionRestores : public TavPrintSessionTest {};

} // namespace

TEST_F(TavPrintSessionTwoClients, JobsPrintOneAfterTheOther)
{
    // Two handles print at once on a printer that holds one printer session.
    // Every job reserves session 2, so the printer showing session 2 while
    // the first job holds it says nothing of the second's reservation: the
    // second is kept out like any other client, and prints once the first
    // has released the printer. The test holds each job at its card claim
    // until it has seen what it waits for.
    PrintScript::Options options;
    options.claimMs = PrintScript::kNever;
    PrintScript print(sim.engine(), options);
    auto record = std::make_shared<tavtest::FakeJobRecord>();
    record->before = kClaim;
    record->tail = kTail;
    std::unique_ptr<tavrel::TavConnection> other(
        tavrel::TavConnection::build(tavrel::TavConnectionIo::build(sim.uri("?type=tavrel&modelId=35"))));
    ASSERT_TRUE(other && other->open());
    Session second(*other, record);
    ASSERT_TRUE(second.setBlankImage(Face::Front));
    second.settings().setForcedSetting("GRibbonType", "RC_YMCKO");
    open();
    log.setLevel(TAVREL_LOG_TRACE);
    const auto claim = [this] { sim.engine().setBit(tavsim::INF, PrintScript::kClaimBit, true); };

    std::future<int> first = std::async(std::launch::async, [this] { return session->printExec(tavtest::kAnsweredMs); });
    const bool firstHolds = tavtest::waitUntil([&print] { return print.inProgress(); });
    std::future<int> later = std::async(std::launch::async, [&second] { return second.printExec(tavtest::kAnsweredMs); });
    // Kept out at its first attempt, and again at the next one.
    const bool keptOut = tavtest::waitUntil([this] {
        const std::string text = log.text();
        const std::string busy = "printer already busy by session 2";
        const std::size_t first = text.find(busy);
        return first != std::string::npos && text.find(busy, first + busy.size()) != std::string::npos;
    });
    claim();
    // The second's head once the first has ended (or its wait for the printer ended first).
    tavtest::waitUntil([&] {
        return (print.jobs().size() == 1 && print.inProgress()) ||
               later.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    claim();
    const int firstRc = first.get();
    const int laterRc = later.get();

    EXPECT_TRUE(firstHolds);
    EXPECT_TRUE(keptOut) << "the second job kept out while the first held the printer";
    EXPECT_EQ(firstRc, 0);
    // The second prints after the first; only a machine so loaded that the
    // first's end took longer than the second's 5 s wait for the printer
    // leaves it kept out (-11), having sent nothing.
    EXPECT_TRUE(laterRc == 0 || laterRc == TAVREL_RC_SESSION_EBUSY) << laterRc;
    std::vector<std::string> expected = kOneJob;
    if (laterRc == 0)
        expected.insert(expected.end(), kOneJob.begin(), kOneJob.end());
    EXPECT_EQ(commands(wire(sim.engine())), expected);
    const std::vector<PrintScript::Job> jobs = print.jobs();
    ASSERT_EQ(jobs.size(), laterRc == 0 ? 2u : 1u);
    for (const PrintScript::Job& job : jobs) {
        EXPECT_TRUE(job.claimed);
        EXPECT_EQ(job.head + job.tail, sentPrn()) << "a whole job";
    }
    EXPECT_EQ(sim.engine().session(), 0);
}

TEST_F(TavPrintSessionTwoClients, ASessionThePrinterRefusedIsAnotherClients)
{
    // The job's session command reaches a printer that another client's
    // command session took a moment before: refused, the printer shows that
    // session. By the next attempt a third client's job holds session 2.
    // Every job reserves session 2, and the printer never showed it as this
    // job's: it is the other's for the whole wait, and this job answers -11
    // having sent nothing more than its refused command.
    PrintScript print(sim.engine());
    open();
    sim.engine().setHandler([refused = false](tavsim::TavPrinterEngine& e,
                                              const std::string& cmd) mutable -> std::optional<std::string> {
        if (refused || cmd.rfind("Psid;2;", 0) != 0)
            return std::nullopt;
        refused = true;
        e.setSession(30123);
        e.schedule(0, [](tavsim::TavPrinterEngine& later) { later.setSession(2); });
        return std::nullopt; // the printer's own answer: busy
    });
    EXPECT_EQ(session->printExec(tavtest::kAnsweredMs), TAVREL_RC_SESSION_EBUSY);
    EXPECT_EQ(commands(wire(sim.engine())), (std::vector<std::string>{"Psid;2;45"}));
    EXPECT_TRUE(print.jobs().empty());
    EXPECT_EQ(sim.engine().session(), 2) << "the other job's session left to it";
}

TEST_F(TavPrintSessionRestores, AReservationThatSpendsTheBudgetLeavesAPrinterAnswering)
{
    // Every status read answered 3 s late: within the reservation's waits of
    // 5 s, past the 2.5 s kept for a printer that has stopped answering. The
    // reservation's own fixed wait spends a budget of 1 s; the printer
    // answered it, so the release gets its usual waits and gives the printer
    // session back.
    PrintScript print(sim.engine());
    open();
    tavsim::Step late;
    late.delayMs = 3000;
    // The reservation's reads (the last cut by its deadline), then the release's.
    sim.engine().setSteps(tavsim::TavPrinterEngine::kStatusRead, {late, late, late, late, tavsim::Step{}});
    const std::optional<int> rc =
        tavtest::returnsWithin(tavtest::kBelowFixedWaitMs, [this] { return session->printExec(1000); });
    ASSERT_TRUE(rc.has_value());
    EXPECT_EQ(*rc, TAVREL_RC_ETIMEOUT);
    EXPECT_EQ(commands(wire(sim.engine())), (std::vector<std::string>{"Psid;2;45", "Psid;0;45"}));
    EXPECT_EQ(sim.engine().session(), 0) << "the printer session released";
    EXPECT_EQ(fake->made, 0) << "no job made";
}

TEST_F(TavPrintSessionRestores, ARestoreWhoseLinkIsResetIsTriedOnceMore)
{
    // A restore whose connection the printer resets is sent once more, on a
    // connection of its own, within the same wait; a printer left in the
    // application's error management or reserved is named in a warning line.
    // The release's session command is the exception: once it went out, the
    // client cannot tell whether the printer carried it out (and gave
    // session 2 to the next client), so it is not sent again.
    struct Case {
        const char* name;
        std::function<void(tavsim::TavPrinterEngine&)> printer;
        std::vector<std::string> restores; ///< the commands after the job
        bool errorManagementRestored;
        bool released;
    };
    const std::vector<Case> cases = {
        {"error management", [](tavsim::TavPrinterEngine& e) { e.setSteps("Pem;0", {reset(), tavsim::Step{}}); },
         {"Pem;0", "Pem;0", "Psid;0;45"}, true, true},
        {"status read of the release",
         [](tavsim::TavPrinterEngine& e) {
             e.setStepsFrom("Pem;0", tavsim::TavPrinterEngine::kStatusRead, {reset(), tavsim::Step{}});
         },
         {"Pem;0", "Psid;0;45"}, true, true},
        {"session command of the release",
         [](tavsim::TavPrinterEngine& e) { e.setSteps("Psid;0", {reset(), tavsim::Step{}}); },
         {"Pem;0", "Psid;0;45"}, true, false},
        {"every restore, every time",
         [](tavsim::TavPrinterEngine& e) {
             e.setStep("Pem;0", reset());
             e.setStep("Psid;0", reset());
         },
         {"Pem;0", "Pem;0", "Psid;0;45"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.engine().clearKnobs();
        sim.engine().setSession(0);
        PrintScript print(sim.engine());
        open();
        c.printer(sim.engine());
        EXPECT_EQ(session->printExec(tavtest::kAnsweredMs), 0);
        const std::vector<std::string> w = commands(wire(sim.engine()));
        ASSERT_GE(w.size(), c.restores.size());
        EXPECT_EQ(std::vector<std::string>(w.end() - static_cast<std::ptrdiff_t>(c.restores.size()), w.end()),
                  c.restores);
        const std::vector<std::string> lines = log.lines();
        EXPECT_EQ(matching(lines, "was not given back").size(), c.errorManagementRestored ? 0u : 1u);
        EXPECT_EQ(matching(lines, "was not released").size(), c.released ? 0u : 1u);
        EXPECT_EQ(sim.engine().session(), c.released ? 0 : 2);
    }
}

TEST_F(TavPrintSessionRestores, AKeptSessionIsAnotherClients)
{
    // A release whose status read is reset on both tries keeps session 2 to
    // release. Every job reserves session 2, so a printer showing it later
    // says nothing of who holds it: the next job is kept out (-11) having
    // sent nothing, and prints once the printer shows no session.
    sim.engine().setSession(0);
    PrintScript print(sim.engine());
    open();
    sim.engine().setStepsFrom("Pem;0", tavsim::TavPrinterEngine::kStatusRead, {reset(), reset(), tavsim::Step{}});
    EXPECT_EQ(session->printExec(tavtest::kAnsweredMs), 0);
    EXPECT_EQ(matching(log.lines(), "was not released").size(), 1u);
    ASSERT_EQ(sim.engine().session(), 2);

    // Session 2 is now a new client's.
    sim.engine().clear();
    EXPECT_EQ(session->printExec(tavtest::kAnsweredMs), TAVREL_RC_SESSION_EBUSY);
    EXPECT_EQ(commands(wire(sim.engine())), std::vector<std::string>{}) << "nothing sent into it";
    EXPECT_EQ(print.jobs().size(), 1u);

    sim.engine().setSession(0);
    sim.engine().clear();
    EXPECT_EQ(session->printExec(tavtest::kAnsweredMs), 0);
    EXPECT_EQ(commands(wire(sim.engine())), kOneJob);
    EXPECT_EQ(sim.engine().session(), 0);
}

TEST_F(TavPrintSessionRestores, AReleaseWhoseAnswerIsLostIsNotSentAgain)
{
    // The printer carries the release out, gives session 2 at once to another
    // client's job and closes the link without a byte. Every job reserves
    // session 2: the session the printer shows now may be the other's, so
    // the release is not sent again; the warning says the printer may stay
    // reserved.
    sim.engine().setSession(0);
    PrintScript print(sim.engine());
    open();
    sim.engine().setStep("Psid;0", closed());
    sim.engine().setHandler([given = false](tavsim::TavPrinterEngine& e,
                                            const std::string& cmd) mutable -> std::optional<std::string> {
        if (given || cmd.rfind("Psid;0;", 0) != 0)
            return std::nullopt;
        given = true;
        e.setSession(2); // released, and taken by the other job at once
        return "OK";
    });
    EXPECT_EQ(session->printExec(tavtest::kAnsweredMs), 0);
    const std::vector<std::string> w = commands(wire(sim.engine()));
    ASSERT_GE(w.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(w.end() - 2, w.end()), (std::vector<std::string>{"Pem;0", "Psid;0;45"}));
    EXPECT_EQ(sim.engine().session(), 2) << "the other job's session left to it";
    EXPECT_EQ(matching(log.lines(), "was not released").size(), 1u);
}

} // namespace TavPrintSession_test
