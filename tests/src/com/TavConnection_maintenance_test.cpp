// Maintenance of the main-family connection against the simulated printer:
// power timers and their ranges, the printer lock behind its gate, the
// special-effect feature, the cleaning table (Obrisa and other printers,
// cleaning flag) and the soft reset (comes back, never goes down, refused).
// Wire sequences are read with session management off.
#include "src/com/TavConnection.h"

#include "peers/tav/ResetScript.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/io/TavConnectionIo.h"
#include "support/LogCapture.h"
#include "support/TavSimulatedTest.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace TavConnection_maintenance_test {

using tavrel::TavConnection;
using tavrel::TavConnectionIo;
using tavsim::RequestKind;
using tavsim::Step;
using tavsim::TavPrinterEngine;
using tavtest::closed;
using Commands = std::vector<std::string>;

namespace {

// Each constant is a bit position that setBit flips in the simulated word named in its comment.
// The feature gates and the cleaning table read these bits, so a wrong position makes a test see
// the feature as absent or present.
constexpr int kObrisaBit = 29;   // CFG, flag 2
constexpr int kLockBit = 8;      // CFG, flag 23
constexpr int kDravinetBit = 1;  // CFG, flag 30
constexpr int kCleaningBit = 12; // INF, flag 71

// The base fixture supplies connection, printer(), sent() and open(). sent() gives the commands
// since its previous call, which is why a bare sent() appears where earlier commands must be
// dropped. ageStatus() makes the cached status stale, so the next gate reads the bits set just
// before it.
class MaintenanceTest : public tavtest::TavSentCommandsTest {};

} // namespace

// ---- Power timers ----------------------------------------------------------------

TEST_F(MaintenanceTest, AutoShutdownRange)
{
    // Accepted values are 300 to 7200, plus 0. Values 1, 299 and 7201 are refused with EPARAMS
    // before any exchange, so count() is still zero afterwards.
    EXPECT_EQ(connection->setTimeToAutoShutdown(299), TAVREL_RC_EPARAMS);
    EXPECT_EQ(connection->setTimeToAutoShutdown(7201), TAVREL_RC_EPARAMS);
    EXPECT_EQ(connection->setTimeToAutoShutdown(1), TAVREL_RC_EPARAMS);
    EXPECT_EQ(printer().count(), 0u);
    EXPECT_EQ(connection->setTimeToAutoShutdown(300), TAVREL_RC_OK);
    EXPECT_EQ(connection->setTimeToAutoShutdown(7200), TAVREL_RC_OK);
    EXPECT_EQ(connection->setTimeToAutoShutdown(0), TAVREL_RC_OK);
    EXPECT_EQ(connection->shutdown(), TAVREL_RC_OK);
    // 0 goes out as "Psdc;D" rather than as a number. shutdown() uses the same prefix with
    // "Force", so a single setReply on "Psdc;" makes both calls answer PRINTER_EREPLY.
    EXPECT_EQ(sent(), (Commands{"Psdc;E;300", "Psdc;E;7200", "Psdc;D", "Psdc;Force"}));
    printer().setReply("Psdc;", "ERROR");
    EXPECT_EQ(connection->setTimeToAutoShutdown(600), TAVREL_RC_PRINTER_EREPLY);
    EXPECT_EQ(connection->shutdown(), TAVREL_RC_PRINTER_EREPLY);
}

TEST_F(MaintenanceTest, StandbyRange)
{
    // Standby accepts 60 to 3600, plus 0. Unlike auto shutdown, 0 is sent as a plain number
    // ("Pst;0").
    EXPECT_EQ(connection->setTimeToStandby(59), TAVREL_RC_EPARAMS);
    EXPECT_EQ(connection->setTimeToStandby(3601), TAVREL_RC_EPARAMS);
    EXPECT_EQ(printer().count(), 0u);
    EXPECT_EQ(connection->setTimeToStandby(0), TAVREL_RC_OK);
    EXPECT_EQ(connection->setTimeToStandby(60), TAVREL_RC_OK);
    EXPECT_EQ(connection->setTimeToStandby(3600), TAVREL_RC_OK);
    EXPECT_EQ(sent(), (Commands{"Pst;0", "Pst;60", "Pst;3600"}));
}

