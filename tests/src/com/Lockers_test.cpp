// The session guard against the simulated printer, and the error-management
// guard over a connection double that scripts the mode read and switch.
#include "src/com/ErrorManagementLocker.h"
#include "src/com/SessionLocker.h"
#include "src/com/io/TavConnectionIo.h"

#include "peers/tav/TavPrinterSimulator.h"
#include "support/ConnectionDouble.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <gtest/gtest.h>

#include <vector>

using tavrel::ErrorManagementLocker;
using tavrel::SessionLocker;

namespace {

// Test fixture: sim is declared before io, so it is built first and sim.uri() is ready when io is
// made in the initializer list. The constructor opens io, so each test starts with a live
// connection to the simulated printer.
class SessionGuard : public ::testing::Test {
protected:
    SessionGuard() : io(tavrel::TavConnectionIo::build(sim.uri())) { io->ioOpen(); }

    // The true argument is passed straight to the engine. The tests compare the result only with
    // Psid session commands.
    std::vector<std::string> sessionCommands() { return sim.engine().commands(true); }

    tavsim::TavPrinterSimulator sim;
    std::unique_ptr<tavrel::TavConnectionIo> io;
};

// A connection whose error-management read and switch answer from a script.
class EmConnection : public tavtest::ConnectionDouble {
public:
    explicit EmConnection(tavtest::DoubleScript& script) : ConnectionDouble(script) {}

    // Records every time-out it is given. It writes *em only when readRc is 0, so a failed read
    // leaves the caller's value untouched. It returns readRc either way.
    int getErrorManagement(tavrel_error_management_e* em, int timeoutMs) override
    {
        reads.push_back(timeoutMs);
        if (readRc == 0)
            *em = static_cast<tavrel_error_management_e>(mode);
        return readRc;
    }
    // The first call is the guard's switch and returns switchRc; every later call returns
    // restoreRc. For example, FailuresAreLogged sets switchRc -61 and restoreRc -60, so the switch
    // fails with -61 and the restore attempt then gets -60.
    int setErrorManagement(tavrel_error_management_e em, int timeoutMs) override
    {
        switches.push_back({static_cast<int>(em), timeoutMs});
        return switches.size() == 1 ? switchRc : restoreRc;
    }

    // Kept as int and cast on read, so a case can script a mode such as 38 that has no named
    // enumerator.
    int mode = 0;
    int readRc = 0;
    int switchRc = 0;
    int restoreRc = 0;
    std::vector<int> reads;
    std::vector<std::pair<int, int>> switches; // mode, time-out
};

} // namespace

// The outer guard sends one reservation. The nested guard reports reserved but sends nothing. Only
// the outer guard's end sends the release, Psid;0;45, after which the printer holds no session.
TEST_F(SessionGuard, OnlyTheOutermostGuardReservesAndReleases)
{
    {
        SessionLocker outer(*io, 0, 5000);
        ASSERT_TRUE(outer.isReserved());
        EXPECT_EQ(outer.errorCode(), 0);
        // The session id is read while the outer guard holds it, so the expected reservation
        // command can be built from it.
        const uint16_t id = io->ioCurrentSession();
        {
            SessionLocker inner(*io, 0, 5000);
            EXPECT_TRUE(inner.isReserved());
        }
        EXPECT_TRUE(io->ioIsReserved());
        EXPECT_EQ(sessionCommands(), (std::vector<std::string>{"Psid;" + std::to_string(id) + ";45"}));
    }
    EXPECT_FALSE(io->ioIsReserved());
    const auto commands = sessionCommands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1], "Psid;0;45");
    EXPECT_EQ(sim.engine().session(), 0);
}

TEST_F(SessionGuard, NothingHappensWithoutSessionManagementOrWithASessionHeld)
{
    // With session management off, the guard reports reserved and the printer receives nothing at
    // all.
    io->ioSetSessionManagementOn(false);
    {
        SessionLocker guard(*io, 0, 5000);
        EXPECT_TRUE(guard.isReserved());
    }
    EXPECT_EQ(sim.engine().count(), 0u);

    io->ioSetSessionManagementOn(true);
    const int id = io->ioReservePrinter(0, 0, false);
    ASSERT_GT(id, 0);
    // The log is cleared after the application's own reservation, so only the guard's traffic is
    // counted below.
    sim.engine().clear();
    {
        SessionLocker guard(*io, 0, 5000);
        EXPECT_TRUE(guard.isReserved());
    }
    EXPECT_EQ(sim.engine().count(), 0u);
    EXPECT_EQ(io->ioCurrentSession(), id); // the application keeps its session
}

