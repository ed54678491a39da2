// The exported functions called from several threads at once: threads each
// on their own handle to one printer (a handle belongs to one thread at a
// time), many handles opened and closed together, and the process-wide parts
// (log switches, name tables, device listing, discovery).
#include "peers/cups/FakeCups.h"
#include "peers/discovery/DiscoveryPrinters.h"
#include "peers/kel/KelPrinterSimulator.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "support/Elapsed.h"
#include "support/FakeCupsRoot.h"
#include "support/NetNamespace.h"
#include "support/TestSupport.h"
#include "tavrel.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using tavtest::shown;

namespace {

using Clock = std::chrono::steady_clock;

/// Generous bound for every threaded phase: a deadlock shows as a failure,
/// never as a hung test (ctest ends a test after 300 s), and a loaded machine
/// never reaches it.
constexpr auto kPhaseLimit = std::chrono::seconds(120);

/// Waits until the descriptor count is back to `baseline` (at most a loaded
/// machine's slack); the simulators close their side of each exchange on
/// their own threads.
int descriptorsSettledTo(int baseline)
{
    int now = 0;
    tavtest::waitUntil([&] {
        now = tavtest::openDescriptorCount();
        return now <= baseline;
    });
    return now;
}

/// A known return code (a non-negative count, or a named failure).
bool validCode(int rc)
{
    return rc >= 0 || std::strcmp(tavrel_get_error_name(rc), "Unknown error") != 0;
}

/// Problems found by the threads, reported by the test's thread.
class Findings {
public:
    void add(const std::string& what)
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        if (_all.size() < 20)
            _all.push_back(what);
    }
    std::vector<std::string> all() const
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        return _all;
    }

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _all;
};

/// Runs `count` threads of `body(index)` and joins them; a thread still
/// running after the bound fails the test and ends the process, since a
/// deadlocked thread cannot be joined.
void runThreads(int count, const std::function<void(int)>& body)
{
    std::mutex m;
    std::condition_variable cv;
    int done = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t)
        threads.emplace_back([&, t] {
            body(t);
            const std::lock_guard<std::mutex> lock(m);
            ++done;
            cv.notify_all();
        });
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, kPhaseLimit, [&] { return done == count; })) {
        std::fprintf(stderr, "deadlock: %d of %d threads still running after %lld s\n", count - done, count,
                     static_cast<long long>(kPhaseLimit.count()));
        std::fflush(stderr);
        std::_Exit(3);
    }
    lock.unlock();
    for (std::thread& t : threads)
        t.join();
}

/// One operation on a handle: the function's result and what it produced,
/// as text to compare with what the same call gave alone.
struct Outcome {
    int rc = 0;
    std::string out;
};

struct Operation {
    const char* name;
    std::function<Outcome(tavrel_t* ctx, int tag)> call;
    /// Whether `out` is compared with the single-threaded run; otherwise a
    /// tag-dependent check is in `check`.
    bool compared = true;
    std::function<std::string(const Outcome&, int tag)> check = nullptr;
};

std::string bytesOf(const void* p, std::size_t n)
{
    return std::string(static_cast<const char*>(p), n);
}

/// The echo the main-family printer gives to "Xecho;<tag>".
std::optional<std::string> echo(tavsim::TavPrinterEngine&, const std::string& cmd)
{
    if (cmd.rfind("Xecho;", 0) == 0)
        return "R" + cmd.substr(6);
    return std::nullopt;
}

Outcome echoCommand(tavrel_t* ctx, int tag)
{
    const std::string cmd = "Xecho;" + std::to_string(tag);
    char reply[64];
    std::memset(reply, 0, sizeof reply);
    Outcome o;
    o.rc = tavrel_commandt(ctx, cmd.c_str(), cmd.size(), reply, sizeof reply, 2000);
    o.out = o.rc > 0 ? std::string(reply) : "";
    return o;
}

