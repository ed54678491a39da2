// The exported event functions: on a context whose connection answers the
// events through a local-service client (against the simulated service), on
// one that has no service (-5), and on handles that cannot be connected.
// ConnectionDouble.h relies on these being included first.
#include "src/com/HardwareStatus.h"
#include "tavrel/tavrel_rc.h"

#include "peers/service/JsonRpcPeer.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/Context.h"
#include "src/com/TavService.h"
#include "support/ConnectionDouble.h"
#include "support/ServiceConnection.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_io.h"
#include "tavrel/tavrel_log.h"
#include "tavrel/tavrel_rc.h"
#include "tavrel/tavrel_service.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using tavtest::JsonRpcPeer;
using tavtest::PeerAnswer;

using tavtest::ServiceConnection;

namespace {

// Gives each test a context whose connection is a ServiceConnection driven by script and aimed at
// peer's path. Members are built in declaration order, so dir exists before peer uses its path,
// and script exists before the connection is made.
struct Fixture {
    tavtest::TempDir dir;
    JsonRpcPeer peer{dir.path()};
    tavtest::DoubleScript script;
    tavrel::Context context;
    // The connection is allocated here and handed to _open; the fixture itself never deletes it.
    Fixture() { context._open(new ServiceConnection(script, peer.path())); }
    // The C handle that the exported tavrel_service_* functions take.
    tavrel_t* handle() { return context.handle(); }
};

using tavtest::contains;

} // namespace

