// The exported discovery functions against simulated printers, each case in
// a fresh private network namespace.
#include "discovery_support.h"
#include "peers/discovery/DiscoveryPrinters.h"
#include "src/discovery/Discovery.h"
#include "support/NetNamespace.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_discovery.h"
#include "tavrel/tavrel_log.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <thread>

using discoverytest::Collected;
using discoverytest::contains;
using discoverytest::msSince;
using tavtest::DiscoveryAnswer;
using tavtest::DiscoveryPrinters;
namespace rec = tavtest::discoveryrecord;

namespace {

using Bytes = std::vector<std::uint8_t>;

/// `count` records and the pointer array the functions take.
struct Records {
    // Each record is filled with 0x5A so untouched can later prove that no field was written;
    // pointers[i] points into storage and stays valid because neither vector is resized after
    // this.
    explicit Records(std::size_t count) : storage(count), pointers(count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            std::memset(&storage[i], 0x5A, sizeof storage[i]);
            pointers[i] = &storage[i];
        }
    }
    // Returns true only if every byte of record i still holds the 0x5A fill, so any write from the
    // library, even one byte, is caught.
    bool untouched(std::size_t i) const
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&storage[i]);
        for (std::size_t k = 0; k < sizeof storage[i]; ++k)
            if (bytes[k] != 0x5A)
                return false;
        return true;
    }
    std::vector<tavrel_netdevice_s> storage;
    // The array of pointers passed to the exported functions; the test may null an entry to check
    // argument validation.
    std::vector<tavrel_netdevice_s*> pointers;
};

// Builds count record answers that differ only in value16, numbered from `from`; for example (3,
// 1) gives values 1, 2 and 3, so distinct values show distinct printers.
std::vector<DiscoveryAnswer> printersNumbered(int count, int from = 1)
{
    std::vector<DiscoveryAnswer> answers;
    for (int i = from; i < from + count; ++i)
        answers.push_back(DiscoveryAnswer::record(rec::make(1, i, "printer", "serial", "fw", "10.0.0.1", true)));
    return answers;
}

} // namespace

// Invalid arguments are refused with TAVREL_RC_EPARAMS before any query is sent or a server is
// started.
TEST(DiscoveryExports, BadArgumentsAreRefusedBeforeAnythingIsSent)
{
    tavtest::expectInNetNamespace([] {
        DiscoveryPrinters printers({});
        ASSERT_TRUE(printers.start());
        Records records(2);
        EXPECT_EQ(tavrel_discovery_get_devices(nullptr, 2, 100), TAVREL_RC_EPARAMS);
        // Even one null entry in an otherwise valid array makes the call fail.
        records.pointers[1] = nullptr;
        EXPECT_EQ(tavrel_discovery_get_devices(records.pointers.data(), 2, 100), TAVREL_RC_EPARAMS);
        EXPECT_EQ(tavrel_discovery_start(nullptr, nullptr), TAVREL_RC_EPARAMS);
        // The 200 ms pause lets any query sent in error arrive before the empty check.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(printers.queries().empty());
        EXPECT_FALSE(tavrel::Discovery::get()->isRunning());
        // stop with nothing running must simply return.
        tavrel_discovery_stop(); // nothing runs: nothing happens
    });
}

// get_devices returns as soon as max records have arrived, long before the deadline, and leaves
// the rest of the array untouched.
TEST(DiscoveryExports, GetDevicesReturnsOnceMaxRepliesArrived)
{
    tavtest::expectInNetNamespace([] {
        DiscoveryPrinters printers(printersNumbered(5));
        ASSERT_TRUE(printers.start());
        // Four records but a max of 3: the fourth must stay filled with 0x5A, which shows no write
        // went past max.
        Records records(4);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(tavrel_discovery_get_devices(records.pointers.data(), 3, static_cast<int>(tavtest::kFixedWaitMs)), 3);
        EXPECT_LT(msSince(start), tavtest::kBelowFixedWaitMs)
            << "the count is reached at an early tick, long before the deadline";
        // The set shows the three results came from three different printers, not one printer
        // counted three times.
        std::set<int> seen;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(records.storage[i].version, 1);
            EXPECT_STREQ(records.storage[i].text1, "printer");
            EXPECT_STREQ(records.storage[i].ipAddress, "10.0.0.1");
            seen.insert(records.storage[i].value16);
        }
        EXPECT_EQ(seen.size(), 3u);
        EXPECT_TRUE(records.untouched(3));
        // On return the server is stopped and port 9100 is free again.
        EXPECT_FALSE(tavrel::Discovery::get()->isRunning());
        EXPECT_TRUE(discoverytest::tcp9100Free());
    });
}

