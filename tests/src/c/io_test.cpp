// The exported connection functions: against the simulated printer on
// loopback, and on a connection double for the answers no printer gives.
#include "peers/common/DeadPort.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/Context.h"
#include "src/tavrel_p.h"
#include "src/utils/FileUtils.h"
#include "support/ConnectionDouble.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_io.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

using tavtest::ConnectionDouble;
using tavtest::DoubleScript;
using tavtest::LogCapture;

using tavtest::DeadPort;
using tavtest::shown;

namespace {

/// The requests the simulator got, one text per connection.
std::vector<std::string> requests(const tavsim::TavPrinterEngine& engine)
{
    // Gives one text per exchange. An exchange with no input bytes is a status read and shows as
    // "<status>". Any other input goes through shown(), which writes non-printable bytes as <XX>,
    // as in "<1B>Rok<0D><00>".
    std::vector<std::string> out;
    for (const tavsim::Exchange& e : engine.exchanges())
        out.push_back(e.in.empty() ? "<status>" : shown(e.in));
    return out;
}

/// A handle on the simulated printer, family given: nothing is sent at open.
struct Printer {
    tavsim::TavPrinterSimulator sim;
    tavrel_t* ctx = nullptr;

    // The family is in the query, so the open sends nothing. The tests reach the printer only
    // through the calls they make on ctx.
    explicit Printer(const std::string& query = "?type=tavrel") { ctx = tavrel_open(sim.uri(query).c_str()); }
    // Tests that close the handle early set ctx to null, so the close here takes the null path.
    ~Printer() { tavrel_close(ctx); }
};

/// A handle on a connection double.
struct Doubled {
    DoubleScript script;
    // Members are initialized in declaration order, so context already exists when ctx reads its
    // handle on the next line.
    tavrel::Context* context = new tavrel::Context();
    tavrel_t* ctx = context->handle();

    // The double is built over script, and the tests change script fields between calls and expect
    // the effect, so the double reads script live.
    Doubled() { context->_open(new ConnectionDouble(script)); }
    ~Doubled() { tavrel_close(ctx); }
};

} // namespace

// tavrel_open2 adds the family as "type=" to the device text and then calls tavrel_open. It uses
// "?" when there is no query and "&" after an existing one. It adds nothing when a type is already
// given or when the name has no scheme, as with a queue name. An unknown family value (7) gives an
// empty "type=".
TEST(OpenTexts, FamilyAppendedToTheDeviceText)
{
    LogCapture log(TAVREL_LOG_DEBUG);
    // Nothing answers on this uri. Only the logged texts matter here, not whether each open
    // succeeds.
    DeadPort dead;
    const std::string base = dead.uri();
    struct Case {
        std::string device;
        tavrel_type_e type;
        std::string opened;
    } cases[] = {
        {base, TAVREL_TYPE_TAVREL, base + "?type=tavrel"},
        {base, TAVREL_TYPE_KELVORA, base + "?type=kelvora"},
        {base, TAVREL_TYPE_ANY, base + "?type=auto"},
        {base, static_cast<tavrel_type_e>(7), base + "?type="},
        {base + "?disableStatus=1", TAVREL_TYPE_KELVORA, base + "?disableStatus=1&type=kelvora"},
        {base + "?type=tavrel", TAVREL_TYPE_KELVORA, base + "?type=tavrel"},
        {"usb:///dev/usb/lp0", TAVREL_TYPE_KELVORA, "usb:///dev/usb/lp0?type=kelvora"},
        {"Queue_Name", TAVREL_TYPE_TAVREL, "Queue_Name"},
    };
    for (const Case& c : cases) {
        // Whatever comes back, null included, is closed at once. The first two lines drained are
        // then those of open2 and open.
        tavrel_close(tavrel_open2(c.device.c_str(), c.type));
        const std::vector<std::string> lines = log.lines();
        ASSERT_GE(lines.size(), 2u) << c.device;
        EXPECT_EQ(lines[0], "7|tavrel_open2(device=" + c.device + ", type=" + std::to_string(c.type) + ")");
        EXPECT_EQ(lines[1], "7|tavrel_open(name=" + c.opened + ") TAVREL_VERSION_STR=9.4.0.9022") << c.device;
    }

    // A null device stops in open2: only its own line is written, and tavrel_open is never called.
    EXPECT_EQ(tavrel_open2(nullptr, TAVREL_TYPE_TAVREL), nullptr);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"7|tavrel_open2(device=(NULL), type=1)"});
    // tavrel_open hands a null name to tavrel_open_with_mode with mode 0. Both log their line
    // before returning null.
    EXPECT_EQ(tavrel_open(nullptr), nullptr);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "7|tavrel_open(name=(NULL)) TAVREL_VERSION_STR=9.4.0.9022",
                               "7|tavrel_open_with_mode(name=(NULL), mode=0) TAVREL_VERSION_STR=9.4.0.9022",
                           }));
}

