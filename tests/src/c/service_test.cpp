// The exported local-service functions, called through the built shared
// library against the simulated service.
#include "peers/service/JsonRpcPeer.h"
#include "support/Elapsed.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"
#include "tavrel/tavrel_rc.h"
#include "tavrel/tavrel_service.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <string>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace service_test {

using tavtest::JsonRpcPeer;
using tavtest::PeerAnswer;
using tavtest::sharedFunction;

namespace {

// Each member is an exported symbol of the built shared library, found by name and typed with the
// header's declaration, so each call goes through the library. complete() requires every member to
// be non-null before a test relies on them.
struct Api {
    decltype(&tavrel_service_get_url) getUrl = sharedFunction<decltype(tavrel_service_get_url)>("tavrel_service_get_url");
    decltype(&tavrel_service_get_name) getName =
        sharedFunction<decltype(tavrel_service_get_name)>("tavrel_service_get_name");
    decltype(&tavrel_service_select) select = sharedFunction<decltype(tavrel_service_select)>("tavrel_service_select");
    decltype(&tavrel_service_select_with_url) selectWithUrl =
        sharedFunction<decltype(tavrel_service_select_with_url)>("tavrel_service_select_with_url");
    decltype(&tavrel_service_start) start = sharedFunction<decltype(tavrel_service_start)>("tavrel_service_start");
    decltype(&tavrel_service_stop) stop = sharedFunction<decltype(tavrel_service_stop)>("tavrel_service_stop");
    decltype(&tavrel_service_restart) restart =
        sharedFunction<decltype(tavrel_service_restart)>("tavrel_service_restart");
    decltype(&tavrel_service_is_running) isRunning =
        sharedFunction<decltype(tavrel_service_is_running)>("tavrel_service_is_running");
    decltype(&tavrel_service_requestvt) requestvt =
        sharedFunction<decltype(tavrel_service_requestvt)>("tavrel_service_requestvt");
    decltype(&tavrel_service_requestv) requestv =
        sharedFunction<decltype(tavrel_service_requestv)>("tavrel_service_requestv");
    decltype(&tavrel_service_requestt) requestt =
        sharedFunction<decltype(tavrel_service_requestt)>("tavrel_service_requestt");
    decltype(&tavrel_service_request) request =
        sharedFunction<decltype(tavrel_service_request)>("tavrel_service_request");
    decltype(&tavrel_service_is_action_available) isActionAvailable =
        sharedFunction<decltype(tavrel_service_is_action_available)>("tavrel_service_is_action_available");
    // These two are exported variables, not functions. The symbol is the variable's address, so
    // writing through it changes the pointer the library reads.
    const char** dbgFolder = static_cast<const char**>(tavtest::sharedSymbol("_tavrel_service_dbg_folder"));
    const char** hardcodedJob = static_cast<const char**>(tavtest::sharedSymbol("_tavrel_service_hardcoded_job"));
    decltype(&tavrel_log_set_path) logPath = sharedFunction<decltype(tavrel_log_set_path)>("tavrel_log_set_path");
    decltype(&tavrel_log_set_level) logLevel = sharedFunction<decltype(tavrel_log_set_level)>("tavrel_log_set_level");

    // True only when all seventeen lookups gave a non-null result. Most tests assert this before
    // any call.
    bool complete() const
    {
        return getUrl && getName && select && selectWithUrl && start && stop && restart && isRunning && requestvt &&
               requestv && requestt && request && isActionAvailable && dbgFolder && hardcodedJob && logPath &&
               logLevel;
    }
};

// The Api is a function-local static, so the lookups run once, on the first call, and every test
// shares the result.
const Api& api()
{
    static const Api a;
    return a;
}

using tavtest::contains;

// Runs `body` in a child that logs through the shared library at debug level.
std::string logged(const std::function<int()>& body, int* rc = nullptr)
{
    // The log file lives in a temporary folder owned by the parent, which reads it after the child
    // has ended.
    tavtest::TempDir dir;
    const std::string path = dir.file("lib.log");
    const int status = tavtest::runInChild([&] {
        // Path and level are set inside the child, so the library state they change belongs to the
        // child alone.
        api().logPath(path.c_str());
        api().logLevel(TAVREL_LOG_DEBUG);
        return body();
    });
    // The child's status is handed back only when the caller asks for it.
    if (rc != nullptr)
        *rc = status;
    return tavtest::readAll(path);
}

// Builds the va_list that requestv takes from this function's own variable arguments. va_end must
// run after the call and before returning.
int callRequestv(char* reply, size_t size, const char* method, const char* types, ...)
{
    va_list args;
    va_start(args, types);
    const int rc = api().requestv(reply, size, method, types, args);
    va_end(args);
    return rc;
}

// Points the library at a fresh peer for the Norvane model. The result of selectWithUrl is
// ignored: with no service name it is false, even though the path is set.
struct Fixture {
    tavtest::TempDir dir;
    JsonRpcPeer peer{dir.path()};
    Fixture() { api().selectWithUrl(TAVREL_MODEL_TAVREL_NORVANE, peer.path().c_str()); }
};

} // namespace

