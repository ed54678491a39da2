// The printer connection: its builders, the base answers, raw commands and the
// context that owns it.
#include "src/com/Connection.h"

#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/Context.h"
#include "src/com/Device.h"
#include "src/com/HardwareStatus.h"
#include "src/com/TavConnection.h"
#include "src/com/io/TavConnectionIo.h"
#include "src/print/PrintSession.h"
#include "src/print/ScanSession.h"
#include "support/ScanSessionDouble.h"
#include "support/ConnectionDouble.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using tavrel::Connection;
using tavtest::ConnectionDouble;
using tavtest::DoubleScript;
using tavtest::LogCapture;

TEST(Connection, NameIsUri)
{
    struct Case {
        const char* name;
        bool uri;
    } cases[] = {
        {"usb://x", true},   {"socket://10.0.0.1", true}, {"model://Norvane", true}, {"USB://x", false},
        {"usb://", false},   {"usb:/x", false},           {"My Queue", false},       {"1usb://x", false},
        {"", false},         {"usb://x\ny", false},
    };
    // Each expectation carries its input, so a failure names its case; the empty string must be
    // refused like any other name.
    for (const Case& c : cases)
        EXPECT_EQ(Connection::nameIsUri(c.name), c.uri) << c.name;
}

// A family named in the query is taken as given. The rows expect family 1 for one type value and
// family 2 for the other, and modelId alone also gives 1. A model key placed before the type
// decides family 1, while a model key after the type leaves the type in charge.
TEST(Connection, RoutingByQueryWithoutSending)
{
    tavsim::TavPrinterSimulator sim;
    struct Case {
        std::string query;
        int family;
    } cases[] = {
        {"?type=tavrel", 1},
        {"?model=X&type=kelvora", 1}, // the model key comes first
        {"?modelId=7", 1},
        {"?disableStatus=1&type=tavrel", 1},
        {"?type=kelvora", 2},
        {"?type=kelvora&model=X", 2},
    };
    for (const Case& c : cases) {
        // build only creates the connection, so every one of them must still be closed.
        std::unique_ptr<Connection> connection(Connection::build(sim.uri(c.query), TAVREL_OPEN_MODE_DEFAULT));
        ASSERT_NE(connection, nullptr) << c.query;
        EXPECT_EQ(connection->type(), c.family) << c.query;
        EXPECT_FALSE(connection->isOpen());
    }
    // The simulator's command count covers all six builds, so none of them wrote anything.
    EXPECT_EQ(sim.engine().count(), 0u) << "a family given in the URI sends nothing";
}

// LogCapture records lines as "level|text". Each call to lines() hands back only what arrived
// since the previous call, which is why the second check sees exactly two lines.
TEST(Connection, RefusalsAndTheirLines)
{
    LogCapture log(TAVREL_LOG_DEBUG);
    // A URI combined with SUPERVISED is refused even with a socket scheme and a known family.
    EXPECT_EQ(Connection::build("socket://127.0.0.1:9?type=tavrel", TAVREL_OPEN_MODE_SUPERVISED), nullptr);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"3|open with uri and mode SUPERVISED is not supported"});
    // Both HTTP schemes are refused whatever the mode, and each logs the same level-3 line.
    EXPECT_EQ(Connection::build("http://127.0.0.1:9?type=tavrel", TAVREL_OPEN_MODE_DEFAULT), nullptr);
    EXPECT_EQ(Connection::build("https://127.0.0.1:9", TAVREL_OPEN_MODE_DIRECT), nullptr);
    EXPECT_EQ(log.lines(), std::vector<std::string>(
                               2, "3|HTTP connections are not supported in this version of the libtavrel"));
    // These three refusals are an unknown scheme, a host that can't be parsed and a name that is
    // not a URI. They may log, but the loop below checks that none of their lines is at level 3.
    EXPECT_EQ(Connection::build("secure://127.0.0.1:9", TAVREL_OPEN_MODE_DEFAULT), nullptr);
    EXPECT_EQ(Connection::build("socket://[::1", TAVREL_OPEN_MODE_DEFAULT), nullptr) << "unparsable";
    EXPECT_EQ(Connection::build("Unknown queue", TAVREL_OPEN_MODE_DEFAULT), nullptr);
    // rfind starting at 0 only looks for "3|" at the front, so it works as a prefix test.
    for (const std::string& line : log.lines())
        EXPECT_NE(line.rfind("3|", 0), 0u) << line;

    // Printers found by name.
    tavrel::Device device;
    // Building from a device record has its own refusal text: SUPERVISED logs a different level-3
    // line than the URI case.
    device.setName("queue");
    device.setModel(TAVREL_MODEL_TAVREL_NORVANE);
    EXPECT_EQ(Connection::build(device, TAVREL_OPEN_MODE_SUPERVISED), nullptr);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"3|open with mode SUPERVISED is not supported for this OS"});
    // An invalid model and a model whose queue has no device node are both refused, and the final
    // check shows they log nothing at all at debug level.
    device.setModel(TAVREL_MODEL_INVALID);
    EXPECT_EQ(Connection::build(device, TAVREL_OPEN_MODE_DEFAULT), nullptr);
    device.setModel(TAVREL_MODEL_TAVREL_KELVORA);
    EXPECT_EQ(Connection::build(device, TAVREL_OPEN_MODE_DEFAULT), nullptr) << "no device node for the queue";
    EXPECT_TRUE(log.lines().empty());
}

