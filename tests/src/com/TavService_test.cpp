// The local-service client against the simulated service: request forms,
// reply handling, the socket exchange and its faults, dumps, version cache,
// printer events, service control and the resource exchange.
#include "src/com/TavService.h"

#include "peers/service/EscalationStandIn.h"
#include "peers/service/JsonRpcPeer.h"
#include "peers/service/ResourcePeer.h"
#include "peers/common/UnixServer.h"
#include "src/com/Device.h"
#include "support/Elapsed.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"
#include "tavrel/tavrel_rc.h"

#include <Poco/JSON/Parser.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

extern "C" const char* _tavrel_service_dbg_folder;

using tavrel::TavService;
using tavtest::JsonRpcPeer;
using tavtest::PeerAnswer;

namespace {

using tavtest::contains;

// A client with a name (brands give none), for start and stop.
class NamedService : public TavService {
public:
    // Sets the unit name that start, stop and restart use. A plain TavService keeps an empty name,
    // which start refuses (see InvalidUnitNamesRunNothing).
    explicit NamedService(const std::string& name) { setName(name); }
};

// Member order matters: the peer is built from dir.path(), so dir must be declared first, and
// service is pointed at the peer's socket in the constructor body. Destruction runs in reverse, so
// the client goes before the peer and the peer before its folder.
struct Fixture {
    tavtest::TempDir dir;
    JsonRpcPeer peer{dir.path()};
    TavService service;
    // Without this, url() stays empty and every request fails with -1, as
    // UnreachableServiceIsLogged shows.
    Fixture() { service.setUrl(peer.path()); }
};

// Runs `body` in a child process that logs at `level` into a file; answers the log text.
std::string logged(const std::function<int()>& body, int level = TAVREL_LOG_DEBUG, int* rc = nullptr)
{
    // The log folder lives in the parent frame, so the file can still be read after the child has
    // ended.
    tavtest::TempDir logDir;
    const std::string path = logDir.file("lib.log");
    // Log path and level are set only in the child, so the parent's logging is untouched. The
    // child's status carries body's return value, which callers compare with 0 or with a count of
    // failures.
    const int status = tavtest::runInChild([&] {
        tavrel_log_set_path(path.c_str());
        tavrel_log_set_level(level);
        return body();
    });
    // rc is optional; callers that need only the log text leave it as nullptr.
    if (rc != nullptr)
        *rc = status;
    // Read once runInChild has returned, so everything the child logged is in the file.
    return tavtest::readAll(path);
}

// Lists the names in folder, skipping every name that starts with a dot, "." and ".." included. A
// folder that cannot be opened gives an empty list.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        ::closedir(d);
    }
    // Dump names begin with the time stamp and then the counter, so name order follows the order
    // of writing.
    std::sort(names.begin(), names.end());
    return names;
}

// Parses text and extracts the top-level object. Malformed text or a non-object throws, which
// fails the calling test.
Poco::JSON::Object::Ptr parsed(const std::string& text)
{
    Poco::JSON::Parser parser;
    return parser.parse(text).extract<Poco::JSON::Object::Ptr>();
}

} // namespace

// --- Construction -----------------------------------------------------------

TEST(TavService, ConstructionGivesNoPathAndResourcesPathMapsServer)
{
    // A default client has neither a name nor a url.
    TavService byDefault;
    EXPECT_EQ(byDefault.name(), "");
    EXPECT_EQ(byDefault.url(), "");
    // This server address maps to no url; the device-built client below therefore also ends with
    // an empty url.
    EXPECT_EQ(TavService::urlFromSrvAddress("Korb2Server00"), "");

    tavrel::Device device;
    device.setName("queue");
    device.setModel(TAVREL_MODEL_TAVREL_NORVANE);
    device.setSrvAddress("Korb2Server00");
    TavService fromDevice(device);
    EXPECT_EQ(fromDevice.url(), "");

    // resourcesUrl keeps the folder and adds Resources after each Server in the file name, as in
    // /run/a/KorbServer-Server.sock becoming /run/a/KorbServerResources-ServerResources.sock.
    TavService s;
    s.setUrl("/run/a/KorbServer-Server.sock");
    EXPECT_EQ(s.resourcesUrl(), "/run/a/KorbServerResources-ServerResources.sock");
    // initFromBrand clears the url that was set before it.
    s.initFromBrand(tavrel::Brand(tavrel::Brand::HQX));
    EXPECT_EQ(s.url(), "") << "a brand resets the path";
}

TEST(TavService, ConstructionLogLines)
{
    int rc = -1;
    const std::string text = logged(
        [] {
            tavrel::Device device;
            TavService fromDevice(device);
            // The first call creates the shared instance, and the second must return the same
            // pointer. Like any brand-initialised client, it has no url.
            TavService* shared = TavService::getSharedInstance();
            return shared == TavService::getSharedInstance() && shared->url().empty() ? 0 : 1;
        },
        TAVREL_LOG_DEBUG, &rc);
    EXPECT_EQ(rc, 0) << "one shared instance, without a url";
    EXPECT_TRUE(contains(text, "init service connection from brand defaults, _name='' _url=''")) << text;
    // The device has no server address here, so the device step falls back to the brand defaults
    // and logs both steps.
    EXPECT_TRUE(contains(text, "device server address not set, using brand default url")) << text;
    EXPECT_TRUE(contains(text, "init service connection from device, _name='' _url=''")) << text;
    EXPECT_TRUE(contains(text, "Created default Tavservice instance")) << text;
}

// --- Request forms ------------------------------------------------------------

