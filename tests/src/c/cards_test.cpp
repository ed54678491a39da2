// The exported printer-feature functions (trays, card positions, feeder,
// bezel, flipper, lock, special effect, power timers, cleaning, smart-card
// encoder): every function's result on a null handle and on a printer that
// cannot be reached, their log lines, and their calls through to the
// simulated printer. Each test case runs in its own process, so the log
// switches set here stay with it.
#include "tavrel.h"

#include "peers/kel/KelPrinterSimulator.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/Connection.h"
#include "src/com/Context.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using tavsim::TavPrinterEngine;
using Commands = std::vector<std::string>;

namespace {

/// A loopback port nobody listens on.
uint16_t closedPort()
{
    // Binding to port 0 on loopback lets the kernel pick a free port, and getsockname reads it
    // back. Closing the socket then leaves that port with no listener, so connecting to it is
    // refused. The results of bind and getsockname are not checked.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// One row per exported function. onNullHandle is also expected when the connection cannot be
// opened at all. logsAs names the function whose lines are written when the call forwards, for
// example tavrel_eject writing as tavrel_set_card_pos.
struct Call {
    const char* name;
    std::function<int(tavrel_t*)> call;
    int onNullHandle;  ///< the preset
    int onClosedPort;  ///< what an unreachable printer gives
    const char* logsAs = nullptr; ///< the function whose lines it writes, when it forwards
};

// Outputs of the calls below (never read).
tavrel_intray_e inTray;
tavrel_outtray_e outTray;
tavrel_feeder_e feeder;
tavrel_bezel_behavior_e behavior;
int number;
bool flag;
tavrel_pcsc_encoder_s encoders[2];
tavrel_pcsc_status_s statuses[2];
char atr[33];
char apdu[4] = {0, 1, 2, 3};
char apduReply[16];

constexpr int kNoCom = TAVREL_RC_PRINTER_ENOCOM;
constexpr int kUndefined = TAVREL_RC_EUNDEFINED;
constexpr int kUnsupported = TAVREL_RC_EUNSUPPORTED;

/// All 48 printer-feature functions with valid arguments.
std::vector<Call> everyFunction()
{
    // The size is asserted as 48 in the first test. The power functions and the cleaning sequence
    // give EUNDEFINED on a null handle. get_time_to_standby and the cleaning sequence give
    // EUNDEFINED on an unreachable printer too. The smart-card functions give ENOCOM on a null
    // handle but EUNSUPPORTED when unreachable.
    return {
        {"tavrel_bezel_get_behavior", [](tavrel_t* c) { return tavrel_bezel_get_behavior(c, &behavior); }, kNoCom, kNoCom},
        {"tavrel_bezel_set_behavior", [](tavrel_t* c) { return tavrel_bezel_set_behavior(c, TAVREL_BEZEL_BEHAVIOR_NONE); }, kNoCom, kNoCom},
        {"tavrel_bezel_get_delay", [](tavrel_t* c) { return tavrel_bezel_get_delay(c, &number); }, kNoCom, kNoCom},
        {"tavrel_bezel_set_delay", [](tavrel_t* c) { return tavrel_bezel_set_delay(c, 10); }, kNoCom, kNoCom},
        {"tavrel_bezel_get_offset", [](tavrel_t* c) { return tavrel_bezel_get_offset(c, &number); }, kNoCom, kNoCom},
        {"tavrel_bezel_set_offset", [](tavrel_t* c) { return tavrel_bezel_set_offset(c, 20); }, kNoCom, kNoCom},
        {"tavrel_set_input_tray", [](tavrel_t* c) { return tavrel_set_input_tray(c, TAVREL_INTRAY_FEEDER); }, kNoCom, kNoCom},
        {"tavrel_get_input_tray", [](tavrel_t* c) { return tavrel_get_input_tray(c, &inTray); }, kNoCom, kNoCom},
        {"tavrel_set_output_tray", [](tavrel_t* c) { return tavrel_set_output_tray(c, TAVREL_OUTTRAY_STANDARD); }, kNoCom, kNoCom},
        {"tavrel_get_output_tray", [](tavrel_t* c) { return tavrel_get_output_tray(c, &outTray); }, kNoCom, kNoCom},
        {"tavrel_set_error_tray", [](tavrel_t* c) { return tavrel_set_error_tray(c, TAVREL_OUTTRAY_ERROR); }, kNoCom, kNoCom},
        {"tavrel_get_error_tray", [](tavrel_t* c) { return tavrel_get_error_tray(c, &outTray); }, kNoCom, kNoCom},
        {"tavrel_set_card_pos", [](tavrel_t* c) { return tavrel_set_card_pos(c, TAVREL_POS_SCAN); }, kNoCom, kNoCom},
        {"tavrel_insert", [](tavrel_t* c) { return tavrel_insert(c); }, kNoCom, kNoCom, "tavrel_set_card_pos"},
        {"tavrel_eject", [](tavrel_t* c) { return tavrel_eject(c); }, kNoCom, kNoCom, "tavrel_set_card_pos"},
        {"tavrel_reject", [](tavrel_t* c) { return tavrel_reject(c); }, kNoCom, kNoCom, "tavrel_set_card_pos"},
        {"tavrel_get_feeder", [](tavrel_t* c) { return tavrel_get_feeder(c, &feeder); }, kNoCom, kNoCom},
        {"tavrel_set_feeder", [](tavrel_t* c) { return tavrel_set_feeder(c, TAVREL_FEEDER_B); }, kNoCom, kNoCom},
        {"tavrel_unlock_set_time", [](tavrel_t* c) { return tavrel_unlock_set_time(c, 30); }, kNoCom, kNoCom},
        {"tavrel_unlock_get_time", [](tavrel_t* c) { return tavrel_unlock_get_time(c); }, kNoCom, kNoCom},
        {"tavrel_unlock", [](tavrel_t* c) { return tavrel_unlock(c); }, kNoCom, kNoCom},
        {"tavrel_lock", [](tavrel_t* c) { return tavrel_lock(c); }, kNoCom, kNoCom},
        {"tavrel_lock_enable", [](tavrel_t* c) { return tavrel_lock_enable(c); }, kNoCom, kNoCom},
        {"tavrel_lock_disable", [](tavrel_t* c) { return tavrel_lock_disable(c); }, kNoCom, kNoCom},
        {"tavrel_lock_is_enabled", [](tavrel_t* c) { return tavrel_lock_is_enabled(c, &flag); }, kNoCom, kNoCom},
        {"tavrel_dravinet_enable", [](tavrel_t* c) { return tavrel_dravinet_enable(c); }, kNoCom, kNoCom},
        {"tavrel_dravinet_disable", [](tavrel_t* c) { return tavrel_dravinet_disable(c); }, kNoCom, kNoCom},
        {"tavrel_dravinet_set_number_of_passes", [](tavrel_t* c) { return tavrel_dravinet_set_number_of_passes(c, 4); }, kNoCom, kNoCom},
        {"tavrel_dravinet_get_number_of_passes", [](tavrel_t* c) { return tavrel_dravinet_get_number_of_passes(c); }, kNoCom, kNoCom},
        {"tavrel_dravinet_is_enabled", [](tavrel_t* c) { return tavrel_dravinet_is_enabled(c, &flag); }, kNoCom, kNoCom},
        {"tavrel_card_flip", [](tavrel_t* c) { return tavrel_card_flip(c); }, kNoCom, kNoCom},
        {"tavrel_set_time_to_standby", [](tavrel_t* c) { return tavrel_set_time_to_standby(c, 60); }, kUndefined, kNoCom},
        {"tavrel_get_time_to_standby", [](tavrel_t* c) { return tavrel_get_time_to_standby(c); }, kUndefined, kUndefined},
        {"tavrel_set_time_to_auto_shutdown", [](tavrel_t* c) { return tavrel_set_time_to_auto_shutdown(c, 300); }, kUndefined, kNoCom},
        {"tavrel_get_time_to_auto_shutdown", [](tavrel_t* c) { return tavrel_get_time_to_auto_shutdown(c); }, kUndefined, kNoCom},
        {"tavrel_shutdown", [](tavrel_t* c) { return tavrel_shutdown(c); }, kUndefined, kNoCom},
        {"tavrel_cleaning_sequence", [](tavrel_t* c) { return tavrel_cleaning_sequence(c, TAVREL_CLEAN_SEQUENCE_1); }, kUndefined, kUndefined},
        {"tavrel_pcsc_list", [](tavrel_t* c) { return tavrel_pcsc_list(c, encoders, 2); }, kNoCom, kUnsupported},
        {"tavrel_pcsc_status", [](tavrel_t* c) { return tavrel_pcsc_status(c, statuses, 2); }, kNoCom, kUnsupported},
        {"tavrel_pcsc_encoder_status", [](tavrel_t* c) { return tavrel_pcsc_encoder_status(c, 1, statuses); }, kNoCom, kUnsupported},
        {"tavrel_pcsc_read_atr", [](tavrel_t* c) { return tavrel_pcsc_read_atr(c, 1, &atr); }, kNoCom, kUnsupported},
        {"tavrel_pcsc_wait_card_presentt", [](tavrel_t* c) { return tavrel_pcsc_wait_card_presentt(c, 1, 100); }, kNoCom, kUnsupported},
        {"tavrel_pcsc_wait_card_present", [](tavrel_t* c) { return tavrel_pcsc_wait_card_present(c, 1); }, kNoCom, kUnsupported, "tavrel_pcsc_wait_card_presentt"},
        {"tavrel_pcsc_wait_card_absentt", [](tavrel_t* c) { return tavrel_pcsc_wait_card_absentt(c, 1, 100); }, kNoCom, kUnsupported},
        {"tavrel_pcsc_wait_card_absent", [](tavrel_t* c) { return tavrel_pcsc_wait_card_absent(c, 1); }, kNoCom, kUnsupported, "tavrel_pcsc_wait_card_absentt"},
        {"tavrel_pcsc_connect", [](tavrel_t* c) { return tavrel_pcsc_connect(c, 1, TAVREL_PCSC_PROTOCOL_T1); }, kNoCom, kUnsupported},
        {"tavrel_pcsc_send_apdu", [](tavrel_t* c) { return tavrel_pcsc_send_apdu(c, 1, apdu, sizeof apdu, apduReply, sizeof apduReply); }, kNoCom, kUnsupported},
        {"tavrel_pcsc_disconnect", [](tavrel_t* c) { return tavrel_pcsc_disconnect(c, 1, TAVREL_PCSC_DISPOSITION_LEAVE); }, kNoCom, kUnsupported},
    };
}

// Each test gets its own simulator and handle. sent() returns what the printer recorded and clears
// it, so each check sees only the commands since the previous one.
class CardsOnPrinter : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = tavrel_open(sim.uri("?type=tavrel").c_str());
        ASSERT_NE(ctx, nullptr);
        // Clearing after opening means only commands from the test's own calls are recorded.
        printer().clear();
    }
    void TearDown() override { tavrel_close(ctx); }