// "?type=7" names no known family, so build sends one probe command, keeps the connection and
// leaves it closed. The trace line records the command, the default 30000 ms timeout and the
// result.
TEST(Connection, ProbeAndSendCommandLines)
{
    tavsim::TavPrinterSimulator sim;
    LogCapture log(TAVREL_LOG_TRACE);
    std::unique_ptr<Connection> connection(Connection::build(sim.uri("?type=7"), TAVREL_OPEN_MODE_DEFAULT));
    ASSERT_NE(connection, nullptr) << "an unknown family is probed";
    EXPECT_EQ(sim.engine().commands(), std::vector<std::string>{"Rok"});
    EXPECT_FALSE(connection->isOpen());
    EXPECT_TRUE(log.saw("8|sendCommand(cmd=Rok, timeout=30000) -> 2"));

    // Track data stays out of the trace lines.
    ASSERT_TRUE(connection->open());
    connection->io()->ioSetSessionManagementOn(false);
    // The replies are keyed on the command head, while the commands sent below carry arguments
    // after it.
    sim.engine().setReply("Rmb;", "T1SECRET");
    sim.engine().setReply("Dm;", "OK");
    char reply[64];
    // Drains the lines from open and the setup, so the loop below sees only the two sends.
    log.lines();
    EXPECT_EQ(connection->sendCommand("Dm;1;SECRETDATA", reply, sizeof reply, 2000), 2);
    EXPECT_GT(connection->sendCommand("Rmb;1", reply, sizeof reply, 2000), 0);
    EXPECT_STREQ(reply, "T1SECRET");
    // Neither the argument given to "Dm;" nor the reply read back from "Rmb;" may reach any trace
    // line.
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
}

// Session 77 holds the simulated printer, so sendCommand fails with SESSION_EBUSY before writing
// anything. The simulator receives nothing, and the reply buffer, seeded with "old", comes back as
// an empty string.
TEST(Connection, CommandRefusedWhileAnotherSessionHoldsThePrinter)
{
    tavsim::TavPrinterSimulator sim;
    std::unique_ptr<Connection> connection(Connection::build(sim.uri("?type=tavrel"), TAVREL_OPEN_MODE_DEFAULT));
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(connection->open());
    sim.engine().setBusy(77);
    char reply[16] = "old";
    EXPECT_EQ(connection->sendCommand("Rok", reply, sizeof reply, 1000), TAVREL_RC_SESSION_EBUSY);
    EXPECT_STREQ(reply, "");
    EXPECT_TRUE(sim.engine().commands().empty());
}

// With no family in the URI (no query, or "?type=auto") build probes. A probe that meets a closed
// socket, or that gets an "ERROR" reply, makes build return null.
TEST(Connection, ProbeFailures)
{
    tavsim::TavPrinterSimulator sim;
    tavsim::Step close;
    close.closeWithoutReply = true;
    sim.engine().setStep("Rok", close);
    EXPECT_EQ(Connection::build(sim.uri(), TAVREL_OPEN_MODE_DEFAULT), nullptr);
    // clearKnobs drops the close step, so the second build meets the error reply instead.
    sim.engine().clearKnobs();
    sim.engine().setReply("Rok", "ERROR CDE");
    EXPECT_EQ(Connection::build(sim.uri("?type=auto"), TAVREL_OPEN_MODE_DEFAULT), nullptr);
}