TEST(ServiceEvents, GetPrinterEventFillsTheBuffer)
{
    Fixture f;
    char buf[16];

    // A reply of the form NAME:ACTIONS. The buffer must hold only the text before the colon, and
    // the call must return 6.
    f.peer.answer("SUPERVISION.GetEvent", PeerAnswer::text("JAM:RETRY,CANCEL"));
    // Filling with 'Z' first makes visible any byte the call writes or leaves.
    std::memset(buf, 'Z', sizeof buf);
    EXPECT_EQ(tavrel_service_get_printer_event(f.handle(), buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "JAM");

    f.peer.answer("SUPERVISION.GetEvent", PeerAnswer::text("NONE"));
    std::memset(buf, 'Z', sizeof buf);
    // "NONE" needs five bytes with its NUL. With four, the call fails with EPARAMS yet leaves
    // "NON" and a NUL, and the fifth byte keeps its 'Z'.
    EXPECT_EQ(tavrel_service_get_printer_event(f.handle(), buf, 4), TAVREL_RC_EPARAMS)
        << "too small: the cut text stays";
    EXPECT_EQ(std::string(buf, 5), std::string("NON\0Z", 5));
    // With room for the whole word, the reply NONE is copied but reported as no event rather than
    // as success.
    EXPECT_EQ(tavrel_service_get_printer_event(f.handle(), buf, 5), TAVREL_RC_SVC_NO_EVENT);
    EXPECT_STREQ(buf, "NONE");

    // A reply with no colon is rejected as a bad reply, and the buffer is emptied.
    f.peer.answer("SUPERVISION.GetEvent", PeerAnswer::text("NOCOLON"));
    EXPECT_EQ(tavrel_service_get_printer_event(f.handle(), buf, sizeof buf), TAVREL_RC_SVC_EREPLY);
    EXPECT_STREQ(buf, "") << "cleared";

    // An error answer from the service maps to TAVREL_RC_SVC_ERROR.
    f.peer.answer("SUPERVISION.GetEvent", PeerAnswer::error("-3"));
    EXPECT_EQ(tavrel_service_get_printer_event(f.handle(), buf, sizeof buf), TAVREL_RC_SVC_ERROR);

    // A null buffer or a zero size is a parameter error. A null handle answers that there is no
    // communication.
    EXPECT_EQ(tavrel_service_get_printer_event(f.handle(), nullptr, 8), TAVREL_RC_EPARAMS);
    EXPECT_EQ(tavrel_service_get_printer_event(f.handle(), buf, 0), TAVREL_RC_EPARAMS);
    EXPECT_EQ(tavrel_service_get_printer_event(nullptr, buf, sizeof buf), TAVREL_RC_PRINTER_ENOCOM);
}

TEST(ServiceEvents, SetPrinterEventAnswersTheCurrentEvent)
{
    Fixture f;
    // Setting an event is checked against the current one, so GetEvent is answered first with JAM
    // offering RETRY and CANCEL.
    f.peer.answer("SUPERVISION.GetEvent", PeerAnswer::text("JAM:RETRY,CANCEL"));
    EXPECT_EQ(tavrel_service_set_printer_event(f.handle(), "JAM", TAVREL_SERVICE_ACTION_RETRY), 0);
    // The last request the peer saw must be the SetEvent. Its action joins event and action as
    // JAM:RETRY.
    const auto last = f.peer.request(f.peer.requestCount() - 1);
    EXPECT_EQ(last->getValue<std::string>("method"), "SUPERVISION.SetEvent");
    EXPECT_EQ(last->getObject("params")->getValue<std::string>("action"), "JAM:RETRY");
    EXPECT_EQ(last->getObject("params")->getValue<std::string>("device"), "queue-1");

    // OK is not among the offered actions RETRY,CANCEL, so the call gives EACTION. A different
    // event name gives EEVENT.
    EXPECT_EQ(tavrel_service_set_printer_event(f.handle(), "JAM", TAVREL_SERVICE_ACTION_OK), TAVREL_RC_SVC_EACTION);
    EXPECT_EQ(tavrel_service_set_printer_event(f.handle(), "OTHER", TAVREL_SERVICE_ACTION_RETRY),
              TAVREL_RC_SVC_EEVENT);
    EXPECT_EQ(tavrel_service_set_printer_event(f.handle(), "JAM", TAVREL_SERVICE_ACTION_NONE), TAVREL_RC_SVC_EDATA);
    EXPECT_EQ(tavrel_service_set_printer_event(f.handle(), nullptr, TAVREL_SERVICE_ACTION_RETRY), TAVREL_RC_EPARAMS);
    EXPECT_EQ(tavrel_service_set_printer_event(nullptr, "JAM", TAVREL_SERVICE_ACTION_RETRY),
              TAVREL_RC_PRINTER_ENOCOM);
}

// The log settings are made inside a child process, so the path, level and pattern stay out of the
// process running the other tests.
TEST(ServiceEvents, LogLines)
{
    tavtest::TempDir logDir;
    const std::string path = logDir.file("lib.log");
    const int rc = tavtest::runInChild([&] {
        tavrel_log_set_path(path.c_str());
        tavrel_log_set_level(TAVREL_LOG_DEBUG);
        _tavrel_log_set_pattern("%t");
        Fixture f;
        f.peer.answer("SUPERVISION.GetEvent", PeerAnswer::text("NONE"));
        char buf[8];
        // With a buffer size of 8, the call is logged with its arguments. Its result is -10004,
        // TAVREL_RC_SVC_NO_EVENT, because the peer answers NONE.
        tavrel_service_get_printer_event(f.handle(), buf, sizeof buf);
        // A null reply is logged as a zero pointer printed at full width, and the call ends with
        // EPARAMS.
        tavrel_service_get_printer_event(f.handle(), nullptr, 0);
        // CANCEL is logged as action=4. With the current event NONE, the set call also ends with
        // SVC_NO_EVENT.
        tavrel_service_set_printer_event(f.handle(), "JAM", TAVREL_SERVICE_ACTION_CANCEL);
        return 0;
    });
    ASSERT_EQ(rc, 0);
    const std::string text = tavtest::readAll(path);
    // Each entry is a substring to find in the log. A failure prints the entry and the whole log.
    for (const char* line : {
             "tavrel_service_get_printer_event(ctx=0x",
             ", reply=0x",
             ", replySize=8)",
             "tavrel_service_get_printer_event(...) => -10004=TAVREL_RC_SVC_NO_EVENT",
             ", reply=0x0000000000000000, replySize=0)",
             "tavrel_service_get_printer_event(...) => -6=TAVREL_RC_EPARAMS",
             " eventName=JAM, action=4)",
             "tavrel_service_set_printer_event(...) => -10004=TAVREL_RC_SVC_NO_EVENT",
         })
        EXPECT_TRUE(contains(text, line)) << line << "\n" << text;
}

// A plain ConnectionDouble has no service, so both event functions answer TAVREL_RC_EUNSUPPORTED.
TEST(ServiceEvents, ConnectionsWithoutTheServiceAnswerUnsupported)
{
    tavtest::DoubleScript script;
    tavrel::Context context;
    context._open(new tavtest::ConnectionDouble(script));
    char buf[8];
    EXPECT_EQ(tavrel_service_get_printer_event(context.handle(), buf, sizeof buf), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(tavrel_service_set_printer_event(context.handle(), "JAM", TAVREL_SERVICE_ACTION_OK),
              TAVREL_RC_EUNSUPPORTED);

    tavtest::DoubleScript refusing;
    // A connection whose open fails leaves the context unconnected, and the call answers ENOCOM
    // rather than unsupported.
    refusing.openSucceeds = false;
    tavrel::Context closed;
    closed._open(new tavtest::ConnectionDouble(refusing));
    EXPECT_EQ(tavrel_service_get_printer_event(closed.handle(), buf, sizeof buf), TAVREL_RC_PRINTER_ENOCOM);
}

TEST(ServiceEvents, APrinterOverTcpHasNoEvents)
{
    using OpenFn = tavrel_t*(const char*);
    using CloseFn = int(tavrel_t*);
    using GetFn = int(tavrel_t*, char*, size_t);
    using SetFn = int(tavrel_t*, const char*, tavrel_service_action_e);
    // The functions are looked up by name in the built shared library, so the test calls the
    // exported C entry points.
    auto* open = tavtest::sharedFunction<OpenFn>("tavrel_open");
    auto* close = tavtest::sharedFunction<CloseFn>("tavrel_close");
    auto* get = tavtest::sharedFunction<GetFn>("tavrel_service_get_printer_event");
    auto* set = tavtest::sharedFunction<SetFn>("tavrel_service_set_printer_event");
    // The event functions must be exported. Opening may not be, and then the test is skipped
    // rather than failed.
    ASSERT_TRUE(get && set);
    if (!open || !close)
        GTEST_SKIP() << "opening a printer is not available yet";
    tavsim::TavPrinterSimulator printer;
    // Opens the simulated printer's URI with ?type=tavrel. A null context also skips the test.
    tavrel_t* ctx = open(printer.uri("?type=tavrel").c_str());
    if (ctx == nullptr)
        GTEST_SKIP() << "the printer URI cannot be opened yet";
    char buf[8];
    // A printer opened this way has no local service, so both calls are unsupported.
    EXPECT_EQ(get(ctx, buf, sizeof buf), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(set(ctx, "JAM", TAVREL_SERVICE_ACTION_OK), TAVREL_RC_EUNSUPPORTED);
    close(ctx);
}
