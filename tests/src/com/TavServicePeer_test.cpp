// The simulated local service's print side, seen through the library's
// service client: print methods, version, errors, and requests compared as
// parsed JSON.
#include "peers/service/JsonRpcPeer.h"
#include "src/com/TavService.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using tavtest::JsonRpcPeer;
using tavtest::PeerAnswer;
using tavtest::RpcCall;

namespace {

struct Service {
    tavtest::TempDir dir;
    JsonRpcPeer peer{dir.path()};
    tavrel::TavService client;
    Service() { client.setUrl(peer.path()); }

    /// One request with text params, as a print session sends them.
    int send(const std::string& method, std::string* result, const std::string& key = "session",
             const std::string& value = "job-1")
    {
        return client.sendRequest(2000, result, method, false, "s", key.c_str(), value.c_str());
    }
};

} // namespace

TEST(ServicePeerPrinting, AcceptsPrintJobsAndFailsWhatIsScripted)
{
    Service s;
    std::string result;
    // Without a script every print method is unknown.
    EXPECT_EQ(s.send("PRINT.Begin", &result, "device", "queue-1"), -32601);

    s.peer.acceptPrintJobs("job-7");
    EXPECT_EQ(s.send("PRINT.Begin", &result, "device", "queue-1"), 0);
    EXPECT_EQ(result, "job-7");
    for (const std::string& method : JsonRpcPeer::printMethods()) {
        if (method == "PRINT.Begin")
            continue;
        EXPECT_EQ(s.send(method, &result), 0) << method;
        EXPECT_EQ(result, "OK") << method;
    }

    // Failures scripted after it: an unknown method, an error code, a text.
    s.peer.answer("PRINT.SetColorProfile", PeerAnswer::rpcError(-32601, "Method not found"));
    s.peer.script("PRINT.Print", {PeerAnswer::rpcError(-3), PeerAnswer::text("PAPER JAM")});
    EXPECT_EQ(s.send("PRINT.SetColorProfile", &result), -32601);
    EXPECT_EQ(s.send("PRINT.Print", &result), -3);
    EXPECT_EQ(s.send("PRINT.Print", &result), 0);
    EXPECT_EQ(result, "PAPER JAM");
    EXPECT_EQ(s.send("PRINT.Cancel", &result), -32601) << "an unscripted method";
}

TEST(ServicePeerPrinting, AnswersItsVersionAndRecordsRequestsParsed)
{
    Service s;
    std::string version;
    EXPECT_EQ(s.send("KORB.GetParam", &version, "key", "KORBService.version"), 0);
    EXPECT_EQ(version, "9.4.0");
    for (const char* v : {"9.3.0", "9.2.9"}) {
        s.peer.setVersion(v);
        EXPECT_EQ(s.send("KORB.GetParam", &version, "key", "KORBService.version"), 0);
        EXPECT_EQ(version, v);
    }

    s.peer.acceptPrintJobs();
    std::string result;
    EXPECT_EQ(s.client.sendRequest(2000, &result, "PRINT.SetBitmap", false, "ssss", "session", "job-1", "face",
                                   "front", "panel", "color", "data", "base64:AAEC"),
              0);
    const std::vector<RpcCall> calls = s.peer.calls();
    ASSERT_EQ(calls.size(), 4u);
    RpcCall expected;
    expected.parsed = true;
    expected.method = "PRINT.SetBitmap";
    expected.id = "1";
    // Compared by content: member order and spacing do not matter.
    expected.params = {{"data", "base64:AAEC"}, {"panel", "color"}, {"face", "front"}, {"session", "job-1"}};
    EXPECT_EQ(calls.back(), expected);
    EXPECT_EQ(s.peer.methods(),
              (std::vector<std::string>{"KORB.GetParam", "KORB.GetParam", "KORB.GetParam", "PRINT.SetBitmap"}));
}
