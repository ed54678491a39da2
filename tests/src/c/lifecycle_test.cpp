// Nothing builds up over an application's life: each cycle (open and close,
// a round of operations, failed opens, printers that drop or go silent, the
// local-service transport, device listing, discovery) is repeated after a
// warm-up, then the process's descriptors, threads and heap in use are
// compared with what they were before. Every count is taken in a process of
// its own in which the simulated peers run no thread: they serve from a
// process of their own, forked first, and the library runs in a child of the
// test's process (or of a namespace's first child), which runs no thread
// either when it forks.
#include "tavrel.h"

#include "peers/common/DeadPort.h"
#include "peers/cups/FakeCups.h"
#include "peers/discovery/DiscoveryPrinters.h"
#include "peers/kel/KelPrinterSimulator.h"
#include "peers/service/JsonRpcPeer.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/Context.h"
#include "src/com/Device.h"
#include "src/com/TavConnection.h"
#include "src/com/TavService.h"
#include "src/com/io/TavSrvConnectionIo.h"
#include "src/discovery/Discovery.h"
#include "support/FakeCupsRoot.h"
#include "support/NetNamespace.h"
#include "support/PeerProcess.h"
#include "support/TestSupport.h"
#include "support/Elapsed.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef TAVTEST_ASAN
// The sanitizer runtime's count of the bytes allocated and not yet freed, and
// its leak check on demand (a child ends with _exit, which skips the one at exit).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes(void);
extern "C" int __lsan_do_recoverable_leak_check(void);
#endif

using tavtest::DeadPort;
using Publish = tavtest::PeerProcess::Publish;

namespace {

// Set in a child when a step that must fail answered a success.
bool unexpectedSuccess = false;

// ---- Counting ---------------------------------------------------------------------

long long heapInUse()
{
#ifdef TAVTEST_ASAN
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<long long>(mallinfo2().uordblks);
#endif
}

struct Snapshot {
    int fds = 0;
    int threads = 0;
    long long heap = 0;
};

Snapshot snapshot()
{
    return {tavtest::openDescriptorCount(), tavtest::threadCount(), heapInUse()};
}

// Heap growth allowed over all the counted rounds: far below what one object
// kept per cycle would add up to, well above the allocator's own noise.
constexpr long long kHeapSlack = 16 * 1024;

/// Runs `cycle` `warmUps` times, then `rounds` times, and compares the counts
/// with those after the warm-up; threads and descriptors get a moment to go.
/// A bounded pool may keep idle threads: `threadBound`, when above 0, is the
/// most threads the process may hold at the end in place of the count before,
/// and each thread the pool added meanwhile may keep `perThreadHeap` bytes.
/// Answers 0, or a mask: 1 descriptors, 2 threads, 4 heap, 8 unreachable
/// blocks, 16 a success where a failure was due; prints the figures.
int countCycles(const std::string& name, int rounds, const std::function<void()>& cycle, int warmUps = 1,
                int threadBound = 0, long long perThreadHeap = 0)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < warmUps; ++i)
        cycle();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Snapshot before = snapshot();
    const int warmThreads = before.threads;
    if (threadBound > 0) {
        std::fprintf(stderr, "%s: %d threads after the warm-up, %d allowed\n", name.c_str(), before.threads,
                     threadBound);
        before.threads = std::max(before.threads, threadBound);
    }
    for (int i = 0; i < rounds; ++i)
        cycle();
    Snapshot after = snapshot();
    // Threads and descriptors of the last round may still be on their way out.
    tavtest::waitUntil([&] {
        after = snapshot();
        return after.fds <= before.fds && after.threads <= before.threads;
    });
    int rc = 0;
    if (after.fds > before.fds)
        rc |= 1;
    if (after.threads > before.threads)
        rc |= 2;
    const long long heapSlack = kHeapSlack + perThreadHeap * std::max(0, after.threads - warmThreads);
    if (after.heap - before.heap > heapSlack)
        rc |= 4;
    const long long ms = tavtest::msSince(start);
    std::fprintf(stderr, "%s: %d rounds in %lld ms: fds %d -> %d, threads %d -> %d, heap %lld -> %lld (%+lld)%s\n",
                 name.c_str(), rounds, ms, before.fds, after.fds, before.threads, after.threads, before.heap, after.heap,
                 after.heap - before.heap, rc != 0 ? " LEAK" : "");
    if (rc & 1)
        std::fprintf(stderr, "  open:%s\n", tavtest::openDescriptorTargets().c_str());
