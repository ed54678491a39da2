// A child forked while other threads of its parent print: it prints the same
// card as the parent. A fork copies every process-wide lock as it stands, held
// by threads the child does not have; every one a job takes (the raster
// processor's job lock, the settings files, the colour transforms, the kept
// blocks, the log) must be free in the child whatever the other threads did.
// The log goes to a file meanwhile: a job's lines are written while some of
// those locks are held.
//
// Forking beside working threads is safe only where the allocator itself is
// (TAVTEST_FORKS_BESIDE_THREADS): AddressSanitizer's may be inherited locked,
// so this runs in the other builds.
#include "rasterprocessor/gprocessor/ColorTransformCache.h"
#include "rasterprocessor/processor/JobLock.h"
#include "src/com/Device.h"
#include "src/print/EmbeddedProfiles.h"
#include "src/settings/SettingIo/unix/FileKeyValueBuffer.h"
#include "src/utils/RandomUtils.h"
#include "support/PrnDigest.h"
#include "support/TestPrintSessions.h"
#include "support/TestSupport.h"
#include "tavrel.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <lcms2.h>
#include <string>
#include <thread>
#include <vector>

namespace print_fork_test {

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 256;

/// The card: a 300-dpi duplex job with the model's printer profile, on a
/// small card so that a job spends much of its time in its other steps
/// (settings, options, document), among them those that take a lock.
std::string printCard(tavrel_t* ctx)
{
    static const std::string front = tavtest::bmpFile(kWidth, kHeight, 24, tavtest::cardRows(kWidth, kHeight, 24, 41));
    static const std::string back = tavtest::bmpFile(kWidth, kHeight, 24, tavtest::cardRows(kWidth, kHeight, 24, 42));
    if (tavrel_print_init(ctx) != 0)
        return {};
    tavrel_print_set_forced_setting(ctx, "PaperSize", "CRCUSTOM");
    tavrel_print_set_forced_setting(ctx, "IFormCustomWidth", std::to_string(kWidth).c_str());
    tavrel_print_set_forced_setting(ctx, "IFormCustomHeight", std::to_string(kHeight).c_str());
    if (tavrel_print_set_imageb(ctx, TAVREL_FACE_FRONT, front.data(), front.size()) != 0 ||
        tavrel_print_set_imageb(ctx, TAVREL_FACE_BACK, back.data(), back.size()) != 0)
        return {};
    const int size = tavrel_print_get_prn_size(ctx);
    if (size <= 0)
        return {};
    std::string prn(static_cast<std::size_t>(size), '\0');
    if (tavrel_print_to_buffer(ctx, prn.data(), prn.size()) != 0)
        return {};
    return tavtest::withoutClock(std::move(prn));
}

std::string uri()
{
    return "model://" + std::string(tavrel::Device::toString(TAVREL_MODEL_TAVREL_NORVANE_2, true));
}

/// Forks `forks` children while `threads` threads run `busy` over and over,
/// each child running `check` (its exit status: 0 when it did what it was
/// asked); answers the children that did not (a child stuck on a lock is
/// killed by its alarm and counts).
int childrenFailing(int threads, int forks, const std::function<void()>& busy, const std::function<bool()>& check)
{
    std::atomic<bool> stop{false};
    std::atomic<long> rounds{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            while (!stop) {
                busy();
                ++rounds;
            }
        });
    while (rounds < threads)
        std::this_thread::yield();
    int failing = 0;
    for (int f = 0; f < forks && failing == 0; ++f) {
        const pid_t pid = tavtest::forkChild();
        if (pid == 0) {
            // A child stuck on a lock held by a thread it does not have dies
            // instead (long past its work on a loaded machine).
            ::alarm(30);
            ::_exit(check() ? 0 : 1);
        }
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failing;
        // Another moment of the threads' work for the next child.
        ::usleep(static_cast<useconds_t>(300 + 700 * f));
    }
    stop = true;
    for (std::thread& t : workers)
        t.join();
    return failing;
}

} // namespace

