// The local-service transport against the simulated service: commands as
// Base64 requests, the session rules, reservation and release by request,
// status, state and feature reads, and a main-family connection over it.
#include "src/com/io/TavSrvConnectionIo.h"

#include "logging/Base64Utils.h"
#include "peers/service/JsonRpcPeer.h"
#include "src/PrinterStates.h"
#include "src/com/Context.h"
#include "src/com/Device.h"
#include "src/com/TavConnection.h"
#include "src/com/TavService.h"
#include "src/com/io/TavDriverConnectionIo.h"
#include "support/Elapsed.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"
#include "tavrel/tavrel_rc.h"
#include "tavrel/tavrel_service.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace TavSrvConnectionIo_test {

using tavrel::TavSrvConnectionIo;
using tavtest::JsonRpcPeer;
using tavtest::PeerAnswer;

namespace {

// The device name, also expected as the "device" parameter of requests and inside the transport's
// URI.
constexpr const char* kQueue = "queue-1";
// CFG 1, INF 2, WAR 3, ERR 4.
const std::string kWords = "00000001000000020000000300000004";

// For example, statusText(7) gives the 32 hex digits, ':' and '7', 34 characters, which is the
// return code a status read answers.
std::string statusText(int session)
{
    return kWords + ":" + std::to_string(session);
}

using tavtest::contains;

// A supervised Norvane device; supervision is what makes the transport talk to the service.
tavrel::Device device(const std::string& name = kQueue)
{
    tavrel::Device d;
    d.setName(name);
    d.setModel(TAVREL_MODEL_TAVREL_NORVANE);
    d.setSupervised(true);
    return d;
}

// Tests set the peer's answers by method name before they use a transport, and afterwards inspect
// the requests it recorded.
struct Fixture {
    tavtest::TempDir dir;
    JsonRpcPeer peer{dir.path()};

    /// A transport whose client reaches the peer.
    std::unique_ptr<TavSrvConnectionIo> transport()
    {
        auto io = std::make_unique<TavSrvConnectionIo>(device());
        io->ioGetService().setUrl(peer.path());
        return io;
    }

    // Method names of all requests the peer received, in arrival order, so tests can compare whole
    // call sequences.
    std::vector<std::string> methods() const
    {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < peer.requestCount(); ++i)
            names.push_back(peer.request(i)->getValue<std::string>("method"));
        return names;
    }

    Poco::JSON::Object::Ptr params(std::size_t i) const { return peer.request(i)->getObject("params"); }

    /// The bytes of the command of request `i`.
    std::string commandBytes(std::size_t i) const
    {
        const std::string text = params(i)->getValue<std::string>("command");
        // EXPECT rather than ASSERT, so the decode still runs and a bad prefix shows as a wrong
        // byte string too.
        EXPECT_EQ(text.rfind("base64:", 0), 0u) << text;
        return tavcore::Base64Utils::decode(text.substr(7));
    }
};

// Runs `body` in a child process that logs at `level` into a file; answers the
// log text. The body answers 0 when its own checks hold. A peer the body talks
// to is made in the body: serving from this process, its thread would run
// beside the fork.
std::string logged(const std::function<int()>& body, int level = TAVREL_LOG_TRACE)
{
    tavtest::TempDir logDir;
    const std::string path = logDir.file("lib.log");
    // The child's exit value must be 0; the log file is read only after the child has ended.
    EXPECT_EQ(tavtest::runInChild([&] {
                  tavrel_log_set_path(path.c_str());
                  tavrel_log_set_level(level);
                  return body();
              }),
              0)
        << "the checks inside the child failed";
    return tavtest::readAll(path);
}

} // namespace

// --- Identity -------------------------------------------------------------------