std::string echoBelongsToCommand(const Outcome& o, int tag)
{
    if (o.rc > 0 && o.out != "R" + std::to_string(tag))
        return "reply \"" + o.out + "\" to the command of tag " + std::to_string(tag);
    return "";
}

Outcome stateRead(tavrel_t* ctx, int)
{
    int major = -1, minor = -1;
    Outcome o;
    o.rc = tavrel_get_state(ctx, &major, &minor);
    o.out = std::to_string(major) + "/" + std::to_string(minor);
    return o;
}

Outcome reserveRelease(tavrel_t* ctx, int)
{
    Outcome o;
    o.rc = tavrel_reserve(ctx, 0, 300);
    const int released = tavrel_release(ctx);
    if (!validCode(released))
        o.rc = released;
    return o;
}

/// An insertion followed by an ejection. Either can fail while another
/// handle holds the printer session (a time-out, or busy); the pair then
/// counts as failed, like any other call that lost the printer to another
/// handle, and only a pair that went through is compared.
Outcome insertEject(int inserted, int ejected)
{
    Outcome o;
    o.rc = inserted >= 0 && ejected < 0 ? ejected : inserted;
    o.out = std::to_string(inserted) + "/" + std::to_string(ejected);
    return o;
}

const std::vector<Operation>& tavOperations()
{
    static const std::vector<Operation> ops = {
        {"tavrel_status",
         [](tavrel_t* ctx, int) {
             tavrel_status_s s{};
             Outcome o;
             o.rc = tavrel_status(ctx, &s);
             o.out = bytesOf(&s, offsetof(tavrel_status_s, sid));
             return o;
         }},
        {"tavrel_get_state", stateRead},
        {"tavrel_commandt", echoCommand, false, echoBelongsToCommand},
        {"tavrel_reserve/release", reserveRelease, false},
        {"tavrel_get_info",
         [](tavrel_t* ctx, int) {
             tavrel_printer_info_s info{};
             Outcome o;
             o.rc = tavrel_get_info2(ctx, &info, TAVREL_CACHE_REFRESH);
             o.out = std::string(info.serialNumber) + "|" + info.firmwareVersion + "|" + info.modelName;
             return o;
         }},
        {"tavrel_insert/eject",
         [](tavrel_t* ctx, int) {
             const int inserted = tavrel_insert(ctx);
             return insertEject(inserted, tavrel_eject(ctx));
         }},
    };
    return ops;
}

/// Reads the service block ('h') of the second family through the raw command.
Outcome kelRawRead(tavrel_t* ctx, int)
{
    const char frame[] = {0x1C, 'h', 0, 0, 0, 0};
    char reply[128];
    std::memset(reply, 0, sizeof reply);
    Outcome o;
    o.rc = tavrel_commandt(ctx, frame, sizeof frame, reply, sizeof reply, 2000);
    o.out = o.rc > 0 ? std::string(reply, static_cast<std::size_t>(o.rc)) : "";
    return o;
}

const std::vector<Operation>& kelOperations()
{
    static const std::vector<Operation> ops = {
        {"kelvora_status",
         [](tavrel_t* ctx, int) {
             KelStatus s{};
             Outcome o;
             o.rc = kelvora_status(ctx, &s);
             o.out = bytesOf(&s, sizeof s);
             return o;
         }},
        {"tavrel_get_state", stateRead},
        {"tavrel_commandt", kelRawRead},
        {"tavrel_reserve/release", reserveRelease, false},
        {"kelvora_get_info",
         [](tavrel_t* ctx, int) {
             tavrel_printer_info_s info{};
             Outcome o;
             o.rc = kelvora_get_info(ctx, &info);
             o.out = std::string(info.serialNumber) + "|" + info.firmwareVersion + "|" + info.modelName;
             return o;
         }},
        {"kelvora_get_printer_system_info",
         [](tavrel_t* ctx, int) {
             KelSystemInfo info{};
             Outcome o;
             o.rc = kelvora_get_printer_system_info(ctx, &info);
             o.out = bytesOf(&info, sizeof info);
             return o;
         }},
        {"kelvora_get_ribbon_film_card_params",
         [](tavrel_t* ctx, int) {
             KelRibbonFilmCardSettings p{};
             Outcome o;
             o.rc = kelvora_get_ribbon_film_card_params(ctx, &p);
             o.out = bytesOf(&p, sizeof p);
             return o;
         }},
        {"kelvora_insert/eject",
         [](tavrel_t* ctx, int) {
             const int inserted = kelvora_insert(ctx);
             return insertEject(inserted, kelvora_eject(ctx));
         }},
    };
    return ops;
}