    TavPrinterEngine& printer() { return sim.engine(); }
    Commands sent()
    {
        Commands all = printer().commands();
        printer().clear();
        return all;
    }

    tavsim::TavPrinterSimulator sim;
    tavrel_t* ctx = nullptr;
};

} // namespace

TEST(PrinterFeatures, EveryFunctionAnswersItsPresetOnANullHandleAndAnUnreachablePrinter)
{
    tavtest::LogCapture log(TAVREL_LOG_DEBUG);
    // The handle opens even though nothing listens on the port. Only the calls made on it find the
    // printer unreachable.
    tavrel_t* unreachable = tavrel_open(("socket://127.0.0.1:" + std::to_string(closedPort()) + "?type=tavrel").c_str());
    ASSERT_NE(unreachable, nullptr);
    const std::vector<Call> calls = everyFunction();
    ASSERT_EQ(calls.size(), 48u);
    for (const Call& c : calls) {
        EXPECT_EQ(c.call(nullptr), c.onNullHandle) << c.name;
        // The "(" after the name keeps a function from matching another that starts with its name.
        // "tavrel_lock(" does not match "tavrel_lock_enable(", and "..._present(" does not match
        // "..._presentt(".
        const std::string logName = std::string(c.logsAs ? c.logsAs : c.name) + "(";
        bool logged = false;
        for (const std::string& line : log.lines())
            logged = logged || line.find(logName) != std::string::npos;
        EXPECT_TRUE(logged) << c.name << ": a null handle is logged like any call";

        EXPECT_EQ(c.call(unreachable), c.onClosedPort) << c.name;
        // Exported through the shared library.
        EXPECT_NE(tavtest::sharedSymbol(c.name), nullptr) << c.name;
    }
    tavrel_close(unreachable);
}

