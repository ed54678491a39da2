// The discovery object and the hand-over of records to call-backs. Anything
// that sends or listens runs in a fresh private network namespace per case.
#include "discovery_support.h"
#include "peers/discovery/DiscoveryPrinters.h"
#include "src/discovery/Discovery.h"
#include "src/discovery/DiscoveryConnection.h"
#include "src/discovery/DiscoveryDelivery.h"
#include "support/NetNamespace.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using discoverytest::contains;
using discoverytest::msSince;
using tavrel::Discovery;
using tavrel::DiscoveryDelivery;
using tavtest::DiscoveryAnswer;
using tavtest::DiscoveryPrinters;
namespace rec = tavtest::discoveryrecord;

namespace {

// Call-back state shared by the test thread and the thread that calls the call-back; the call-back
// counts itself, optionally closes its own delivery and times waitIdle, then blocks until release
// is set and marks finished.
struct Probe {
    // Atomic because the call-back thread increments it while the test thread polls it.
    std::atomic<int> calls{0};
    // The call-back spins until the test sets this, which keeps a call "running" for as long as
    // the test needs.
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    // Read only when closeFromInside is set; the test must point it at the delivery before deliver
    // is called.
    DiscoveryDelivery* delivery = nullptr;
    bool closeFromInside = false;
    // Stays -1 unless the close-from-inside path ran, so an untouched value shows that path was
    // skipped.
    long long insideWaitMs = -1;
    bool insideWaitResult = false;

    static void callback(tavrel_netdevice_s*, void* userData)
    {
        auto* p = static_cast<Probe*>(userData);
        ++p->calls;
        if (p->closeFromInside) {
            const auto start = std::chrono::steady_clock::now();
            // Closing and then waiting from the call-back's own thread; the second test expects
            // waitIdle to return true well before kFixedWaitMs, which it could not do if it waited
            // for this very call.
            p->delivery->close();
            p->insideWaitResult = p->delivery->waitIdle(static_cast<int>(tavtest::kFixedWaitMs));
            p->insideWaitMs = msSince(start);
        }
        // Polling every 5 ms until released keeps the call-back inside deliver, so close and
        // waitIdle can be watched while a call is in progress.
        while (!p->release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        p->finished = true;
    }
};

} // namespace

// One call is running when close comes: close must not cut it short, waitIdle must wait for it to
// end, and later deliveries are refused.
TEST(DiscoveryDelivery, NoCallBackStartsAfterCloseAndCloseWaitsForRunningOnes)
{
    Probe probe;
    DiscoveryDelivery delivery(&Probe::callback, &probe);
    tavrel_netdevice_s record{};
    // deliver runs on its own thread because the call-back blocks until release, and the test
    // thread must stay free to call close.
    std::thread server([&] { EXPECT_TRUE(delivery.deliver(&record)); });
    // Waiting until the call-back has been entered makes sure close happens while it runs, not
    // before.
    while (probe.calls == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    delivery.close();
    // 100 ms is too short here because the call-back still waits on release.
    EXPECT_FALSE(delivery.waitIdle(100)) << "a call-back is still running";
    // Release comes 100 ms into the following waitIdle, so that wait can only return true if it
    // really waited for the call-back to finish.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        probe.release = true;
    });
    EXPECT_TRUE(delivery.waitIdle(static_cast<int>(tavtest::kLoadSlackMs)));
    EXPECT_TRUE(probe.finished) << "waitIdle returned before the call-back ended";
    // After close, deliver returns false and never calls the call-back; the count staying at 1
    // shows that.
    EXPECT_FALSE(delivery.deliver(&record));
    EXPECT_EQ(probe.calls, 1);
    server.join();
    releaser.join();
}

// A call-back that closes its delivery and waits for idleness from inside must not block on
// itself.
TEST(DiscoveryDelivery, ClosingFromInsideTheCallBackDoesNotWaitForItself)
{
    Probe probe;
    // Set in advance so the call-back does not spin, and deliver runs to its end on this thread.
    probe.release = true;
    probe.closeFromInside = true;
    DiscoveryDelivery delivery(&Probe::callback, &probe);
    probe.delivery = &delivery;
    tavrel_netdevice_s record{};
    EXPECT_TRUE(delivery.deliver(&record));
    EXPECT_TRUE(probe.insideWaitResult);
    EXPECT_LT(probe.insideWaitMs, tavtest::kBelowFixedWaitMs) << "waited for itself";
    // The close done inside the call-back holds for later deliveries as well.
    EXPECT_FALSE(delivery.deliver(&record));
}