/// Runs every operation once alone, then `threads` threads, each on its own
/// handle to the same printer and going through the operations from its own
/// starting point. Every result must be a known code, and every success must
/// give what the lone call gave (or, for the echo, the reply to that thread's
/// own command).
void hammerOnePrinter(const std::function<tavrel_t*()>& open, const std::vector<Operation>& ops, int threads,
                      int rounds)
{
    std::vector<Outcome> alone;
    {
        tavrel_t* ctx = open();
        ASSERT_NE(ctx, nullptr);
        tavrel_set_timeout(ctx, 2000);
        for (const Operation& op : ops) {
            alone.push_back(op.call(ctx, 0));
            EXPECT_TRUE(validCode(alone.back().rc)) << op.name << " alone: " << alone.back().rc;
        }
        tavrel_close(ctx);
    }

    Findings findings;
    runThreads(threads, [&](int t) {
        tavrel_t* ctx = open();
        if (!ctx) {
            findings.add("thread " + std::to_string(t) + " could not open its handle");
            return;
        }
        tavrel_set_timeout(ctx, 2000);
        for (int i = 0; i < rounds; ++i) {
            const std::size_t k = (static_cast<std::size_t>(t) + static_cast<std::size_t>(i)) % ops.size();
            const Operation& op = ops[k];
            const int tag = t * 1000 + i;
            const Outcome o = op.call(ctx, tag);
            std::string problem;
            if (!validCode(o.rc))
                problem = "result " + std::to_string(o.rc);
            else if (op.check)
                problem = op.check(o, tag);
            else if (op.compared && o.rc >= 0 && (o.rc != alone[k].rc || o.out != alone[k].out))
                problem = "result " + std::to_string(o.rc) + " and output " + shown(o.out) +
                          " differ from the lone call's " + std::to_string(alone[k].rc) + " and " +
                          shown(alone[k].out);
            if (!problem.empty())
                findings.add(std::string(op.name) + " in thread " + std::to_string(t) + ": " + problem);
        }
        tavrel_close(ctx);
    });
    for (const std::string& f : findings.all())
        ADD_FAILURE() << f;
}

} // namespace

TEST(SharedPrinter, FourThreadsEachWithAHandleOnOneMainFamilyPrinter)
{
    const int baseline = tavtest::openDescriptorCount();
    {
        tavsim::TavPrinterSimulator sim;
        sim.engine().setHandler(echo);
        const std::string uri = sim.uri("?type=tavrel");
        hammerOnePrinter([&] { return tavrel_open(uri.c_str()); }, tavOperations(), 4, 12);
        EXPECT_EQ(sim.engine().session(), 0) << "a printer session was left held";
    }
    EXPECT_EQ(descriptorsSettledTo(baseline), baseline) << "descriptors left open: " << tavtest::openDescriptorTargets();
}

TEST(SharedPrinter, FourThreadsEachWithAHandleOnOneSecondFamilyPrinter)
{
    const int baseline = tavtest::openDescriptorCount();
    {
        kelsim::KelPrinterSimulator sim;
        const std::string uri = sim.uri("?type=kelvora");
        hammerOnePrinter([&] { return kelvora_open(uri.c_str()); }, kelOperations(), 4, 16);
    }
    EXPECT_EQ(descriptorsSettledTo(baseline), baseline) << "descriptors left open: " << tavtest::openDescriptorTargets();
}