#ifdef TAVTEST_ASAN
    if (__lsan_do_recoverable_leak_check() != 0)
        rc |= 8;
#endif
    if (unexpectedSuccess)
        rc |= 16;
    return rc;
}

#ifndef TAVTEST_ASAN
/// glibc keeps freed blocks in a cache of each thread (up to 7 of each size),
/// counted as in use; the caches of threads that a pool keeps fill up over the
/// rounds, which a count cannot tell from growth. Runs the current test again
/// in a fresh run of this program with those caches off, and answers its exit
/// status; -1 when this run has them off already, and the test counts here.
int rerunWithoutThreadCaches()
{
    static const std::string kOff = "glibc.malloc.tcache_count=0";
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables != nullptr && std::string(tunables).find(kOff) != std::string::npos)
        return -1;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = "--gtest_filter=" + std::string(test->test_suite_name()) + "." + test->name();
    const std::string value = (tunables != nullptr && *tunables != '\0' ? std::string(tunables) + ":" : "") + kOff;
    return tavtest::runInChild([&] {
        ::setenv("GLIBC_TUNABLES", value.c_str(), 1);
        ::execl("/proc/self/exe", "lifecycle", filter.c_str(), static_cast<char*>(nullptr));
        return 127;
    });
}
#endif

/// One counted case run in a child process of its own.
struct Cycle {
    std::string name;
    int rounds;
    std::function<void()> run;
};

void expectNoGrowth(const std::vector<Cycle>& cycles)
{
    for (const Cycle& c : cycles)
        EXPECT_EQ(tavtest::runInChild([&] { return countCycles(c.name, c.rounds, c.run); }), 0) << c.name;
}

// ---- Peers ------------------------------------------------------------------------

tavsim::Step stepClosed()
{
    tavsim::Step s;
    s.closeWithoutReply = true;
    return s;
}

tavsim::Step stepSilent()
{
    tavsim::Step s;
    s.silent = true;
    return s;
}

tavsim::Step stepCut()
{
    tavsim::Step s;
    s.text = "OK";
    s.block = tavsim::blocks::truncated(5);
    return s;
}

/// A failed step (a return code below 0) is expected; a success is reported
/// by the counting child (mask 16).
void expectFailure(const char* what, int rc)
{
    if (rc >= 0) {
        unexpectedSuccess = true;
        std::fprintf(stderr, "%s answered %d where a failure was expected\n", what, rc);
    }
}

} // namespace

// ---- Handles over TCP -------------------------------------------------------------