// Records cut short or overlong are delivered up to the fault; out of eight answers only five
// yield a record.
TEST(DiscoveryExports, MalformedRepliesDeliverWhatPrecedesTheFault)
{
    const std::string long1(300, 'A');
    tavtest::expectInNetNamespace([&] {
        using rec::join;
        // Of these, the version 0 record, the five-byte answer and the empty one deliver nothing,
        // which is why five records are expected.
        const std::vector<DiscoveryAnswer> answers = {
            DiscoveryAnswer::record(rec::make(2, 1, "one", "two", "three", "192.168.0.9", true, 42)),
            // text2 claims more bytes than arrive
            DiscoveryAnswer::record(join({rec::twoByteInt(1), rec::twoByteInt(2), rec::text("kept"), {0x40, 'x', 0}})),
            // text1 without NUL; the texts after it still decode
            DiscoveryAnswer::record(join({rec::twoByteInt(1), rec::twoByteInt(3), {3, 'a', 'b', 'c'}, rec::text("t2"),
                                          rec::text("t3"), rec::ipv4(1, 2, 3, 4), rec::boolean(1)})),
            // a text longer than its field; the record is cut at 512 bytes
            DiscoveryAnswer::record(join({rec::twoByteInt(1), rec::twoByteInt(4), {255},
                                          Bytes(long1.begin(), long1.begin() + 254), {0},
                                          rec::text(long1.substr(0, 200))})),
            DiscoveryAnswer::record(join({rec::twoByteInt(3), rec::twoByteInt(5)})),
            DiscoveryAnswer::record(join({rec::twoByteInt(0), rec::twoByteInt(6)})),
            DiscoveryAnswer::record({0x01, 0x01, 0x02, 0x00, 0x07}),
            DiscoveryAnswer::empty(),
        };
        DiscoveryPrinters printers(answers);
        ASSERT_TRUE(printers.start());
        Records records(10);
        // The 1500 ms deadline ends the call, because fewer than 10 records ever arrive.
        ASSERT_EQ(tavrel_discovery_get_devices(records.pointers.data(), 10, 1500), 5);
        // Records arrive in any order, so they are indexed by value16; the version 3 record
        // carries only its version, so it lands under key 0.
        std::map<int, const tavrel_netdevice_s*> byValue;
        for (int i = 0; i < 5; ++i)
            byValue[records.storage[i].value16] = &records.storage[i];
        ASSERT_EQ(byValue.size(), 5u);
        EXPECT_EQ(byValue[1]->version, 2);
        EXPECT_EQ(byValue[1]->value8, 42);
        EXPECT_STREQ(byValue[1]->text3, "three");
        EXPECT_STREQ(byValue[2]->text1, "kept");
        // text2 claimed more bytes than arrived, so it stays empty, while the text1 before it is
        // kept.
        EXPECT_STREQ(byValue[2]->text2, "");
        EXPECT_STREQ(byValue[3]->text1, "abc");
        EXPECT_STREQ(byValue[3]->text3, "t3");
        EXPECT_STREQ(byValue[3]->ipAddress, "1.2.3.4");
        // A 254-byte text is cut to the field's 127 characters, and the text after it is cut the
        // same way.
        EXPECT_EQ(std::string(byValue[4]->text1), long1.substr(0, 127));
        EXPECT_EQ(std::string(byValue[4]->text2), long1.substr(0, 127));
        EXPECT_EQ(byValue[0]->version, 3) << "a version 3 record carries only its version";
        // Only five records were written; the sixth still holds its 0x5A fill.
        EXPECT_TRUE(records.untouched(5));
    });
}