TEST_F(MaintenanceTest, TimerReadsStopAtDisabled)
{
    // The read takes two commands, "Rsdc;1" and then "Rsdc;2", and the simulator's default gives
    // 600. If "Rsdc;1" answers "D", the read stops after that one command and returns 0, the same
    // value the setter uses to disable.
    EXPECT_EQ(connection->getTimeToAutoShutdown(), 600);
    EXPECT_EQ(sent(), (Commands{"Rsdc;1", "Rsdc;2"}));
    printer().setReply("Rsdc;1", "D");
    EXPECT_EQ(connection->getTimeToAutoShutdown(), 0);
    EXPECT_EQ(sent(), (Commands{"Rsdc;1"}));
    printer().setStep("Rsdc;1", closed());
    // When the exchange itself fails, its own negative code is passed through rather than mapped
    // to EUNDEFINED, so the result is below it.
    EXPECT_LT(connection->getTimeToAutoShutdown(), TAVREL_RC_EUNDEFINED) << "the exchange's own failure";

    // The connection opened with modelId=45 reads standby in the same two-step way ("Rst;1" then
    // "Rst;2"). It stops at "D" with 0 and passes a failed exchange's own code through.
    auto obrisa = open("&modelId=45");
    EXPECT_EQ(obrisa->getTimeToStandby(), 300);
    EXPECT_EQ(sent(), (Commands{"Rst;1", "Rst;2"}));
    printer().setReply("Rst;1", "D");
    EXPECT_EQ(obrisa->getTimeToStandby(), 0);
    EXPECT_EQ(sent(), (Commands{"Rst;1"}));
    printer().setStep("Rst;1", closed());
    EXPECT_LT(obrisa->getTimeToStandby(), TAVREL_RC_EUNDEFINED);
}

TEST_F(MaintenanceTest, StandbyReadOnOtherPrintersHidesTheFailure)
{
    // The default model reads standby with a single "Rst" and gives the number back. Unlike the
    // two-step reads, a failed exchange is reported as plain EUNDEFINED.
    printer().setReply("Rst", "120");
    EXPECT_EQ(connection->getTimeToStandby(), 120);
    EXPECT_EQ(sent(), (Commands{"Rst"}));
    printer().setStep("Rst", closed());
    EXPECT_EQ(connection->getTimeToStandby(), TAVREL_RC_EUNDEFINED);
}

// ---- Printer lock ----------------------------------------------------------------

TEST_F(MaintenanceTest, LockOperationsNeedTheFeature)
{
    // enabled starts true. This shows that lockIsEnabled writes false even when the gate refuses,
    // which is the opposite of dravinetIsEnabled further down.
    bool enabled = true;
    const std::vector<std::function<int()>> operations = {
        [&] { return connection->getUnlockTime(); },   [&] { return connection->setUnlockTime(10); },
        [&] { return connection->unlockPrinter(); },   [&] { return connection->lockPrinter(); },
        [&] { return connection->lockEnable(); },      [&] { return connection->lockDisable(); },
        [&] { return connection->lockIsEnabled(&enabled); },
    };
    // The lock bit is off in the default status, so every operation, reads included, answers
    // EUNSUPPORTED.
    for (const auto& operation : operations)
        EXPECT_EQ(operation(), TAVREL_RC_EUNSUPPORTED);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(sent(), Commands{});

    // setUnlockTime checks its range of 1 to 4094 before the gate. So 0 and 4095 give EPARAMS even
    // though the feature is off, and nothing is sent.
    EXPECT_EQ(connection->setUnlockTime(0), TAVREL_RC_EPARAMS);
    EXPECT_EQ(connection->setUnlockTime(4095), TAVREL_RC_EPARAMS);
    EXPECT_EQ(printer().count(), 0u) << "ranges come before the gate";
}