TEST(TavService, RequestsAreCompactSortedJsonWithTypedParameters)
{
    Fixture f;
    std::string reply;
    // The type string gives one letter per key/value pair that follows; "s" sends one string
    // parameter named data. Unless told otherwise, the peer answers ECHO.Echo with that data.
    ASSERT_EQ(f.service.sendRequest(&reply, "ECHO.Echo", false, "s", "data", "Are you running ?"), 0);
    EXPECT_EQ(reply, "Are you running ?");
    // No '/' occurs: the bytes themselves are fixed.
    EXPECT_EQ(f.peer.requests().at(0),
              R"({"id":"1","jsonrpc":"2.0","method":"ECHO.Echo","params":{"data":"Are you running ?"}})");

    // The "*" entry answers every method with OK from here on, so the requests below need no setup
    // of their own.
    f.peer.answer("*", PeerAnswer::text("OK"));
    // A null type string still sends an empty params object.
    EXPECT_EQ(f.service.sendRequest(&reply, "A.NoParams", false, nullptr), 0);
    EXPECT_EQ(f.peer.requests().at(1), R"({"id":"1","jsonrpc":"2.0","method":"A.NoParams","params":{}})");
    // An empty type string also gives an empty params object, with zero members.
    EXPECT_EQ(f.service.sendRequest(&reply, "A.EmptyTypes", false, ""), 0);
    EXPECT_EQ(f.peer.request(2)->getObject("params")->size(), 0u);

    // This form takes a time-out in ms first. The four letters of "sdsx" pair with device,
    // session, text and timeout in order: "d" sends 7 as a number, while "s" sends the text "7".
    EXPECT_EQ(f.service.sendRequest(1000, &reply, "CMD.X", true, "sdsx", "device", "q/1", "session", 7, "text", "7",
                                    "timeout", -3),
              0);
    auto request = f.peer.request(3);
    // Requests sent with false carry id 1, while this one, sent with true, carries id 2.
    EXPECT_EQ(request->getValue<std::string>("id"), "2");
    auto params = request->getObject("params");
    EXPECT_EQ(params->get("session").type(), typeid(Poco::Int64)) << "an integer goes out as a JSON number";
    EXPECT_EQ(params->getValue<int>("session"), 7);
    EXPECT_TRUE(params->get("text").isString());
    EXPECT_EQ(params->getValue<std::string>("text"), "7");
    EXPECT_EQ(params->getValue<int>("timeout"), -3);
    EXPECT_EQ(params->getValue<std::string>("device"), "q/1");
    // Every kind of character JSON must escape or pass through: a quote, a backslash, a newline, a
    // tab, the control bytes 0x01 and 0x7f, a slash and a two-byte UTF-8 sequence. The peer's
    // parse must give back the same bytes.
    const std::string odd = "q\"b\\c\n\t\x01\x7f/\xc3\xa9";
    EXPECT_EQ(f.service.sendRequest(&reply, "CMD.X", false, "s", "odd", odd.c_str()), 0);
    EXPECT_EQ(f.peer.request(4)->getObject("params")->getValue<std::string>("odd"), odd) << "escaped and parsed back";
    // The raw text of request 3 checks the layout. No value in it holds a space, so any space
    // after params would have come from the writer.
    const std::string raw = f.peer.requests().at(3);
    EXPECT_LT(raw.find("\"device\""), raw.find("\"session\"")) << "keys sorted";
    EXPECT_LT(raw.find("\"session\""), raw.find("\"text\""));
    EXPECT_EQ(raw.find(' ', raw.find("\"params\"")), std::string::npos) << "compact";
}