TEST(PrinterFeatures, APrinterThatCannotBeOpenedGivesThePreset)
{
    // No such USB printer: the connection cannot be opened at all.
    tavrel_t* absent = tavrel_open("usb://Tavrel/Norvane?serial=NOSUCHPRINTER&type=tavrel");
    ASSERT_NE(absent, nullptr);
    // The handle exists but its connection cannot open. Every function then gives its null-handle
    // preset, not its unreachable-printer result.
    ASSERT_FALSE(tavrel::Context::fromHandle(absent)->connection()->open());
    for (const Call& c : everyFunction())
        EXPECT_EQ(c.call(absent), c.onNullHandle) << c.name;
    tavrel_close(absent);
}

TEST(PrinterFeatures, NullFlagOutputsAreRefusedBeforeAnyLine)
{
    tavtest::LogCapture log(TAVREL_LOG_TRACE);
    tavsim::TavPrinterSimulator sim;
    tavrel_t* ctx = tavrel_open(sim.uri("?type=tavrel").c_str());
    ASSERT_NE(ctx, nullptr);
    sim.engine().clear();
    // The lines written while opening are read once and dropped, so the check below sees only
    // lines from the three calls.
    log.lines();
    // A null flag output returns EPARAMS before any log line or command. With a null handle as
    // well, EPARAMS still wins over ENOCOM.
    EXPECT_EQ(tavrel_lock_is_enabled(ctx, nullptr), TAVREL_RC_EPARAMS);
    EXPECT_EQ(tavrel_dravinet_is_enabled(ctx, nullptr), TAVREL_RC_EPARAMS);
    EXPECT_EQ(tavrel_lock_is_enabled(nullptr, nullptr), TAVREL_RC_EPARAMS);
    EXPECT_EQ(log.lines(), Commands{});
    EXPECT_EQ(sim.engine().count(), 0u);
    tavrel_close(ctx);
}