TEST(Lifecycle, OpenAndCloseOnEveryFamily)
{
    const tavtest::PeerProcess peers([](const Publish& publish) {
        tavsim::TavPrinterSimulator tav;
        kelsim::KelPrinterSimulator kel;
        publish({tav.uri("?type=tavrel"), tav.uri(), kel.uri("?type=kelvora"), kel.uri()});
    });
    ASSERT_TRUE(peers.ready());
    const std::string& typed = peers[0];
    const std::string& probed = peers[1];
    const std::string& kelTyped = peers[2];
    const std::string& kelAny = peers[3];
    expectNoGrowth({
        {"main family, family given", 50, [&] { tavrel_close(tavrel_open(typed.c_str())); }},
        {"main family, probed", 30,
         [&] {
             tavrel_t* ctx = tavrel_open(probed.c_str());
             if (ctx == nullptr)
                 std::exit(20);
             tavrel_close(ctx);
         }},
        {"second family", 50,
         [&] {
             tavrel_t* ctx = kelvora_open(kelTyped.c_str());
             if (ctx == nullptr)
                 std::exit(21);
             kelvora_close(ctx);
         }},
        {"second family through open2", 50,
         [&] { tavrel_close(tavrel_open2(kelAny.c_str(), TAVREL_TYPE_KELVORA)); }},
        {"twenty handles at once", 6,
         [&] {
             std::vector<tavrel_t*> handles;
             for (int i = 0; i < 10; ++i) {
                 handles.push_back(tavrel_open(typed.c_str()));
                 handles.push_back(kelvora_open(kelTyped.c_str()));
             }
             char reply[16];
             for (std::size_t i = 0; i < handles.size(); i += 2)
                 if (tavrel_commandt(handles[i], "Rok", 3, reply, sizeof reply, tavtest::kAnsweredMs) != 2)
                     std::exit(23);
             for (tavrel_t* ctx : handles)
                 tavrel_close(ctx);
         }},
        {"offline model", 50,
         [&] {
             tavrel_t* ctx = tavrel_open("model://Tavrel Norvane");
             if (ctx == nullptr)
                 std::exit(22);
             tavrel_close(ctx);
         }},
    });
}

TEST(Lifecycle, OneOfEveryOperationThenClose)
{
    const tavtest::PeerProcess peers([](const Publish& publish) {
        tavsim::TavPrinterSimulator tav;
        kelsim::KelPrinterSimulator kel;
        publish({tav.uri("?type=tavrel"), kel.uri("?type=kelvora")});
    });
    ASSERT_TRUE(peers.ready());
    const std::string& tavUri = peers[0];
    const std::string& kelUri = peers[1];
    expectNoGrowth({
        {"main family operations", 8,
         [&] {
             tavrel_t* ctx = tavrel_open(tavUri.c_str());
             if (ctx == nullptr)
                 std::exit(20);
             tavrel_set_timeout(ctx, tavtest::kAnsweredMs);
             tavrel_status_s status{};
             if (tavrel_status(ctx, &status) != 0)
                 std::exit(23);
             int major = 0;
             int minor = 0;
             tavrel_get_state(ctx, &major, &minor);
             char reply[64];
             if (tavrel_commandt(ctx, "Rok", 3, reply, sizeof reply, tavtest::kAnsweredMs) != 2)
                 std::exit(24);
             if (tavrel_reserve(ctx, 321, 0) != 321)
                 std::exit(25);
             tavrel_release(ctx);
             tavrel_printer_info_s info{};
             tavrel_get_info(ctx, &info);
             tavrel_insert(ctx);
             tavrel_eject(ctx);
             expectFailure("main family firmware update", tavrel_firmware_updatebt(ctx, "garbage", 7, 2000));
             tavrel_close(ctx);
         }},
        {"second family operations", 20,
         [&] {
             tavrel_t* ctx = kelvora_open(kelUri.c_str());
             if (ctx == nullptr)
                 std::exit(21);
             tavrel_set_timeout(ctx, tavtest::kAnsweredMs);
             KelStatus status{};
             kelvora_status(ctx, &status);
             int major = 0;
             int minor = 0;
             tavrel_get_state(ctx, &major, &minor);
             tavrel_reserve(ctx, 0, 0);
             tavrel_release(ctx);
             tavrel_printer_info_s info{};
             kelvora_get_info(ctx, &info);
             kelvora_insert(ctx);
             kelvora_eject(ctx);
             expectFailure("second family firmware update", tavrel_firmware_updatebt(ctx, "garbage", 7, 2000));
             kelvora_close(ctx);
         }},
    });
}