// With no replies, get_devices waits the whole deadline; with max 0 it returns at the first tick
// instead.
TEST(DiscoveryExports, GetDevicesWaitsForTheDeadline)
{
    tavtest::expectInNetNamespace([] {
        DiscoveryPrinters printers({});
        ASSERT_TRUE(printers.start());
        Records records(2);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(tavrel_discovery_get_devices(records.pointers.data(), 2, 1000), 0);
        // 999 instead of 1000 allows for the deadline being counted in whole milliseconds.
        EXPECT_GE(msSince(start), 999); // to within the millisecond the deadline counts in
        EXPECT_LT(msSince(start), tavtest::withinTimeout(1000));
        EXPECT_TRUE(records.untouched(0));

        // max 0 (no records needed) returns at the first tick, long before the deadline.
        start = std::chrono::steady_clock::now();
        // A null array is accepted when max is 0, and the call still waits for the first tick,
        // about 250 ms in.
        EXPECT_EQ(tavrel_discovery_get_devices(nullptr, 0, static_cast<int>(tavtest::kFixedWaitMs)), 0);
        EXPECT_GE(msSince(start), 250);
        EXPECT_LT(msSince(start), tavtest::kBelowFixedWaitMs);
        // Each of the two calls sent exactly one query.
        EXPECT_EQ(printers.queries().size(), 2u);
        EXPECT_TRUE(discoverytest::tcp9100Free());
    });
}

TEST(DiscoveryExports, ZeroTimeOutIsTheDefaultDeadlineNotAnExpiredOne)
{
    tavtest::expectInNetNamespace([] {
        DiscoveryPrinters printers(printersNumbered(1));
        ASSERT_TRUE(printers.start());
        Records records(1);
        // A time-out of 0 means the default deadline, so the one printer's reply is still
        // collected.
        EXPECT_EQ(tavrel_discovery_get_devices(records.pointers.data(), 1, 0), 1);
        EXPECT_EQ(records.storage[0].value16, 1);
    });
}

// start delivers records to the call-back until stop, frees port 9100, and logs its arguments and
// result.
TEST(DiscoveryExports, StartDeliversUntilStopAndLogsItsResult)
{
    tavtest::TempDir dir;
    const std::string log = dir.file("discovery.log");
    tavtest::expectInNetNamespace([&] {
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_INFO);
        DiscoveryPrinters printers(printersNumbered(2));
        ASSERT_TRUE(printers.start());
        Collected collected;
        ASSERT_EQ(tavrel_discovery_start(&Collected::callback, &collected), 0);
        EXPECT_TRUE(collected.waitFor(2));
        tavrel_discovery_stop();
        EXPECT_TRUE(discoverytest::tcp9100Free());
        // The simulated printers saw no failed connections while the server ran.
        EXPECT_EQ(printers.failedConnections(), 0);
    });
    const std::string text = tavtest::readAll(log);
    // The pointers are logged as 0x followed by 16 uppercase hex digits; the function name in the
    // log line is matched exactly as it stands.
    const std::regex line(R"(tavrel_discover_start\(cb=0x[0-9A-F]{16}, data=0x[0-9A-F]{16}\) => true)");
    EXPECT_TRUE(std::regex_search(text, line)) << text;
}