TEST(ManyHandles, OpenedUsedAndClosedTogetherOnTheSameAndOtherPrinters)
{
    const int baseline = tavtest::openDescriptorCount();
    {
        tavsim::TavPrinterSimulator tavA, tavB;
        tavA.engine().setHandler(echo);
        tavB.engine().setHandler(echo);
        kelsim::KelPrinterSimulator kel;
        const std::string kelSystem = kel.block('Y');

        Findings findings;
        // Six threads over three printers: two threads on each printer.
        runThreads(6, [&](int t) {
            for (int round = 0; round < 4; ++round) {
                const int tag = t * 100 + round;
                const std::string who = "thread " + std::to_string(t) + " round " + std::to_string(round) + ": ";
                if (t % 3 == 2) {
                    tavrel_t* ctx = kelvora_open(kel.uri("?type=kelvora").c_str());
                    if (!ctx) {
                        findings.add(who + "kelvora_open failed");
                        continue;
                    }
                    tavrel_set_timeout(ctx, 2000);
                    KelSystemInfo info{};
                    const int rc = kelvora_get_printer_system_info(ctx, &info);
                    if (!validCode(rc) || (rc == 0 && bytesOf(&info, sizeof info) != kelSystem))
                        findings.add(who + "system information " + std::to_string(rc));
                    kelvora_close(ctx);
                } else {
                    tavsim::TavPrinterSimulator& sim = t % 3 == 0 ? tavA : tavB;
                    tavrel_t* ctx = tavrel_open(sim.uri("?type=tavrel").c_str());
                    if (!ctx) {
                        findings.add(who + "tavrel_open failed");
                        continue;
                    }
                    tavrel_set_timeout(ctx, 2000);
                    const Outcome o = echoCommand(ctx, tag);
                    const std::string wrong = echoBelongsToCommand(o, tag);
                    if (!validCode(o.rc) || !wrong.empty())
                        findings.add(who + "command " + std::to_string(o.rc) + " " + wrong);
                    tavrel_status_s s{};
                    const int status = tavrel_status(ctx, &s);
                    if (!validCode(status))
                        findings.add(who + "status " + std::to_string(status));
                    tavrel_close(ctx);
                }
            }
        });
        for (const std::string& f : findings.all())
            ADD_FAILURE() << f;
        // Two handles of one printer contend for its session; none is left held.
        EXPECT_EQ(tavA.engine().session(), 0);
        EXPECT_EQ(tavB.engine().session(), 0);
        // Each printer saw its own handles' commands only.
        for (const std::string& cmd : tavA.engine().commands()) {
            if (cmd.rfind("Xecho;", 0) == 0) {
                EXPECT_EQ(std::stoi(cmd.substr(6)) / 100 % 3, 0) << cmd;
            }
        }
        for (const std::string& cmd : tavB.engine().commands()) {
            if (cmd.rfind("Xecho;", 0) == 0) {
                EXPECT_EQ(std::stoi(cmd.substr(6)) / 100 % 3, 1) << cmd;
            }
        }
    }
    EXPECT_EQ(descriptorsSettledTo(baseline), baseline) << "descriptors left open: " << tavtest::openDescriptorTargets();
}