TEST(TavService, NullKeyOrTextValueFailsWithoutSending)
{
    Fixture f;
    std::string reply;
    // A null value for "s" and a null key both fail with -1 before any socket is opened, so the
    // peer counts no connections.
    EXPECT_EQ(f.service.sendRequest(&reply, "A", false, "s", "key", static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(f.service.sendRequest(&reply, "A", false, "d", static_cast<const char*>(nullptr), 3), -1);
    EXPECT_EQ(f.peer.connections(), 0u);
}

TEST(TavService, AllFourFormsReachTheService)
{
    // The four overloads differ in the result holder, Poco::Any or std::string, and in an optional
    // leading time-out. Each call makes exactly one request.
    Fixture f;
    f.peer.answer("M", PeerAnswer::text("r"));
    Poco::Any any;
    std::string text;
    EXPECT_EQ(f.service.sendRequest(&any, "M", false, nullptr), 0);
    // A text result lands in the Any as a std::string.
    EXPECT_EQ(Poco::AnyCast<std::string>(any), "r");
    EXPECT_EQ(f.service.sendRequest(500, &any, "M", false, "d", "n", 1), 0);
    EXPECT_EQ(f.service.sendRequest(&text, "M", false, nullptr), 0);
    EXPECT_EQ(f.service.sendRequest(500, &text, "M", false, "s", "k", "v"), 0);
    EXPECT_EQ(text, "r");
    EXPECT_EQ(f.peer.requestCount(), 4u);
}

// --- Reply handling -------------------------------------------------------------

TEST(TavService, ReplyCodes)
{
    // Each case sets the peer's answer for method T, together with the code and text that
    // sendRequest must give back.
    struct Case {
        const char* name;
        PeerAnswer answer;
        int code;
        const char* text; // expected text result; nullptr: left untouched
    } cases[] = {
        {"text result", PeerAnswer::text("hello"), 0, "hello"},
        {"number result", PeerAnswer::result("12"), 0, "12"},
        {"boolean result", PeerAnswer::result("true"), 0, "true"},
        {"array result", PeerAnswer::result("[1, 2]"), 0, "[1,2]"},
        {"null result", PeerAnswer::result("null"), 0, "null"},
        {"fraction result", PeerAnswer::result("1.5"), 0, "1.5"},
        {"object result", PeerAnswer::result(R"({"a":1})"), 0, nullptr},
        {"error object", PeerAnswer::error(R"({"code":-5,"message":"x"})"), -5, nullptr},
        {"error object without code", PeerAnswer::error(R"({"message":"x"})"), -1, nullptr},
        {"error object without anything", PeerAnswer::error("{}"), -1, nullptr},
        {"error number", PeerAnswer::error("-3"), -3, nullptr},
        {"error code zero", PeerAnswer::error(R"({"code":0})"), -1, nullptr},
        {"error code positive", PeerAnswer::error(R"({"code":17,"message":"m"})"), -1, nullptr},
        {"error positive number", PeerAnswer::error("4"), -1, nullptr},
        {"error text", PeerAnswer::error(R"("bad")"), -1, nullptr},
        {"error code text", PeerAnswer::error(R"({"code":"abc"})"), -1, nullptr},
        {"error code too large", PeerAnswer::error(R"({"code":-99999999999})"), -1, nullptr},
        {"error null", PeerAnswer::error("null"), -1, nullptr},
        {"neither error nor result", PeerAnswer::raw(R"({"id":"1","jsonrpc":"2.0"})"), -1, nullptr},
        {"not JSON", PeerAnswer::raw("hello there"), -1, nullptr},
        {"not an object", PeerAnswer::raw(R"(["result"])"), -1, nullptr},
        {"empty object", PeerAnswer::raw("{}"), -1, nullptr},
    };
    Fixture f;
    // One Fixture serves every case, and answer() replaces T's answer each round. text is reset to
    // a marker so a holder left alone can be told apart from one that was written.
    for (const Case& c : cases) {
        f.peer.answer("T", c.answer);
        std::string text = "untouched";
        // Shown by the table: a negative integer error, whether an object's code or a bare number,
        // is returned as it is (-5, -3). Zero, a positive value, text, a code out of int range, a
        // missing code, a reply with neither error nor result, and a reply that is not an object
        // all give -1. A non-object result is written back as compact JSON, so [1, 2] becomes
        // [1,2]. An object result or an error leaves the text holder alone.
        EXPECT_EQ(f.service.sendRequest(&text, "T", false, nullptr), c.code) << c.name;
        EXPECT_EQ(text, c.text ? c.text : "untouched") << c.name;
    }
}

TEST(TavService, ObjectResultGoesToTheHolder)
{
    Fixture f;
    f.peer.answer("T", PeerAnswer::result(R"({"a":1,"b":"x"})"));
    Poco::Any any;
    // An object result is not turned into text: the Any holder receives the parsed object pointer
    // itself.
    ASSERT_EQ(f.service.sendRequest(&any, "T", false, nullptr), 0);
    ASSERT_EQ(any.type(), typeid(Poco::JSON::Object::Ptr));
    EXPECT_EQ(Poco::AnyCast<Poco::JSON::Object::Ptr>(any)->getValue<int>("a"), 1);
}

TEST(TavService, ErrorMessageIsLoggedAsWarning)
{
    tavtest::TempDir dir;
    const std::string text = logged([&] {
        // The peer is built inside the child, so the socket and the logging both belong to that
        // one process.
        JsonRpcPeer peer(dir.path());
        peer.answer("T", PeerAnswer::error(R"({"code":-5,"message":"x"})"));
        TavService s;
        s.setUrl(peer.path());
        std::string r;
        return s.sendRequest(&r, "T", false, nullptr) == -5 ? 0 : 1;
    });
    EXPECT_TRUE(contains(text, "Request failed with message: x")) << text;
}

// --- The exchange and its faults ----------------------------------------------------

TEST(TavService, ExchangeFaults)
{
    Fixture f;
    std::string reply;

    // A reply that comes in pieces ends at the first short read.
    f.peer.answer("T", PeerAnswer::text(std::string(1500, 'a')).inTwoWrites(1000, 200));
    // The first piece, 1000 bytes, is shorter than a full read, so the client stops there with an
    // incomplete object and fails.
    EXPECT_EQ(f.service.sendRequest(&reply, "T", false, nullptr), -1);

    // Exactly 2048 bytes, then the peer closes: complete.
    std::string body = JsonRpcPeer::render(PeerAnswer::text(""), "1");
    // body is the envelope with an empty text result, so 2048 - body.size() fill bytes bring the
    // whole reply to exactly 2048 bytes. A reply that exactly fills a read must not be taken as
    // cut short; the peer's close ends it.
    const std::string padded = JsonRpcPeer::render(PeerAnswer::text(std::string(2048 - body.size(), 'b')), "1");
    ASSERT_EQ(padded.size(), 2048u);
    f.peer.answer("T", PeerAnswer::raw(padded));
    EXPECT_EQ(f.service.sendRequest(&reply, "T", false, nullptr), 0);
    EXPECT_EQ(reply, std::string(2048 - body.size(), 'b'));

    // A long reply in one write. A local stream socket hands a write of up to
    // 32 KiB to the reader as one piece; a longer one may reach it in pieces,
    // and the reader may then see a short one, as it would from the service.
    f.peer.answer("T", PeerAnswer::text(std::string(20000, 'c')));
    // 20000 bytes is under the 32 KiB noted above, so the reply comes in one piece and is read
    // whole.
    EXPECT_EQ(f.service.sendRequest(&reply, "T", false, nullptr), 0);
    EXPECT_EQ(reply.size(), 20000u);

    // Closed without a reply.
    f.peer.answer("T", PeerAnswer::closeWithoutReply());
    // A close with no bytes at all fails as well.
    EXPECT_EQ(f.service.sendRequest(&reply, "T", false, nullptr), -1);

    // Silence: the time-out bounds the wait.
    f.peer.answer("T", PeerAnswer::silence());
    // A steady clock is used here: at least 250 ms shows the 300 ms time-out was waited out, and
    // the withinTimeout bound shows that no longer wait was used.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(f.service.sendRequest(300, &reply, "T", false, nullptr), -1);
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_GE(spent, std::chrono::milliseconds(250));
    EXPECT_LT(spent, std::chrono::milliseconds(tavtest::withinTimeout(300))) << "the time-out given, not 30 s";
}

// A reply past its cap (a flooding service) fails at once, and every failed
// exchange names its cause.
TEST(TavService, OversizedOrUnreadableRepliesNameTheirCause)
{
    tavtest::TempDir dir;
    // failures counts requests that did not return -1. The child returns it, so rc 0 means all
    // three failed.
    int rc = 0;
    const std::string text = logged(
        [&] {
            JsonRpcPeer peer(dir.path());
            TavService service;
            service.setUrl(peer.path());
            std::string reply;
            int failures = 0;
            // A service flooding its reply in 2048-byte writes: every read
            // is full, only the cap ends the reply before the time-out.
            {
                // The flood server reads the request once, then writes 2048-byte chunks until a
                // send falls short or fails, as it does once the client has closed.
                tavtest::UnixServer flood("flood", dir.file("flood"), [](int fd) {
                    char request[4096];
                    (void)::recv(fd, request, sizeof request, 0);
                    const std::string chunk(2048, ' ');
                    // MSG_NOSIGNAL makes a write to a closed socket return an error instead of
                    // raising SIGPIPE, which ends the loop rather than the process.
                    while (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) == 2048) {
                    }
                });
                TavService flooded;
                flooded.setUrl(flood.path());
                // The 30 s time-out is far longer than the flood needs, so the failure must come
                // from the reply cap. The inner scope shuts the flood server down before the next
                // requests.
                failures += flooded.sendRequest(30000, &reply, "Big", false, nullptr) != -1;
            }
            peer.answer("Bad", PeerAnswer::raw("no json"));
            failures += service.sendRequest(&reply, "Bad", false, nullptr) != -1;
            peer.answer("None", PeerAnswer::closeWithoutReply());
            failures += service.sendRequest(&reply, "None", false, nullptr) != -1;
            return failures;
        },
        TAVREL_LOG_ERROR, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(contains(text, "I/O error => reply larger than 1048576 bytes")) << text;
    EXPECT_TRUE(contains(text, "I/O error => reply is no JSON object")) << text;
    EXPECT_TRUE(contains(text, "I/O error => no reply")) << text;
    EXPECT_FALSE(contains(text, "I/O error => Success")) << text;
}

TEST(TavService, NothingSentAfterTheRequest)
{
    // The peer needs no terminator and no end of stream: it answers once the
    // object is complete, while the client's write side is still open.
    Fixture f;
    std::string reply;
    // The value holds a brace and a quote inside a JSON string. The peer must still find the real
    // end of the object, and the reply echoes the value back unchanged.
    ASSERT_EQ(f.service.sendRequest(&reply, "ECHO.Echo", false, "s", "data", "{\"}"), 0);
    EXPECT_EQ(reply, "{\"}");
    const std::string raw = f.peer.requests().at(0);
    // The request ends at its closing brace with no newline or other terminator, and a single
    // connection carries the whole exchange.
    EXPECT_EQ(raw.back(), '}');
    EXPECT_EQ(raw.find('\n'), std::string::npos);
    EXPECT_EQ(f.peer.connections(), 1u);
}

TEST(TavService, UnreachableServiceIsLogged)
{
    tavtest::TempDir dir;
    int rc = 0;
    const std::string text = logged(
        [&] {
            // An empty url and a path where nothing listens must both give -1. The socket()
            // failure is logged with errno's No such file or directory text.
            TavService empty;
            std::string r;
            if (empty.sendRequest(&r, "T", false, nullptr) != -1)
                return 1;
            TavService missing;
            missing.setUrl(dir.file("KorbServer"));
            return missing.sendRequest(&r, "T", false, nullptr) == -1 ? 0 : 2;
        },
        TAVREL_LOG_DEBUG, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(contains(text, "sendRawRequest: [] socket() => No such file or directory")) << text;
}

TEST(TavService, RefusesAPeerOfAnotherUser)
{
    // Running a peer under another uid needs root, so the test is skipped otherwise.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a peer as another user";
    tavtest::TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const std::string path = dir.file("KorbServer");
    // ready carries one byte from child to parent: y once the child listens, n if it could not.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = tavtest::forkChild();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The peer's credentials are taken when it starts listening.
        const int again = (::setgid(65534) == 0 && ::setuid(65534) == 0) ? tavtest::listenUnix(path) : -1;
        const char c = again >= 0 ? 'y' : 'n';
        [[maybe_unused]] ssize_t n = ::write(ready[1], &c, 1);
        // When again is -1, accept fails at once and the child goes straight to _exit.
        const int client = ::accept(again, nullptr, nullptr);
        std::string request;
        // The child answers only if a whole request object arrives within 5 s; the test expects
        // none to come.
        if (client >= 0 && tavtest::readJsonObject(client, request, 5000)) {
            const std::string reply = R"({"id":"1","jsonrpc":"2.0","result":"OK"})";
            tavtest::writeAll(client, reply.data(), reply.size());
        }
        ::_exit(0);
    }
    char c = 0;
    // Blocks until the child reports. Both pipe ends are closed afterwards, since the parent needs
    // neither.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    if (c != 'y') {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        GTEST_SKIP() << "cannot listen as another user here";
    }
    int rc = 0;
    const std::string text = logged(
        [&] {
            TavService s;
            s.setUrl(path);
            std::string r;
            // The client must check the peer's uid and give up with -1 before it writes anything.
            return s.sendRequest(&r, "T", false, nullptr) == -1 ? 0 : 1;
        },
        TAVREL_LOG_DEBUG, &rc);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(contains(text, "refused peer uid=65534")) << text;
    // No request line in the log shows that the check came before any send.
    EXPECT_FALSE(contains(text, "sendRawRequest request =>")) << "nothing is sent";
}

// --- Logs, hidden results and dumps ---------------------------------------------------

TEST(TavService, TruncateBase64Data)
{
    // Shown by the cases: only the first base64: value in valid JSON is considered. At 9
    // characters or more it is cut to its first 6 plus [..]; at 8 or fewer the whole text stays as
    // it is, even when a later value is long. Text that is not JSON comes back unchanged.
    struct Case {
        std::string in, out;
    } cases[] = {
        {R"({"command":"base64:QUJDREVGR0hJSktM"})", R"({"command":"base64:QUJDRE[..]"})"},
        {R"({"c":"base64:QUJDREVG","d":"base64:QUJDREVGR0hJSktM"})",
         R"({"c":"base64:QUJDREVG","d":"base64:QUJDREVGR0hJSktM"})"},
        {R"({"c":"base64:QUJDREVGR"})", R"({"c":"base64:QUJDRE[..]"})"},
        {R"({"a":"base64:QUJDREVGR0hJSktM","b":"base64:QUJDREVGR0hJSktM"})",
         R"({"a":"base64:QUJDRE[..]","b":"base64:QUJDREVGR0hJSktM"})"},
        {"no payload", "no payload"},
        {"base64:QUJDREVGR0hJSktM", "base64:QUJDREVGR0hJSktM"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tavrel::truncateBase64Data(c.in), c.out) << c.in;

    // Text that holds base64: but is not JSON is returned as given, with a log line saying it is
    // not JSON.
    const std::string text = logged([] {
        tavrel::truncateBase64Data("x base64:AAAA");
        return 0;
    });
    EXPECT_TRUE(contains(text, "The request doesn't seem to be valid JSON")) << text;
}

TEST(TavService, HiddenResultsAndShortenedPayloadsInLogsAndDumps)
{
    tavtest::TempDir dir;
    tavtest::TempDir dumps;
    // 4000 characters after the prefix is far past the 9-character threshold, so every log line
    // must show the payload shortened.
    const std::string payload = "base64:" + std::string(4000, 'Q');
    int rc = 0;
    const std::string text = logged(
        [&] {
            JsonRpcPeer peer(dir.path());
            peer.answer("CMD.SendCommand", PeerAnswer::text("CARDDATA-1234"));
            // A base64 result from a method sent with false checks that replies are shortened in
            // the log too.
            peer.answer("OTHER", PeerAnswer::text("base64:QUJDREVGR0hJSktMTU5PUFFSU1RVVldY"));
            // Set inside the child, so the dump folder setting ends with the child.
            _tavrel_service_dbg_folder = dumps.path().c_str();
            TavService s;
            s.setUrl(peer.path());
            std::string r;
            // Sent with true: the caller still gets the real reply text, while logs and dumps show
            // <hidden> in its place.
            if (s.sendRequest(&r, "CMD.SendCommand", true, "s", "command", payload.c_str()) != 0 ||
                r != "CARDDATA-1234")
                return 1;
            if (s.sendRequest(&r, "OTHER", false, nullptr) != 0)
                return 2;
            return 0;
        },
        TAVREL_LOG_TRACE, &rc);
    ASSERT_EQ(rc, 0) << text;
    EXPECT_FALSE(contains(text, "CARDDATA")) << "the printer's reply never reaches the log";
    EXPECT_TRUE(contains(text, "<hidden>"));
    EXPECT_TRUE(contains(text, "sendRawRequest request => : [] "));
    EXPECT_TRUE(contains(text, "sendRawRequest response => : [] "));
    EXPECT_FALSE(contains(text, std::string(100, 'Q'))) << "payloads are shortened in every line";
    EXPECT_TRUE(contains(text, "base64:QQQQQQ[..]"));
    EXPECT_TRUE(contains(text, "base64:QUJDRE[..]"));

    // Two exchanges give four dumps. Query and reply files share one counter, numbered 0 to 3.
    const auto names = filesIn(dumps.path());
    ASSERT_EQ(names.size(), 4u);
    EXPECT_TRUE(contains(names[0], "-000000_query.json")) << names[0];
    EXPECT_TRUE(contains(names[1], "-000001_reply.json")) << names[1];
    EXPECT_TRUE(contains(names[2], "-000002_query.json")) << names[2];
    EXPECT_TRUE(contains(names[3], "-000003_reply.json")) << names[3];
    // The sample name fixes only the length: a four-digit date, a six-digit time, a six-digit
    // counter and the suffix.
    EXPECT_EQ(names[0].size(), std::string("0101-000000-000000_query.json").size());
    const std::string query = tavtest::readAll(dumps.file(names[0]));
    // Dumps keep the full payload, which the logs shorten, but the hidden reply stays hidden in
    // the dump as well.
    EXPECT_EQ(parsed(query)->getObject("params")->getValue<std::string>("command"), payload) << "dumps keep payloads";
    const std::string reply = tavtest::readAll(dumps.file(names[1]));
    EXPECT_EQ(parsed(reply)->getValue<std::string>("result"), "<hidden>");
    struct stat st {};
    ASSERT_EQ(::stat(dumps.file(names[0]).c_str(), &st), 0);
    // Dump files are readable and writable by their owner only; the mask drops the file type bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(TavService, DumpNumbersStayDistinctAcrossThreads)
{
    tavtest::TempDir dir;
    tavtest::TempDir dumps;
    const int rc = tavtest::runInChild([&] {
        JsonRpcPeer peer(dir.path());
        _tavrel_service_dbg_folder = dumps.path().c_str();
        TavService s;
        s.setUrl(peer.path());
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        // 6 threads with 5 requests each make 30 exchanges, each dumping a query and a reply, so
        // 60 files.
        for (int t = 0; t < 6; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 5; ++i) {
                    std::string r;
                    if (s.sendRequest(&r, "ECHO.Echo", false, "s", "data", "x") != 0)
                        ++failures;
                }
            });
        for (auto& t : threads)
            t.join();
        return failures.load();
    });
    ASSERT_EQ(rc, 0);
    const auto names = filesIn(dumps.path());
    ASSERT_EQ(names.size(), 60u);
    std::set<std::string> numbers;
    for (const std::string& name : names)
        numbers.insert(name.substr(12, 6));
    EXPECT_EQ(numbers.size(), 60u);
}

TEST(TavService, DumpsNeverFollowALink)
{
    tavtest::TempDir dir;
    tavtest::TempDir dumps;
    const std::string victim = dir.file("victim");
    {
        // The scope closes the stream, so the victim holds keep before the child starts.
        std::ofstream(victim) << "keep";
    }
    const int rc = tavtest::runInChild([&] {
        ::umask(0);
        // Plant links under the names the next dumps get (counter 0 and 1, this second or the next).
        for (int delta = 0; delta < 3; ++delta) {
            const std::time_t t = std::time(nullptr) + delta;
            std::tm local{};
            ::localtime_r(&t, &local);
            char stamp[32];
            std::strftime(stamp, sizeof stamp, "%m%d-%H%M%S", &local);
            for (const char* suffix : {"-000000_query.json", "-000001_reply.json"})
                if (::symlink(victim.c_str(), (dumps.path() + "/" + stamp + suffix).c_str()) != 0)
                    return 3;
        }
        JsonRpcPeer peer(dir.path());
        _tavrel_service_dbg_folder = dumps.path().c_str();
        TavService s;
        s.setUrl(peer.path());
        std::string r;
        return s.sendRequest(&r, "ECHO.Echo", false, "s", "data", "x") == 0 ? 0 : 1;
    });
    // A dump that meets a link is not written, yet the request itself still succeeds.
    EXPECT_EQ(rc, 0) << "the request goes on when a dump cannot be written";
    // The victim's text is unchanged, so no dump wrote through any of the links.
    EXPECT_EQ(tavtest::readAll(victim), "keep");
}

// --- Version ---------------------------------------------------------------------

TEST(TavService, VersionIsAskedUntilKnownThenCached)
{
    Fixture f;
    // The script answers in order: first an error, then the version text.
    f.peer.script("KORB.GetParam", {PeerAnswer::error("-2"), PeerAnswer::text("9.3.0")});
    // A failed ask gives an empty list and caches nothing, so the second call asks again. The
    // third call is served from the cache, which makes two requests in all.
    EXPECT_TRUE(f.service.getVersion().empty());
    // "9.3.0" is split at the dots into three pieces.
    EXPECT_EQ(f.service.getVersion(), (std::vector<std::string>{"9", "3", "0"}));
    EXPECT_EQ(f.service.getVersion(), (std::vector<std::string>{"9", "3", "0"}));
    EXPECT_EQ(f.peer.requestCount(), 2u);
    auto request = f.peer.request(1);
    EXPECT_EQ(request->getValue<std::string>("method"), "KORB.GetParam");
    EXPECT_EQ(request->getObject("params")->getValue<std::string>("key"), "KORBService.version");

    // A new brand keeps the cache.
    f.service.initFromBrand(tavrel::Brand(tavrel::Brand::OST));
    // initFromBrand leaves the cached version alone: still three pieces, and no new request.
    EXPECT_EQ(f.service.getVersion().size(), 3u);
    EXPECT_EQ(f.peer.requestCount(), 2u);
}

TEST(TavService, VersionCacheIsFilledOnceUnderConcurrentFirstUse)
{
    Fixture f;
    f.peer.answer("KORB.GetParam", PeerAnswer::text("9.4.1"));
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    // Eight threads race on the first call. Every one must get the version, and only one request
    // may reach the peer.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            if (f.service.getVersion() == std::vector<std::string>{"9", "4", "1"})
                ++good;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(good.load(), 8);
    EXPECT_EQ(f.peer.requestCount(), 1u);
}

TEST(TavService, VersionWithEmptyPieces)
{
    Fixture f;
    f.peer.answer("KORB.GetParam", PeerAnswer::text(""));
    // An empty reply splits into one empty piece, not into an empty list.
    EXPECT_EQ(f.service.getVersion(), (std::vector<std::string>{""}));
}

// --- Printer events -------------------------------------------------------------------

TEST(TavService, GetPrinterEvent)
{
    // A reply of the form EVENT:ACTIONS gives the sum of the actions' values: OK alone gives 1,
    // RETRY with CANCEL gives 6, all three give 7, and NONE gives 0. An empty list, a trailing
    // comma or an unknown or wrongly cased action gives EREPLY, with the event name still written.
    // Without a colon, or on an error or no reply, the event is left unchanged.
    struct Case {
        PeerAnswer answer;
        int code;
        const char* event;
    } cases[] = {
        {PeerAnswer::text("NONE"), TAVREL_RC_SVC_NO_EVENT, "NONE"},
        {PeerAnswer::text("JAM:RETRY,CANCEL"), 6, "JAM"},
        {PeerAnswer::text("RIBBON:OK"), 1, "RIBBON"},
        {PeerAnswer::text("E:NONE"), 0, "E"},
        {PeerAnswer::text("E:OK,RETRY,CANCEL"), 7, "E"},
        {PeerAnswer::text("E:"), TAVREL_RC_SVC_EREPLY, "E"},
        {PeerAnswer::text("E:OK,"), TAVREL_RC_SVC_EREPLY, "E"},
        {PeerAnswer::text("E:Cancel"), TAVREL_RC_SVC_EREPLY, "E"},
        {PeerAnswer::text("NOCOLON"), TAVREL_RC_SVC_EREPLY, "unchanged"},
        {PeerAnswer::error("-4"), TAVREL_RC_SVC_ERROR, "unchanged"},
        {PeerAnswer::closeWithoutReply(), TAVREL_RC_SVC_ERROR, "unchanged"},
    };
    // One Fixture serves every case. answer() replaces the GetEvent answer each round, and event
    // is reset to a marker.
    Fixture f;
    for (const Case& c : cases) {
        f.peer.answer("SUPERVISION.GetEvent", c.answer);
        std::string event = "unchanged";
        EXPECT_EQ(f.service.getPrinterEvent("queue/1", &event), c.code) << c.answer.json;
        EXPECT_EQ(event, c.event) << c.answer.json;
    }
    // Request 0, the first case's GetEvent, names the device it was given.
    EXPECT_EQ(f.peer.request(0)->getObject("params")->getValue<std::string>("device"), "queue/1");
}

TEST(TavService, SetPrinterEvent)
{
    Fixture f;
    // Counts the recorded requests that mention SetEvent, to show which calls got as far as
    // setting.
    auto setEventRequests = [&] {
        int n = 0;
        for (const std::string& r : f.peer.requests())
            n += contains(r, "SUPERVISION.SetEvent");
        return n;
    };
    // GetEvent reports JAM with only CANCEL allowed. setPrinterEvent compares against this before
    // it sends SetEvent.
    f.peer.answer("SUPERVISION.GetEvent", PeerAnswer::text("JAM:CANCEL"));

    // ACTION_NONE is refused with EDATA before any request is made, not even GetEvent.
    EXPECT_EQ(f.service.setPrinterEvent("q", "JAM", TAVREL_SERVICE_ACTION_NONE), TAVREL_RC_SVC_EDATA);
    EXPECT_EQ(f.peer.requestCount(), 0u) << "action 0 asks nothing";

    // RETRY is not among the allowed actions, so EACTION; another event name gives EEVENT; 3 is
    // not an accepted action and gives EDATA. None of the three sends SetEvent.
    EXPECT_EQ(f.service.setPrinterEvent("q", "JAM", TAVREL_SERVICE_ACTION_RETRY), TAVREL_RC_SVC_EACTION);
    EXPECT_EQ(f.service.setPrinterEvent("q", "OTHER", TAVREL_SERVICE_ACTION_CANCEL), TAVREL_RC_SVC_EEVENT);
    EXPECT_EQ(f.service.setPrinterEvent("q", "JAM", static_cast<tavrel_service_action_e>(3)), TAVREL_RC_SVC_EDATA);
    EXPECT_EQ(setEventRequests(), 0);

    // A valid choice sends SetEvent with the action written as EVENT:ACTION, JAM:CANCEL here, plus
    // the device.
    EXPECT_EQ(f.service.setPrinterEvent("q", "JAM", TAVREL_SERVICE_ACTION_CANCEL), TAVREL_RC_OK);
    auto request = f.peer.request(f.peer.requestCount() - 1);
    EXPECT_EQ(request->getValue<std::string>("method"), "SUPERVISION.SetEvent");
    EXPECT_EQ(request->getValue<std::string>("id"), "1");
    EXPECT_EQ(request->getObject("params")->getValue<std::string>("action"), "JAM:CANCEL");
    EXPECT_EQ(request->getObject("params")->getValue<std::string>("device"), "q");

    // With the reply text KO the call gives EREPLY, and with an error reply it gives SVC_ERROR.
    f.peer.answer("SUPERVISION.SetEvent", PeerAnswer::text("KO"));
    EXPECT_EQ(f.service.setPrinterEvent("q", "JAM", TAVREL_SERVICE_ACTION_CANCEL), TAVREL_RC_SVC_EREPLY);
    f.peer.answer("SUPERVISION.SetEvent", PeerAnswer::error("-9"));
    EXPECT_EQ(f.service.setPrinterEvent("q", "JAM", TAVREL_SERVICE_ACTION_CANCEL), TAVREL_RC_SVC_ERROR);

    f.peer.answer("SUPERVISION.GetEvent", PeerAnswer::text("NONE"));
    // When GetEvent reports NONE, the set stops with NO_EVENT.
    EXPECT_EQ(f.service.setPrinterEvent("q", "JAM", TAVREL_SERVICE_ACTION_CANCEL), TAVREL_RC_SVC_NO_EVENT);
}

TEST(TavService, EventLogLines)
{
    tavtest::TempDir dir;
    const std::string text = logged([&] {
        JsonRpcPeer peer(dir.path());
        // Answers are used in call order. BAD and E:MAYBE feed the two gets; E:OK feeds the set
        // for X, a different event; E:OK feeds the first set for E, whose SetEvent answer is NO;
        // NONE feeds the second. ACTION_NONE asks nothing.
        peer.script("SUPERVISION.GetEvent",
                    {PeerAnswer::text("BAD"), PeerAnswer::text("E:MAYBE"), PeerAnswer::text("E:OK"),
                     PeerAnswer::text("E:OK"), PeerAnswer::text("NONE")});
        peer.answer("SUPERVISION.SetEvent", PeerAnswer::text("NO"));
        TavService s;
        s.setUrl(peer.path());
        std::string e;
        s.getPrinterEvent("q", &e);
        s.getPrinterEvent("q", &e);
        s.setPrinterEvent("q", "X", TAVREL_SERVICE_ACTION_OK);
        s.setPrinterEvent("q", "E", TAVREL_SERVICE_ACTION_OK);
        s.setPrinterEvent("q", "E", TAVREL_SERVICE_ACTION_OK);
        s.setPrinterEvent("q", "E", TAVREL_SERVICE_ACTION_NONE);
        return 0;
    });
    for (const char* line :
         {"Invalid reply from GetEvent BAD", "Unknown action: MAYBE", "The current event E is different from the targeted event X",
          "Unexpected reply from the service: NO",
          "An error occured while checking the SetEvent validity TAVREL_RC_SVC_NO_EVENT", "No action defined"})
        EXPECT_TRUE(contains(text, line)) << line << "\n" << text;
}

TEST(TavService, AnswersInLogLinesAreEscaped)
{
    tavtest::TempDir dir;
    int rc = -1;
    const std::string text = logged([&] {
        JsonRpcPeer peer(dir.path());
        // The answer holds CR, LF, a pipe and a two-byte UTF-8 sequence. In the log, each byte
        // outside printable ASCII shows as \x with two upper-case hex digits, so the answer cannot
        // begin a new log line.
        peer.answer("SUPERVISION.GetEvent", PeerAnswer::text("BAD\r\n3|forged \xc3\xa9"));
        TavService s;
        s.setUrl(peer.path());
        std::string e;
        return s.getPrinterEvent("q", &e) == TAVREL_RC_SVC_EREPLY ? 0 : 1;
    }, TAVREL_LOG_DEBUG, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(contains(text, "Invalid reply from GetEvent BAD\\x0D\\x0A3|forged \\xC3\\xA9")) << text;
    EXPECT_FALSE(contains(text, "\n3|forged")) << text;
}

// --- Service control ------------------------------------------------------------------

TEST(TavService, IsRunning)
{
    Fixture f;
    // isRunning sends ECHO.Echo with a fixed text. Any successful reply counts as running, even an
    // object result; an error reply, or a client with no url, counts as not running.
    EXPECT_TRUE(f.service.isRunning());
    auto request = f.peer.request(0);
    EXPECT_EQ(request->getValue<std::string>("method"), "ECHO.Echo");
    EXPECT_EQ(request->getObject("params")->getValue<std::string>("data"), "Are you running ?");
    f.peer.answer("ECHO.Echo", PeerAnswer::result(R"({"whatever":1})"));
    EXPECT_TRUE(f.service.isRunning());
    f.peer.answer("ECHO.Echo", PeerAnswer::error("-1"));
    EXPECT_FALSE(f.service.isRunning());
    TavService nowhere;
    EXPECT_FALSE(nowhere.isRunning());
}

TEST(TavService, StartAndStopRunTheEscalationProgramCleanly)
{
    tavtest::TempDir dir;
    tavtest::EscalationStandIn ok(dir.path(), 0);
    // Saved so the process-wide escalation setting can be put back at the end; the default program
    // is /usr/bin/pkexec.
    const auto saved = TavService::escalation();
    EXPECT_EQ(saved.program, "/usr/bin/pkexec");
    // The second field is a wait in ms; EscalationWaitIsBounded shows 500 limiting the wait. A
    // program given by a bare name is refused.
    ASSERT_TRUE(TavService::setEscalation({ok.program(), 10000}));
    EXPECT_FALSE(TavService::setEscalation({"pkexec", 10000})) << "only an absolute path";

    ::setenv("TAVREL_SVC_TEST_SECRET", "leak", 1);
    NamedService service("korb-service.service");
    EXPECT_TRUE(service.start());
    // The helper gets --user root, systemctl's absolute path, the verb and the unit name, in that
    // order.
    EXPECT_EQ(ok.arguments(),
              (std::vector<std::string>{"--user", "root", "/usr/bin/systemctl", "start", "korb-service.service"}));
    for (const std::string& line : ok.environment())
        EXPECT_FALSE(contains(line, "TAVREL_SVC_TEST_SECRET")) << "a clean environment";
    EXPECT_TRUE(service.stop());
    EXPECT_EQ(ok.arguments().at(3), "stop");
    ::unsetenv("TAVREL_SVC_TEST_SECRET");

    tavtest::TempDir dir2;
    tavtest::EscalationStandIn refused(dir2.path(), 126);
    TavService::setEscalation({refused.program(), 10000});
    EXPECT_FALSE(service.start());
    EXPECT_TRUE(refused.ran());

    // A program path that does not exist also makes start fail.
    TavService::setEscalation({dir.file("missing"), 10000});
    EXPECT_FALSE(service.start());
    TavService::setEscalation(saved);
}

TEST(TavService, InvalidUnitNamesRunNothing)
{
    tavtest::TempDir dir;
    tavtest::EscalationStandIn ok(dir.path(), 0);
    TavService::setEscalation({ok.program(), 10000});
    // An empty name, a leading dash, a space, shell characters, a slash, a leading dot and a
    // newline are all refused. Neither start nor stop runs the helper, so ran() stays false.
    for (const char* name : {"", "-H", "a b", "a;b", "x/y", "$(id)", ".hidden", "new\nline"}) {
        NamedService service(name);
        EXPECT_FALSE(service.start()) << name;
        EXPECT_FALSE(service.stop()) << name;
    }
    TavService shared;
    EXPECT_FALSE(shared.start()) << "brands give no name";
    EXPECT_FALSE(ok.ran());
    // Letters, @, dot, dash, underscore, colon and a backslash escape are accepted; a name of 256
    // characters is refused.
    for (const char* name : {"a", "korb@1.service", "x-y_z:w", "a\\x2d"})
        EXPECT_TRUE(TavService::isValidUnitName(name)) << name;
    EXPECT_FALSE(TavService::isValidUnitName(std::string(256, 'a')));
}

TEST(TavService, EscalationWaitIsBounded)
{
    tavtest::TempDir dir;
    tavtest::EscalationStandIn hangs(dir.path(), 0, 30);
    TavService::setEscalation({hangs.program(), 500});
    NamedService service("korb");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(service.start());
    EXPECT_LT(tavtest::msSince(start), tavtest::withinTimeout(500)) << "waited for the hanging helper";
}

TEST(TavService, RestartStopsOnlyARunningService)
{
    tavtest::TempDir dir;
    tavtest::TempDir sock;
    tavtest::EscalationStandIn ok(dir.path(), 0);
    TavService::setEscalation({ok.program(), 10000});
    JsonRpcPeer peer(sock.path());
    NamedService service("korb");
    // With a peer answering, isRunning is true, so restart runs stop and then start.
    service.setUrl(peer.path());
    EXPECT_TRUE(service.restart());
    auto runs = ok.runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], "--user root /usr/bin/systemctl stop korb");
    EXPECT_EQ(runs[1], "--user root /usr/bin/systemctl start korb");

    ok.reset();
    // A url with nothing listening makes the service look stopped, so restart only starts it.
    service.setUrl(sock.file("nothing"));
    EXPECT_TRUE(service.restart());
    runs = ok.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], "--user root /usr/bin/systemctl start korb");
}

