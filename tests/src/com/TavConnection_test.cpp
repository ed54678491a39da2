// The main-family connection against the simulated printer: the status mode
// table and what a status read copies, refused status blocks and texts, the
// state read and its log line, error management, ribbon type, parallel mode,
// the operations this family lacks (nothing sent), the session-guarded write
// and batch, and the session given back on destruction.
#include "src/com/TavConnection.h"

#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/KelHwStatus.h"
#include "src/com/io/TavConnectionIo.h"
#include "support/Elapsed.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using tavrel::Connection;
using tavrel::HardwareStatus;
using tavrel::TavConnection;
using tavrel::TavConnectionIo;
using tavrel::TavHwStatus;
using tavsim::Step;
using tavsim::TavPrinterEngine;

namespace {

void letCacheAge()
{
    // Sleeps 30 ms past the freshness window. This makes the next internal or READ request find
    // the cache stale and read the printer again.
    std::this_thread::sleep_for(std::chrono::milliseconds(TavConnectionIo::kStatusFreshMs + 30));
}

Step noBlock()
{
    // Returns a step with only its noBlock flag set. It is applied to every request before the
    // connection with status reading off is opened.
    Step s;
    s.noBlock = true;
    return s;
}

// Each test gets a fresh simulator and a connection opened with "?type=tavrel". open() appends
// further query parameters, such as modelId or disableStatus. If build or open fails, open()
// records a failure but still returns the pointer.
class TavConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { connection = open(""); }

    std::unique_ptr<TavConnection> open(const std::string& query)
    {
        std::unique_ptr<TavConnection> c(TavConnection::build(TavConnectionIo::build(sim.uri("?type=tavrel" + query))));
        EXPECT_TRUE(c && c->open());
        return c;
    }

    TavPrinterEngine& printer() { return sim.engine(); }
    /// Exchanges since the last call.
    std::size_t exchanges()
    {
        // Returns the exchanges since the previous call, kept in _counted. The first call in a
        // test includes the exchanges made while opening.
        const std::size_t n = printer().count() - _counted;
        _counted = printer().count();
        return n;
    }
    std::vector<std::string> commands() { return printer().commands(); }

    tavsim::TavPrinterSimulator sim;
    std::unique_ptr<TavConnection> connection;

private:
    std::size_t _counted = 0;
};

} // namespace

TEST_F(TavConnectionTest, StatusModesWithReadingOn)
{
    TavHwStatus status;
    const auto read = std::chrono::steady_clock::now();
    // The first READ does one status read. The second READ, the INTERNAL request and the unknown
    // mode 7 all fall within the freshness window and are answered from the cache.
    EXPECT_EQ(connection->getStatus(&status, Connection::STATUS_READ), 0);
    EXPECT_EQ(printer().statusReads(), 1);
    EXPECT_EQ(connection->getStatus(&status, Connection::STATUS_READ), 0);
    EXPECT_EQ(connection->getStatus(&status, Connection::STATUS_INTERNAL), 0);
    EXPECT_EQ(connection->getStatus(&status, static_cast<Connection::StatusMode>(7)), 0);
    // Unless a loaded machine took longer than the cache stays fresh.
    if (tavtest::msSince(read) < TavConnectionIo::kStatusFreshMs) {
        EXPECT_EQ(printer().count(), 1u) << "a fresh cache is answered";
    }
    printer().clear();

    // FRESH reads the status block every time. REQUEST sends the "Rpst" text command rather than a
    // status read.
    EXPECT_EQ(connection->getStatus(&status, Connection::STATUS_FRESH), 0);
    EXPECT_EQ(printer().statusReads(), 1) << "mode 3 always reads";
    EXPECT_EQ(connection->getStatus(&status, Connection::STATUS_REQUEST), 0);
    EXPECT_EQ(commands(), (std::vector<std::string>{"Rpst"})) << "mode 2 always asks";

    letCacheAge();
    // -4 is not a mode and is handled like INTERNAL. After aging, the cache is stale, so a second
    // status read follows.
    EXPECT_EQ(connection->getStatus(&status, static_cast<Connection::StatusMode>(-4)), 0);
    EXPECT_EQ(printer().statusReads(), 2) << "an unknown mode is the internal one";
}