TEST(ServiceFunctions, AreExported)
{
    EXPECT_TRUE(api().complete());
}

TEST(ServiceFunctions, SelectionSetsAndEmptiesThePath)
{
    ASSERT_TRUE(api().complete());
    tavtest::TempDir dir;
    JsonRpcPeer peer(dir.path());
    EXPECT_FALSE(api().selectWithUrl(TAVREL_MODEL_TAVREL_NORVANE, peer.path().c_str()))
        << "the path is set but the service has no name";
    // The path is stored as given, and the name stays empty.
    EXPECT_EQ(std::string(api().getUrl()), peer.path());
    EXPECT_EQ(std::string(api().getName()), "");
    char reply[32];
    // The types string "s" takes one key and one string value, so the echo request carries
    // data=hi, and the reply text is copied back.
    EXPECT_EQ(api().request(reply, sizeof reply, "ECHO.Echo", "s", "data", "hi"), 0);
    EXPECT_STREQ(reply, "hi");
    EXPECT_TRUE(api().isRunning());

    // select without a path empties the stored path. After that, a request fails with -1 and the
    // service is not seen running.
    EXPECT_FALSE(api().select(TAVREL_MODEL_TAVREL_NORVANE));
    EXPECT_EQ(std::string(api().getUrl()), "");
    EXPECT_EQ(api().request(reply, sizeof reply, "ECHO.Echo", "s", "data", "hi"), -1);
    EXPECT_FALSE(api().isRunning());
    EXPECT_FALSE(api().select(static_cast<tavrel_model_e>(12345))) << "an unknown model is brand 0";
    // A null path is refused and leaves the path empty.
    EXPECT_FALSE(api().selectWithUrl(TAVREL_MODEL_TAVREL_NORVANE, nullptr));
    EXPECT_EQ(std::string(api().getUrl()), "");
}

TEST(ServiceFunctions, ReplyBufferFilling)
{
    ASSERT_TRUE(api().complete());
    Fixture f;
    f.peer.answer("NINE", PeerAnswer::text("123456789"));
    char buf[16];

    std::memset(buf, 'Z', sizeof buf);
    // With size 9, all nine characters fit but the NUL does not, so the tenth byte keeps its 'Z'
    // and the call still returns 0.
    EXPECT_EQ(api().request(buf, 9, "NINE", nullptr), 0);
    EXPECT_EQ(std::string(buf, 10), "123456789Z") << "a full buffer has no NUL";

    std::memset(buf, 'Z', sizeof buf);
    // Size 10 leaves room for the NUL right after the text.
    EXPECT_EQ(api().request(buf, 10, "NINE", nullptr), 0);
    EXPECT_EQ(std::string(buf, 11), std::string("123456789\0Z", 11));

    std::memset(buf, 'Z', sizeof buf);
    // A four-byte buffer takes the first four characters with no NUL, and truncation is not
    // treated as an error.
    EXPECT_EQ(api().requestt(500, buf, 4, "NINE", nullptr), 0);
    EXPECT_EQ(std::string(buf, 5), "1234Z");

    // A result that is an object rather than text yields an empty text: all eight bytes are
    // zeroed.
    f.peer.answer("OBJ", PeerAnswer::result(R"({"a":1})"));
    std::memset(buf, 'Z', sizeof buf);
    EXPECT_EQ(api().request(buf, 8, "OBJ", nullptr), 0);
    EXPECT_EQ(std::string(buf, 9), std::string(8, '\0') + "Z") << "an object result gives an empty text";

    // An error answer returns its code, -42 here, and zeroes the whole buffer as well.
    f.peer.answer("ERR", PeerAnswer::error(R"({"code":-42,"message":"no"})"));
    std::memset(buf, 'Z', sizeof buf);
    EXPECT_EQ(api().request(buf, 8, "ERR", nullptr), -42);
    EXPECT_EQ(std::string(buf, 9), std::string(8, '\0') + "Z") << "cleared on failure";

    // A null buffer with size 0 is accepted, and the reply is simply not copied.
    EXPECT_EQ(api().request(nullptr, 0, "NINE", nullptr), 0) << "no buffer, no copy";
}