TEST(Open, FamilyGivenSendsNothingAndProbeSendsRok)
{
    tavsim::TavPrinterSimulator sim;
    tavrel_t* typed = tavrel_open(sim.uri("?type=tavrel").c_str());
    ASSERT_NE(typed, nullptr);
    // A count of 0 means the simulator saw no exchange at all, not even a status read.
    EXPECT_EQ(sim.engine().count(), 0u);
    tavrel_open_mode_e mode = TAVREL_OPEN_MODE_DEFAULT;
    // A handle opened with its family given reports the DIRECT mode.
    EXPECT_EQ(tavrel_get_open_mode(typed, &mode), 0);
    EXPECT_EQ(mode, TAVREL_OPEN_MODE_DIRECT);
    EXPECT_FALSE(_tavrel_is_connected(typed)) << "the connection is opened on first use";
    tavrel_close(typed);

    // Any other family than the two probes the printer, with a warning.
    LogCapture log(TAVREL_LOG_WARNING);
    // With no type, the open probes without a warning. With "auto" it writes one warning line,
    // then probes the same way. Either way exactly one "Rok" command is sent.
    for (const char* query : {"", "?type=auto"}) {
        // Clears the simulator's record, so commands() and exchanges() cover only this open.
        sim.engine().clear();
        tavrel_t* probed = tavrel_open(sim.uri(query).c_str());
        EXPECT_EQ(log.linesWith("unknown printer type \"auto\" ignored: the printer is probed").size(),
                  query[0] ? 1u : 0u)
            << query;
        ASSERT_NE(probed, nullptr) << query;
        EXPECT_EQ(sim.engine().commands(), std::vector<std::string>{"Rok"});
        bool rokBytes = false;
        for (const tavsim::Exchange& e : sim.engine().exchanges())
            rokBytes = rokBytes || e.in == std::string("\x1bRok\r\0", 6);
        EXPECT_TRUE(rokBytes) << "probe bytes 1B 52 6F 6B 0D 00";
        EXPECT_FALSE(_tavrel_is_connected(probed)) << "a probed connection comes back closed";
        tavrel_close(probed);
    }

    // A printer that closes without a reply to the probe: nothing to open.
    tavsim::Step close;
    close.closeWithoutReply = true;
    // The simulator drops the connection on the probe, so the probe gets no answer and the open
    // returns null. A port with no listener fails the same way.
    sim.engine().setStep("Rok", close);
    EXPECT_EQ(tavrel_open(sim.uri().c_str()), nullptr);
    DeadPort dead;
    EXPECT_EQ(tavrel_open(dead.uri().c_str()), nullptr);
}

// Each name is refused with null. Only the HTTP and SUPERVISED cases must write a level-3 error
// line; the others fail without one.
TEST(Open, RefusedNames)
{
    LogCapture log(TAVREL_LOG_DEBUG);
    struct Case {
        const char* name;
        tavrel_open_mode_e mode;
        const char* error; // null: no error line of the builder
    } cases[] = {
        {"http://127.0.0.1:1", TAVREL_OPEN_MODE_DEFAULT,
         "3|HTTP connections are not supported in this version of the libtavrel"},
        {"https://127.0.0.1:1?type=tavrel", TAVREL_OPEN_MODE_DIRECT,
         "3|HTTP connections are not supported in this version of the libtavrel"},
        {"socket://127.0.0.1:1?type=tavrel", TAVREL_OPEN_MODE_SUPERVISED,
         "3|open with uri and mode SUPERVISED is not supported"},
        {"secure://127.0.0.1:1", TAVREL_OPEN_MODE_DEFAULT, nullptr},
        {"No such queue", TAVREL_OPEN_MODE_DEFAULT, nullptr},
        {"No such queue", TAVREL_OPEN_MODE_SUPERVISED, nullptr},
        {"socket://[bad", TAVREL_OPEN_MODE_DEFAULT, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavrel_open_with_mode(c.name, c.mode), nullptr) << c.name;
        bool sawError = false;
        // Any line starting with "3|" counts. Since lines() drains, each case sees only the lines
        // its own open wrote.
        for (const std::string& line : log.lines())
            sawError = sawError || line.rfind("3|", 0) == 0;
        if (c.error)
            EXPECT_TRUE(sawError) << c.name;
        else
            EXPECT_FALSE(sawError) << c.name;
    }
    // A bare https name with no port or query is refused with the same HTTP message.
    EXPECT_EQ(tavrel_open_with_mode("https://h", TAVREL_OPEN_MODE_DEFAULT), nullptr);
    EXPECT_TRUE(log.saw("3|HTTP connections are not supported in this version of the libtavrel"));
}