TEST_F(TavConnectionTest, StatusModesWithReadingOff)
{
    printer().setStep(TavPrinterEngine::kAll, noBlock());
    auto off = open("&disableStatus=1");
    printer().clear();
    TavHwStatus status;
    // With status reading off, READ is refused with PRINTER_NOSTATUS before any exchange.
    EXPECT_EQ(off->getStatus(&status, Connection::STATUS_READ), TAVREL_RC_PRINTER_NOSTATUS);
    EXPECT_EQ(printer().count(), 0u) << "nothing is sent";

    printer().setWord(tavsim::WAR, 0x00100000);
    for (auto mode : {Connection::STATUS_INTERNAL, Connection::STATUS_REQUEST, Connection::STATUS_FRESH}) {
        letCacheAge();
        // Every other mode falls back to the "Rpst" text command and never uses a status read. The
        // WAR word set in the simulator comes back from that text.
        EXPECT_EQ(off->getStatus(&status, mode), 0) << mode;
    }
    EXPECT_EQ(commands(), (std::vector<std::string>{"Rpst", "Rpst", "Rpst"}));
    EXPECT_EQ(printer().statusReads(), 0);
    EXPECT_EQ(status.word(HardwareStatus::WAR), 0x00100000u);
}

TEST_F(TavConnectionTest, StatusCopyKeepsTheDestinationsLinkWord)
{
    printer().setWord(tavsim::CFG, 0x11111111);
    printer().setWord(tavsim::ERR, 0x44444444);
    printer().setWord(tavsim::EX4, 0x88888888);
    printer().setSession(2);
    TavHwStatus status;
    status.setWord(HardwareStatus::ESV, 0x15);
    status.setWord(HardwareStatus::INF, 0xDEAD);
    // The copy overwrites every word that the printer reports, so INF drops from 0xDEAD to 0. The
    // session and the extension count come from the printer too. ESV keeps the destination's 0x15.
    EXPECT_EQ(connection->getStatus(&status, Connection::STATUS_FRESH), 0);
    EXPECT_EQ(status.word(HardwareStatus::CFG), 0x11111111u);
    EXPECT_EQ(status.word(HardwareStatus::INF), 0u);
    EXPECT_EQ(status.word(HardwareStatus::ERR), 0x44444444u);
    EXPECT_EQ(status.word(HardwareStatus::EX4), 0x88888888u);
    EXPECT_EQ(status.session(), 2);
    EXPECT_EQ(status.extensionCount(), 4u);
    EXPECT_EQ(status.word(HardwareStatus::ESV), 0x15u);
}

