// A program that returns from main while its other threads still print, log,
// read a printer's status and discover printers through the library: each
// run exits at a random moment of that work, and must end cleanly (status 0,
// no crash, no sanitizer report, no hang).
#include "peers/discovery/DiscoveryPrinters.h"
#include "peers/tav/PrintScript.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "rasterprocessor/gprocessor/ColorTransformCache.h"
#include "support/BitmapFiles.h"
#include "support/ExitRace.h"
#include "support/NetNamespace.h"
#include "support/TestSupport.h"
#include "tavrel.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace process_exit_test {

namespace {

using tavprn::processor::raw::gprocessor::ColorTransformCache;

const char* const kQuery = "?type=tavrel&modelId=43";

/// A 24-bit face at 300 dpi.
const std::string& face()
{
    static const std::string& bmp =
        *new std::string(tavtest::bmpFile(1016, 648, 24, tavtest::bmpRows(1016, 648, 24, 9)));
    return bmp;
}

/// A two-sided job with the Adobe RGB profile on the front and the printer's
/// on the back, on an open handle; true when every setter took its value.
bool prepareDuplexJob(tavrel_t* ctx)
{
    return tavrel_print_init(ctx) == 0 &&
           tavrel_print_set_setting(ctx, TAVSETTINGS_KEY_IFColorProfileMode, "DRIVERPROFILE") &&
           tavrel_print_set_setting(ctx, TAVSETTINGS_KEY_IFColorProfile, "ADOBEPROFILE") &&
           tavrel_print_set_setting(ctx, TAVSETTINGS_KEY_IBColorProfileMode, "DRIVERPROFILE") &&
           tavrel_print_set_setting(ctx, TAVSETTINGS_KEY_IBColorProfile, "STDPROFILE") &&
           tavrel_print_set_imageb(ctx, TAVREL_FACE_FRONT, face().data(), face().size()) == 0 &&
           tavrel_print_set_imageb(ctx, TAVREL_FACE_BACK, face().data(), face().size()) == 0;
}

void countReply(tavrel_netdevice_s*, void* replies)
{
    static_cast<std::atomic<int>*>(replies)->fetch_add(1);
}

/// Starts the threads of one run and returns once each is at work; they
/// run until the process ends (their state is never freed).
void startWork(const std::string& printerUri, const std::string& statusUri, const std::string& log)
{
    for (const char* name : {"TAVREL_LOG_LEVEL", "TAVREL_LOG_FILE", "TAVREL_LOG_PATTERN", "TAVREL_LOG_CONSOLE"})
        ::unsetenv(name);
    tavrel_log_set_path(log.c_str());
    tavrel_log_set_level(TAVREL_LOG_DEBUG);
    auto* started = new std::atomic<int>(0);
    std::thread([printerUri, started] {
        tavrel_t* ctx = tavrel_open(printerUri.c_str());
        started->fetch_add(1);
        for (;;)
            if (prepareDuplexJob(ctx))
                tavrel_print_exec(ctx);
    }).detach();
    std::thread([statusUri, started] {
        tavrel_t* ctx = tavrel_open(statusUri.c_str());
        started->fetch_add(1);
        char text[512];
        for (tavrel_status_s status{};;) {
            if (tavrel_status_send_request(ctx, &status) == 0) {
                tavrel_status_is_on(&status, TAVREL_FLAG_CFG_31);
                tavrel_status_to_string(&status, text, sizeof text);
            }
            int major = 0, minor = 0;
            if (tavrel_get_state(ctx, &major, &minor) == 0)
                tavrel_get_major_string(major);
        }
    }).detach();
    std::thread([started] {
        started->fetch_add(1);
        for (unsigned i = 0;; ++i) {
            _tavrel_log(TAVREL_LOG_INFO, "exit", i, "a line " + std::to_string(i));
            tavrel_log_set_level(i % 2 == 0 ? TAVREL_LOG_DEBUG : TAVREL_LOG_INFO);
            tavrel_get_error_name(-static_cast<int>(i % 70));
        }
    }).detach();
    std::thread([started] {
        auto* replies = new std::atomic<int>(0);
        started->fetch_add(1);
        for (;;) {
            tavrel_discovery_start(countReply, replies);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            tavrel_discovery_stop();
        }
    }).detach();
    while (started->load() < 4)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

/// The printers of the runs, served by a process of their own: every run is
/// then forked from a process without other threads (a child forked while
/// another thread held a lock, the allocator's under AddressSanitizer for one,
/// could hang for reasons of the test's own making). It also holds the
/// printers that answer the discovery query.
class PeerProcess {
public:
    PeerProcess()
    {
        int down[2], up[2];
        if (::pipe2(down, O_CLOEXEC) != 0 || ::pipe2(up, O_CLOEXEC) != 0)
            return;
        std::fflush(nullptr);
        _pid = tavtest::forkChild();
        if (_pid == 0) {
            ::close(down[1]);
            ::close(up[0]);
            serve(down[0], up[1]);
            ::_exit(0);
        }
        ::close(down[0]);
        ::close(up[1]);
        if (_pid < 0) {
            ::close(down[1]);
            ::close(up[0]);
            return;
        }
        _down = down[1];
        _up = up[0];
    }
    ~PeerProcess()
    {
        ::close(_down); // its end
        ::close(_up);
        if (_pid > 0)
            tavtest::waitForEnd(_pid, 2 * tavtest::kLoadSlackMs);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    /// Fresh printers, the last run's gone: the URI of the one that prints
    /// and of the one whose status is read; empty when there are none.
    std::vector<std::string> next()
    {
        std::vector<std::string> uris;
        if (::write(_down, "n", 1) != 1)
            return uris;
        std::string line;
        for (char c = 0; uris.size() < 2 && ::read(_up, &c, 1) == 1;)
            if (c != '\n')
                line += c;
            else
                uris.push_back(std::exchange(line, std::string()));
        return uris;
    }

private:
    static void serve(int in, int out)
    {
        namespace rec = tavtest::discoveryrecord;
        tavtest::DiscoveryPrinters discovery(
            {tavtest::DiscoveryAnswer::record(rec::make(1, 7, "printer", "serial", "fw", "127.0.0.1", true))});
        discovery.start();
        std::unique_ptr<tavsim::TavPrinterSimulator> printer, status;
        std::unique_ptr<tavsim::PrintScript> script;
        for (char c = 0; ::read(in, &c, 1) == 1;) {
            script.reset();
            printer = std::make_unique<tavsim::TavPrinterSimulator>();
            script = std::make_unique<tavsim::PrintScript>(printer->engine());
            status = std::make_unique<tavsim::TavPrinterSimulator>();
            const std::string uris = printer->uri(kQuery) + "\n" + status->uri(kQuery) + "\n";
            if (::write(out, uris.data(), uris.size()) != static_cast<ssize_t>(uris.size()))
                return;
        }
    }

    pid_t _pid = -1;
    int _down = -1;
    int _up = -1;
};

} // namespace

TEST(ProcessExit, WhileThreadsPrintLogReadStatusAndDiscover)
{
    tavtest::expectInNetNamespace([] {
        tavtest::TempDir dir;
        // The job takes both profiles (checked here once).
        {
            tavsim::TavPrinterSimulator printer;
            tavsim::PrintScript script(printer.engine());
            tavrel_t* ctx = tavrel_open(printer.uri(kQuery).c_str());
            ASSERT_TRUE(prepareDuplexJob(ctx));
            ColorTransformCache::clear();
            ASSERT_EQ(tavrel_print_exec(ctx), 0);
            EXPECT_EQ(ColorTransformCache::size(), 2u);
            tavrel_close(ctx);
        }
        ASSERT_EQ(tavtest::threadCount(), 1);
        // Each run on printers of its own: a run that ended in the middle
        // of a job leaves its printer's session taken.
        PeerProcess peers;
        constexpr int kRuns = 12;
        for (int run = 0; run < kRuns; ++run) {
            const std::vector<std::string> uris = peers.next();
            ASSERT_EQ(uris.size(), 2u);
            const tavtest::ExitRaceResult result = tavtest::exitWhileRunning(1, 300000, [&] {
                startWork(uris[0], uris[1], dir.file("exit.log"));
            });
            EXPECT_EQ(result.failed, 0) << "run " << run << ": " << result.first;
            if (result.failed != 0)
                break;
        }
    });
}

} // namespace process_exit_test