// --- Resource exchange ---------------------------------------------------------------

namespace {

// The resource peer listens at the path resourcesUrl derives from the client's url. Setting the
// url to KorbServer in the same folder therefore reaches it; RoundTrip checks that the two paths
// match.
struct ResourceFixture {
    tavtest::TempDir dir;
    tavtest::ResourcePeer peer{dir.path()};
    TavService service;
    ResourceFixture() { service.setUrl(dir.file("KorbServer")); }

    bool exchange(const std::vector<unsigned char>& data, tavcore::ResourceReply& reply,
                  std::vector<unsigned char>* replyData, int timeoutMs = 3000)
    {
        tavcore::ResourceRequest request{};
        // Every field byte is set to 0xA5, so the record the peer receives can be checked against
        // the bytes that were sent.
        std::memset(request.fields, 0xA5, sizeof request.fields);
        // dataSize must match the buffer; an empty vector passes nullptr as its data.
        request.dataSize = static_cast<uint32_t>(data.size());
        return service.sendRequest(request, reply, data.empty() ? nullptr : data.data(), replyData, timeoutMs);
    }
};

} // namespace

TEST(TavServiceResources, RoundTrip)
{
    ResourceFixture f;
    ASSERT_EQ(f.service.resourcesUrl(), f.peer.path());
    tavtest::ResourcePeer::Reply r;
    r.returnCode = -7;
    r.resourceId = "profile-1";
    r.data = {1, 2, 3, 4, 5};
    f.peer.setReply(r);
    tavcore::ResourceReply reply{};
    std::vector<unsigned char> replyData;
    // The peer's reply carries its own return code, resource id and five data bytes, and all of
    // them must come back through reply and replyData.
    ASSERT_TRUE(f.exchange({9, 8, 7}, reply, &replyData));
    EXPECT_EQ(reply.returnCode, -7);
    EXPECT_STREQ(reply.resourceId, "profile-1");
    EXPECT_EQ(reply.dataSize, 5u);
    EXPECT_EQ(replyData, r.data);
    const auto record = f.peer.lastRecord();
    // The peer received a 448-byte record. It starts with the field bytes, and byte 444 holds 3,
    // the request's dataSize. The three data bytes arrive separately, after the record.
    ASSERT_EQ(record.size(), 448u);
    EXPECT_EQ(record[0], 0xA5);
    EXPECT_EQ(record[444], 3);
    EXPECT_EQ(f.peer.lastData(), (std::vector<unsigned char>{9, 8, 7}));

    // Without data either way, and with no holder for the reply data.
    r.data.clear();
    f.peer.setReply(r);
    // An exchange with no data either way succeeds.
    EXPECT_TRUE(f.exchange({}, reply, &replyData));
    r.data = {1, 2};
    f.peer.setReply(r);
    // Reply data with a nullptr holder still succeeds.
    EXPECT_TRUE(f.exchange({}, reply, nullptr));
}