TEST_F(CardsOnPrinter, LogLinesOfEachForm)
{
    tavtest::LogCapture log(TAVREL_LOG_DEBUG);
    // Keeps only this function's lines that start with "7|". Each call of linesOf reads new lines
    // only, so each expectation covers just the call before it.
    auto linesOf = [&](const std::string& name) {
        Commands out;
        for (const std::string& line : log.lines())
            if (line.rfind("7|" + name + "(", 0) == 0)
                out.push_back(line);
        return out;
    };

    // The tray is logged as its numeric enum value in a single line with the result.
    EXPECT_EQ(tavrel_set_input_tray(ctx, TAVREL_INTRAY_MANUAL), 0);
    EXPECT_EQ(linesOf("tavrel_set_input_tray"), Commands{"7|tavrel_set_input_tray(ctx=PTR, tray=2) => 0"});
    EXPECT_EQ(tavrel_get_error_tray(ctx, &outTray), 0);
    EXPECT_EQ(linesOf("tavrel_get_error_tray"), Commands{"7|tavrel_get_error_tray(ctx=PTR) => 0"});
    EXPECT_EQ(tavrel_eject(ctx), 0);
    EXPECT_EQ(linesOf("tavrel_set_card_pos"), Commands{"7|tavrel_set_card_pos(ctx=PTR, pos=3) => 0"});

    EXPECT_EQ(tavrel_get_feeder(ctx, &feeder), 0);
    EXPECT_EQ(linesOf("tavrel_get_feeder"),
              (Commands{"7|tavrel_get_feeder(ctx=PTR, f=PTR)", "7|tavrel_get_feeder() => TAVREL_RC_OK, *f=1"}));
    // Unlike the flag queries, get_feeder writes its call line first. It then reports EPARAMS with
    // *f=0.
    EXPECT_EQ(tavrel_get_feeder(ctx, nullptr), TAVREL_RC_EPARAMS) << "refused by the connection after the call line";
    EXPECT_EQ(linesOf("tavrel_get_feeder"),
              (Commands{"7|tavrel_get_feeder(ctx=PTR, f=PTR)", "7|tavrel_get_feeder() => TAVREL_RC_EPARAMS, *f=0"}));
    EXPECT_EQ(tavrel_bezel_set_delay(ctx, 4), TAVREL_RC_EPARAMS);
    EXPECT_EQ(linesOf("tavrel_bezel_set_delay"),
              (Commands{"7|tavrel_bezel_set_delay(ctx=PTR, seconds=4)", "7|tavrel_bezel_set_delay() => TAVREL_RC_EPARAMS"}));
    // An offset of 16 is refused with only the call line written; no result line follows.
    EXPECT_EQ(tavrel_bezel_set_offset(ctx, 16), TAVREL_RC_EPARAMS);
    EXPECT_EQ(linesOf("tavrel_bezel_set_offset"), Commands{"7|tavrel_bezel_set_offset(ctx=PTR, mm=16)"})
        << "call line only";

    // A time of 0 is refused. The result line takes the "(...) -> rc=" form with the numeric code.
    EXPECT_EQ(tavrel_unlock_set_time(ctx, 0), TAVREL_RC_EPARAMS);
    EXPECT_EQ(linesOf("tavrel_unlock_set_time"),
              (Commands{"7|tavrel_unlock_set_time(ctx=PTR, time=0)", "7|tavrel_unlock_set_time(...) -> rc=-6"}));
    EXPECT_EQ(tavrel_dravinet_set_number_of_passes(ctx, 7), kUnsupported);
    EXPECT_EQ(linesOf("tavrel_dravinet_set_number_of_passes"),
              (Commands{"7|tavrel_dravinet_set_number_of_passes(ctx=PTR, value=7)",
                        "7|tavrel_dravinet_set_number_of_passes(...) -> -5"}));
    // This getter returns the value itself, 600 from the simulator, rather than a status code.
    EXPECT_EQ(tavrel_get_time_to_auto_shutdown(ctx), 600);
    EXPECT_EQ(linesOf("tavrel_get_time_to_auto_shutdown"),
              (Commands{"7|tavrel_get_time_to_auto_shutdown(ctx=PTR)", "7|tavrel_get_time_to_auto_shutdown(...) => 600"}));
    EXPECT_EQ(tavrel_pcsc_wait_card_absent(ctx, 3), kUnsupported);
    // The wait forwards to the timed function with timeout_ms=30000. Its lines therefore appear
    // under that name.
    EXPECT_EQ(linesOf("tavrel_pcsc_wait_card_absentt"),
              (Commands{"7|tavrel_pcsc_wait_card_absentt(ctx=PTR, uid=3, timeout_ms=30000)",
                        "7|tavrel_pcsc_wait_card_absentt(...) => -5"}));
}

