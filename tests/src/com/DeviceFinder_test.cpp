// The device search over CUPS queues (fake CUPS library, private root) and
// the supervision check against a simulated local service.
#include "peers/cups/FakeCups.h"
#include "peers/service/JsonRpcPeer.h"
#include "src/com/DeviceFinder.h"
#include "src/com/TavService.h"
#include "support/FakeCupsRoot.h"
#include "support/PrivateRoot.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

namespace {

using tavrel::Device;
using tavrel::DeviceFinder;
using tavtest::PeerAnswer;
using namespace tavtest::cups;
using tavtest::inFakeCupsRoot;

// Keeps the log's level-8 lines that start with prefix and drops the two-character level tag, so
// "8|findAll: x" becomes "findAll: x".
std::vector<std::string> traceLines(const std::string& log, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& l : tavtest::readLines(log))
        if (l.rfind("8|" + prefix, 0) == 0)
            found.push_back(l.substr(2));
    return found;
}

std::vector<std::string> namesOf(const std::list<Device>& devices)
{
    std::vector<std::string> names;
    for (const Device& d : devices)
        names.push_back(d.name());
    return names;
}

// Builds a record whose id and name are both name and whose model is fixed, so only the name and
// the supervised flag vary between records.
Device device(const std::string& name, bool supervised)
{
    Device d;
    d.setId(name);
    d.setName(name);
    d.setModel(TAVREL_MODEL_TAVREL_NORVANE_2);
    d.setSupervised(supervised);
    return d;
}

std::vector<bool> flagsOf(const std::list<Device>& devices)
{
    std::vector<bool> flags;
    for (const Device& d : devices)
        flags.push_back(d.isSupervised());
    return flags;
}

// Queues whose maker string matches no catalogue model are left out of the result. "unknown" still
// gets a "found device" trace line but no model line, and "plain" gets no line at all. vid and pid
// are 0 in every line, and driverName is the maker string without its trailing CUPS version.
TEST(DeviceFinder, FindAllRecognisesModelsAndLogsEachStep)
{
    const std::vector<FakeQueue> queues = {
        makerQueue("oket", "Tavrel Oket CUPS 2.0", "socket://10.0.0.1"),
        makerQueue("unknown", "Acme X10 CUPS 1.0", "socket://10.0.0.2"),
        makerQueue("norvane", "Tavrel Norvane CUPS 1.0", "usb://Tavrel/Norvane"),
        makerQueue("plain", "Generic PostScript", "socket://10.0.0.3"),
        makerQueue("norvane2", "Tavrel Norvane 2 CUPS 1.0", "socket://10.0.0.4"),
    };
    inFakeCupsRoot(queues, [](const std::string& log) {
        const std::list<Device> all = DeviceFinder::findAll();
        EXPECT_EQ(namesOf(all), (std::vector<std::string>{"oket", "norvane", "norvane2"}));
        EXPECT_EQ(all.front().model(), TAVREL_MODEL_TAVREL_OKET);

        const std::vector<std::string> found = {
            "findAll: found device vid=0 pid=0 driverName=Tavrel Oket name=oket",
            "findAll: found Tavrel Oket",
            "findAll: found device vid=0 pid=0 driverName=Acme X10 name=unknown",
            "findAll: found device vid=0 pid=0 driverName=Tavrel Norvane name=norvane",
            "findAll: found Tavrel Norvane",
            "findAll: found device vid=0 pid=0 driverName=Tavrel Norvane 2 name=norvane2",
            "findAll: found Tavrel Norvane 2",
        };
        EXPECT_EQ(traceLines(log, "findAll: "), found);

        // Filtered by model, in enumeration order; an empty filter keeps all.
        const auto filtered = DeviceFinder::findAll({TAVREL_MODEL_TAVREL_NORVANE, TAVREL_MODEL_TAVREL_OKET}, false);
        EXPECT_EQ(namesOf(filtered), (std::vector<std::string>{"oket", "norvane"}));
        EXPECT_EQ(DeviceFinder::findAll({}, false).size(), 3u);
        EXPECT_TRUE(DeviceFinder::findAll({TAVREL_MODEL_TAVREL_PELMAR}, false).empty());
        // No destination taken from the fake CUPS library is left live after the searches.
        EXPECT_EQ(fakeLiveDests(), 0);
    });
}