TEST(TavSrvConnectionIo, IdentityAndAClientWithoutPath)
{
    TavSrvConnectionIo io(device());
    EXPECT_EQ(io.uri(), "tavrel://queue-1");
    EXPECT_EQ(io.name(), "queue-1");
    EXPECT_TRUE(io.isSrvIo());
    EXPECT_EQ(io.asSrvIo(), &io);
    EXPECT_TRUE(io.ioOpen());
    io.ioClose();
    EXPECT_TRUE(io.ioIsOpen()) << "nothing is ever closed";
    EXPECT_EQ(io.ioGetSynchroMode(), 0);
    EXPECT_EQ(io.ioCurrentSession(), 0);

    // The client built from the device has no socket path: every request fails.
    EXPECT_EQ(io.ioGetService().url(), "");
    // Each kind of request reports a missing service with its own code: ENOCOM for status and
    // reservation, EUNDEFINED for a command.
    EXPECT_EQ(io.ioReadStatus(1000), TAVREL_RC_PRINTER_ENOCOM);
    char reply[16];
    EXPECT_EQ(io.ioSendCommand("Rfw", reply, sizeof reply, 1000), TAVREL_RC_EUNDEFINED);
    EXPECT_EQ(io.ioReservePrinter(0, 1000, false), TAVREL_RC_PRINTER_ENOCOM);

    // The driver-queue transport builds it for the supervised mode.
    tavrel::TavDriverConnectionIo driver(device(), TAVREL_OPEN_MODE_SUPERVISED);
    // In supervised mode the driver-queue transport exposes a service transport through asSrvIo.
    EXPECT_TRUE(driver.isSrvIo());
    ASSERT_NE(driver.asSrvIo(), nullptr);
    EXPECT_EQ(driver.asSrvIo()->name(), "queue-1");
}

// --- Commands ---------------------------------------------------------------------

TEST(TavSrvConnectionIo, CommandGoesOutAsGivenInBase64)
{
    Fixture f;
    // A status reporting session 0 matches the transport holding no session, so the command is let
    // through.
    f.peer.answer("CMD.GetStatus", PeerAnswer::text(statusText(0)));
    f.peer.answer("CMD.SendCommand", PeerAnswer::text("OK"));
    auto io = f.transport();

    // No ESC, CR or NUL is added, bytes outside ASCII pass.
    const std::string command("Rf\x00\xff\x1b", 5);
    std::string reply;
    const auto statusAsked = std::chrono::steady_clock::now();
    // The return code is the reply's length, 2 for "OK".
    EXPECT_EQ(io->ioInternalSend(command.data(), command.size(), reply, 4000), 2);
    EXPECT_EQ(reply, "OK");
    ASSERT_EQ(f.methods(), (std::vector<std::string>{"CMD.GetStatus", "CMD.SendCommand"}))
        << "a stale status is read first";
    EXPECT_EQ(f.params(0)->getValue<std::string>("device"), kQueue);

    const auto request = f.peer.request(1);
    EXPECT_EQ(request->getValue<std::string>("id"), "2") << "the printer's reply is hidden in the logs";
    const auto params = f.params(1);
    // The four parameters are command, device, session and timeout.
    EXPECT_EQ(params->size(), 4u);
    EXPECT_EQ(params->getValue<std::string>("command"), "base64:UmYA/xs=") << "five bytes, eight characters";
    EXPECT_EQ(f.commandBytes(1), command);
    EXPECT_EQ(params->getValue<std::string>("device"), kQueue);
    EXPECT_EQ(params->getValue<int>("session"), 0);
    EXPECT_EQ(params->getValue<int>("timeout"), 4000);

    // The status is fresh now: no second status read (unless a loaded
    // machine took longer than the status stays fresh). A reply size of 2
    // takes one byte.
    char small[2] = {'x', 'x'};
    // A buffer of 2 holds one character and the NUL, so the return code is 1.
    EXPECT_EQ(io->ioSendCommand("Rfw", small, sizeof small, 1000), 1);
    EXPECT_EQ(std::string(small, 2), std::string("O\0", 2));
    // The count is checked only while the first status is still fresh; a slower run may add a
    // second status read.
    if (tavtest::msSince(statusAsked) < tavrel::TavConnectionIo::kStatusFreshMs) {
        EXPECT_EQ(f.methods().size(), 3u);
    }
    const std::size_t last = f.methods().size() - 1;
    EXPECT_EQ(f.methods()[last], "CMD.SendCommand");
    EXPECT_EQ(f.commandBytes(last), "Rfw");
    EXPECT_EQ(f.params(last)->getValue<int>("timeout"), 1000);

    // A whole reply and its length.
    f.peer.answer("CMD.SendCommand", PeerAnswer::text("  Norvane 1.2  "));
    char full[64];
    EXPECT_EQ(io->ioSendCommand("Rfw", full, sizeof full, 1000), 15);
    EXPECT_STREQ(full, "  Norvane 1.2  ") << "the reply is not trimmed";
}