namespace {

/// The name look-ups as one text, to compare a threaded run with a lone one.
std::string namesSnapshot()
{
    std::string s;
    for (int code = -700; code <= 10; ++code)
        s += tavrel_get_error_name(code) + std::string(",");
    for (int m = -1; m <= 52; ++m)
        s += tavrel_get_model_name(static_cast<tavrel_model_e>(m)) + std::string(",");
    for (int m = -1; m <= 13; ++m)
        s += tavrel_get_mark_name(static_cast<tavrel_mark_e>(m)) + std::string(",");
    for (int r = -1; r <= 120; ++r) {
        const char* n = tavrel_get_ribbon_name(r);
        s += (n ? n : "(null)") + std::string(",");
    }
    for (int st = -1; st <= 40; ++st) {
        const char* a = tavrel_get_major_string(st);
        const char* b = tavrel_get_minor_string(st);
        s += (a ? a : "(null)") + std::string(b ? b : "(null)") + ",";
    }
    tavrel_status_s status{};
    status.ex1 = 0x80000001u;
    status.ex4 = 0x40000000u;
    s += std::to_string(tavrel_status_is_on_ex1(&status, TAVREL_EX1_FLAG_31)) +
         std::to_string(tavrel_status_is_on_ex1(&status, TAVREL_EX1_FLAG_00)) +
         std::to_string(tavrel_status_is_on_ex2(&status, TAVREL_EX2_FLAG_31)) +
         std::to_string(tavrel_status_is_on_ex4(&status, TAVREL_EX4_FLAG_30));
    return s;
}

/// The names tavrel_get_devices lists, and its result.
std::string deviceNames()
{
    tavrel_device_s* devices = nullptr;
    const int n = tavrel_get_devices(&devices, 0);
    std::string s = std::to_string(n) + ":";
    for (int i = 0; i < n && devices; ++i)
        s += devices[i].name + std::string(",");
    tavrel_free_devices(devices);
    return s;
}

bool wellFormedLogLines(const std::string& path, std::string* bad)
{
    for (const std::string& line : tavtest::readLines(path)) {
        // A record's line, or a line of a hex dump ("0000  58 65 ...").
        const bool record = line.size() >= 3 && line[0] >= '0' && line[0] <= '9' && line[1] == '|';
        const bool dump = line.size() >= 6 && std::isxdigit(static_cast<unsigned char>(line[0])) &&
                          line.compare(4, 2, "  ") == 0;
        if (!record && !dump) {
            *bad = line;
            return false;
        }
    }
    return true;
}

} // namespace