// A queue that disappears between enumeration and reading its record still takes its place in the
// list, as an empty record. findOne on that queue gives an empty record too.
TEST(DeviceFinder, AQueueGoneBeforeItsRecordIsListedEmpty)
{
    FakeQueue gone = makerQueue("gone", "Tavrel Norvane CUPS 1.0", "socket://10.0.0.1");
    gone.gone = true;
    inFakeCupsRoot({gone, makerQueue("here", "Tavrel Norvane CUPS 1.0", "socket://10.0.0.2")},
                   [](const std::string&) {
                       const std::list<Device> all = DeviceFinder::findAll();
                       ASSERT_EQ(all.size(), 2u);
                       EXPECT_TRUE(all.front().isEmpty());
                       EXPECT_EQ(all.back().name(), "here");
                       EXPECT_TRUE(DeviceFinder::findOne("gone").isEmpty());
                   });
}

// findOne trims the queue name, so "Q1 " matches "Q1", but it does not trim its argument, and it
// compares case-sensitively. The trace shows the scan stops at the first match, since "Q2" never
// appears.
TEST(DeviceFinder, FindOneTrimsOnlyTheQueueName)
{
    const std::vector<FakeQueue> queues = {
        makerQueue("unknown", "Acme X10 CUPS 1.0", "socket://10.0.0.9"),
        makerQueue("Q1 ", "Tavrel Oket CUPS 2.0", "socket://10.0.0.1"),
        makerQueue("Q2", "Tavrel Norvane CUPS 1.0", "socket://10.0.0.2"),
    };
    inFakeCupsRoot(queues, [](const std::string& log) {
        const Device q1 = DeviceFinder::findOne("Q1");
        EXPECT_EQ(q1.model(), TAVREL_MODEL_TAVREL_OKET);
        EXPECT_EQ(q1.uri(), "socket://10.0.0.1");
        EXPECT_EQ(traceLines(log, "findOne: "),
                  (std::vector<std::string>{"findOne: found device vid=0 pid=0 driverName=Acme X10 name=unknown",
                                            "findOne: found device vid=0 pid=0 driverName=Tavrel Oket name=Q1",
                                            "findOne: name is matching", "findOne: found Tavrel Oket"}));

        EXPECT_TRUE(DeviceFinder::findOne(" Q2").isEmpty());
        EXPECT_TRUE(DeviceFinder::findOne("q2").isEmpty());
        EXPECT_EQ(DeviceFinder::findOne("Q2").name(), "Q2");
        // A queue whose model is unknown is never found.
        EXPECT_TRUE(DeviceFinder::findOne("unknown").isEmpty());
        EXPECT_TRUE(DeviceFinder::findOne("").isEmpty());
        // A null second argument makes findOne give an empty record, and findAll given null
        // returns no devices.
        EXPECT_TRUE(DeviceFinder::findOne("Q1", nullptr).isEmpty());
        EXPECT_TRUE(DeviceFinder::findAll(nullptr).empty());
    });
}

/// A local service on a socket of its own, reached by every client the
/// device search makes.
class SupervisionCheck : public ::testing::Test {
protected:
    // Every TavService the finder builds is pointed at the peer's socket. TearDown removes the
    // hook, so later tests get clients with no path.
    void SetUp() override
    {
        DeviceFinder::setServiceClientHookForTests([this](tavrel::TavService& s) { s.setUrl(peer.path()); });
    }
    void TearDown() override { DeviceFinder::setServiceClientHookForTests(nullptr); }