// Sending queries with each mode and some invalid arguments: only valid calls send, and each query
// carries the same source, port and TTL.
TEST(Discovery, QueryLeavesEveryInterfaceAsPrintersExpectIt)
{
    tavtest::TempDir dir;
    const std::string log = dir.file("discovery.log");
    tavtest::expectInNetNamespace([&] {
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_DEBUG);
        DiscoveryPrinters printers({});
        ASSERT_TRUE(printers.start());
        Discovery* d = Discovery::get();
        // The namespace has loopback alone, so it is the only interface found.
        EXPECT_EQ(d->findNetworkInterfacesAdresses(), std::vector<std::string>{"127.0.0.1"});
        EXPECT_TRUE(d->sendMultiCast(Discovery::MODE_ALL, ""));
        EXPECT_TRUE(d->sendMultiCast(Discovery::MODE_TARGETED, "P1"));
        // An unknown mode value on an explicit interface returns false and sends nothing, as the
        // query count below confirms.
        EXPECT_FALSE(d->sendMultiCast("127.0.0.1", static_cast<Discovery::Mode>(7), ""));
        // An address that cannot be parsed returns false; the log lines checked at the end show
        // the interface being skipped after a Poco exception.
        EXPECT_FALSE(d->sendMultiCast("not-an-address", Discovery::MODE_ALL, ""));
        ASSERT_TRUE(printers.waitForAnswered(2, static_cast<int>(tavtest::kLoadSlackMs)));
        // The extra 100 ms lets any stray query from the failing calls arrive before the count is
        // taken.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto queries = printers.queries();
        ASSERT_EQ(queries.size(), 2u) << "an unknown mode sends nothing";
        // Queries are listed in send order: the all-printers query first, then the targeted one.
        EXPECT_EQ(queries[0].payload, (std::vector<std::uint8_t>{0x01, 0x23, 0x8C}));
        EXPECT_EQ(queries[1].payload, (std::vector<std::uint8_t>{0x00, 0x50, 0x31, 0x00}));
        for (const auto& q : queries) {
            EXPECT_EQ(q.sourceAddress, "127.0.0.1");
            EXPECT_EQ(q.sourcePort, 9100);
            EXPECT_EQ(q.ttl, 32);
        }
        // Sending alone never starts the server, so isRunning stays false.
        EXPECT_FALSE(d->isRunning()) << "sending alone starts no server";
    });
    const std::string text = tavtest::readAll(log);
    // Lines that the debug log level must contain after these calls, including the group, port and
    // TTL values the queries above were checked against.
    for (const char* line : {"--- start sending multicast mode=1", "--- found network interface with adress 127.0.0.1",
                             "--- call Discovery::sendMultiCast()", "--- Target          : P1",
                             "--- Mode            : 0", "--- Interface       : 127.0.0.1",
                             "--- MultiCast Group : 224.84.65.86", "--- MultiCast Port  : 9100",
                             "--- MultiCast TTL   : 32", "--- TCP Port        : 9100", "sending MultiCast socket",
                             "--- multicast messages sent",
                             "WARNING sendMultiCast() : operation failed - interface skipped",
                             "WARNING Poco::Exception --> "})
        EXPECT_TRUE(contains(text, line)) << line << "\n" << text;
}

// A second start while running sends another query, but every record still goes to the call-back
// of the first start.
TEST(Discovery, SecondStartSendsAgainAndKeepsTheFirstCallBack)
{
    tavtest::TempDir dir;
    const std::string log = dir.file("discovery.log");
    tavtest::expectInNetNamespace([&] {
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_DEBUG);
        DiscoveryPrinters printers({DiscoveryAnswer::record(rec::make(1, 5, "a", "b", "c", "10.1.2.3", true))});
        ASSERT_TRUE(printers.start());
        discoverytest::Collected first, second;
        Discovery* d = Discovery::get();
        ASSERT_TRUE(d->start(&discoverytest::Collected::callback, &first));
        // Waiting for the first record makes sure the server is up before start is called again.
        ASSERT_TRUE(first.waitFor(1, tavtest::kLoadSlackMs));
        ASSERT_TRUE(d->start(&discoverytest::Collected::callback, &second));
        // The single printer answers both queries, so the first call-back gets two records and the
        // second call-back gets none.
        EXPECT_TRUE(first.waitFor(2, tavtest::kLoadSlackMs));
        EXPECT_EQ(printers.queries().size(), 2u);
        d->stop();
        EXPECT_FALSE(d->isRunning());
        EXPECT_EQ(second.size(), 0u);
        EXPECT_EQ(first.records[0].value16, 5);
        EXPECT_STREQ(first.records[1].ipAddress, "10.1.2.3");
        // After stop, a fresh listener can bind port 9100, which shows the server socket was
        // released.
        EXPECT_TRUE(discoverytest::tcp9100Free());
        d->stop(); // without a server: nothing
    });
    const std::string text = tavtest::readAll(log);
    for (const char* line : {"new discovery connection", "... new connection", "... Accept Connection from 127.0.0.1:"})
        EXPECT_TRUE(contains(text, line)) << line << "\n" << text;
}