TEST(ServiceFunctions, ParametersAndTimeouts)
{
    ASSERT_TRUE(api().complete());
    Fixture f;
    char buf[64];
    f.peer.answer("P", PeerAnswer::text("ok"));
    // "sds" reads three key/value pairs: device as a string, session as an int and x as a string.
    EXPECT_EQ(api().requestt(2000, buf, sizeof buf, "P", "sds", "device", "q1", "session", 12, "x", "y"), 0);
    // The va_list form with "d" sends n as the int -4; this is the second request the peer sees.
    EXPECT_EQ(callRequestv(buf, sizeof buf, "P", "d", "n", -4), 0);
    auto params = f.peer.request(0)->getObject("params");
    EXPECT_EQ(params->getValue<std::string>("device"), "q1");
    EXPECT_EQ(params->getValue<int>("session"), 12);
    EXPECT_EQ(params->getValue<std::string>("x"), "y");
    // The first request carries the id "1" as a string.
    EXPECT_EQ(f.peer.request(0)->getValue<std::string>("id"), "1");
    EXPECT_EQ(f.peer.request(1)->getObject("params")->getValue<int>("n"), -4);

    // The peer never answers SLOW, so the call must fail with -1 once its own 300 ms time-out
    // passes, well before the default.
    f.peer.answer("SLOW", PeerAnswer::silence());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(api().requestt(300, buf, sizeof buf, "SLOW", nullptr), -1);
    EXPECT_LT(tavtest::msSince(start), tavtest::withinTimeout(300)) << "the time-out given, not the default 30 s";
}

TEST(ServiceFunctions, BadArgumentsNeverCrash)
{
    ASSERT_TRUE(api().complete());
    Fixture f;
    char buf[8];
    // A null method, or a null buffer with a non-zero size, is a parameter error.
    EXPECT_EQ(api().request(buf, sizeof buf, nullptr, nullptr), TAVREL_RC_EPARAMS);
    EXPECT_EQ(api().request(nullptr, 4, "ECHO.Echo", nullptr), TAVREL_RC_EPARAMS);
    EXPECT_EQ(api().requestt(100, buf, sizeof buf, nullptr, "s", "k", "v"), TAVREL_RC_EPARAMS);
    // A null key or a null value fails with -1.
    EXPECT_EQ(api().request(buf, sizeof buf, "M", "s", static_cast<const char*>(nullptr), "v"), -1);
    EXPECT_EQ(api().request(buf, sizeof buf, "M", "s", "k", static_cast<const char*>(nullptr)), -1);
    // None of the bad calls above opened a connection to the peer.
    EXPECT_EQ(f.peer.connections(), 0u);
    // Both getters still return a string, not null, after these calls.
    EXPECT_NE(api().getUrl(), nullptr);
    EXPECT_NE(api().getName(), nullptr);
}

TEST(ServiceFunctions, IsActionAvailable)
{
    ASSERT_TRUE(api().complete());
    struct Case {
        int mask;
        int action;
        bool expected;
    } cases[] = {{6, 2, true}, {6, 1, false}, {0, 0, true},  {6, 0, false}, {3, 3, true},
                 {7, 3, false}, {7, 4, true}, {4, 4, true},  {-1, 4, true}, {8, 8, true}};
    for (const Case& c : cases)
        EXPECT_EQ(api().isActionAvailable(c.mask, static_cast<tavrel_service_action_e>(c.action)), c.expected)
            << c.mask << " " << c.action;
}