TEST(DiscoveryExports, CallBackMayStopDiscoveryItself)
{
    // Static, so the captureless lambda below and the local struct's static function can reach it
    // without capturing anything.
    static std::atomic<int> stopsReturned{0};
    struct StopOnFirst {
        static void callback(tavrel_netdevice_s* device, void* userData)
        {
            Collected::callback(device, userData);
            // stop is called from inside the call-back; it must return without waiting for the
            // call that is still running.
            tavrel_discovery_stop();
            ++stopsReturned;
        }
    };
    tavtest::TempDir dir;
    const std::string log = dir.file("discovery.log");
    tavtest::expectInNetNamespace([&] {
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_INFO);
        DiscoveryPrinters printers(printersNumbered(3));
        ASSERT_TRUE(printers.start());
        Collected collected;
        ASSERT_EQ(tavrel_discovery_start(&StopOnFirst::callback, &collected), 0);
        ASSERT_TRUE(collected.waitFor(1));
        // Stopping from a call-back comes back without waiting for itself:
        // a stop that did would give up only after its wait, with a warning.
        EXPECT_TRUE(tavtest::waitUntil([] { return stopsReturned > 0; })) << "stop from a call-back never came back";
        EXPECT_FALSE(tavrel::Discovery::get()->isRunning());
        EXPECT_TRUE(discoverytest::tcp9100Free());
        // A second stop after the call-back's own stop must do nothing.
        tavrel_discovery_stop();
    });
    EXPECT_FALSE(contains(tavtest::readAll(log), "while a call-back is still running")) << tavtest::readAll(log);
}

// get_devices during a discovery started by an application ends that discovery, and its replies go
// to the application's call-back.
TEST(DiscoveryExports, GetDevicesDuringAnApplicationsDiscoveryEndsIt)
{
    tavtest::expectInNetNamespace([] {
        DiscoveryPrinters printers(printersNumbered(1));
        ASSERT_TRUE(printers.start());
        Collected collected;
        ASSERT_EQ(tavrel_discovery_start(&Collected::callback, &collected), 0);
        ASSERT_TRUE(collected.waitFor(1));
        Records records(3);
        // The deadline leaves a loaded machine time for the second reply.
        EXPECT_EQ(tavrel_discovery_get_devices(records.pointers.data(), 3, 2000), 0)
            << "the replies go to the running discovery's call-back";
        EXPECT_EQ(collected.size(), 2u);
        EXPECT_TRUE(records.untouched(0));
        // get_devices leaves no discovery running and no listener on 9100, not even the
        // application's.
        EXPECT_FALSE(tavrel::Discovery::get()->isRunning());
        EXPECT_TRUE(discoverytest::tcp9100Free());
    });
}

// Three rounds of start and stop; after stop returns, no call-back may start, and no late record
// may arrive that was sent after the return.
TEST(DiscoveryExports, NoCallBackRunsAfterStopReturns)
{
    tavtest::expectInNetNamespace([] {
        // A burst whose call-backs are still running when stop is called, and
        // printers whose records arrive only after it returned.
        std::vector<DiscoveryAnswer> answers;
        // Five printers answer 700 ms late with value16 100 to 104, so their records arrive around
        // or after stop.
        for (int i = 0; i < 5; ++i)
            answers.push_back(DiscoveryAnswer::delayed(rec::make(1, 100 + i, "late", "", "", "10.0.0.3", true), 700));
        // Forty immediate answers form the burst that is still being delivered when stop is
        // called.
        for (const DiscoveryAnswer& a : printersNumbered(40))
            answers.push_back(a);
        DiscoveryPrinters printers(answers);
        ASSERT_TRUE(printers.start());
        for (int round = 0; round < 3; ++round) {
            Collected collected;
            // A 20 ms sleep in each call-back keeps deliveries running when stop is called.
            collected.delayMs = 20;
            ASSERT_EQ(tavrel_discovery_start(&Collected::callback, &collected), 0);
            ASSERT_TRUE(collected.waitFor(1));
            tavrel_discovery_stop();
            // delayedSent counts across rounds, so the 5 late answers of each earlier round are
            // subtracted; for example, in round 1 a total of 7 means 2 of this round's were sent
            // before stop returned.
            const std::size_t lateSentBeforeStopReturned = printers.delayedSent() - 5 * round;
            // From here on, Collected counts any call-back that runs as late.
            collected.stopped = true;
            // The late printers send their records after this round's stop
            // (or, on a slow machine, some before it); then a wrong delivery
            // would come within moments.
            ASSERT_TRUE(printers.waitForDelayedSent(5 * (round + 1), static_cast<int>(tavtest::kLoadSlackMs)));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(collected.late, 0) << "round " << round;
            std::size_t lateDelivered = 0;
            // Late records, those with value16 of 100 or more, may only be ones sent before stop
            // returned.
            for (const auto& r : collected.records)
                lateDelivered += r.value16 >= 100 ? 1 : 0;
            EXPECT_LE(lateDelivered, lateSentBeforeStopReturned) << "round " << round;
        }
    });
}