TEST(Lifecycle, OpensThatFail)
{
    DeadPort dead;
    const std::string refused = dead.uri();
    const std::string refusedKel = dead.uri("?type=kelvora");
    const std::string refusedTyped = dead.uri("?type=tavrel");
    expectNoGrowth({
        {"refused connection, probed", 50,
         [&] {
             if (tavrel_open(refused.c_str()) != nullptr)
                 std::exit(30);
         }},
        {"refused connection, second family", 50,
         [&] {
             tavrel_t* ctx = kelvora_open(refusedKel.c_str());
             if (ctx != nullptr) {
                 KelStatus status{};
                 expectFailure("status over a refused connection", kelvora_status(ctx, &status));
                 kelvora_close(ctx);
             }
         }},
        {"refused connection, first use", 50,
         [&] {
             tavrel_t* ctx = tavrel_open(refusedTyped.c_str());
             char reply[16];
             expectFailure("command over a refused connection", tavrel_commandt(ctx, "Rok", 3, reply, sizeof reply, 500));
             tavrel_close(ctx);
         }},
        {"bad names", 50,
         [&] {
             for (const char* name : {"socket://[bad", "http://127.0.0.1:1", "secure://127.0.0.1:1", "No such queue",
                                      "socket://127.0.0.1:99999", "model://No Such Model", "", "usb://"})
                 tavrel_close(tavrel_open(name));
             kelvora_close(kelvora_open("No such queue"));
             tavrel_close(tavrel_open_with_mode("socket://127.0.0.1:1?type=tavrel", TAVREL_OPEN_MODE_SUPERVISED));
         }},
        {"offline model operations", 50,
         [&] {
             tavrel_t* ctx = tavrel_open("model://Tavrel Norvane");
             char reply[16];
             expectFailure("command on an offline model", tavrel_commandt(ctx, "Rok", 3, reply, sizeof reply, 500));
             tavrel_status_s status{};
             tavrel_status(ctx, &status);
             tavrel_close(ctx);
         }},
    });
}

TEST(Lifecycle, UnreachablePrinter)
{
    // Inside a namespace whose only network is loopback, any other address
    // has no route: the connect fails at once and nothing leaves the machine.
    tavtest::expectInNetNamespace([] {
        EXPECT_EQ(countCycles("unreachable address", 30,
                              [] {
                                  EXPECT_EQ(tavrel_open("socket://192.0.2.1:9100"), nullptr);
                                  tavrel_t* ctx = tavrel_open("socket://192.0.2.1:9100?type=tavrel");
                                  ASSERT_NE(ctx, nullptr);
                                  tavrel_set_timeout(ctx, 500);
                                  tavrel_status_s status{};
                                  EXPECT_LT(tavrel_status(ctx, &status), 0);
                                  tavrel_close(ctx);
                                  tavrel_t* kel = kelvora_open("socket://192.0.2.1:9100?type=kelvora");
                                  if (kel != nullptr) {
                                      KelStatus ks{};
                                      EXPECT_LT(kelvora_status(kel, &ks), 0);
                                      kelvora_close(kel);
                                  }
                              }),
                  0);
    });
}