// With session management on, one command becomes seven exchanges: status, Psid to take a session,
// status, the command, status, Psid;0 to give the session back, status. seen[1] is checked only by
// its prefix.
TEST(RawExchange, CommandInAPrinterSession)
{
    Printer p;
    char reply[64];
    std::memset(reply, 'x', sizeof reply);
    // The result 2 is the length of "OK", and the reply is NUL-terminated over the 'x' fill.
    EXPECT_EQ(tavrel_command(p.ctx, "Rok", 3, reply, sizeof reply), 2);
    EXPECT_STREQ(reply, "OK");
    const std::vector<std::string> seen = requests(p.sim.engine());
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[0], "<status>");
    EXPECT_EQ(seen[1].rfind("<1B>Psid;", 0), 0u) << seen[1];
    EXPECT_EQ(seen[2], "<status>");
    EXPECT_EQ(seen[3], "<1B>Rok<0D><00>");
    EXPECT_EQ(seen[4], "<status>");
    EXPECT_EQ(seen[5], "<1B>Psid;0;45<0D><00>");
    EXPECT_EQ(seen[6], "<status>");
    EXPECT_EQ(p.sim.engine().session(), 0) << "the session was given back";

    // Without session management: the command alone.
    p.sim.engine().clear();
    // With session management off, only the command's bytes go out, with no status reads and no
    // Psid around them.
    tavrel_set_session_management(p.ctx, false);
    EXPECT_FALSE(tavrel_get_session_management(p.ctx));
    EXPECT_EQ(tavrel_commandt(p.ctx, "Rok", 3, reply, sizeof reply, 2000), 2);
    EXPECT_EQ(requests(p.sim.engine()), std::vector<std::string>{"<1B>Rok<0D><00>"});
}

TEST(RawExchange, WriteThenRead)
{
    Printer p;
    tavsim::Step answer;
    answer.text = "DATA";
    // kRaw sets the simulator's answer to raw data, which is not a named command, so the read gets
    // "DATA".
    p.sim.engine().setStep(tavsim::TavPrinterEngine::kRaw, answer);
    tavrel_set_session_management(p.ctx, false);

    EXPECT_EQ(tavrel_writet(p.ctx, "hello", 5, 2000), 5);
    char buf[256] = {};
    const int n = tavrel_readt(p.ctx, buf, sizeof buf, 2000);
    // buf starts zeroed, so STREQ stops at the end of the reply even though n counts more than the
    // four letters.
    ASSERT_GT(n, 4);
    EXPECT_STREQ(buf, "DATA");
    const std::vector<tavsim::Exchange> seen = p.sim.engine().exchanges();
    ASSERT_EQ(seen.size(), 1u) << "the write is answered when the read ends the request";
    // The write's bytes as the simulator got them end with a NUL, so they are compared with an
    // explicit length of 6.
    EXPECT_EQ(seen[0].in, std::string("hello\0", 6));

    // tavrel_read and tavrel_write use the handle's time-out.
    EXPECT_EQ(tavrel_write(p.ctx, "x", 1), 1);
    EXPECT_GT(tavrel_read(p.ctx, buf, sizeof buf), 0);
}

TEST(PrinterSession, ReserveAndRelease)
{
    Printer p;
    // Reserve returns the session it took, and the simulator now holds that session.
    EXPECT_EQ(tavrel_reserve(p.ctx, 1234, 0), 1234);
    EXPECT_EQ(p.sim.engine().session(), 1234);
    char reply[16];
    EXPECT_EQ(tavrel_command(p.ctx, "Rok", 3, reply, sizeof reply), 2);
    EXPECT_EQ(p.sim.engine().session(), 1234) << "a command keeps the application's session";
    EXPECT_EQ(tavrel_release(p.ctx), 0);
    EXPECT_EQ(p.sim.engine().session(), 0);

    // The session id is cut to 16 bits.
    EXPECT_EQ(tavrel_reserve(p.ctx, 70000, 0), 4464);
    EXPECT_EQ(p.sim.engine().session(), 4464);
    // Closing the handle gives a held session back.
    tavrel_close(p.ctx);
    // Null, so that the Printer destructor does not close this handle a second time.
    p.ctx = nullptr;
    EXPECT_EQ(p.sim.engine().session(), 0);
}

// A session held by someone else (99) makes both reserve and command return
// TAVREL_RC_SESSION_EBUSY. The simulator keeps session 99.
TEST(PrinterSession, ForeignSessionMakesEverythingBusy)
{
    Printer p;
    p.sim.engine().setBusy(99);
    EXPECT_EQ(tavrel_reserve(p.ctx, 5, 0), TAVREL_RC_SESSION_EBUSY);
    char reply[16] = "untouched";
    EXPECT_EQ(tavrel_command(p.ctx, "Rok", 3, reply, sizeof reply), TAVREL_RC_SESSION_EBUSY);
    // The reply buffer is emptied even though the command fails, so the caller never reads stale
    // text from it.
    EXPECT_STREQ(reply, "");
    EXPECT_TRUE(p.sim.engine().commands().empty()) << "the command was sent";
    EXPECT_EQ(p.sim.engine().session(), 99);
}