TEST_F(CardsOnPrinter, CallsReachThePrinter)
{
    EXPECT_EQ(tavrel_get_input_tray(ctx, &inTray), 0);
    EXPECT_EQ(inTray, TAVREL_INTRAY_FEEDER);
    EXPECT_EQ(tavrel_set_output_tray(ctx, TAVREL_OUTTRAY_BEZEL), 0);
    EXPECT_EQ(tavrel_set_error_tray(ctx, TAVREL_OUTTRAY_STANDARD), 0);
    EXPECT_EQ(tavrel_set_output_tray(ctx, TAVREL_OUTTRAY_ERRORSTANDBY), kUnsupported);
    EXPECT_EQ(tavrel_set_feeder(ctx, TAVREL_FEEDER_D), 0);
    EXPECT_EQ(tavrel_get_time_to_standby(ctx), 300);
    EXPECT_EQ(tavrel_set_time_to_standby(ctx, 61), 0);
    EXPECT_EQ(tavrel_shutdown(ctx), 0);
    // The cleaning sequence returns ENEEDACTION instead of 0.
    EXPECT_EQ(tavrel_cleaning_sequence(ctx, TAVREL_CLEAN_SEQUENCE_2), TAVREL_RC_ENEEDACTION);
    // Every command the simulator received since SetUp, in call order. The ERRORSTANDBY tray was
    // refused with EUNSUPPORTED.
    EXPECT_EQ(sent(), (Commands{"Rcim", "Pcem;I", "Pcrm;R", "Lipi;D", "Pkc;M;D", "Rst", "Pst;61", "Psdc;Force"}));

    printer().setWord(tavsim::CFG, (1u << 8) | (1u << 1)); // lock and special effect
    // The simulator answers "D" to the special-effect query. The expected result is then a return
    // of 1 with the flag cleared.
    printer().setReply("Rdrav;M", "D");
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    flag = true;
    EXPECT_EQ(tavrel_dravinet_is_enabled(ctx, &flag), 1);
    EXPECT_FALSE(flag);
    EXPECT_EQ(tavrel_lock_is_enabled(ctx, &flag), 0);
    EXPECT_TRUE(flag);
    EXPECT_EQ(tavrel_unlock_get_time(ctx), 60);
    EXPECT_EQ(tavrel_dravinet_get_number_of_passes(ctx), 3);
    // The four queries send exactly these four commands in call order.
    EXPECT_EQ(sent(), (Commands{"Rdrav;M", "Clock;enable", "Clock;UnlockTime", "Rdrav;P"}));
}