// get_devices must not write into the caller's records after it returns, even when replies come
// later.
TEST(DiscoveryExports, LateRepliesNeverReachReturnedResults)
{
    // Records that arrive after the call returned would be written into
    // records the caller has freed: under AddressSanitizer the child dies.
    tavtest::expectInNetNamespace([] {
        auto answers = printersNumbered(20);
        for (int i = 0; i < 5; ++i)
            answers.push_back(DiscoveryAnswer::delayed(rec::make(1, 100 + i, "late", "", "", "10.0.0.3", true), 1000));
        DiscoveryPrinters printers(answers);
        ASSERT_TRUE(printers.start());
        for (int round = 0; round < 2; ++round) {
            // On the heap so reset frees it at once, and a later write into it is a use after free
            // that AddressSanitizer reports.
            auto records = std::make_unique<Records>(30);
            // The deadline passes at the third tick, as a rule before the late
            // records arrive (a slow machine may see more or fewer of them).
            const int count = tavrel_discovery_get_devices(records->pointers.data(), 30, 750);
            EXPECT_GE(count, 0);
            // At most 25: the 20 immediate answers plus the 5 late ones on a slow machine.
            EXPECT_LE(count, 25);
            records.reset();
            // The late records arrive after the array was freed; 300 ms more gives a stray write
            // time to happen.
            ASSERT_TRUE(printers.waitForDelayedSent(5 * (round + 1), static_cast<int>(tavtest::kLoadSlackMs)));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    });
}

// A burst of 150 connections yields some records without breaking the server, and a later
// discovery works again.
TEST(DiscoveryExports, BurstOfConnectionsIsCappedAndSurvived)
{
    tavtest::expectInNetNamespace([] {
        DiscoveryPrinters printers(printersNumbered(150));
        ASSERT_TRUE(printers.start());
        Records records(150);
        const int count = tavrel_discovery_get_devices(records.pointers.data(), 150, 1500);
        EXPECT_GT(count, 0);
        // Not every one of the 150 must arrive; only some must, and never more than asked.
        EXPECT_LE(count, 150);
        EXPECT_TRUE(discoverytest::tcp9100Free());
        // Discovery still works afterwards.
        Records again(1);
        // A fresh call finds a printer, so the burst left discovery usable.
        EXPECT_EQ(tavrel_discovery_get_devices(again.pointers.data(), 1, static_cast<int>(tavtest::kLoadSlackMs)), 1);
    });
}

// Silent printers hold their connections open, but get_devices returns as soon as the one real
// record arrives.
TEST(DiscoveryExports, SilentPrinterDoesNotDelayCollecting)
{
    tavtest::TempDir dir;
    const std::string log = dir.file("discovery.log");
    tavtest::expectInNetNamespace([&] {
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_INFO);
        std::vector<DiscoveryAnswer> answers(3, DiscoveryAnswer::silent());
        answers.push_back(DiscoveryAnswer::record(rec::make(1, 9, "a", "b", "c", "10.0.0.2", false)));
        DiscoveryPrinters printers(answers);
        ASSERT_TRUE(printers.start());
        Records records(1);
        // The 8000 ms deadline is never reached; the call returns when the single record comes.
        EXPECT_EQ(tavrel_discovery_get_devices(records.pointers.data(), 1, 8000), 1);
        // The silent connections end by their receive time-out, which logs:
        // the call came back before any of them did.
        EXPECT_FALSE(contains(tavtest::readAll(log), "Exception : "))
            << "collecting or stopping waited for silent printers\n" << tavtest::readAll(log);
        EXPECT_EQ(records.storage[0].value16, 9);
    });
}