TEST(RawExchange, UnreachablePrinter)
{
    LogCapture log(TAVREL_LOG_DEBUG);
    DeadPort dead;
    tavrel_t* ctx = tavrel_open(dead.uri("?type=tavrel").c_str());
    ASSERT_NE(ctx, nullptr);
    char buf[16];
    // Drains the open's lines, so back() below is the exit line of the call just made.
    log.lines();
    EXPECT_EQ(tavrel_readt(ctx, buf, sizeof buf, 500), TAVREL_RC_PRINTER_ENOCOM);
    // The exit line of a read uses "->" and shows -60, the value of TAVREL_RC_PRINTER_ENOCOM.
    // Command exits use "=>".
    EXPECT_EQ(log.lines().back(), "7|tavrel_readt(...) -> -60");
    EXPECT_EQ(tavrel_commandt(ctx, "Rok", 3, buf, sizeof buf, 500), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(log.lines().back(), "7|tavrel_commandt(...) => -60");
    EXPECT_EQ(tavrel_reserve(ctx, 3, 0), TAVREL_RC_PRINTER_ENOCOM);
    tavrel_status_s status{};
    // Because the last status read failed, the status copy reports ENOCOM and not a stale age.
    EXPECT_EQ(_tavrel_statuscpy(ctx, &status), TAVREL_RC_PRINTER_ENOCOM) << "the last status read failed";
    tavrel_close(ctx);
}

TEST(PrivateHelpers, RawHelpersOnAMainFamilyHandle)
{
    Printer p;
    tavrel_status_s status{};
    // Before any exchange there is no status to copy, and the copy itself contacts nobody.
    EXPECT_EQ(_tavrel_statuscpy(p.ctx, &status), TAVREL_RC_PRINTER_ENOCOM) << "never read";
    EXPECT_EQ(p.sim.engine().count(), 0u) << "the status copy sends nothing";

    // A known INF word gives the copied status a value to check, and session 0 keeps the printer
    // free for the raw exchange.
    p.sim.engine().setWord(tavsim::INF, 0x12345678);
    p.sim.engine().setSession(0);
    // The raw helpers send the bytes exactly as given, ESC and CR included, and return the count
    // written.
    EXPECT_EQ(_tavrel_internal_write(p.ctx, "\x1bRok\r", 5, 2000), 5);
    char buf[256] = {};
    EXPECT_GT(_tavrel_internal_read(p.ctx, buf, sizeof buf, 2000), 2);
    EXPECT_STREQ(buf, "OK");
    // Once a status has been read, the copy returns a non-negative age, below 5000 here, and
    // carries the INF word set above.
    const int age = _tavrel_statuscpy(p.ctx, &status);
    EXPECT_GE(age, 0);
    EXPECT_LT(age, 5000);
    EXPECT_EQ(status.inf, 0x12345678u);

    // A second-family handle has no main-family transport.
    tavrel_t* kel = tavrel_open(p.sim.uri("?type=kelvora").c_str());
    ASSERT_NE(kel, nullptr);
    // Both helpers answer -1 on a second-family handle, and not ENOCOM.
    EXPECT_EQ(_tavrel_statuscpy(kel, &status), -1);
    EXPECT_EQ(_tavrel_internal_read(kel, buf, sizeof buf, 500), -1);
    tavrel_close(kel);
}

// Every switch is read and set on the double, whose open count stays 0 throughout.
TEST(Switches, TimeoutsAndHttp)
{
    LogCapture log(TAVREL_LOG_DEBUG);
    Doubled d;
    EXPECT_EQ(tavrel_get_timeout(d.ctx), 30000);
    // The time-out is stored as given, negative and zero values included.
    tavrel_set_timeout(d.ctx, -3);
    EXPECT_EQ(tavrel_get_timeout(d.ctx), -3);
    tavrel_set_timeout(d.ctx, 0);
    EXPECT_EQ(tavrel_get_timeout(d.ctx), 0);
    // Session management is on by default.
    EXPECT_TRUE(tavrel_get_session_management(d.ctx));

    EXPECT_FALSE(tavrel_http_get_allow_unsafe(d.ctx));
    EXPECT_FALSE(tavrel_http_get_allow_unchecked_cert(d.ctx));
    // On a transport that is not HTTP, both HTTP setters are refused, so the getter still answers
    // false afterwards.
    tavrel_http_set_allow_unsafe(d.ctx, true);
    tavrel_http_set_allow_unchecked_cert(d.ctx, true);
    EXPECT_FALSE(tavrel_http_get_allow_unsafe(d.ctx));
    // The getters log only the transport's refusal, while the setters log an entry line and then
    // the refusal.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "7|tavrel_set_timeout(ctx=PTR, ms=-3)",
                               "7|tavrel_set_timeout(ctx=PTR, ms=0)",
                               "7|ioGetAllowUnsafeCouldn't get unsafe mode: ConnectionIo is not of type TavHttpConnectionIo",
                               "7|ioGetAllowUncheckedCertCouldn't get unchecked cert mode: ConnectionIo is not of type "
                               "TavHttpConnectionIo",
                               "7|tavrel_http_set_allow_unsafe(ctx=PTR, allow=true)",
                               "7|ioSetAllowUnsafeCouldn't set unsafe mode: ConnectionIo is not of type TavHttpConnectionIo",
                               "7|tavrel_http_set_allow_unchecked_cert(ctx=PTR, allow=true)",
                               "7|ioSetAllowUncheckedCertCouldn't set unchecked cert mode: ConnectionIo is not of type "
                               "TavHttpConnectionIo",
                               "7|ioGetAllowUnsafeCouldn't get unsafe mode: ConnectionIo is not of type TavHttpConnectionIo",
                           }));
    EXPECT_EQ(d.script.opens, 0) << "switches never connect";
}