// Each process-wide lock a job takes, held by other threads as often as they
// can: a child forked meanwhile takes it itself.
TEST(PrintFork, EveryLockAJobTakesIsFreeInAChild)
{
    TAVTEST_FORKS_BESIDE_THREADS();
    using tavprn::processor::raw::JobLock;
    using tavprn::processor::raw::gprocessor::ColorTransformCache;
    const tavtest::TempDir folder;
    // Lines are written while the settings files' lock is held.
    tavrel_log_set_path(folder.file("tavrel.log").c_str());
    tavrel_log_set_level(TAVREL_LOG_INFO);
    const auto profile = tavrel::profiles::printerProfile(TAVREL_MODEL_TAVREL_NORVANE_2);
    const auto transform = [&profile] {
        return ColorTransformCache::get(profile.data(), static_cast<unsigned>(profile.size()), 0, TYPE_BGR_8,
                                        TYPE_BGR_8, nullptr) != nullptr;
    };
    const tavrel::Brand brand(tavrel::Brand::OST);
    struct Lock {
        const char* name;
        std::function<void()> busy;
        std::function<bool()> check;
    };
    const Lock locks[] = {
        {"the raster processor's job lock",
         [] {
             // Held most of the time, as by jobs one after the other.
             static std::atomic<int> tokens{0};
             const int token = ++tokens;
             if (JobLock::acquire(&token) == JobLock::Outcome::Taken) {
                 std::this_thread::sleep_for(std::chrono::microseconds(500));
                 JobLock::release(&token);
             }
         },
         [] {
             const int token = 0;
             const bool taken = JobLock::acquire(&token, std::chrono::seconds(20)) == JobLock::Outcome::Taken;
             JobLock::release(&token);
             return taken;
         }},
        {"the settings files", [&] { tavrel::FileKeyValueBuffer::get(uri(), brand, "Settings.tavopt"); },
         [&] {
             tavrel::FileKeyValueBuffer::get(uri(), brand, "Settings.tavopt");
             return true;
         }},
        {"the colour transforms",
         [&] {
             ColorTransformCache::clear();
             transform();
             // A fork waits for the build in progress: not for ever more.
             std::this_thread::sleep_for(std::chrono::milliseconds(2));
         },
         transform},
        {"the random numbers", [] { tavrel::RandomUtils::randomSid(); },
         [] { return tavrel::RandomUtils::randomSid() > 0; }},
    };
    for (const Lock& lock : locks)
        EXPECT_EQ(childrenFailing(2, 10, lock.busy, lock.check), 0) << lock.name;
    tavrel_log_set_level(-1); // fatal records only, from here on
}

TEST(PrintFork, AChildForkedWhileOtherThreadsPrintPrintsTheSameCard)
{
    TAVTEST_FORKS_BESIDE_THREADS();
    tavtest::TestPrintSessions sessions;
    const tavtest::TempDir folder;
    tavrel_log_set_path(folder.file("tavrel.log").c_str());
    tavrel_log_set_level(TAVREL_LOG_INFO);
    tavrel_t* own = tavrel_open(uri().c_str());
    ASSERT_NE(own, nullptr);
    const std::string reference = printCard(own);
    tavrel_close(own);
    ASSERT_FALSE(reference.empty());

    std::atomic<int> others{0};
    const auto print = [&] {
        // Each printing thread on a handle of its own, card after card.
        struct Handle {
            tavrel_t* ctx = tavrel_open(uri().c_str());
            ~Handle() { tavrel_close(ctx); }
        };
        thread_local Handle handle;
        if (printCard(handle.ctx) != reference)
            ++others;
    };
    const auto child = [&] {
        tavrel_t* ctx = tavrel_open(uri().c_str());
        return ctx != nullptr && printCard(ctx) == reference;
    };
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(childrenFailing(2, 10, print, child), 0) << "children stuck or printing another card, run " << run;
    EXPECT_EQ(others, 0) << "cards of the printing threads other than the reference";
    tavrel_log_set_level(-1); // fatal records only, from here on
}

// An application's own use of Little CMS beside the library's: Little CMS
// looks up every context but its global one in a list, under a lock of its
// own, which a thread that looks up a context of its own over and over holds
// most of the time (the longer the list, the longer each look). A child
// forked meanwhile drops the transform its parent built and prints the same
// card with one it builds itself.
TEST(PrintFork, AChildForkedBesideAnApplicationsLittleCmsUsePrintsItsCard)
{
    TAVTEST_FORKS_BESIDE_THREADS();
    using tavprn::processor::raw::gprocessor::ColorTransformCache;
    tavtest::TestPrintSessions sessions;
    tavrel_t* own = tavrel_open(uri().c_str());
    ASSERT_NE(own, nullptr);
    const std::string reference = printCard(own);
    tavrel_close(own);
    ASSERT_FALSE(reference.empty());
    // The application's contexts, made after the library's own: the first
    // of them is looked up past all the others.
    std::vector<cmsContext> contexts(2000);
    for (cmsContext& context : contexts)
        ASSERT_NE(context = cmsCreateContext(nullptr, nullptr), nullptr);
    const auto lookUp = [&contexts] {
        for (int i = 0; i < 100; ++i)
            cmsGetContextUserData(contexts.front());
    };
    const auto child = [&] {
        ColorTransformCache::clear();
        tavrel_t* ctx = tavrel_open(uri().c_str());
        return ctx != nullptr && printCard(ctx) == reference;
    };
    EXPECT_EQ(childrenFailing(1, 10, lookUp, child), 0) << "children stuck or printing another card";
    for (const cmsContext context : contexts)
        cmsDeleteContext(context);
}

} // namespace print_fork_test