// A held session must equal the one the printer reports. A held session with a different report,
// even 0, is lost as a session time-out, and an unheld transport facing a reported session gets
// busy.
TEST(TavSrvConnectionIo, SessionRulesBeforeSending)
{
    struct Case {
        int held;            // session reserved by the transport (0: none)
        int reported;        // session the printer reports
        int rc;              // of ioInternalSend
        int heldAfter;
        bool sent;
    } cases[] = {
        {0, 0, 2, 0, true},
        {5, 5, 2, 5, true},
        {5, 9, TAVREL_RC_SESSION_ETIMEOUT, 0, false},
        {5, 0, TAVREL_RC_SESSION_ETIMEOUT, 0, false},
        {0, 9, TAVREL_RC_SESSION_EBUSY, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("held " + std::to_string(c.held) + " reported " + std::to_string(c.reported));
        Fixture f;
        // The reservation answer echoes the held value, so the reservation is granted exactly as
        // asked.
        f.peer.answer("CMD.Reserve", PeerAnswer::text(std::to_string(c.held)));
        f.peer.answer("CMD.GetStatus", PeerAnswer::text(statusText(c.reported)));
        f.peer.answer("CMD.SendCommand", PeerAnswer::text("OK"));
        auto io = f.transport();
        if (c.held != 0) {
            ASSERT_EQ(io->ioReservePrinter(static_cast<unsigned short>(c.held), 1000, false), c.held);
        }

        std::string reply;
        EXPECT_EQ(io->ioInternalSend("Rfw", 3, reply, 1000), c.rc);
        EXPECT_EQ(io->ioCurrentSession(), c.heldAfter);
        const auto names = f.methods();
        // The last request is the command only when it was sent; otherwise it is the status read
        // that refused it.
        EXPECT_EQ(names.back() == "CMD.SendCommand", c.sent);
        if (c.sent) {
            EXPECT_EQ(f.params(names.size() - 1)->getValue<int>("session"), c.held);
        }

        // The command forms report a refusal as -1, and send nothing either.
        if (!c.sent && c.heldAfter != c.reported) {
            char buffer[8];
            EXPECT_EQ(io->ioSendCommand("Rfw", buffer, sizeof buffer, 1000), TAVREL_RC_EUNDEFINED);
            EXPECT_EQ(io->ioWriteExt("Rfw", 3, true, false, 1000), TAVREL_RC_EUNDEFINED);
            EXPECT_EQ(f.methods().back(), "CMD.GetStatus");
        }
    }
}

TEST(TavSrvConnectionIo, CommandArgumentsAndServiceFailures)
{
    Fixture f;
    f.peer.answer("CMD.GetStatus", PeerAnswer::text(statusText(0)));
    auto io = f.transport();
    // The buffer keeps "keep" to show that failed argument checks leave it untouched.
    char reply[8] = "keep";
    // Zero sizes and null pointers are refused with EPARAMS before any request.
    EXPECT_EQ(io->ioSendCommand("Rfw", 3, reply, 0, 1000), TAVREL_RC_EPARAMS);
    EXPECT_EQ(io->ioSendCommand("Rfw", 3, nullptr, 8, 1000), TAVREL_RC_EPARAMS);
    EXPECT_EQ(io->ioSendCommand(nullptr, 3, reply, sizeof reply, 1000), TAVREL_RC_EPARAMS);
    EXPECT_EQ(io->ioWriteExt(nullptr, 3, false, false, 1000), TAVREL_RC_EPARAMS);
    EXPECT_EQ(io->ioRead(reply, 0, 1000), TAVREL_RC_EPARAMS);
    EXPECT_EQ(io->ioRead(nullptr, 8, 1000), TAVREL_RC_EPARAMS);
    EXPECT_STREQ(reply, "keep");
    // No connection was made: arguments are checked before the service is contacted.
    EXPECT_EQ(f.peer.connections(), 0u);

    // Every failure of the service is -1: an error, a reply that is no JSON, no reply.
    for (const PeerAnswer& answer : {PeerAnswer::error(R"({"code":-5,"message":"x"})"), PeerAnswer::raw("nope"),
                                     PeerAnswer::closeWithoutReply()}) {
        f.peer.answer("CMD.SendCommand", answer);
        std::string text = "before";
        EXPECT_EQ(io->ioInternalSend("Rfw", 3, text, 1000), TAVREL_RC_EUNDEFINED);
        // A failed send leaves the caller's string as it was.
        EXPECT_EQ(text, "before");
        EXPECT_EQ(io->ioSendCommand("Rfw", reply, sizeof reply, 1000), TAVREL_RC_EUNDEFINED);
    }
    // A silent service: the request ends with the command's own time-out.
    f.peer.answer("CMD.SendCommand", PeerAnswer::silence());
    std::string text;
    // The silent service is given a 300 ms time-out, so the failure comes back quickly.
    EXPECT_EQ(io->ioInternalSend("Rfw", 3, text, 300), TAVREL_RC_EUNDEFINED);
}

TEST(TavSrvConnectionIo, WriteKeepsTheReplyForEveryRead)
{
    Fixture f;
    f.peer.answer("CMD.GetStatus", PeerAnswer::text(statusText(0)));
    // The first command is answered with "Norvane" and the second with an error.
    f.peer.script("CMD.SendCommand", {PeerAnswer::text("Norvane"), PeerAnswer::error("-3")});
    auto io = f.transport();

    char buffer[32] = "stale";
    // Before any write, a read answers 0 and an empty string.
    EXPECT_EQ(io->ioRead(buffer, sizeof buffer, 1000), 0) << "nothing written yet";
    EXPECT_STREQ(buffer, "");

    const char data[] = "\x1bRfw\r";
    EXPECT_EQ(io->ioWrite(data, 5, 1000), 5);
    // Request 0 is the status read, and request 1 carries the written bytes.
    EXPECT_EQ(f.commandBytes(1), std::string(data, 5)) << "no NUL is appended";
    // Reads do not consume the kept reply; the same text comes back each time.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(io->ioRead(buffer, sizeof buffer, 1000), 7);
        EXPECT_STREQ(buffer, "Norvane");
    }
    // Size 4 gives three characters plus the NUL; size 1 gives only the NUL.
    EXPECT_EQ(io->ioRead(buffer, 4, 1000), 3);
    EXPECT_STREQ(buffer, "Nor");
    EXPECT_EQ(io->ioRead(buffer, 1, 1000), 0);
    EXPECT_STREQ(buffer, "");

    // A failed write keeps the last reply.
    EXPECT_EQ(io->ioWriteExt("Rfw", 3, true, true, 1000), TAVREL_RC_EUNDEFINED);
    EXPECT_EQ(io->ioRead(buffer, sizeof buffer, 1000), 7);
    // The three requests are one status read and two commands.
    EXPECT_EQ(f.peer.requestCount(), 3u) << "one request per write, no read goes to the service";
}