TEST(ServiceFunctions, ControlWithoutAServiceNameRunsNothing)
{
    ASSERT_TRUE(api().complete());
    int rc = 0;
    const std::string text = logged(
        [&] {
            const Fixture f;
            // || stops at the first true, so all three calls run only when each returns false,
            // which the log checks one line per call. The child exits with 1 if any call
            // succeeded.
            const bool any = api().start() || api().stop() || api().restart();
            return any ? 1 : 0;
        },
        &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(contains(text, "tavrel_service_start() => false")) << text;
    EXPECT_TRUE(contains(text, "tavrel_service_stop() => false")) << text;
    EXPECT_TRUE(contains(text, "tavrel_service_restart() => false")) << text;
    // The Fixture sets a path but no service name, so control is refused with this message.
    EXPECT_TRUE(contains(text, "invalid service name ''")) << text;
}

TEST(ServiceFunctions, LogLines)
{
    ASSERT_TRUE(api().complete());
    tavtest::TempDir dir;
    // The test expects the peer's path to be this file, since the select log line must show it.
    const std::string path = dir.file("KorbServer");
    const std::string text = logged([&] {
        JsonRpcPeer peer(dir.path());
        // A long text reply; the log must show only its start, cut with [..].
        peer.answer("B", PeerAnswer::text("base64:QUJDREVGR0hJSktMTU5PUFFSU1RVVldY"));
        // The error answer -7, which the log names TAVREL_RC_ETIMEOUT.
        peer.answer("E", PeerAnswer::error("-7"));
        api().selectWithUrl(TAVREL_MODEL_TAVREL_NORVANE, peer.path().c_str());
        char buf[64];
        api().request(buf, sizeof buf, "B", nullptr);
        api().requestt(1000, buf, sizeof buf, "E", nullptr);
        api().isRunning();
        api().isActionAvailable(6, TAVREL_SERVICE_ACTION_RETRY);
        return 0;
    });
    // The model is logged as its number.
    const std::string model = std::to_string(static_cast<int>(TAVREL_MODEL_TAVREL_NORVANE));
    // request and requestt are both logged as going through requestvt: request with the 30000 ms
    // default, requestt with the 1000 ms given.
    for (const std::string& line : {
             "tavrel_service_select_with_url(model=" + model + ", url=" + path + ")",
             "tavrel_service_select(model=" + model + ")",
             "URL overwritten with: " + path,
             std::string("tavrel_service_requestvt(timeout=30000, method=B) => 0, reply=base64:QUJDRE[..]"),
             std::string("tavrel_service_requestvt(...) => 0=OK"),
             std::string("tavrel_service_request(...) => 0=OK"),
             std::string("tavrel_service_requestvt(timeout=1000, method=E) => -7, reply="),
             std::string("tavrel_service_requestvt(...) => -7=TAVREL_RC_ETIMEOUT"),
             std::string("tavrel_service_requestt(...) => -7=TAVREL_RC_ETIMEOUT"),
             std::string("tavrel_service_is_running() => true"),
             std::string("tavrel_service_is_action_available(actionsMask=6, action=2)"),
         })
        EXPECT_TRUE(contains(text, line)) << line << "\n" << text;
    // A longer piece of the reply must be absent, which shows the log shortens it.
    EXPECT_FALSE(contains(text, "QUJDREVGR0hJSktM")) << "results are shortened";
    // The text reply must not be reported as invalid JSON.
    EXPECT_FALSE(contains(text, "doesn't seem to be valid JSON"));
}

TEST(ServiceFunctions, DumpFolderThroughTheExportedGlobal)
{
    ASSERT_TRUE(api().complete());
    Fixture f;
    // With the exported folder set, the first echo request writes its dump files there. The folder
    // is reset to null before the second request.
    tavtest::TempDir dumps;
    *api().dbgFolder = dumps.path().c_str();
    char buf[8];
    EXPECT_EQ(api().request(buf, sizeof buf, "ECHO.Echo", "s", "data", "x"), 0);
    *api().dbgFolder = nullptr;
    EXPECT_EQ(api().request(buf, sizeof buf, "ECHO.Echo", "s", "data", "x"), 0);
    // Names starting with '.' are skipped, which leaves out . and ..; two files are expected in
    // all.
    int files = 0;
    if (DIR* d = ::opendir(dumps.path().c_str())) {
        while (dirent* e = ::readdir(d))
            files += e->d_name[0] != '.';
        ::closedir(d);
    }
    EXPECT_EQ(files, 2);
}

} // namespace service_test