TEST(TavServiceResources, PiecesAreReadToTheDeadline)
{
    ResourceFixture f;
    tavtest::ResourcePeer::Reply r;
    r.data.assign(1000, 0x42);
    // In Pieces mode the 1000 data bytes come in several writes. Unlike the JSON exchange, which
    // stops at the first short read, the resource form reads until every announced byte has
    // arrived or the time-out passes.
    r.mode = tavtest::ResourcePeer::Mode::Pieces;
    f.peer.setReply(r);
    tavcore::ResourceReply reply{};
    std::vector<unsigned char> replyData;
    ASSERT_TRUE(f.exchange({}, reply, &replyData));
    EXPECT_EQ(replyData, r.data);
}

TEST(TavServiceResources, Failures)
{
    ResourceFixture f;
    tavcore::ResourceReply reply{};
    std::vector<unsigned char> replyData;
    tavtest::ResourcePeer::Reply r;
    r.data.assign(100, 1);

    r.mode = tavtest::ResourcePeer::Mode::ShortRecord;
    f.peer.setReply(r);
    // A record shorter than its fixed size fails.
    EXPECT_FALSE(f.exchange({}, reply, &replyData));

    r.mode = tavtest::ResourcePeer::Mode::ShortData;
    f.peer.setReply(r);
    // Fewer data bytes than the record announces fails.
    EXPECT_FALSE(f.exchange({}, reply, &replyData));

    r.mode = tavtest::ResourcePeer::Mode::Silence;
    f.peer.setReply(r);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(f.exchange({}, reply, &replyData, 300));
    // Silence ends at the 300 ms given, well before a 30 s wait.
    EXPECT_LT(tavtest::msSince(start), tavtest::withinTimeout(300)) << "the time-out given, not 30 s";

    // A reply announcing more data than a resource may hold is refused before reading it.
    r.mode = tavtest::ResourcePeer::Mode::Whole;
    r.data.clear();
    // Judging from the record alone, the client refuses an announced size of 0xFFFFFFF0 bytes and
    // leaves replyData empty.
    r.announcedSize = 0xFFFFFFF0u;
    f.peer.setReply(r);
    replyData.clear();
    EXPECT_FALSE(f.exchange({}, reply, &replyData));
    EXPECT_TRUE(replyData.empty());

    // Data announced but not given.
    tavcore::ResourceRequest request{};
    request.dataSize = 4;
    // A dataSize of 4 with a null data pointer fails, and so does a client with no url.
    EXPECT_FALSE(f.service.sendRequest(request, reply, nullptr, &replyData, 1000));

    TavService nowhere;
    EXPECT_FALSE(nowhere.sendRequest(request, reply, nullptr, &replyData, 1000));
}