// --- Sessions ----------------------------------------------------------------------

TEST(TavSrvConnectionIo, ReservationIsOneRequest)
{
    // A grant equal to the asked session, or any grant when 0 is asked, is held. Another number is
    // EBUSY, "0" answers 0 with nothing held, and a negative number is FAILED. Text that is no
    // number in int range, such as 4294967308 (2^32 + 12, which would read as 12 if cut to 32
    // bits), is EREPLY, and a service failure is ENOCOM. Leading spaces, a plus sign and trailing
    // text around a number are accepted.
    struct Case {
        int asked;
        PeerAnswer answer;
        int rc;
        int held;     // current session afterwards
        int reported; // cached session afterwards
    } cases[] = {
        {12, PeerAnswer::text("12"), 12, 12, 12},
        {12, PeerAnswer::text("30"), TAVREL_RC_SESSION_EBUSY, 0, 0},
        {0, PeerAnswer::text("30"), 30, 30, 30},
        {0, PeerAnswer::text(" +65535 granted"), 65535, 65535, 65535},
        {12, PeerAnswer::text("0"), 0, 0, 0},
        {12, PeerAnswer::text("-13"), TAVREL_RC_SESSION_FAILED, 0, 0},
        {12, PeerAnswer::result("12"), 12, 12, 12},
        {12, PeerAnswer::text("twelve"), TAVREL_RC_PRINTER_EREPLY, 0, 0},
        {12, PeerAnswer::text(""), TAVREL_RC_PRINTER_EREPLY, 0, 0},
        {12, PeerAnswer::text("4294967308"), TAVREL_RC_PRINTER_EREPLY, 0, 0},
        {12, PeerAnswer::text("-2147483649"), TAVREL_RC_PRINTER_EREPLY, 0, 0},
        {12, PeerAnswer::result(R"({"session":12})"), TAVREL_RC_PRINTER_EREPLY, 0, 0},
        {12, PeerAnswer::error(R"({"code":-11,"message":"busy"})"), TAVREL_RC_PRINTER_ENOCOM, 0, 0},
        {12, PeerAnswer::closeWithoutReply(), TAVREL_RC_PRINTER_ENOCOM, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("asked " + std::to_string(c.asked) + " answer " + c.answer.json);
        Fixture f;
        f.peer.answer("CMD.Reserve", c.answer);
        auto io = f.transport();
        EXPECT_EQ(io->ioReservePrinter(static_cast<unsigned short>(c.asked), 2500, true), c.rc);
        EXPECT_EQ(io->ioCurrentSession(), c.held);
        EXPECT_EQ(io->ioIsReserved(), c.held != 0);
        // The cached status takes the granted session too, so no status read is needed after
        // reserving.
        EXPECT_EQ(io->ioGetCachedStatus()->session(), c.reported);
        ASSERT_EQ(f.methods(), std::vector<std::string>{"CMD.Reserve"}) << "no retry, no status read";
        const auto params = f.params(0);
        // The three parameters are device, session and timeout.
        EXPECT_EQ(params->size(), 3u);
        EXPECT_EQ(params->getValue<std::string>("device"), kQueue);
        EXPECT_EQ(params->getValue<int>("session"), c.asked);
        EXPECT_EQ(params->getValue<int>("timeout"), 2500);
    }

    // One attempt of the base loop asks with a time-out of 0.
    Fixture f;
    f.peer.answer("CMD.Reserve", PeerAnswer::text("7"));
    auto io = f.transport();
    // The single attempt sends a timeout parameter of 0.
    EXPECT_EQ(io->ioInternalReservePrinter(7, false, true), 7);
    EXPECT_EQ(f.params(0)->getValue<int>("timeout"), 0);
}

TEST(TavSrvConnectionIo, NoReservationWithoutSessionManagement)
{
    Fixture f;
    auto io = f.transport();
    // With session management off, reserving answers SESSION_DISABLED without connecting to the
    // service.
    io->ioSetSessionManagementOn(false);
    EXPECT_EQ(io->ioReservePrinter(12, 1000, true), TAVREL_RC_SESSION_DISABLED);
    EXPECT_EQ(f.peer.connections(), 0u);

    // Session management is also off while the printer sends no status.
    io->ioSetSessionManagementOn(true);
    // Turning off status reads disables sessions as well, even with management switched back on.
    io->ioSetReadStatusEnabled(false);
    EXPECT_EQ(io->ioInternalReservePrinter(12, true, false), TAVREL_RC_SESSION_DISABLED);
    EXPECT_EQ(f.peer.connections(), 0u);
}

TEST(TavSrvConnectionIo, ReleaseAndReset)
{
    // A release drops the session only on "OK"; "KO" or an error keeps session 12 and answers
    // EUNDEFINED. A reset always drops it and answers 0, even when the service fails or does not
    // reply.
    struct Case {
        bool reset;
        PeerAnswer answer;
        int rc;
        int held; // current session afterwards
    } cases[] = {
        {false, PeerAnswer::text("OK"), 0, 0},
        {false, PeerAnswer::text("KO"), TAVREL_RC_EUNDEFINED, 12},
        {false, PeerAnswer::error("-10"), TAVREL_RC_EUNDEFINED, 12},
        {true, PeerAnswer::text("OK"), 0, 0},
        {true, PeerAnswer::error("-10"), 0, 0},
        {true, PeerAnswer::closeWithoutReply(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reset ? "reset " : "release ") + c.answer.json);
        Fixture f;
        const std::string method = c.reset ? "CMD.ResetCom" : "CMD.Release";
        f.peer.answer("CMD.Reserve", PeerAnswer::text("12"));
        f.peer.answer(method, c.answer);
        auto io = f.transport();
        ASSERT_EQ(io->ioReservePrinter(12, 1000, false), 12);
        EXPECT_EQ(io->ioReleasePrinter(c.reset), c.rc);
        EXPECT_EQ(io->ioCurrentSession(), c.held);
        EXPECT_EQ(io->ioGetCachedStatus()->session(), c.held);
        ASSERT_EQ(f.methods(), (std::vector<std::string>{"CMD.Reserve", method}));
        const auto params = f.params(1);
        // The two parameters are device and session.
        EXPECT_EQ(params->size(), 2u);
        EXPECT_EQ(params->getValue<std::string>("device"), kQueue);
        EXPECT_EQ(params->getValue<int>("session"), 12);
    }
}

// --- Status, state, features ----------------------------------------------------------

TEST(TavSrvConnectionIo, StatusRead)
{
    // The return code is the reply's length, for example 34 for statusText(7). In the second row
    // the ERR word is the last eight digits, 0x12, and the whole text read as a number gives
    // session 12. Words that are too short, an error or silence all give ENOCOM.
    struct Case {
        PeerAnswer answer;
        int rc;
        int session; // cached afterwards
        uint32_t err;
    } cases[] = {
        {PeerAnswer::text(statusText(7)), 34, 7, 4},
        // Without ':' the whole reply is both the words and the session text.
        {PeerAnswer::text("00000000000000000000000000000012"), 32, 12, 0x12},
        {PeerAnswer::text("0001:7"), TAVREL_RC_PRINTER_ENOCOM, 0, 0},
        {PeerAnswer::error("-3"), TAVREL_RC_PRINTER_ENOCOM, 0, 0},
        {PeerAnswer::silence(), TAVREL_RC_PRINTER_ENOCOM, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.json);
        Fixture f;
        f.peer.answer("CMD.GetStatus", c.answer);
        auto io = f.transport();
        EXPECT_EQ(io->ioReadStatus(300), c.rc);
        ASSERT_EQ(f.methods(), std::vector<std::string>{"CMD.GetStatus"});
        // The status request carries one parameter.
        EXPECT_EQ(f.params(0)->size(), 1u);
        tavrel::TavHwStatus copy;
        // The answered age is 0 or more for a good status and negative once the read has failed.
        const int age = io->ioCopyCachedStatus(&copy);
        EXPECT_EQ(copy.session(), c.session);
        if (c.rc > 0) {
            EXPECT_TRUE(io->ioIsStatusUpToDate());
            EXPECT_GE(age, 0);
            EXPECT_EQ(copy.word(tavrel::HardwareStatus::ERR), c.err);
        } else {
            EXPECT_FALSE(io->ioIsStatusUpToDate());
            EXPECT_LT(age, 0) << "the failure is kept in the status cache";
        }
    }
}

TEST(TavSrvConnectionIo, StateRead)
{
    // Names are matched without regard to case, and a space stands for an underscore. Unknown
    // names give OFF/UNKNOWN with code 0, while a missing or extra comma gives EUNDEFINED with the
    // same fallback.
    struct Case {
        PeerAnswer answer;
        int rc;
        MajorState major;
        MinorState minor;
    } cases[] = {
        {PeerAnswer::text("READY,PRINTER_READY"), 0, MAJOR_READY, MINOR_PRINTER_READY},
        {PeerAnswer::text("warning,printer offline"), 0, MAJOR_WARNING, MINOR_PRINTER_OFFLINE},
        {PeerAnswer::text("BOGUS,NAME"), 0, MAJOR_OFF, MINOR_PRINTER_UNKNOWN},
        {PeerAnswer::text("READY"), TAVREL_RC_EUNDEFINED, MAJOR_OFF, MINOR_PRINTER_UNKNOWN},
        {PeerAnswer::text("READY,PRINTER_READY,"), TAVREL_RC_EUNDEFINED, MAJOR_OFF, MINOR_PRINTER_UNKNOWN},
        {PeerAnswer::error("-3"), TAVREL_RC_EUNDEFINED, MAJOR_OFF, MINOR_PRINTER_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.json);
        Fixture f;
        f.peer.answer("SUPERVISION.GetState", c.answer);
        auto io = f.transport();
        MajorState major = MAJOR_ERROR;
        MinorState minor = MINOR_PRINTER_READY;
        EXPECT_EQ(io->ioReadState(&major, &minor, 1000), c.rc);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
        ASSERT_EQ(f.methods(), std::vector<std::string>{"SUPERVISION.GetState"});
        EXPECT_EQ(f.params(0)->getValue<std::string>("device"), kQueue);
    }
    Fixture f;
    auto io = f.transport();
    MinorState minor;
    // A null major pointer is refused with EPARAMS before any connection.
    EXPECT_EQ(io->ioReadState(nullptr, &minor, 1000), TAVREL_RC_EPARAMS);
    EXPECT_EQ(f.peer.connections(), 0u);
}

TEST(TavSrvConnectionIo, FeaturesByServiceVersion)
{
    struct Case {
        PeerAnswer answer;
        int features;
    } cases[] = {
        {PeerAnswer::text("9.3.0"), 256},  {PeerAnswer::text("9.3.0.1"), 256}, {PeerAnswer::text("9.4"), 256},
        {PeerAnswer::text("9.2.9"), 0},    {PeerAnswer::text("9.3"), 0},       {PeerAnswer::text("10.0.0"), 0},
        {PeerAnswer::error("-32601"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.json);
        Fixture f;
        f.peer.answer("KORB.GetParam", c.answer);
        auto io = f.transport();
        EXPECT_EQ(io->ioSupportedFeatures(), c.features);
        EXPECT_EQ(f.params(0)->getValue<std::string>("key"), "KORBService.version");
    }

    // A known version is asked once; an unanswered one again on every call.
    const std::string text = logged(
        [] {
            Fixture f;
            // The first version request fails and the second answers 9.3.0.
            f.peer.script("KORB.GetParam", {PeerAnswer::error("-1"), PeerAnswer::text("9.3.0")});
            auto io = f.transport();
            EXPECT_EQ(io->ioSupportedFeatures(), 0);
            EXPECT_EQ(io->ioSupportedFeatures(), 256);
            // The failed first call did not store a version, so the second call asked again.
            EXPECT_EQ(f.peer.requestCount(), 2u);
            EXPECT_EQ(io->ioSupportedFeatures(), 256);
            EXPECT_EQ(io->ioSupportedFeatures(), 256);
            // Once the version is known no further request is made.
            EXPECT_EQ(f.peer.requestCount(), 2u);
            // A failed check inside the child shows up as exit value 1.
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        TAVREL_LOG_WARNING);
    // The warning must appear in the log at warning level.
    EXPECT_TRUE(contains(text, "This service version does not seem to support the face specific color profile "
                               "feature"))
        << text;
}

// --- Log lines ---------------------------------------------------------------------------

TEST(TavSrvConnectionIo, LogLines)
{
    const std::string text = logged([] {
        Fixture f;
        // The transport reserves session 5, but the status reports session 9.
        f.peer.answer("CMD.Reserve", PeerAnswer::text("5"));
        f.peer.answer("CMD.GetStatus", PeerAnswer::text(statusText(9)));
        auto io = f.transport();
        std::string reply;
        // The first send loses session 5 with a time-out. The second, now holding nothing, meets
        // session 9 as busy.
        const int lost = io->ioReservePrinter(5, 1000, false) == 5 ? io->ioInternalSend("Rfw", 3, reply, 1000) : 0;
        const int busy = io->ioInternalSend("Rfw", 3, reply, 1000);
        return lost == TAVREL_RC_SESSION_ETIMEOUT && busy == TAVREL_RC_SESSION_EBUSY ? 0 : 1;
    });
    EXPECT_TRUE(contains(text, "new TavSrvConnectionIo(tavrel://queue-1) name=queue-1")) << text;
    EXPECT_TRUE(contains(text, "(TavSrvConnectionIo:")) << text;
    EXPECT_TRUE(contains(text, "readStatus: refreshing status")) << text;
    EXPECT_TRUE(contains(text, "ioInternalSend: Unexpected session id _status.session=9 but expected 5")) << text;
    EXPECT_TRUE(contains(text, "ioInternalSend: Printer busy by another session _status.session=9")) << text;
}

// --- A connection over the transport -------------------------------------------------------

TEST(TavSrvConnectionIo, ConnectionCommandInsideAReservedSession)
{
    Fixture f;
    f.peer.answer("CMD.Reserve", PeerAnswer::text("42"));
    f.peer.answer("CMD.GetStatus", PeerAnswer::text(statusText(42)));
    f.peer.answer("CMD.SendCommand", PeerAnswer::text("NORVANE"));
    f.peer.answer("CMD.Release", PeerAnswer::text("OK"));
    tavrel::TavConnection connection(f.transport());
    EXPECT_TRUE(connection.io()->isSrvIo());

    char reply[32];
    // The connection reserves any session, reads the status, sends and releases around the single
    // command; the return code is the reply's length, 7.
    EXPECT_EQ(connection.sendCommand("Rtp", reply, sizeof reply, 2000), 7);
    EXPECT_STREQ(reply, "NORVANE");
    ASSERT_EQ(f.methods(),
              (std::vector<std::string>{"CMD.Reserve", "CMD.GetStatus", "CMD.SendCommand", "CMD.Release"}));
    // Session 0 asks for whatever session the service grants, and the granted 42 is used after it.
    EXPECT_EQ(f.params(0)->getValue<int>("session"), 0) << "any session the service grants";
    EXPECT_EQ(f.params(2)->getValue<int>("session"), 42);
    EXPECT_EQ(f.commandBytes(2), "Rtp") << "no framing";
    EXPECT_EQ(f.params(3)->getValue<int>("session"), 42);
    // The reservation is released once the command is done.
    EXPECT_FALSE(connection.tavIo()->ioIsReserved());
}

TEST(TavSrvConnectionIo, EventsOfAContextGoThroughTheTransportClient)
{
    Fixture f;
    f.peer.answer("SUPERVISION.GetEvent", PeerAnswer::text("JAM:RETRY,CANCEL"));
    tavrel::Context context;
    ASSERT_TRUE(context._open(new tavrel::TavConnection(f.transport())));

    char event[16];
    // The reply "JAM:RETRY,CANCEL" yields the event name "JAM" in the caller's buffer.
    EXPECT_EQ(tavrel_service_get_printer_event(context.handle(), event, sizeof event), 6);
    EXPECT_STREQ(event, "JAM");
    EXPECT_EQ(tavrel_service_set_printer_event(context.handle(), "JAM", TAVREL_SERVICE_ACTION_CANCEL), 0);
    // Setting the event is preceded by a second event read, and all three requests go through the
    // transport's client with the queue name.
    ASSERT_EQ(f.methods(), (std::vector<std::string>{"SUPERVISION.GetEvent", "SUPERVISION.GetEvent",
                                                     "SUPERVISION.SetEvent"}));
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(f.params(i)->getValue<std::string>("device"), kQueue);
    // The action is sent as the event name, ':' and the action word.
    EXPECT_EQ(f.params(2)->getValue<std::string>("action"), "JAM:CANCEL");
}

} // namespace TavSrvConnectionIo_test