TEST_F(TavConnectionTest, StatusIntoNothingOrAnotherFamily)
{
    // A null destination still refreshes the cache and returns 0.
    EXPECT_EQ(connection->getStatus(nullptr, Connection::STATUS_READ), 0);
    EXPECT_EQ(printer().statusReads(), 1) << "the cache is still refreshed";

    printer().setWord(tavsim::CFG, 0xFFFFFFFF);
    tavrel::KelHwStatus other;
    const uint32_t before = other.word(HardwareStatus::CFG);
    // A status object of the other family is answered with 0 but left unchanged.
    EXPECT_EQ(connection->getStatus(&other, Connection::STATUS_FRESH), 0);
    EXPECT_EQ(other.word(HardwareStatus::CFG), before);

    sim.down();
    TavHwStatus status;
    status.setWord(HardwareStatus::CFG, 5);
    // When the printer is down, the result is PRINTER_ENOCOM and the destination keeps its old CFG
    // of 5. The same code comes back with a null destination.
    EXPECT_EQ(connection->getStatus(&status, Connection::STATUS_FRESH), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(status.word(HardwareStatus::CFG), 5u);
    EXPECT_EQ(connection->getStatus(nullptr, Connection::STATUS_FRESH), TAVREL_RC_PRINTER_ENOCOM);
}

TEST_F(TavConnectionTest, RefusedStatusBlockOrTextIsAFailedRead)
{
    TavHwStatus status;
    status.setWord(HardwareStatus::CFG, 5);
    Step badBlock;
    badBlock.block = tavsim::blocks::firstByte(17);
    printer().setStep(TavPrinterEngine::kStatusRead, badBlock);
    printer().setWord(tavsim::CFG, 1);
    // A status block that the connection refuses counts as a failed read. The result is EUNDEFINED
    // and nothing is copied.
    EXPECT_EQ(connection->getStatus(&status, Connection::STATUS_FRESH), TAVREL_RC_EUNDEFINED);
    EXPECT_EQ(status.word(HardwareStatus::CFG), 5u);

    printer().setReply("Rpst", "ERROR CDE");
    // An error text in answer to "Rpst" is refused the same way.
    EXPECT_EQ(connection->getStatus(&status, Connection::STATUS_REQUEST), TAVREL_RC_EUNDEFINED);
    EXPECT_EQ(status.word(HardwareStatus::CFG), 5u);

    printer().setReply("Rpst", "0000000200000000000000000000000000000000");
    // A well-formed text is accepted: CFG becomes 2 and one extension word is counted.
    EXPECT_EQ(connection->getStatus(&status, Connection::STATUS_REQUEST), 0);
    EXPECT_EQ(status.word(HardwareStatus::CFG), 2u);
    EXPECT_EQ(status.extensionCount(), 1u);
}

TEST_F(TavConnectionTest, StatusEnable)
{
    EXPECT_TRUE(connection->isReadStatusEnabled());
    // Reading is on by default, but statusEnable still sends "Pps;1" and returns 0.
    EXPECT_EQ(connection->statusEnable(), 0);
    EXPECT_EQ(commands(), (std::vector<std::string>{"Pps;1"}));
}

TEST_F(TavConnectionTest, StateReadAndItsLogLine)
{
    // Each test case runs in its own process: the log switches stay with it.
    const tavtest::TempDir dir;
    const std::string log = dir.file("state.log");
    // The line pattern is set so that each state line can be found by its opening words below. The
    // file path and level stay for the rest of this process.
    _tavrel_log_set_pattern("%t");
    tavrel_log_set_path(log.c_str());
    tavrel_log_set_level(TAVREL_LOG_DEBUG);

    struct Expected {
        int rc;
        MajorState major;
        MinorState minor;
    };
    // Both outputs start at their zero value. The pair is compared whatever rc is, so the refused
    // model must still write OFF and STATUS_DISABLED.
    auto check = [&](TavConnection& c, const Expected& e) {
        MajorState major{};
        MinorState minor{};
        EXPECT_EQ(c.getState(&major, &minor), e.rc);
        EXPECT_EQ(major, e.major);
        EXPECT_EQ(minor, e.minor);
    };
    check(*connection, {0, MAJOR_READY, MINOR_PRINTER_READY});
    check(*connection, {0, MAJOR_READY, MINOR_PRINTER_READY});
    // Setting this ERR bit gives ERROR with cover open. Clearing it and holding session 2 gives
    // READY with printing running.
    printer().setBit(tavsim::ERR, 25, true); // flag 183
    check(*connection, {0, MAJOR_ERROR, MINOR_ERR_COVER_OPEN});
    printer().setBit(tavsim::ERR, 25, false);
    printer().setSession(2);
    check(*connection, {0, MAJOR_READY, MINOR_INF_PRINTING_RUNNING});
    sim.down();
    // A printer that is down still returns 0, with the pair OFF and PRINTER_OFFLINE.
    check(*connection, {0, MAJOR_OFF, MINOR_PRINTER_OFFLINE});
    check(*connection, {0, MAJOR_OFF, MINOR_PRINTER_OFFLINE});
    MinorState minor{};
    // A null major pointer is refused with EPARAMS.
    EXPECT_EQ(connection->getState(nullptr, &minor), TAVREL_RC_EPARAMS);

    // A Vostral reports the pair the connection starts with: no line.
    sim.up();
    auto vostral = open("&modelId=48");
    check(*vostral, {TAVREL_RC_EUNSUPPORTED, MAJOR_OFF, MINOR_PRINTER_STATUS_DISABLED});

    std::vector<std::string> lines;
    for (const std::string& line : tavtest::readLines(log))
        if (line.rfind("Current printer state: ", 0) == 0)
            lines.push_back(line);
    // Six successful reads produce four lines, so a line is written only when the pair changes
    // from the one logged before.
    EXPECT_EQ(lines, (std::vector<std::string>{"Current printer state: READY:PRINTER_READY",
                                               "Current printer state: ERROR:ERR_COVER_OPEN",
                                               "Current printer state: READY:INF_PRINTING_RUNNING",
                                               "Current printer state: OFF:PRINTER_OFFLINE"}));
}

TEST_F(TavConnectionTest, ErrorManagementRead)
{
    struct Case {
        const char* reply;
        int rc;
        int em;
    } cases[] = {
        {"0", 0, 0},    {"2", 0, 2},     {"38", 0, 38},        {"1", -1, -1},       {"3", -1, -1},
        {"abc", -1, -1}, {"-2", -1, -1}, {"ERROR CDE", -61, -1}, {"ERR", -61, -1},
    };
    for (const Case& c : cases) {
        printer().setReply("Rem;1", c.reply);
        auto em = static_cast<tavrel_error_management_e>(77);
        EXPECT_EQ(connection->getErrorManagement(&em, 5000), c.rc) << c.reply;
        EXPECT_EQ(static_cast<int>(em), c.em) << c.reply;
    }
    // Each case sends one "Rem;1". The null-output call that follows sends nothing, so the count
    // stays at nine.
    EXPECT_EQ(commands(), std::vector<std::string>(std::size(cases), "Rem;1"));
    EXPECT_EQ(connection->getErrorManagement(nullptr, 5000), TAVREL_RC_EPARAMS);
    EXPECT_EQ(commands().size(), std::size(cases));

    sim.down();
    auto em = TAVREL_EM_APPLICATION;
    // When the printer is down, the result is negative and em is still set to -1.
    EXPECT_LT(connection->getErrorManagement(&em, 2000), 0);
    EXPECT_EQ(static_cast<int>(em), -1);
}

TEST_F(TavConnectionTest, RepliesInLogLinesCannotForgeLines)
{
    // A reply with CR LF inside: logged on its own line, the bytes escaped.
    tavtest::LogCapture log(TAVREL_LOG_ERROR);
    // The reply carries an escape sequence and a CR LF. It must be logged once, with those bytes
    // written as \x escapes, so no line "3|forged" appears and no raw ESC reaches the log.
    printer().setReply("Rem;1", "7\x1b[2J\r\n3|forged");
    auto em = TAVREL_EM_PRINTER;
    // "7" followed by the rest is not a known value, so the read gives EUNDEFINED.
    EXPECT_EQ(connection->getErrorManagement(&em, 5000), TAVREL_RC_EUNDEFINED);
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "3|unknown error management value: 7\\x1B[2J\\x0D\\x0A3|forged"),
              1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "3|forged"), 0);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find('\x1b') != std::string::npos; }),
              0);
}