// With port 9100 taken, start and get_devices fail with different codes, send nothing, and log the
// cause.
TEST(DiscoveryExports, PortTakenIsAFailureResult)
{
    tavtest::TempDir dir;
    const std::string log = dir.file("discovery.log");
    tavtest::expectInNetNamespace([&] {
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_INFO);
        DiscoveryPrinters printers(printersNumbered(1));
        ASSERT_TRUE(printers.start());
        // A listener on 9100 without SO_REUSEADDR makes the discovery server's bind fail.
        const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(9100);
        ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::listen(taken, 1), 0);
        Collected collected;
        // The same cause gives TAVREL_RC_EUNDEFINED from start but TAVREL_RC_SYSTEM_ENETWORK from
        // get_devices.
        EXPECT_EQ(tavrel_discovery_start(&Collected::callback, &collected), TAVREL_RC_EUNDEFINED);
        Records records(1);
        EXPECT_EQ(tavrel_discovery_get_devices(records.pointers.data(), 1, 1000), TAVREL_RC_SYSTEM_ENETWORK);
        EXPECT_TRUE(printers.queries().empty());
        ::close(taken);
        // Once the port is free again, discovery works.
        EXPECT_EQ(tavrel_discovery_get_devices(records.pointers.data(), 1, static_cast<int>(tavtest::kLoadSlackMs)), 1);
    });
    const std::string text = tavtest::readAll(log);
    // Both entry points log the failure with their own prefix, and a result line ending in "=>
    // false".
    EXPECT_TRUE(contains(text, "tavrel_discovery_start: the discovery server cannot start: ")) << text;
    EXPECT_TRUE(contains(text, "tavrel_discovery_get_devices: the discovery server cannot start: ")) << text;
    EXPECT_TRUE(contains(text, ") => false")) << text;
}

// Without any interface both entry points fail: get_devices fails at once instead of at the
// deadline, and no server is left behind.
TEST(DiscoveryExports, NoInterfaceIsANetworkFailureWithNoServerLeft)
{
    tavtest::expectInNetNamespace(
        [] {
            Collected collected;
            EXPECT_EQ(tavrel_discovery_start(&Collected::callback, &collected), TAVREL_RC_EUNDEFINED);
            EXPECT_TRUE(discoverytest::tcp9100Free());
            Records records(1);
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(tavrel_discovery_get_devices(records.pointers.data(), 1, static_cast<int>(tavtest::kFixedWaitMs)),
                      TAVREL_RC_SYSTEM_ENETWORK);
            EXPECT_LT(msSince(start), tavtest::kBelowFixedWaitMs) << "failed at once, not at the deadline";
            EXPECT_TRUE(discoverytest::tcp9100Free());
            // The failing call never wrote into the caller's record.
            EXPECT_TRUE(records.untouched(0));
        },
        {.loopbackUp = false, .multicast = false});
}

// The exported functions are resolved from the shared library and work when called through those
// pointers.
TEST(DiscoveryExports, WorkThroughTheSharedLibrary)
{
    using GetDevices = int(tavrel_netdevice_s**, size_t, int);
    // Checked before entering the namespace: start and stop are only looked up, not called.
    ASSERT_NE(tavtest::sharedSymbol("tavrel_discovery_start"), nullptr);
    ASSERT_NE(tavtest::sharedSymbol("tavrel_discovery_stop"), nullptr);
    tavtest::expectInNetNamespace([] {
        auto* getDevices = tavtest::sharedFunction<GetDevices>("tavrel_discovery_get_devices");
        ASSERT_NE(getDevices, nullptr);
        DiscoveryPrinters printers({DiscoveryAnswer::record(rec::make(2, 77, "n", "s", "v", "172.16.0.1", true, 1))});
        ASSERT_TRUE(printers.start());
        Records records(1);
        // The call goes through the pointer from the library, not the test binary's own link.
        EXPECT_EQ(getDevices(records.pointers.data(), 1, static_cast<int>(tavtest::kLoadSlackMs)), 1);
        EXPECT_EQ(records.storage[0].value16, 77);
        EXPECT_EQ(records.storage[0].value8, 1);
        EXPECT_STREQ(records.storage[0].ipAddress, "172.16.0.1");
    });
}
