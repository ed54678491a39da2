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
#include "support/PeerProcess.h"
#include "support/TestSupport.h"
#include "tavrel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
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

constexpr int kRuns = 12;

/// The printers of the runs, two a run (the one that prints, the one whose
/// status is read: a run that ended in the middle of a job leaves its
/// printer's session taken), and the printers that answer the discovery
/// query, served by a process of their own: every run is then forked from a
/// process without other threads.
void servePrinters(const tavtest::PeerProcess::Publish& publish)
{
    namespace rec = tavtest::discoveryrecord;
    tavtest::DiscoveryPrinters discovery(
        {tavtest::DiscoveryAnswer::record(rec::make(1, 7, "printer", "serial", "fw", "127.0.0.1", true))});
    discovery.start();
    std::vector<std::unique_ptr<tavsim::TavPrinterSimulator>> printers;
    std::vector<std::unique_ptr<tavsim::PrintScript>> scripts;
    std::vector<std::string> uris;
    for (int run = 0; run < kRuns; ++run) {
        const auto& printer = printers.emplace_back(std::make_unique<tavsim::TavPrinterSimulator>());
        scripts.push_back(std::make_unique<tavsim::PrintScript>(printer->engine()));
        uris.push_back(printer->uri(kQuery));
        uris.push_back(printers.emplace_back(std::make_unique<tavsim::TavPrinterSimulator>())->uri(kQuery));
    }
    publish(uris);
}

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
        // Each run on printers of its own.
        const tavtest::PeerProcess peers(servePrinters);
        ASSERT_TRUE(peers.ready());
        for (int run = 0; run < kRuns; ++run) {
            const std::string& printer = peers[2 * static_cast<std::size_t>(run)];
            const std::string& status = peers[2 * static_cast<std::size_t>(run) + 1];
            const tavtest::ExitRaceResult result = tavtest::exitWhileRunning(1, 300000, [&] {
                startWork(printer, status, dir.file("exit.log"));
            });
            EXPECT_EQ(result.failed, 0) << "run " << run << ": " << result.first;
            if (result.failed != 0)
                break;
        }
    });
}

} // namespace process_exit_test