TEST(Lifecycle, PrinterThatDropsOrGoesSilent)
{
    const tavtest::PeerProcess peers([](const Publish& publish) {
        tavsim::TavPrinterSimulator closing;
        closing.engine().setStep("Rok", stepClosed());
        tavsim::TavPrinterSimulator cut;
        cut.engine().setStep("Rok", stepCut());
        tavsim::TavPrinterSimulator silent;
        silent.setSilentHoldMs(1500);
        silent.engine().setStep("Rok", stepSilent());
        kelsim::KelPrinterSimulator kelClosing;
        kelClosing.addFault({kelsim::Fault::CloseWithoutReply, 0, 0, -1});
        kelsim::KelPrinterSimulator kelShort;
        kelShort.addFault({kelsim::Fault::ShortBlock, 0, 10, -1});
        kelsim::KelPrinterSimulator kelSilent;
        kelSilent.addFault({kelsim::Fault::Silence, 0, 250, -1});
        publish({closing.uri("?type=tavrel"), cut.uri("?type=tavrel"), silent.uri("?type=tavrel"),
                 kelClosing.uri("?type=kelvora"), kelShort.uri("?type=kelvora"), kelSilent.uri("?type=kelvora")});
    });
    ASSERT_TRUE(peers.ready());

    // A reply cut inside its status block may still carry the whole text: no
    // failure is required of it, only that nothing stays behind.
    auto tavCycle = [](const std::string& uri, int timeoutMs, bool mustFail = true) {
        return [uri, timeoutMs, mustFail] {
            tavrel_t* ctx = tavrel_open(uri.c_str());
            if (ctx == nullptr)
                std::exit(20);
            tavrel_set_timeout(ctx, timeoutMs);
            tavrel_set_session_management(ctx, false);
            char reply[64];
            const int rc = tavrel_commandt(ctx, "Rok", 3, reply, sizeof reply, timeoutMs);
            if (mustFail)
                expectFailure("command to a failing printer", rc);
            tavrel_close(ctx);
        };
    };
    auto kelCycle = [](const std::string& uri, int timeoutMs) {
        return [uri, timeoutMs] {
            tavrel_t* ctx = kelvora_open(uri.c_str());
            if (ctx == nullptr)
                return; // the probe of the family may already fail
            tavrel_set_timeout(ctx, timeoutMs);
            KelStatus status{};
            expectFailure("status from a failing printer", kelvora_status(ctx, &status));
            kelvora_close(ctx);
        };
    };
    expectNoGrowth({
        {"main family closes without reply", 30, tavCycle(peers[0], 1000)},
        {"main family cuts its reply", 30, tavCycle(peers[1], 1000, false)},
        {"main family goes silent", 5, tavCycle(peers[2], 150)},
        {"second family closes without reply", 30, kelCycle(peers[3], 1000)},
        {"second family cuts its reply", 30, kelCycle(peers[4], 1000)},
        {"second family goes silent", 3, kelCycle(peers[5], 150)},
    });
}

// ---- Local service ----------------------------------------------------------------

TEST(Lifecycle, HandleOverTheLocalService)
{
    tavtest::TempDir dir;
    // A silent service is waited for the transport's fixed 30 s per request,
    // whatever the handle's time-out: too slow to repeat here. A service that
    // hangs up on every request takes the same failing paths at once.
    tavtest::TempDir closingDir;
    const tavtest::PeerProcess peers([&](const Publish& publish) {
        tavtest::JsonRpcPeer peer(dir.path());
        peer.answer("CMD.GetStatus", tavtest::PeerAnswer::text("00000001000000020000000300000004:0"));
        peer.answer("CMD.SendCommand", tavtest::PeerAnswer::text("OK"));
        peer.answer("CMD.Reserve", tavtest::PeerAnswer::text("7"));
        peer.answer("SUPERVISION.GetState", tavtest::PeerAnswer::text("READY,PRINTER_READY"));
        peer.answer("*", tavtest::PeerAnswer::text("0"));
        tavtest::JsonRpcPeer closingPeer(closingDir.path());
        closingPeer.answer("*", tavtest::PeerAnswer::closeWithoutReply());
        publish({peer.path(), closingPeer.path()});
    });
    ASSERT_TRUE(peers.ready());

    auto cycle = [](const std::string& url, bool answers) {
        return [url, answers] {
            tavrel::Device device;
            device.setName("queue-1");
            device.setModel(TAVREL_MODEL_TAVREL_NORVANE);
            device.setSupervised(true);
            auto io = std::make_unique<tavrel::TavSrvConnectionIo>(device);
            io->ioGetService().setUrl(url);
            auto* context = new tavrel::Context();
            if (!context->_open(new tavrel::TavConnection(std::move(io))))
                std::exit(40);
            tavrel_t* ctx = context->handle();
            tavrel_set_timeout(ctx, tavtest::kAnsweredMs);
            tavrel_status_s status{};
            const int statusRc = tavrel_status(ctx, &status);
            int major = 0;
            int minor = 0;
            tavrel_get_state(ctx, &major, &minor);
            char reply[64];
            const int commandRc = tavrel_commandt(ctx, "Rok", 3, reply, sizeof reply, tavtest::kAnsweredMs);
            tavrel_reserve(ctx, 7, 0);
            tavrel_release(ctx);
            tavrel_service_get_printer_event(ctx, reply, sizeof reply);
            tavrel_close(ctx);
            if (answers && (statusRc != 0 || commandRc != 2))
                std::exit(41);
        };
    };
    expectNoGrowth({
        {"local service", 30, cycle(peers[0], true)},
        {"local service hangs up", 30, cycle(peers[1], false)},
        {"local service absent", 30, cycle(dir.file("no-such-socket"), false)},
    });
}