TEST(NullArguments, AnsweredWithoutCrashOrConnection)
{
    LogCapture log(TAVREL_LOG_DEBUG);
    Doubled d;
    char buf[8];
    tavrel_open_mode_e mode;
    tavrel_error_management_e em;
    struct Case {
        const char* what;
        int rc;
    } cases[] = {
        {"get_open_mode ctx", tavrel_get_open_mode(nullptr, &mode)},
        {"get_open_mode mode", tavrel_get_open_mode(d.ctx, nullptr)},
        {"get_timeout", tavrel_get_timeout(nullptr)},
        {"readt ctx", tavrel_readt(nullptr, buf, 8, 0)},
        {"readt data", tavrel_readt(d.ctx, nullptr, 8, 0)},
        {"readt size", tavrel_readt(d.ctx, buf, 0, 0)},
        {"read", tavrel_read(nullptr, buf, 8)},
        {"writet ctx", tavrel_writet(nullptr, buf, 8, 0)},
        {"writet data", tavrel_writet(d.ctx, nullptr, 8, 0)},
        {"writet size", tavrel_writet(d.ctx, buf, 0, 0)},
        {"write", tavrel_write(nullptr, buf, 8)},
        {"commandt ctx", tavrel_commandt(nullptr, "Rok", 3, buf, 8, 0)},
        {"commandt cmd", tavrel_commandt(d.ctx, nullptr, 3, buf, 8, 0)},
        {"commandt cmdSize", tavrel_commandt(d.ctx, "Rok", 0, buf, 8, 0)},
        {"commandt reply", tavrel_commandt(d.ctx, "Rok", 3, nullptr, 8, 0)},
        {"commandt replyMax", tavrel_commandt(d.ctx, "Rok", 3, buf, 0, 0)},
        {"command", tavrel_command(nullptr, "Rok", 3, buf, 8)},
        {"reserve", tavrel_reserve(nullptr, 1, 0)},
        {"release", tavrel_release(nullptr)},
        {"reset", tavrel_reset(nullptr, 0, nullptr)},
        {"get_error_management ctx", tavrel_get_error_management(nullptr, &em)},
        {"get_error_management em", tavrel_get_error_management(d.ctx, nullptr)},
        {"set_error_management", tavrel_set_error_management(nullptr, TAVREL_EM_PRINTER)},
        {"clear_mechanical_errors", tavrel_clear_mechanical_errors(nullptr)},
        {"login", tavrel_login(nullptr, "u", "p")},
        {"logout", tavrel_logout(nullptr)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rc, TAVREL_RC_EPARAMS) << c.what;
    // No line at all: each of these functions refuses its null arguments before writing its entry
    // line.
    EXPECT_TRUE(log.lines().empty()) << "checked before any line";

    // On a null handle the boolean getters answer false, also without any line.
    EXPECT_FALSE(tavrel_get_session_management(nullptr));
    EXPECT_FALSE(tavrel_http_get_allow_unsafe(nullptr));
    EXPECT_FALSE(tavrel_http_get_allow_unchecked_cert(nullptr));
    EXPECT_TRUE(log.lines().empty());

    // These write their line first.
    tavrel_set_timeout(nullptr, 5);
    tavrel_set_session_management(nullptr, true);
    tavrel_http_set_allow_unsafe(nullptr, true);
    tavrel_http_set_allow_unchecked_cert(nullptr, false);
    EXPECT_EQ(tavrel_firmware_updatet(nullptr, "/nonexistent", 0), TAVREL_RC_EPARAMS);
    EXPECT_EQ(tavrel_firmware_update(d.ctx, nullptr), TAVREL_RC_EPARAMS);
    EXPECT_EQ(tavrel_firmware_updateb(nullptr, buf, 8), TAVREL_RC_EPARAMS);
    EXPECT_EQ(tavrel_firmware_updatebt(d.ctx, nullptr, 8, 0), TAVREL_RC_EPARAMS);
    tavrel_close(nullptr);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "7|tavrel_set_timeout(ctx=PTR, ms=5)",
                               "7|tavrel_set_session_management(ctx=PTR, on=true)",
                               "7|tavrel_http_set_allow_unsafe(ctx=PTR, allow=true)",
                               "7|tavrel_http_set_allow_unchecked_cert(ctx=PTR, allow=false)",
                               "7|tavrel_firmware_updatet(ctx=PTR, path=/nonexistent, timeout=0)",
                               "7|tavrel_firmware_updatet(ctx=PTR, path=(NULL), timeout=0)",
                               "7|tavrel_firmware_updatebt(ctx=PTR, data=PTR, size=8, timeout=0)",
                               "7|tavrel_firmware_updatebt(ctx=PTR, data=PTR, size=8, timeout=0)",
                               "7|tavrel_close(ctx=PTR)",
                           }));
    // No refused call opened the double.
    EXPECT_EQ(d.script.opens, 0);
}