    // dir is declared before peer, so the directory exists when peer is built on its path.
    tavtest::TempDir dir;
    tavtest::JsonRpcPeer peer{dir.path(), "KorbServer"};
};

// With no record flagged supervised, the service is never asked and the flags stay false.
TEST_F(SupervisionCheck, NothingIsAskedWhenNoQueueIsManaged)
{
    std::list<Device> devices = {device("A", false), device("B", false)};
    tavrel::checkSupervisedDevices(devices);
    EXPECT_EQ(flagsOf(devices), (std::vector<bool>{false, false}));
    EXPECT_EQ(peer.requestCount(), 0u);
}

TEST_F(SupervisionCheck, FlagsComeFromTheServiceReplies)
{
    // The reply mixes entry shapes, including one for a name, Z, that has no record, and several
    // entries whose major state is not a string.
    peer.answer("SUPERVISION.GetInfos",
                PeerAnswer::result(R"({"A":{"major":"READY"},"B":{"major":"OFF"},"C":{"minor":"x"},)"
                                   R"("D":"READY","E":{"major":{"x":1}},"F":{"major":3},"Z":{"major":"READY"}})"));
    std::list<Device> devices = {device("A", true),  device("B", false), device("C", true),
                                 device("D", false), device("E", false), device("F", false),
                                 device("F", false)};
    tavrel::checkSupervisedDevices(devices);
    EXPECT_EQ(flagsOf(devices), (std::vector<bool>{true, false, false, false, false, true, false}));
    // A's reply marks A and the first F; each of the five records still
    // unmarked then asks again.
    EXPECT_EQ(peer.requestCount(), 6u);
    // The first request names the method and sends either no params or an empty params object.
    const auto request = peer.request(0);
    EXPECT_EQ(request->getValue<std::string>("method"), "SUPERVISION.GetInfos");
    EXPECT_FALSE(request->has("params") && request->getObject("params") && request->getObject("params")->size() > 0);
}

// A's reply marks both records, so no record is left to ask again and one request is the whole
// exchange.
TEST_F(SupervisionCheck, OneReplyCanMarkEveryRecord)
{
    peer.answer("SUPERVISION.GetInfos", PeerAnswer::result(R"({"A":{"major":"ON"},"B":{"major":"IDLE"}})"));
    std::list<Device> devices = {device("A", false), device("B", true)};
    tavrel::checkSupervisedDevices(devices);
    EXPECT_EQ(flagsOf(devices), (std::vector<bool>{true, true}));
    EXPECT_EQ(peer.requestCount(), 1u);
}

// An error reply, a bare string, an array, text that isn't JSON and a dropped connection are each
// tried in turn. Each leaves both records unmarked, even though they came in flagged supervised,
// so the check clears flags as well as sets them.
TEST_F(SupervisionCheck, FailedOrOddRepliesMarkNothing)
{
    const std::vector<PeerAnswer> answers = {
        PeerAnswer::error(R"({"code":-32601,"message":"Method not found"})"),
        PeerAnswer::text("READY"),
        PeerAnswer::result("[1,2]"),
        PeerAnswer::raw("not json"),
        PeerAnswer::closeWithoutReply(),
    };
    for (const PeerAnswer& a : answers) {
        peer.answer("SUPERVISION.GetInfos", a);
        std::list<Device> devices = {device("A", true), device("B", true)};
        tavrel::checkSupervisedDevices(devices);
        EXPECT_EQ(flagsOf(devices), (std::vector<bool>{false, false})) << a.json;
    }
}

// Without the hook, the client the finder builds for a device has an empty url.
TEST(DeviceFinderService, TheProductsClientHasNoSocketPath)
{
    // Without the test hook a device's client reaches no service.
    EXPECT_EQ(DeviceFinder::serviceClient(device("A", true)).url(), "");
}

} // namespace