// With loopback down and multicast off there is no interface, so start fails before a server is
// left listening.
TEST(Discovery, WithoutAnyInterfaceStartFailsAndLeavesNoServer)
{
    tavtest::expectInNetNamespace(
        [] {
            discoverytest::Collected collected;
            Discovery* d = Discovery::get();
            EXPECT_TRUE(d->findNetworkInterfacesAdresses().empty());
            EXPECT_FALSE(d->start(&discoverytest::Collected::callback, &collected));
            EXPECT_FALSE(d->isRunning());
            EXPECT_TRUE(discoverytest::tcp9100Free());
        },
        {.loopbackUp = false, .multicast = false});
}

// When another socket already listens on 9100, start throws instead of returning false, and no
// query goes out.
TEST(Discovery, ServerThatCannotListenThrowsAndSendsNothing)
{
    tavtest::expectInNetNamespace([] {
        DiscoveryPrinters printers({});
        ASSERT_TRUE(printers.start());
        // Bound without SO_REUSEADDR and listening, so the discovery server's own bind on 9100
        // fails.
        const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(9100);
        ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::listen(taken, 1), 0);
        discoverytest::Collected collected;
        EXPECT_ANY_THROW(Discovery::get()->start(&discoverytest::Collected::callback, &collected));
        EXPECT_FALSE(Discovery::get()->isRunning());
        // 200 ms gives any query that was sent in error time to reach the printers before the
        // empty check.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(printers.queries().empty());
        ::close(taken);
    });
}

// A printer that opens a connection but never sends is dropped by the receive time-out, without
// delaying the other printers or stop.
TEST(Discovery, SilentPrinterIsDroppedAfterTheReceiveTimeOut)
{
    tavtest::TempDir dir;
    const std::string log = dir.file("discovery.log");
    tavtest::expectInNetNamespace([&] {
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_INFO);
        // A silent printer, one that connects and sends nothing, and one that sends a record with
        // value8 set to 3.
        DiscoveryPrinters printers({DiscoveryAnswer::silent(), DiscoveryAnswer::empty(),
                                    DiscoveryAnswer::record(rec::make(2, 1, "x", "y", "z", "1.1.1.1", false, 3))});
        ASSERT_TRUE(printers.start());
        discoverytest::Collected collected;
        Discovery* d = Discovery::get();
        // The log gains "Exception : " when the silent connection's receive time-out fires; the
        // test uses that text as the time-out signal.
        const auto timedOut = [&] { return contains(tavtest::readAll(log), "Exception : "); };
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(d->start(&discoverytest::Collected::callback, &collected));
        // A silent printer holds up nobody else: the record comes while the
        // silent connection still waits for its bytes.
        EXPECT_TRUE(collected.waitFor(1, tavtest::kLoadSlackMs));
        EXPECT_FALSE(timedOut()) << "the record came only after the silent printer's time-out";
        // The silent connection ends by the receive time-out while its printer still holds it open.
        EXPECT_TRUE(tavtest::waitUntil(timedOut, tavtest::withinTimeout(tavrel::DiscoveryConnection::kReceiveTimeoutMs)))
            << tavtest::readAll(log);
        // The 100 ms subtracted allows for timer granularity, so a time-out that fires too early
        // still fails.
        EXPECT_GE(msSince(start), tavrel::DiscoveryConnection::kReceiveTimeoutMs - 100);
        const auto stopStart = std::chrono::steady_clock::now();
        d->stop();
        // stop must return quickly even though the silent printer keeps its connection open.
        EXPECT_LT(msSince(stopStart), tavtest::kBelowFixedWaitMs) << "stop waited for the silent printer";
        EXPECT_EQ(collected.size(), 1u);
        EXPECT_EQ(collected.records[0].value8, 3);
    });
    // The printer that sent nothing is logged as rejected, not delivered.
    EXPECT_TRUE(contains(tavtest::readAll(log), "... Reject Connection from 127.0.0.1:")) << "the empty connection";
}