// The double answers every feature call in the array with EUNSUPPORTED and logs nothing for them.
// Null or zero-sized buffers are passed because only the return codes are looked at.
TEST(Connection, BaseAnswers)
{
    LogCapture log(TAVREL_LOG_DEBUG);
    DoubleScript script;
    ConnectionDouble c(script);
    bool flag = false;
    int value = 0;
    tavrel_bezel_behavior_e bb{};
    tavrel_feeder_e feeder{};
    char atr[33];
    char apdu[4] = {};
    const int unsupported[] = {
        c.setBezelBehavior(TAVREL_BEZEL_BEHAVIOR_REJECT), c.getBezelBehavior(&bb), c.setBezelDelay(1),
        c.getBezelDelay(&value), c.setBezelOffset(1), c.getBezelOffset(&value), c.setFeeder(TAVREL_FEEDER_A),
        c.getFeeder(&feeder), c.getTimeToAutoShutdown(), c.setTimeToAutoShutdown(1), c.shutdown(),
        c.getTimeToStandby(), c.setTimeToStandby(1), c.flipCard(), c.getUnlockTime(), c.setUnlockTime(1),
        c.unlockPrinter(), c.lockPrinter(), c.lockEnable(), c.lockDisable(), c.lockIsEnabled(&flag),
        c.dravinetEnable(), c.dravinetDisable(), c.dravinetSetPasses(1), c.dravinetGetPasses(),
        c.dravinetIsEnabled(&flag), c.cleanSequence(TAVREL_CLEAN_SEQUENCE_0), c.getPCSCList(nullptr, 0, 0),
        c.getPCSCStatus(nullptr, 0, 0), c.getPCSCEncoderStatus(1, nullptr, 0), c.getPCSCAtr(1, &atr, 0),
        c.waitCardPresent(1, 0), c.waitCardAbsent(1, 0), c.connectPCSC(1, TAVREL_PCSC_PROTOCOL_ANY, 0),
        c.sendPCSCApdu(1, apdu, sizeof apdu, apdu, sizeof apdu, 0),
        c.disconnectPCSC(1, TAVREL_PCSC_DISPOSITION_LEAVE, 0), c.getParallelMode(&flag, 0),
        c.setParallelMode(true, 0), c.login("u", "p"), c.logout()};
    for (int rc : unsupported)
        EXPECT_EQ(rc, TAVREL_RC_EUNSUPPORTED);
    // The ribbon type is the one query here that answers -1 rather than an error code.
    EXPECT_EQ(c.getRibbonType(), -1) << "no ribbon, not unsupported";
    EXPECT_TRUE(log.lines().empty());

    std::string event;
    // Unlike the calls above, getEvent and setEvent each log a level-4 line besides returning
    // EUNSUPPORTED.
    EXPECT_EQ(c.getEvent(&event), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(c.setEvent("E", TAVREL_SERVICE_ACTION_OK), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"4|getEvent is not available for this connection",
                                                     "4|setEvent is not available for this connection"}));

    tavrel_open_mode_e mode = TAVREL_OPEN_MODE_DEFAULT;
    // A null out-pointer gives EPARAMS; otherwise the mode written is DIRECT, not the DEFAULT the
    // variable held.
    EXPECT_EQ(c.getOpenMode(nullptr), TAVREL_RC_EPARAMS);
    EXPECT_EQ(c.getOpenMode(&mode), 0);
    EXPECT_EQ(mode, TAVREL_OPEN_MODE_DIRECT);

    // reopen closes once and then opens once, as the script counters show.
    EXPECT_TRUE(c.reopen());
    EXPECT_EQ(script.closes, 1);
    EXPECT_EQ(script.opens, 1);

    tavtest::TempDir dir;
    // A firmware file that does not exist yields EUNDEFINED, and lastFirmwareSize stays 0, so
    // nothing was taken for sending.
    EXPECT_EQ(c.firmwareUpdate(dir.file("missing"), 0), TAVREL_RC_EUNDEFINED);
    EXPECT_EQ(c.lastFirmwareSize, 0u);
}

// The constructor throws std::invalid_argument for a null transport, while the static build turns
// the same input into a null result.
TEST(Connection, NeedsATransport)
{
    try {
        tavrel::TavConnection connection(nullptr);
        FAIL() << "built without a transport";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "_io can't be NULL");
    }
    EXPECT_EQ(tavrel::TavConnection::build(nullptr), nullptr);
}