TEST(TavServiceResources, LogLines)
{
    tavtest::TempDir dir;
    const std::string text = logged(
        [&] {
            tavtest::ResourcePeer peer(dir.path());
            tavtest::ResourcePeer::Reply r;
            r.data = {1};
            peer.setReply(r);
            TavService s;
            s.setUrl(dir.file("KorbServer"));
            tavcore::ResourceRequest request{};
            const unsigned char data[2] = {0xAB, 0xCD};
            request.dataSize = 2;
            tavcore::ResourceReply reply{};
            // The reply holder is filled in first, and the trace's resource request line shows
            // these values, returnCode=4, resourceId=in and dataSize=9, rather than the request's.
            reply.returnCode = 4;
            std::strcpy(reply.resourceId, "in");
            reply.dataSize = 9;
            std::vector<unsigned char> out;
            return s.sendRequest(request, reply, data, &out, 2000) ? 0 : 1;
        },
        TAVREL_LOG_TRACE);
    EXPECT_TRUE(contains(text, "sendRequest: [] resource request: returnCode=4 resourceId=in dataSize=9")) << text;
    EXPECT_TRUE(contains(text, "sendRequest: request=")) << text;
    EXPECT_TRUE(contains(text, "sendRequest: requestData=")) << text;
    // Request data bytes are logged as upper-case hex separated by spaces, here AB CD.
    EXPECT_TRUE(contains(text, "AB CD")) << text;
    EXPECT_TRUE(contains(text, "sendRequest: []   => return rc=true")) << text;
}