TEST(LogLines, EntryAndExitOfEachFunction)
{
    LogCapture log(TAVREL_LOG_DEBUG);
    Doubled d;
    d.script.result = TAVREL_RC_EUNSUPPORTED;
    d.script.readResult = 4;
    d.script.writeResult = 3;
    d.script.commandResult = 2;
    d.script.reply = "OK";
    char buf[16];
    char timeouted = 0;
    tavrel_open_mode_e mode;
    tavrel_error_management_e em;

    // Each case holds a call that runs in the loop, its expected result, and the exact lines it
    // writes. Lines are drained after each case, so a case sees only its own.
    struct Case {
        std::function<int()> call;
        int rc;
        std::vector<std::string> lines;
    } cases[] = {
        {[&] { return tavrel_get_open_mode(d.ctx, &mode); },
         0,
         {"7|tavrel_get_open_mode(ctx=PTR, mode=PTR)", "7|tavrel_get_open_mode(...) *mode=1 => 0"}},
        {[&] { return tavrel_readt(d.ctx, buf, sizeof buf, 7); },
         4,
         {"7|tavrel_readt(ctx=PTR, data=PTR, maxSize=16, timeout=7)", "7|tavrel_readt(...) -> 4"}},
        {[&] { return tavrel_read(d.ctx, buf, 5); },
         4,
         {"7|tavrel_readt(ctx=PTR, data=PTR, maxSize=5, timeout=30000)", "7|tavrel_readt(...) -> 4"}},
        {[&] { return tavrel_writet(d.ctx, "abc", 3, 9); },
         3,
         {"7|tavrel_writet(ctx=PTR, data=PTR, size=3, timeout=9)", "7|tavrel_writet(...) -> 3"}},
        {[&] { return tavrel_commandt(d.ctx, "Rok", 3, buf, sizeof buf, 11); },
         2,
         {"7|tavrel_commandt(ctx=PTR, cmd=PTR, cmdSize=3, reply=PTR, replyMaxSize=16, timeout=11)",
          "7|tavrel_commandt: (truncated) cmd=",
          "0000  52 6F 6B                                          Rok",
          "7|tavrel_commandt(...) => 2"}},
        {[&] { return tavrel_reserve(d.ctx, 12, 34); },
         TAVREL_RC_EUNSUPPORTED,
         {"7|tavrel_reserve(ctx=PTR, session=12, waitMs=34)",
          "7|ioReservePrinter: failed to reserve session 12 in Nms, rc=-5", "7|tavrel_reserve(...) => -5"}},
        {[&] { return tavrel_release(d.ctx); }, TAVREL_RC_EUNSUPPORTED, {"7|tavrel_release(ctx=PTR) => -5"}},
        {[&] { return tavrel_reset(d.ctx, 100, &timeouted); },
         TAVREL_RC_EUNDEFINED,
         {"7|tavrel_reset(ctx=PTR, timeout=100, timeouted=PTR)"}},
        {[&] { return tavrel_get_error_management(d.ctx, &em); },
         TAVREL_RC_EUNSUPPORTED,
         {"7|tavrel_get_error_management(ctx=PTR, em=PTR)", "7|tavrel_get_error_management(...) *em=-1 => -5"}},
        {[&] { return tavrel_set_error_management(d.ctx, TAVREL_EM_APPLICATION); },
         TAVREL_RC_EUNSUPPORTED,
         {"7|tavrel_set_error_management(ctx=PTR, em=2)", "7|tavrel_set_error_management(...) => -5"}},
        {[&] { return tavrel_clear_mechanical_errors(d.ctx); },
         TAVREL_RC_EUNDEFINED,
         {"7|tavrel_clear_mechanical_errors(ctx=PTR)"}},
        {[&] { return tavrel_login(d.ctx, "admin", "secret"); },
         TAVREL_RC_EUNSUPPORTED,
         {"7|tavrel_login(ctx=PTR, username=admin, passsword=<hidden>)", "7|tavrel_login(...) => -5"}},
        {[&] { return tavrel_logout(d.ctx); }, TAVREL_RC_EUNSUPPORTED, {"7|tavrel_logout(ctx=PTR)"}},
        {[&] { return tavrel_firmware_updateb(d.ctx, "abc", 3); },
         TAVREL_RC_EUNSUPPORTED,
         {"7|tavrel_firmware_updatebt(ctx=PTR, data=PTR, size=3, timeout=0)", "7|tavrel_firmware_updatebt(...) -> -5"}},
        {[&] { return tavrel_firmware_update(d.ctx, "/nonexistent/fw"); },
         TAVREL_RC_EUNDEFINED,
         {"7|tavrel_firmware_updatet(ctx=PTR, path=/nonexistent/fw, timeout=0)",
          "3|Failed to read firmware file /nonexistent/fw: No such file or directory",
          "7|tavrel_firmware_updatet(...) -> -1"}},
    };
    for (const Case& c : cases) {
        // The double's result -5 comes back as is from most calls. tavrel_reset and
        // tavrel_clear_mechanical_errors turn it into TAVREL_RC_EUNDEFINED and write only their
        // entry line.
        EXPECT_EQ(c.call(), c.rc) << c.lines.front();
        // The time a failed reservation took depends on the machine.
        std::vector<std::string> lines = log.lines();
        for (std::string& line : lines)
            line = std::regex_replace(line, std::regex(" in [0-9]+ms"), " in Nms");
        EXPECT_EQ(lines, c.lines);
    }
    EXPECT_EQ(mode, TAVREL_OPEN_MODE_DIRECT);
    // A failed get_error_management still writes -1 into *em.
    EXPECT_EQ(em, static_cast<tavrel_error_management_e>(-1));
    // Exactly one open over all these calls, so the connection is opened once and then kept.
    EXPECT_EQ(d.script.opens, 1);
}