TEST_F(MaintenanceTest, LockCommands)
{
    // With the lock bit set, the gate opens and the simulator answers 60 for the unlock time.
    // lockPrinter sends "Clock;Unlock;0", and lockIsEnabled sends "Clock;enable" with no argument.
    printer().setBit(tavsim::CFG, kLockBit, true);
    bool enabled = false;
    EXPECT_EQ(connection->getUnlockTime(), 60);
    EXPECT_EQ(connection->setUnlockTime(1), TAVREL_RC_OK);
    EXPECT_EQ(connection->setUnlockTime(4094), TAVREL_RC_OK);
    EXPECT_EQ(connection->unlockPrinter(), TAVREL_RC_OK);
    EXPECT_EQ(connection->lockPrinter(), TAVREL_RC_OK);
    EXPECT_EQ(connection->lockEnable(), TAVREL_RC_OK);
    EXPECT_EQ(connection->lockDisable(), TAVREL_RC_OK);
    EXPECT_EQ(connection->lockIsEnabled(&enabled), TAVREL_RC_OK);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(sent(), (Commands{"Clock;UnlockTime", "Clock;UnlockTime;1", "Clock;UnlockTime;4094", "Clock;Unlock",
                                "Clock;Unlock;0", "Clock;enable;1", "Clock;enable;0", "Clock;enable"}));

    printer().setReply("Clock;enable", "0");
    EXPECT_EQ(connection->lockIsEnabled(&enabled), TAVREL_RC_OK);
    EXPECT_FALSE(enabled);
    printer().setReply("Clock;Unlock", "ERROR");
    EXPECT_EQ(connection->unlockPrinter(), TAVREL_RC_PRINTER_EREPLY);
    printer().setReply("Clock;UnlockTime", "123456789");
    // The reply is read into an 8-byte buffer. Of the nine digits "123456789", seven fit before
    // the NUL, so the parsed value is 1234567.
    EXPECT_EQ(connection->getUnlockTime(), 1234567) << "replies are read into 8 bytes";
    // A null output pointer gives EPARAMS here, where the gate is open.
    EXPECT_EQ(connection->lockIsEnabled(nullptr), TAVREL_RC_EPARAMS);
}

// ---- Special-effect feature ------------------------------------------------------