TEST_F(CardsOnPrinter, EjectAroundTheErrorManagementSwitch)
{
    // With session management off, the eject's command list is checked with the commands(true)
    // form.
    tavrel_set_session_management(ctx, false);
    printer().clear();
    EXPECT_EQ(tavrel_eject(ctx), 0);
    EXPECT_EQ(printer().commands(true), (Commands{"Rem;1", "Pem;2", "Sce", "Pem;0"}));
}

TEST_F(CardsOnPrinter, EjectOpensAClosedConnection)
{
    tavrel::Connection* connection = tavrel::Context::fromHandle(ctx)->connection();
    // Eject on a closed connection opens it again itself. The recorded commands are the same four
    // as with an open connection, with nothing extra from reopening.
    connection->close();
    ASSERT_FALSE(connection->isOpen());
    EXPECT_EQ(tavrel_eject(ctx), 0);
    EXPECT_TRUE(connection->isOpen());
    EXPECT_EQ(sent(), (Commands{"Rem;1", "Pem;2", "Sce", "Pem;0"}));
}

TEST_F(CardsOnPrinter, FlagOutputIsFalseWhenTheFeatureIsMissing)
{
    // Without the configuration bits set, the query gives EUNSUPPORTED and clears the flag. It is
    // decided without sending any command.
    flag = true;
    EXPECT_EQ(tavrel_dravinet_is_enabled(ctx, &flag), kUnsupported);
    EXPECT_FALSE(flag);
    EXPECT_EQ(sent(), Commands{});
}

TEST(PrinterFeatures, SmartCardFunctionsSendNothingOnEitherFamily)
{
    tavsim::TavPrinterSimulator tav;
    kelsim::KelPrinterSimulator kel;
    for (const std::string& uri : Commands{tav.uri("?type=tavrel"), kel.uri("?type=kelvora")}) {
        tavrel_t* ctx = tavrel_open(uri.c_str());
        ASSERT_NE(ctx, nullptr) << uri;
        // Counts are taken after opening, so only the smart-card calls below could change them.
        const std::size_t tavBefore = tav.engine().count();
        const std::size_t kelBefore = kel.requests().size();
        for (const Call& c : everyFunction()) {
            // The "tavrel_pcsc_" prefix picks the 11 smart-card rows from the table. Each must
            // return EUNSUPPORTED and leave both simulators' counts unchanged.
            if (std::string(c.name).rfind("tavrel_pcsc_", 0) == 0) {
                EXPECT_EQ(c.call(ctx), kUnsupported) << c.name << " " << uri;
            }
        }
        EXPECT_EQ(tav.engine().count(), tavBefore) << uri;
        EXPECT_EQ(kel.requests().size(), kelBefore) << uri;
        tavrel_close(ctx);
    }
}