TEST(ResultMapping, ResetClearAndErrorManagement)
{
    Doubled d;
    char timeouted = 5;
    d.script.result = 0;
    // With a zero result, reset and clear both answer 0, and get_error_management fills in the
    // double's mode.
    EXPECT_EQ(tavrel_reset(d.ctx, 0, &timeouted), 0);
    EXPECT_EQ(tavrel_clear_mechanical_errors(d.ctx), 0);
    tavrel_error_management_e em = TAVREL_EM_PRINTER;
    EXPECT_EQ(tavrel_get_error_management(d.ctx, &em), 0);
    EXPECT_EQ(em, TAVREL_EM_APPLICATION);

    d.script.result = TAVREL_RC_ETIMEOUT; // the double reports a time-out through *timeouted
    // A time-out is passed through only when reset is given a flag to set. With a null flag, the
    // same script gives TAVREL_RC_EUNDEFINED.
    EXPECT_EQ(tavrel_reset(d.ctx, 0, &timeouted), TAVREL_RC_ETIMEOUT);
    EXPECT_EQ(timeouted, 1);
    EXPECT_EQ(tavrel_reset(d.ctx, 0, nullptr), TAVREL_RC_EUNDEFINED);
    EXPECT_EQ(tavrel_clear_mechanical_errors(d.ctx), TAVREL_RC_EUNDEFINED);

    // A printer that cannot be opened.
    d.script.isOpen = false;
    d.script.openSucceeds = false;
    em = TAVREL_EM_PRINTER;
    EXPECT_EQ(tavrel_get_error_management(d.ctx, &em), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(em, static_cast<tavrel_error_management_e>(-1));
    EXPECT_EQ(tavrel_reset(d.ctx, 0, &timeouted), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(tavrel_clear_mechanical_errors(d.ctx), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(tavrel_logout(d.ctx), TAVREL_RC_PRINTER_ENOCOM);
    // The firmware update goes ahead without an open printer.
    d.script.result = 0;
    EXPECT_EQ(tavrel_firmware_updatebt(d.ctx, "abc", 3, 0), 0);
}

TEST(FirmwareUpdate, FileIsReadWhole)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("fw.bin");
    // tavrel_file_write returns 0 on success. The 10 bytes written are the image to be sent.
    ASSERT_EQ(tavrel_file_write(path.c_str(), "0123456789", 10), 0);
    DoubleScript script;
    tavrel::Context context;
    auto* connection = new ConnectionDouble(script);
    context._open(connection);
    EXPECT_EQ(tavrel_firmware_updatet(context.handle(), path.c_str(), 100), 0);
    // The double records the size of the image it was handed, here the whole file.
    EXPECT_EQ(connection->lastFirmwareSize, 10u);
}

// The image is read within the call: only a regular file of bounded size,
// never waiting on a FIFO or reading a device without end, and the time the
// read takes counts against the update's time-out.
TEST(FirmwareUpdate, OnlyABoundedRegularFileIsRead)
{
    tavtest::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const std::string big = dir.file("big");
    ASSERT_EQ(tavrel_file_write(big.c_str(), "x", 1), 0);
    // truncate lengthens the file to one byte over kMaxWholeFileBytes without writing the bytes,
    // so the size check has to reject it before reading.
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(tavrel::FileUtils::kMaxWholeFileBytes) + 1), 0);
    DoubleScript script;
    tavrel::Context context;
    auto* connection = new ConnectionDouble(script);
    context._open(connection);
    for (const std::string& path : {dir.path(), dir.file("fifo"), std::string("/dev/zero"), big, dir.file("none")})
        EXPECT_EQ(tavrel_firmware_updatet(context.handle(), path.c_str(), 3000), -1) << path;
    // Size 0 means that none of the refused paths reached the double.
    EXPECT_EQ(connection->lastFirmwareSize, 0u);

    // No memory runs at 60 GB/s: 60 MiB cannot be read within 1 ms.
    const std::string large = dir.file("large");
    // 60 << 20 is 62,914,560 bytes, which is 60 MiB.
    ASSERT_EQ(tavrel_file_write(large.c_str(), std::string(60 << 20, 'f').data(), 60 << 20), 0);
    // With a 1 ms time-out the read itself runs out of time, so nothing is handed over. With
    // time-out 0 the same file goes through whole.
    EXPECT_EQ(tavrel_firmware_updatet(context.handle(), large.c_str(), 1), TAVREL_RC_ETIMEOUT);
    EXPECT_EQ(connection->lastFirmwareSize, 0u);
    EXPECT_EQ(tavrel_firmware_updatet(context.handle(), large.c_str(), 0), 0);
    EXPECT_EQ(connection->lastFirmwareSize, std::size_t{60} << 20);
}