TEST_F(TavConnectionTest, ErrorManagementWrite)
{
    EXPECT_EQ(connection->setErrorManagement(TAVREL_EM_APPLICATION, 5000), 0);
    EXPECT_EQ(connection->setErrorManagement(TAVREL_EM_PRINTER, 5000), 0);
    // Only APPLICATION and PRINTER are accepted; they are sent as "Pem;2" and "Pem;0". The value 1
    // and REPORT give -1 and send nothing.
    EXPECT_EQ(connection->setErrorManagement(static_cast<tavrel_error_management_e>(1), 5000), -1);
    EXPECT_EQ(connection->setErrorManagement(TAVREL_EM_REPORT, 5000), -1);
    EXPECT_EQ(commands(), (std::vector<std::string>{"Pem;2", "Pem;0"})) << "refused values send nothing";

    printer().setReply("Pem;", "ERROR CDE");
    // An "ERROR CDE" reply gives PRINTER_EREPLY. Any other non-OK reply, such as "NO", gives
    // EUNDEFINED.
    EXPECT_EQ(connection->setErrorManagement(TAVREL_EM_PRINTER, 5000), TAVREL_RC_PRINTER_EREPLY);
    printer().setReply("Pem;", "NO");
    EXPECT_EQ(connection->setErrorManagement(TAVREL_EM_PRINTER, 5000), TAVREL_RC_EUNDEFINED);
    sim.down();
    EXPECT_LT(connection->setErrorManagement(TAVREL_EM_PRINTER, 2000), 0);
}