TEST_F(MaintenanceTest, DravinetNeedsTheFeature)
{
    bool enabled = true;
    EXPECT_EQ(connection->dravinetEnable(), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(connection->dravinetDisable(), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(connection->dravinetSetPasses(5), TAVREL_RC_EUNSUPPORTED);
    // The gate is checked before the range. With the feature on, the same 101 gives EPARAMS
    // instead (see the next test).
    EXPECT_EQ(connection->dravinetSetPasses(101), TAVREL_RC_EUNSUPPORTED) << "the gate comes before the range";
    EXPECT_EQ(connection->dravinetGetPasses(), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(connection->dravinetIsEnabled(&enabled), TAVREL_RC_EUNSUPPORTED);
    // When the gate refuses, dravinetIsEnabled leaves its output alone, so enabled keeps the true
    // it started with.
    EXPECT_TRUE(enabled) << "not written when the gate refuses";
    EXPECT_EQ(sent(), Commands{});
}

TEST_F(MaintenanceTest, DravinetCommands)
{
    printer().setBit(tavsim::CFG, kDravinetBit, true);
    // With the feature on, the pass count must lie between 0 and 100. 101 is refused before
    // anything is sent.
    EXPECT_EQ(connection->dravinetSetPasses(101), TAVREL_RC_EPARAMS);
    EXPECT_EQ(sent(), Commands{});
    EXPECT_EQ(connection->dravinetEnable(), TAVREL_RC_OK);
    EXPECT_EQ(connection->dravinetDisable(), TAVREL_RC_OK);
    EXPECT_EQ(connection->dravinetSetPasses(100), TAVREL_RC_OK);
    EXPECT_EQ(connection->dravinetSetPasses(0), TAVREL_RC_OK);
    // The pass count is the number the printer answers to "Rdrav;P". The simulator's default
    // answer is 3.
    EXPECT_EQ(connection->dravinetGetPasses(), 3);
    bool enabled = false;
    // dravinetIsEnabled returns the length of the "Rdrav;M" reply, not 0. The default
    // one-character reply sets enabled to true. "Disabled" has 8 characters and sets it to false.
    EXPECT_EQ(connection->dravinetIsEnabled(&enabled), 1) << "the reply's length";
    EXPECT_TRUE(enabled);
    EXPECT_EQ(sent(), (Commands{"Pdrav;E", "Pdrav;D", "Pdrav;P;100", "Pdrav;P;0", "Rdrav;P", "Rdrav;M"}));

    printer().setReply("Rdrav;M", "Disabled");
    EXPECT_EQ(connection->dravinetIsEnabled(&enabled), 8);
    EXPECT_FALSE(enabled);
    printer().setReply("Pdrav;", "NO");
    // A reply other than the expected one makes the command fail with PRINTER_EREPLY. The "Pdrav;"
    // prefix covers every command of the feature.
    EXPECT_EQ(connection->dravinetEnable(), TAVREL_RC_PRINTER_EREPLY);
}

TEST_F(MaintenanceTest, GatesLetCommandsThroughWhenTheStatusCannotBeRead)
{
    printer().setStep(TavPrinterEngine::kStatusRead, closed());
    EXPECT_EQ(connection->dravinetEnable(), TAVREL_RC_OK);
    ageStatus(); // the reply's own status block is fresh
    EXPECT_EQ(connection->lockEnable(), TAVREL_RC_OK);
    // Both gates were evaluated while the status block could not be read, yet both commands went
    // out. An unreadable status therefore counts as the feature being present.
    EXPECT_EQ(sent(), (Commands{"Pdrav;E", "Clock;enable;1"}));
}

// ---- Cleaning ----------------------------------------------------------------------

TEST_F(MaintenanceTest, CleaningTable)
{
    // Obrisa, cleaning possible, sequence, result, command ("" none).
    const std::vector<std::tuple<bool, bool, int, int, std::string>> cases = {
        {false, true, 0, 0, "Scp;a"},
        {false, true, 1, 0, "Scp;T card"},
        {false, true, 2, 0, "Scp;Adhesive card"},
        {false, true, 3, 0, "Scp;l"},
        {false, true, 4, TAVREL_RC_EUNSUPPORTED, ""},
        {false, false, 0, TAVREL_RC_ENEEDACTION, ""},
        {false, false, 3, TAVREL_RC_ENEEDACTION, ""},
        {false, false, 4, TAVREL_RC_EUNSUPPORTED, ""},
        {true, true, 0, TAVREL_RC_EUNSUPPORTED, ""},
        {true, true, 1, 0, "Scp;t card"},
        {true, true, 2, 0, "Scp;a card"},
        {true, true, 3, 0, "Scp;l"},
        {true, true, 4, 0, "Scp;feeder"},
        {true, false, 0, TAVREL_RC_EUNSUPPORTED, ""},
        {true, false, 1, TAVREL_RC_ENEEDACTION, ""},
        {true, false, 4, TAVREL_RC_ENEEDACTION, ""},
        {true, true, 5, TAVREL_RC_EUNDEFINED, ""},
        {false, false, -1, TAVREL_RC_EUNDEFINED, ""},
    };
    // For each row, the two flags are set and the cache is aged so cleanSequence sees them; then
    // the single command or none is checked. Row (false, false, 4) gives EUNSUPPORTED while
    // (false, false, 3) gives ENEEDACTION. So support for the sequence on the model is checked
    // before the cleaning flag. Values 5 and -1 fall outside every case and give EUNDEFINED.
    for (const auto& [obrisa, canClean, sequence, rc, command] : cases) {
        printer().setBit(tavsim::CFG, kObrisaBit, obrisa);
        printer().setBit(tavsim::INF, kCleaningBit, canClean);
        ageStatus();
        EXPECT_EQ(connection->cleanSequence(static_cast<tavrel_clean_sequence_e>(sequence)), rc)
            << obrisa << canClean << sequence;
        EXPECT_EQ(sent(), command.empty() ? Commands{} : Commands{command}) << obrisa << canClean << sequence;
    }
}

TEST_F(MaintenanceTest, CleaningRepliesAndStatusFailure)
{
    printer().setBit(tavsim::INF, kCleaningBit, true);
    printer().setReply("Scp;", "LATER");
    // Any reply other than OK returns its length: "LATER" gives 5.
    EXPECT_EQ(connection->cleanSequence(TAVREL_CLEAN_SEQUENCE_3), 5) << "a reply other than OK answers its length";
    printer().setReply("Scp;", "CLEANING IN PROGRESS");
    // "CLEANING IN PROGRESS" has 20 characters. The 16-byte buffer keeps 15 of them plus the NUL,
    // so the result is 15.
    EXPECT_EQ(connection->cleanSequence(TAVREL_CLEAN_SEQUENCE_3), 15) << "read into 16 bytes";
    printer().setStep("Scp;", closed());
    EXPECT_LT(connection->cleanSequence(TAVREL_CLEAN_SEQUENCE_3), TAVREL_RC_EUNDEFINED);
    sent();

    // The cleaning check works the other way from the lock and special-effect gates. An unreadable
    // status gives EUNDEFINED and no "Scp;" is sent.
    printer().setStep(TavPrinterEngine::kStatusRead, closed());
    ageStatus();
    EXPECT_EQ(connection->cleanSequence(TAVREL_CLEAN_SEQUENCE_3), TAVREL_RC_EUNDEFINED);
    EXPECT_EQ(sent(), Commands{});
}

// ---- Soft reset --------------------------------------------------------------------

TEST_F(MaintenanceTest, HardResetIsNotOffered)
{
    // timedOut starts at 7, so the test can show that resetPrinter writes 0 when it turns down a
    // hard reset. It also sends nothing.
    char timedOut = 7;
    EXPECT_FALSE(connection->resetPrinter(true, 1000, &timedOut));
    EXPECT_EQ(timedOut, 0);
    EXPECT_EQ(printer().count(), 0u);
}

TEST_F(MaintenanceTest, ResetWaitsUntilThePrinterIsBack)
{
    // The script's two durations add up to the 1500 ms that the elapsed check below requires as a
    // minimum. resets() counts the "Srs" commands it has answered.
    tavsim::ResetScript script(sim, {300, 1200});
    // The log is captured at debug level so that the three progress lines of the reset can be
    // looked for at the end.
    tavtest::LogCapture log(TAVREL_LOG_DEBUG);
    char timedOut = 7;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(connection->resetPrinter(false, 10000, &timedOut));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(timedOut, 0);
    EXPECT_EQ(script.resets(), 1);
    EXPECT_GE(elapsed, std::chrono::milliseconds(1500)) << "answering spell and refused connections";

    const auto exchanges = printer().exchanges();
    ASSERT_FALSE(exchanges.empty());
    // The first exchange must be "Srs". At least one exchange must follow the point where the
    // printer came back, and the last one must be a status read. So the reset ends by reading
    // status on the reopened connection.
    EXPECT_EQ(exchanges.front().request.commands, Commands{"Srs"});
    ASSERT_GE(script.exchangesAtUp(), 1);
    ASSERT_GT(static_cast<long>(exchanges.size()), script.exchangesAtUp()) << "a status read after the restart";
    EXPECT_EQ(exchanges.back().request.kind, RequestKind::Status);
    EXPECT_TRUE(connection->isOpen());

    bool stop = false, ready = false, sentLine = false;
    // Each of the three lines only has to appear somewhere in the capture; their order is not
    // checked.
    for (const std::string& line : log.lines()) {
        sentLine = sentLine || line == "7|reset command sent";
        stop = stop || line == "7|wait for stop";
        ready = ready || line == "7|wait for printer ready";
    }
    EXPECT_TRUE(sentLine && stop && ready);
}

TEST_F(MaintenanceTest, ResetOfAPrinterThatNeverGoesDownTimesOut)
{
    char timedOut = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(connection->resetPrinter(false, 1200, &timedOut));
    // Deadlines count whole milliseconds, so the wait may end within the last one.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1199));
    // A printer that never goes down makes the wait run out. resetPrinter then returns false and
    // sets timedOut to 1.
    EXPECT_EQ(timedOut, 1);
    // With polls every 500 ms within 1200 ms, at least two status reads take place. The only
    // command sent is "Srs".
    EXPECT_GE(printer().statusReads(), 2) << "polled every 500 ms";
    EXPECT_EQ(sent(), Commands{"Srs"});
}

TEST_F(MaintenanceTest, RefusedResetStopsAtOnce)
{
    // Each reply other than the expected one, even the short "K", fails at once. timedOut is set
    // to 0, and no wait follows.
    for (const char* reply : {"ERROR", "BUSY", "K"}) {
        printer().setReply("Srs", reply);
        char timedOut = 7;
        EXPECT_FALSE(connection->resetPrinter(false, 5000, &timedOut)) << reply;
        EXPECT_EQ(timedOut, 0) << reply;
        EXPECT_EQ(sent(), Commands{"Srs"}) << reply;
    }
    printer().setStep("Srs", closed());
    // A null timedOut pointer is accepted. A closed exchange on "Srs" also returns false.
    EXPECT_FALSE(connection->resetPrinter(false, 5000, nullptr));
}

} // namespace TavConnection_maintenance_test