TEST(SharedLibrary, ConnectionFunctionsAreExported)
{
    for (const char* name :
         {"tavrel_open", "tavrel_open_with_mode", "tavrel_open2", "tavrel_get_open_mode", "tavrel_close",
          "tavrel_get_timeout", "tavrel_set_timeout", "tavrel_readt", "tavrel_read", "tavrel_writet", "tavrel_write",
          "tavrel_commandt", "tavrel_command", "tavrel_reserve", "tavrel_release", "tavrel_reset",
          "tavrel_get_error_management", "tavrel_set_error_management", "tavrel_get_session_management",
          "tavrel_set_session_management", "tavrel_clear_mechanical_errors", "tavrel_login", "tavrel_logout",
          "tavrel_http_get_allow_unsafe", "tavrel_http_set_allow_unsafe", "tavrel_http_get_allow_unchecked_cert",
          "tavrel_http_set_allow_unchecked_cert", "tavrel_firmware_updatet", "tavrel_firmware_update",
          "tavrel_firmware_updatebt", "tavrel_firmware_updateb", "tavrel_file_read", "tavrel_file_write",
          "tavrel_file_free"})
        EXPECT_NE(tavtest::sharedSymbol(name), nullptr) << name;

    // One round trip through the shared library itself.
    tavsim::TavPrinterSimulator sim;
    using Open = tavrel_t*(const char*);
    using Command = int(tavrel_t*, const char*, size_t, char*, size_t);
    using Close = void(tavrel_t*);
    // This opens with no family, so the open probes the simulator. The command then goes through
    // function pointers looked up in the shared library.
    tavrel_t* ctx = tavtest::sharedFunction<Open>("tavrel_open")(sim.uri().c_str());
    ASSERT_NE(ctx, nullptr);
    char reply[16];
    EXPECT_EQ(tavtest::sharedFunction<Command>("tavrel_command")(ctx, "Rok", 3, reply, sizeof reply), 2);
    tavtest::sharedFunction<Close>("tavrel_close")(ctx);
}

TEST(LogLines, TrackDataStaysOutOfTheDumps)
{
    // TRACE level turns on the dumps of commands and writes that this test inspects.
    LogCapture log(TAVREL_LOG_TRACE);
    Doubled d;
    d.script.commandResult = 2;
    d.script.writeResult = 16;
    // Leading blanks or ESC bytes hide no track data.
    for (const std::string command : {"\x1b" "Dm;1;SECRETTRACK\r", " Dm;1;SECRETTRACK", "\x1b\x1b" "Dm;2;SECRET",
                                      "\t \x1b" "Dm;3;SECRET\r"}) {
        char reply[16];
        EXPECT_EQ(tavrel_commandt(d.ctx, command.data(), command.size(), reply, sizeof reply, 100), 2);
        EXPECT_EQ(tavrel_writet(d.ctx, command.data(), command.size(), 100), 16);
    }

    // A printer answering a track read without the reply's NUL: the reply,
    // dumped whole as malformed, shows only its length.
    Printer p;
    tavsim::Step bare;
    bare.text = "SECRETTRACK";
    // The reply lacks its closing NUL, so it is logged as malformed data.
    bare.noNul = true;
    for (const char* read : {"Rmb;1", " Rmb;2"}) {
        p.sim.engine().setStep(read, bare);
        char reply[64];
        EXPECT_GT(tavrel_commandt(p.ctx, read, std::strlen(read), reply, sizeof reply, 2000), 0) << read;
    }
    const std::vector<std::string> lines = log.lines();
    EXPECT_GT(lines.size(), 4u);
    // 11 is the length of "SECRETTRACK", and one such line is expected for each of the two reads.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "7|ioSetStatus: invalid data, str end not found, data=<hidden>(11 bytes)"),
              2);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
        // Neither the text nor its hex dump may appear in any line.
        EXPECT_EQ(line.find("53 45 43"), std::string::npos) << line; // "SEC" in hex
    }
}