TEST_F(TavConnectionTest, ClearErrorsAndRibbonType)
{
    // "Scs" returns true on the default reply and false on an error reply or when the printer is
    // down.
    EXPECT_TRUE(connection->clearPrinterErrors());
    printer().setReply("Scs", "ERROR CDE");
    EXPECT_FALSE(connection->clearPrinterErrors());

    struct Case {
        const char* reply;
        int type;
    } cases[] = {{"0", 0}, {"3", 3}, {"1004", 1004}, {"ERROR CDE", -1}, {"none", -1}, {"-", -1}};
    for (const Case& c : cases) {
        printer().setReply("Rr;1;1;1", c.reply);
        EXPECT_EQ(connection->getRibbonType(), c.type) << c.reply;
    }
    EXPECT_EQ(commands().back(), "Rr;1;1;1");

    // The modelId=48 connection sends "Rr;a" and maps words to numbers: "ymcko" to 0 and "k Black"
    // to 100. Any other text gives -1.
    auto vostral = open("&modelId=48");
    const std::pair<const char*, int> words[] = {{"ymcko", 0}, {"k Black", 100}, {"nonsense", -1}, {"ERROR CDE", -1}};
    for (const auto& [reply, type] : words) {
        printer().setReply("Rr;a", reply);
        EXPECT_EQ(vostral->getRibbonType(), type) << reply;
    }
    EXPECT_EQ(commands().back(), "Rr;a");

    sim.down();
    EXPECT_FALSE(connection->clearPrinterErrors());
    EXPECT_EQ(connection->getRibbonType(), -1);
}

TEST_F(TavConnectionTest, ParallelMode)
{
    bool on = true;
    // The simulator's default "Rlpm" reply reads as off, and "a" reads as on. The setter sends A
    // for on and S for off.
    EXPECT_EQ(connection->getParallelMode(&on, 5000), 0);
    EXPECT_FALSE(on);
    printer().setReply("Rlpm", "a");
    EXPECT_EQ(connection->getParallelMode(&on, 5000), 0);
    EXPECT_TRUE(on);
    EXPECT_EQ(connection->getParallelMode(nullptr, 5000), TAVREL_RC_EPARAMS);

    EXPECT_EQ(connection->setParallelMode(true, 5000), 0);
    EXPECT_EQ(connection->setParallelMode(false, 5000), 0);
    EXPECT_EQ(commands(), (std::vector<std::string>{"Rlpm", "Rlpm", "Plpm;A", "Plpm;S"}));
    printer().setReply("Plpm;", "ERROR CDE");
    // An error reply to the setter gives EUNDEFINED, not PRINTER_EREPLY.
    EXPECT_EQ(connection->setParallelMode(true, 5000), TAVREL_RC_EUNDEFINED);

    sim.down();
    on = true;
    // When the printer is down, the getter writes false before returning a negative code.
    EXPECT_LT(connection->getParallelMode(&on, 2000), 0);
    EXPECT_FALSE(on);
    EXPECT_LT(connection->setParallelMode(true, 2000), 0);
}