// A URI naming family 1 yields a TavConnection. Its tavIo is the same object as io(), its status
// object is of the main family, and its mark and model are read from that transport.
TEST(TavConnection, LeastPart)
{
    tavsim::TavPrinterSimulator sim;
    std::unique_ptr<Connection> connection(Connection::build(sim.uri("?type=tavrel"), TAVREL_OPEN_MODE_DEFAULT));
    ASSERT_NE(connection, nullptr);
    auto* tav = dynamic_cast<tavrel::TavConnection*>(connection.get());
    ASSERT_NE(tav, nullptr);
    EXPECT_EQ(tav->tavIo(), connection->io());
    std::unique_ptr<tavrel::HardwareStatus> status = tav->allocStatusPtr();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->type(), TAVREL_TYPE_TAVREL);
    EXPECT_EQ(tav->mark(), tav->tavIo()->mark());
    EXPECT_EQ(tav->model(), tav->tavIo()->model());

    // The session the connection still holds is given back with it.
    ASSERT_TRUE(connection->open());
    // reservePrinter returns the session it took, 321, and the simulator now holds it. Destroying
    // the connection without releasing the session brings the simulator back to session 0.
    EXPECT_EQ(connection->reservePrinter(321, 0, false), 321);
    EXPECT_EQ(sim.engine().session(), 321);
    connection.reset();
    EXPECT_EQ(sim.engine().session(), 0);
}

namespace {

// The destructors of the three counted classes append here, so the Context test can check which
// objects were destroyed and in what order.
std::vector<std::string> destroyed;

// Gives the pure members trivial bodies so the session can be built; only its destructor matters
// to the test.
class CountedPrintSession : public tavrel::PrintSession {
public:
    using PrintSession::PrintSession;
    ~CountedPrintSession() override { destroyed.push_back("print"); }
    int printTestCard(int) override { return 0; }
    int printExec(int) override { return 0; }
    tavprn::processor::IJobProcessor* getJobProcessor() const override { return nullptr; }
};

class CountedScanSession : public tavtest::ScanSessionDouble {
public:
    ~CountedScanSession() override { destroyed.push_back("scan"); }
};

class CountedConnection : public ConnectionDouble {
public:
    using ConnectionDouble::ConnectionDouble;
    ~CountedConnection() override { destroyed.push_back("connection"); }
};

} // namespace

// Context holds at most one connection. _open refuses null and a second connection, deleting the
// refused one (hence the single "connection" entry), and open by URI is refused too while one is
// held. The renew calls return null until a connection is present.
TEST(Context, OwnsOneConnectionAndItsSessions)
{
    DoubleScript script;
    {
        tavrel::Context context;
        EXPECT_EQ(context.timeout(), 30000);
        EXPECT_EQ(context.renewPrintSession(), nullptr) << "no connection";
        EXPECT_EQ(context.renewScanSession(), nullptr);
        EXPECT_FALSE(context._open(nullptr));
        ASSERT_TRUE(context._open(new CountedConnection(script)));
        EXPECT_FALSE(context._open(new CountedConnection(script))) << "a second connection";
        EXPECT_FALSE(context.open("socket://127.0.0.1:1?type=tavrel", TAVREL_OPEN_MODE_DEFAULT));
        EXPECT_EQ(destroyed, std::vector<std::string>{"connection"}) << "the refused one is not kept";
        // The held double belongs to neither family, so both typed getters give null.
        EXPECT_EQ(context.tavConnection(), nullptr);
        EXPECT_EQ(context.kelConnection(), nullptr);

        // The builders are process-wide hooks, so they are set back to null right after use.
        // destroyed is then cleared, so that only the teardown order is checked below.
        tavrel::PrintSession::setBuilder(
            [](Connection& c) -> tavrel::PrintSession* { return new CountedPrintSession(c); });
        tavrel::ScanSession::setBuilder([](Connection*) -> tavrel::ScanSession* { return new CountedScanSession(); });
        ASSERT_NE(context.renewPrintSession(), nullptr);
        ASSERT_NE(context.renewScanSession(), nullptr);
        tavrel::PrintSession::setBuilder(nullptr);
        tavrel::ScanSession::setBuilder(nullptr);
        destroyed.clear();
    }
    // Leaving the scope destroys the print session first, then the scan session, then the
    // connection.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"print", "scan", "connection"}));
}