TEST_F(SessionGuard, FailedReservationIsTheErrorCodeAndReleasesNothing)
{
    // Session 999 already holds the printer, so the guard's 300 ms attempt fails with EBUSY. Its
    // destructor then sends no release, and 999 keeps the printer.
    sim.engine().setBusy(999);
    {
        SessionLocker guard(*io, 0, 300);
        EXPECT_FALSE(guard.isReserved());
        EXPECT_EQ(guard.errorCode(), TAVREL_RC_SESSION_EBUSY);
    }
    EXPECT_TRUE(sessionCommands().empty());
    EXPECT_EQ(sim.engine().session(), 999);
}

TEST(ErrorManagementGuard, SwitchesFromThePrinterAndRestores)
{
    // Each case scripts the read and the switch. For mode 0 the guard switches to 2 and restores 0
    // with a 30000 ms time-out, even when the switch failed. Modes 2 and 38 are left alone, and a
    // failed read sends no switch at all.
    struct Case {
        const char* name;
        int mode, readRc, switchRc;
        bool locked;
        int errorCode;
        std::vector<std::pair<int, int>> switches; // mode and time-out, 0 = any
    } cases[] = {
        {"printer mode", 0, 0, 0, true, 0, {{2, -1}, {0, 30000}}},
        {"already mode 2", 2, 0, 0, true, 0, {}},
        {"other mode", 38, 0, 0, true, 0, {}},
        {"read fails", 0, -60, 0, false, -60, {}},
        {"switch fails", 0, 0, -61, false, -61, {{2, -1}, {0, 30000}}},
    };
    for (const Case& c : cases) {
        tavtest::DoubleScript script;
        EmConnection connection(script);
        connection.mode = c.mode;
        connection.readRc = c.readRc;
        connection.switchRc = c.switchRc;
        {
            ErrorManagementLocker guard(connection, 5000);
            EXPECT_EQ(guard.isLocked(), c.locked) << c.name;
            EXPECT_EQ(guard.errorCode(), c.errorCode) << c.name;
            // There must be exactly one read. Its time-out must lie in (4000, 5000], so it is
            // derived from the 5000 ms given.
            ASSERT_EQ(connection.reads.size(), 1u) << c.name;
            EXPECT_GT(connection.reads[0], 4000) << c.name;
            EXPECT_LE(connection.reads[0], 5000) << c.name;
        }
        // Checked after the guard's scope ends, so the destructor's restore is counted.
        ASSERT_EQ(connection.switches.size(), c.switches.size()) << c.name;
        for (std::size_t i = 0; i < c.switches.size(); ++i) {
            EXPECT_EQ(connection.switches[i].first, c.switches[i].first) << c.name;
            // Any expected time-out that is not positive, as the -1 entries are, accepts any
            // positive value.
            if (c.switches[i].second > 0)
                EXPECT_EQ(connection.switches[i].second, c.switches[i].second) << c.name;
            else
                EXPECT_GT(connection.switches[i].second, 0) << c.name;
        }
    }
    tavtest::DoubleScript script;
    EmConnection connection(script);
    { ErrorManagementLocker guard(connection, 0); }
    EXPECT_GT(connection.reads.at(0), 29000); // 0 stands for 30000 ms
}

TEST(ErrorManagementGuard, FailuresAreLogged)
{
    tavtest::TempDir dir;
    const std::string log = dir.file("log");
    // The log path and level are changed only inside the callable given to runInChild, which must
    // return 0. The parent then reads the file that was written.
    ASSERT_EQ(0, tavtest::runInChild([&] {
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_ERROR);
        tavtest::DoubleScript script;
        EmConnection failingRead(script);
        failingRead.readRc = -60;
        { ErrorManagementLocker guard(failingRead, 1000); }
        EmConnection failingSwitch(script);
        failingSwitch.switchRc = -61;
        // A failing restore makes the destructor log its own message, the third one checked below.
        failingSwitch.restoreRc = -60;
        { ErrorManagementLocker guard(failingSwitch, 1000); }
        return 0;
    }));
    const std::string text = tavtest::readAll(log);
    EXPECT_NE(text.find("ErrorManagementLocker: Error getting EM"), std::string::npos) << text;
    EXPECT_NE(text.find("ErrorManagementLocker: Error setting EM, rc=-61:TAVREL_RC_PRINTER_EREPLY"), std::string::npos)
        << text;
    EXPECT_NE(text.find("~ErrorManagementLocker(): Error restoring EM to TAVREL_EM_PRINTER rc=-60:TAVREL_RC_PRINTER_ENOCOM"),
              std::string::npos)
        << text;
}