TEST(ProcessWide, LogSwitchesNameLookUpsAndDeviceListingTogether)
{
    using namespace tavtest::cups;
    const std::vector<FakeQueue> queues = {
        makerQueue("oket", "Tavrel Oket CUPS driver 2.1.0", "socket://10.0.0.1:9100"),
        makerQueue("norvane", "Tavrel Norvane CUPS 1.0", "socket://10.0.0.2"),
    };
    tavtest::TempDir dir;
    const std::string logA = dir.file("a.log");
    const std::string logB = dir.file("b.log");
    tavtest::inFakeCupsRoot(
        queues,
        [&](const std::string&) {
            tavsim::TavPrinterSimulator sim;
            sim.engine().setHandler(echo);
            const std::string devicesAlone = deviceNames();
            EXPECT_NE(devicesAlone.find("oket,norvane"), std::string::npos) << devicesAlone;
            std::atomic<bool> switching{true};
            std::vector<std::string> snapshots(2);
            Findings findings;
            runThreads(6, [&](int t) {
                if (t == 0) {
                    // Log switches while the others log through their calls.
                    const int32_t levels[] = {TAVREL_LOG_DEBUG, TAVREL_LOG_INFO, TAVREL_LOG_ERROR, TAVREL_LOG_DEBUG};
                    for (int i = 0; switching; ++i) {
                        tavrel_log_set_level(levels[i % 4]);
                        tavrel_log_set_path((i % 2 ? logA : logB).c_str());
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                } else if (t <= 2) {
                    // First use of the name tables from two threads at once.
                    snapshots[static_cast<std::size_t>(t - 1)] = namesSnapshot();
                } else if (t == 3) {
                    tavrel_t* ctx = tavrel_open(sim.uri("?type=tavrel").c_str());
                    tavrel_set_timeout(ctx, 2000);
                    for (int i = 0; i < 12; ++i) {
                        const Outcome o = echoCommand(ctx, i);
                        const std::string wrong = echoBelongsToCommand(o, i);
                        if (o.rc <= 0 || !wrong.empty())
                            findings.add("command " + std::to_string(o.rc) + " " + wrong);
                    }
                    tavrel_close(ctx);
                } else if (t == 4) {
                    // Device listing (the CUPS calls are libcups's own, which
                    // serialises nothing here; the fake CUPS of the tests is
                    // not thread-safe, so one thread lists).
                    for (int i = 0; i < 8; ++i) {
                        const std::string listed = deviceNames();
                        if (listed != devicesAlone)
                            findings.add("tavrel_get_devices gave " + listed + " in place of " + devicesAlone);
                    }
                } else {
                    // Handles opened and closed while the log switches.
                    for (int i = 0; i < 10; ++i)
                        tavrel_close(tavrel_open(sim.uri("?type=tavrel").c_str()));
                }
                if (t == 3)
                    switching = false;
            });
            for (const std::string& f : findings.all())
                ADD_FAILURE() << f;
            tavrel_log_set_path(logA.c_str());
            const std::string alone = namesSnapshot();
            EXPECT_EQ(snapshots[0], alone);
            EXPECT_EQ(snapshots[1], alone);
            // Every record went whole into one of the files.
            std::string bad;
            EXPECT_TRUE(wellFormedLogLines(logA, &bad)) << bad;
            EXPECT_TRUE(wellFormedLogLines(logB, &bad)) << bad;
            EXPECT_FALSE(tavtest::readLines(logA).empty() && tavtest::readLines(logB).empty());
        },
        TAVREL_LOG_DEBUG);
}

namespace {

std::atomic<int> g_discovered{0};

void countReply(tavrel_netdevice_s* device, void*)
{
    if (device && device->version == 1)
        ++g_discovered;
}

} // namespace

TEST(ProcessWide, DiscoveryStartedStoppedAndCollectedFromTwoThreads)
{
    tavtest::expectInNetNamespace([] {
        namespace rec = tavtest::discoveryrecord;
        tavtest::DiscoveryPrinters printers(
            {tavtest::DiscoveryAnswer::record(rec::make(1, 7, "printer", "serial", "fw", "10.0.0.1", true))});
        ASSERT_TRUE(printers.start());
        Findings findings;
        runThreads(3, [&](int t) {
            if (t == 2) {
                for (int i = 0; i < 3; ++i) {
                    std::vector<tavrel_netdevice_s> storage(2);
                    tavrel_netdevice_s* records[2] = {&storage[0], &storage[1]};
                    const int n = tavrel_discovery_get_devices(records, 2, 300);
                    if (!validCode(n) || n > 2)
                        findings.add("tavrel_discovery_get_devices gave " + std::to_string(n));
                    for (int k = 0; k < n; ++k)
                        if (storage[static_cast<std::size_t>(k)].version != 1)
                            findings.add("a collected record is not the printer's");
                }
                return;
            }
            for (int i = 0; i < 6; ++i) {
                const int rc = tavrel_discovery_start(countReply, nullptr);
                if (!validCode(rc))
                    findings.add("tavrel_discovery_start gave " + std::to_string(rc));
                std::this_thread::sleep_for(std::chrono::milliseconds(30 + 20 * t));
                tavrel_discovery_stop();
            }
        });
        for (const std::string& f : findings.all())
            ADD_FAILURE() << f;

        // Stopped: no call-back runs any more.
        tavrel_discovery_stop();
        const int settled = g_discovered.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(g_discovered.load(), settled);

        // Discovery still works after the churn.
        std::vector<tavrel_netdevice_s> storage(1);
        tavrel_netdevice_s* records[1] = {&storage[0]};
        EXPECT_EQ(tavrel_discovery_get_devices(records, 1, static_cast<int>(tavtest::kLoadSlackMs)), 1);
        EXPECT_EQ(storage[0].value16, 7);
    });
}