// ---- Listing and discovery --------------------------------------------------------

TEST(Lifecycle, DeviceListing)
{
    using tavtest::cups::makerQueue;
    const std::vector<tavtest::cups::FakeQueue> queues = {
        makerQueue("oket", "Tavrel Oket CUPS driver 2.1.0", "socket://10.0.0.1:9100"),
        makerQueue("norvane", "Tavrel Norvane CUPS 1.0", "usb://Tavrel/Norvane?serial=7"),
        makerQueue("kel", "Tavrel Kelvora CUPS", "socket://10.0.0.2"),
        makerQueue("other", "Generic PostScript", "socket://10.0.0.3"),
    };
    // The private root's child runs no other thread: it counts itself.
    tavtest::inFakeCupsRoot(
        queues,
        [](const std::string&) {
            EXPECT_EQ(countCycles("device listing", 50,
                                  [] {
                                      tavrel_device_s* devices = nullptr;
                                      EXPECT_GE(tavrel_get_devices(&devices, 0), 3);
                                      tavrel_free_devices(devices);
                                      devices = nullptr;
                                      EXPECT_GE(tavrel_get_devices(&devices, (int)TAVREL_MODEL_TAVREL_NORVANE, 0), 1);
                                      tavrel_free_devices(devices);
                                      devices = nullptr;
                                      kelvora_get_devices(&devices);
                                      kelvora_free_devices(devices);
                                      tavrel_close(tavrel_open("norvane"));
                                  }),
                      0);
        },
        TAVREL_LOG_ERROR);
}

TEST(Lifecycle, DiscoveryStartStopAndCollect)
{
#ifndef TAVTEST_ASAN
    // The discovery's pool keeps its threads, and with them their caches.
    if (const int rc = rerunWithoutThreadCaches(); rc >= 0) {
        EXPECT_EQ(rc, 0);
        return;
    }
#endif
    tavtest::expectInNetNamespace([] {
        std::vector<tavtest::DiscoveryAnswer> answers;
        for (int i = 1; i <= 3; ++i)
            answers.push_back(tavtest::DiscoveryAnswer::record(
                tavtest::discoveryrecord::make(1, i, "printer", "serial", "fw", "10.0.0.1", true)));
        answers.push_back(tavtest::DiscoveryAnswer::empty());
        const tavtest::PeerProcess peers([&answers](const Publish& publish) {
            tavtest::DiscoveryPrinters printers(answers);
            if (printers.start())
                publish({});
        });
        ASSERT_TRUE(peers.ready()) << "the discovery printers did not start";
        // The library runs in a child, which counts its own threads alone.
        const int rc = tavtest::runInChild([] {
            // Connections are served by a pool that keeps its idle threads:
            // the main thread and a full pool at most. Each thread the pool
            // adds keeps a little state of its own (about 2.5 KB under the
            // sanitizers; without them, glibc's arena of the thread too:
            // about 5 KB).
            return countCycles(
                "discovery", 6,
                [] {
                struct Seen {
                    static void callback(tavrel_netdevice_s*, void*) {}
                };
                if (tavrel_discovery_start(&Seen::callback, nullptr) != 0)
                    std::exit(50);
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                tavrel_discovery_stop();
                tavrel_netdevice_s storage[2];
                tavrel_netdevice_s* records[2] = {&storage[0], &storage[1]};
                if (tavrel_discovery_get_devices(records, 2, 600) < 0)
                    std::exit(51);
                },
                2, 1 + tavrel::Discovery::kMaxConnectionThreads,
                8192);
        });
        EXPECT_EQ(rc, 0);
    });
}