TEST_F(TavConnectionTest, EventsAndLoginSendNothing)
{
    // This first call takes in the exchanges made while opening, so the later call counts only
    // those made by the four refused calls.
    exchanges();
    std::string event = "kept";
    EXPECT_EQ(connection->getEvent(&event), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(event, "kept");
    EXPECT_EQ(connection->setEvent("JAM", TAVREL_SERVICE_ACTION_OK), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(connection->login("user", "secret"), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(connection->logout(), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(exchanges(), 0u);
}

// This test has no fixture. In the child, 0 means login was refused with EUNSUPPORTED, 1 means any
// other result and 2 means the connection could not be opened.
TEST(TavConnectionLog, LoginNeverLogsItsArguments)
{
    const tavtest::TempDir dir;
    const std::string log = dir.file("login.log");
    // The printer serves from the child: its threads run in no process that forks.
    ASSERT_EQ(0, tavtest::runInChild([&] {
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_TRACE);
        tavsim::TavPrinterSimulator sim;
        std::unique_ptr<TavConnection> connection(
            TavConnection::build(TavConnectionIo::build(sim.uri("?type=tavrel"))));
        if (!connection || !connection->open())
            return 2;
        return connection->login("someone", "p4ssw0rd") == TAVREL_RC_EUNSUPPORTED ? 0 : 1;
    }));
    const std::string text = tavtest::readAll(log);
    EXPECT_NE(text.find("login authentication is only supported with HTTP connections"), std::string::npos);
    // At trace level, the log must hold the refusal text but neither the user name nor the
    // password.
    EXPECT_EQ(text.find("someone"), std::string::npos);
    EXPECT_EQ(text.find("p4ssw0rd"), std::string::npos);
}

TEST_F(TavConnectionTest, BlockingWriteAndBatchRunInASession)
{
    Step acknowledged;
    acknowledged.text = "OK";
    // Raw requests are answered with "OK". blockingWrite returns the 9 bytes it wrote.
    printer().setStep(TavPrinterEngine::kRaw, acknowledged);
    EXPECT_EQ(connection->blockingWrite("raw-bytes", 9, 5000), 9);
    const std::vector<std::string> sent = printer().commands(true);
    // commands(true) includes the session commands. Exactly one "Psid;" comes before the write and
    // one "Psid;0;" after it, so the write sits inside a reserved session.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.front().rfind("Psid;", 0), 0u);
    EXPECT_EQ(sent.back().rfind("Psid;0;", 0), 0u);
    bool raw = false;
    for (const tavsim::Exchange& e : printer().exchanges())
        raw = raw || (e.request.kind == tavsim::RequestKind::Raw && e.request.raw.rfind("raw-bytes", 0) == 0);
    EXPECT_TRUE(raw);

    std::vector<std::string> replies;
    // sendCommands returns how many replies it collected. A null reply vector is refused with
    // EPARAMS.
    EXPECT_EQ(connection->sendCommands({"Rok", "Roem"}, &replies, 5000), 2);
    EXPECT_EQ(replies, (std::vector<std::string>{"OK", "0"}));
    EXPECT_EQ(connection->sendCommands({"Rok"}, nullptr, 5000), TAVREL_RC_EPARAMS);

    printer().setBusy(4321);
    printer().clear();
    // While another session (4321) holds the printer, the batch fails with SESSION_EBUSY and no
    // plain command is sent.
    EXPECT_EQ(connection->sendCommands({"Rok"}, &replies, 5000), TAVREL_RC_SESSION_EBUSY);
    EXPECT_TRUE(commands().empty());
}

TEST_F(TavConnectionTest, DestructionGivesBackAHeldSession)
{
    // reservePrinter returns the session number it obtained, here 321.
    const int session = connection->reservePrinter(321, 5000, false);
    ASSERT_EQ(session, 321);
    printer().clear();
    connection.reset();
    const std::vector<std::string> sent = printer().commands(true);
    ASSERT_FALSE(sent.empty());
    // Destroying the connection gives the held session back: the last command is "Psid;0;" and the
    // simulator's session returns to 0.
    EXPECT_EQ(sent.back().rfind("Psid;0;", 0), 0u);
    EXPECT_EQ(printer().session(), 0);

    auto unmanaged = open("");
    unmanaged->tavIo()->ioSetSessionManagementOn(false);
    printer().clear();
    unmanaged.reset();
    // With session management off, destruction makes no exchange at all.
    EXPECT_EQ(printer().count(), 0u);
}
