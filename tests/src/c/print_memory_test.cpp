// A print job through the exported functions when memory runs out part-way.
// The job: a 300-dpi duplex card with the model's printer profile (33 points
// a side), both faces set from memory, its PRN measured and copied into the
// caller's buffer, on one "model://" handle card after card. Each allocation
// of it is failed in turn, alone, then with every one after it:
//   - the C library's (malloc, which C++'s operator new takes from too; under
//     AddressSanitizer, which owns malloc, C++'s operator new instead);
//   - the raster processor's allocator, whose blocks a job mostly finds kept
//     from the one before (no malloc);
//   - Little CMS's while the colour transform is built (the first card of a
//     process; not under AddressSanitizer).
// Every call answers an error code or does exactly what it was asked: a job
// that answers a PRN size copies out the reference card, byte for byte; and
// afterwards the handle prints the reference card again from the images it
// holds (a failed job is not kept, and the images are the caller's bytes).
// The same for the calls around a job: the forced settings that make its
// card size (a job that lost one answers an error, never a card of another
// size), the print on a simulated printer up to the end of its printer
// session's reservation (the printer is never left reserved), and the
// settings export (false or the whole document; a file written whole or left
// as it was).
// Under the sanitizers every seventh point is tried; nothing may leak.
#include "tavrel.h"

#include "peers/tav/PrintScript.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/gprocessor/ColorTransformCache.h"
#include "src/com/Device.h"
#include "src/print/PrintSession.h"
#include "support/PrnDigest.h"
#include "support/TestPrintSessions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>

#ifdef TAVTEST_ASAN
#include "support/FailingAllocator.h"

// Poco's XML writer, under the settings export, loses what it made when one
// of its own allocations fails part-way: its name pool's table (the pool's
// random generator failing after it) and its writer's encodings.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:Poco::XML::NamePool::NamePool\nleak:Poco::XML::XMLWriter::XMLWriter\n";
}
#else
// The C library's allocation functions, replaced: each allocation is counted
// and may fail, the rest goes to the C library's own.
namespace tavtest::alloc {

inline std::atomic<long> failAt{-1};
inline std::atomic<bool> failLater{false};
inline std::atomic<long> allocations{0};
/// The thread whose allocations are counted (0: every thread's).
inline std::atomic<pthread_t> onlyThread{0};
/// Sizes of the allocations while `recording` (at most `kRecorded`).
constexpr long kRecorded = 1 << 14;
inline std::atomic<bool> recording{false};
inline std::size_t recorded[kRecorded];

inline bool fails(std::size_t size)
{
    if (failAt.load(std::memory_order_relaxed) < 0 && !recording.load(std::memory_order_relaxed))
        return false;
    const pthread_t only = onlyThread.load();
    if (only != 0 && ::pthread_equal(only, ::pthread_self()) == 0)
        return false;
    const long n = allocations.fetch_add(1);
    if (recording && n < kRecorded)
        recorded[n] = size;
    const long at = failAt.load();
    return at >= 0 && (n == at || (failLater && n > at));
}

} // namespace tavtest::alloc

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size)
{
    if (tavtest::alloc::fails(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    if (tavtest::alloc::fails(count * size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size)
{
    if (tavtest::alloc::fails(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(block, size);
}

void free(void* block)
{
    __libc_free(block);
}
}
#endif

namespace print_memory_test {

using tavprn::alloc::Allocator;
using tavprn::processor::raw::gprocessor::ColorTransformCache;

#ifdef TAVTEST_ASAN
constexpr long kStride = 7;
#else
constexpr long kStride = 1;
#endif

constexpr uint32_t kWidth = 400;
constexpr uint32_t kHeight = 256;

/// The faces, as BMP files.
const std::string& face(tavrel_face_e which)
{
    static const std::string front = tavtest::bmpFile(kWidth, kHeight, 24, tavtest::cardRows(kWidth, kHeight, 24, 41));
    static const std::string back = tavtest::bmpFile(kWidth, kHeight, 24, tavtest::cardRows(kWidth, kHeight, 24, 42));
    return which == TAVREL_FACE_FRONT ? front : back;
}

/// What the job's calls answered; the PRN copied lies in the room made for it.
struct Outcome {
    int images[2] = {};
    int size = 0;
    int copied = -1;

    bool imagesSet() const { return images[0] == 0 && images[1] == 0; }
    bool succeeded() const { return imagesSet() && size > 0 && copied == 0; }
};

/// An allocator whose allocations a sweep fails.
struct Source {
    const char* name;
    std::function<void(long at, bool later)> fail; ///< a negative `at` fails none
    std::function<long()> made;                    ///< attempts since the last `fail`
};

const Source& cLibrary()
{
    static const Source source{
#ifdef TAVTEST_ASAN
        "operator new",
#else
        "malloc",
#endif
        [](long at, bool later) {
            tavtest::alloc::failAt = -1;
            tavtest::alloc::allocations = 0;
            tavtest::alloc::failLater = later;
            tavtest::alloc::failAt = at;
        },
        [] { return tavtest::alloc::allocations.load(); }};
    return source;
}

const Source& rasterBlocks()
{
    static const Source source{"the raster processor's allocator",
                               [](long at, bool later) { Allocator::failFrom(at, later); },
                               [] { return Allocator::attemptsSinceHook(); }};
    return source;
}

/// Runs `call` with allocation `at` of `source` failing (and every later one
/// with `later`); answers how many allocations it attempted.
long failing(const Source& source, long at, bool later, const std::function<void()>& call)
{
    source.fail(at, later);
    call();
    const long made = source.made();
    source.fail(-1, false);
    return made;
}

/// Tries every `stride`-th point from `from` to `to` (excluded), or to the
/// last allocation a point attempted (`tryAt` answers how many), until the
/// test fails; answers that count.
long sweepPoints(long from, long to, long stride, const std::function<long(long at)>& tryAt)
{
    long made = 0;
    for (long at = from; to < 0 || at < to; at += stride) {
        made = tryAt(at);
        if (made <= at || ::testing::Test::HasFailure())
            break;
    }
    return made;
}

/// A failure point, as a failure message names it.
std::string pointName(const Source& source, long at, bool later)
{
    return std::string(source.name) + (later ? ", from" : ", only") + " allocation " + std::to_string(at);
}

class PrintJobMemory : public ::testing::Test {
protected:
    /// The printer the handle opens.
    virtual std::string uri() const
    {
        return "model://" + std::string(tavrel::Device::toString(TAVREL_MODEL_TAVREL_NORVANE_2, true));
    }

    void SetUp() override
    {
        _ctx = tavrel_open(uri().c_str());
        ASSERT_NE(_ctx, nullptr);
        _room.assign(std::size_t{4} << 20, '\0');
        startJob();
        const Outcome first = print(true);
        ASSERT_TRUE(first.succeeded()) << first.size;
        _reference = prn(first);
    }

    void TearDown() override
    {
        if (_ctx != nullptr)
            tavrel_close(_ctx);
    }

    /// A new job on the handle: the settings of a small card.
    void startJob()
    {
        ASSERT_EQ(tavrel_print_init(_ctx), 0);
        setCardSize();
    }

    /// The forced settings of the small card.
    void setCardSize()
    {
        static const std::string width = std::to_string(kWidth);
        static const std::string height = std::to_string(kHeight);
        tavrel_print_set_forced_setting(_ctx, "PaperSize", "CRCUSTOM");
        tavrel_print_set_forced_setting(_ctx, "IFormCustomWidth", width.c_str());
        tavrel_print_set_forced_setting(_ctx, "IFormCustomHeight", height.c_str());
    }

    /// The images set (when asked), the PRN measured and copied into the room
    /// made before: nothing here allocates but the library.
    Outcome print(bool images)
    {
        Outcome o;
        if (images)
            for (const tavrel_face_e which : {TAVREL_FACE_FRONT, TAVREL_FACE_BACK})
                o.images[which] = tavrel_print_set_imageb(_ctx, which, face(which).data(), face(which).size());
        o.size = tavrel_print_get_prn_size(_ctx);
        if (o.size > 0)
            o.copied = tavrel_print_to_buffer(_ctx, _room.data(), std::min<std::size_t>(o.size, _room.size()));
        return o;
    }

    /// The PRN an outcome copied, its clock masked.
    std::string prn(const Outcome& o) const
    {
        return o.copied == 0 ? tavtest::withoutClock(_room.substr(0, static_cast<std::size_t>(o.size))) : std::string();
    }

    /// One point: the job with allocation `at` of `source` failing (and every
    /// later one with `later`), from a cold colour transform with `cold`;
    /// answers how many allocations the job attempted.
    long tryPoint(const Source& source, long at, bool later, bool cold)
    {
        startJob();
        if (cold)
            ColorTransformCache::clear();
        Outcome o;
        const long made = failing(source, at, later, [&] { o = print(true); });
        const std::string where = pointName(source, at, later) + (cold ? " of a first card" : "");
        EXPECT_TRUE(!o.succeeded() || prn(o) == _reference)
            << where << ": success with another card of " << o.size << " bytes";
        // The images the handle holds, set again where setting one failed.
        const Outcome again = print(!o.imagesSet());
        EXPECT_TRUE(again.succeeded() && prn(again) == _reference)
            << where << ", then " << again.size << ", " << again.copied;
        return made;
    }

    /// Every `stride`-th point from `from` to `to` (excluded), or to the
    /// job's last allocation; answers that count.
    long sweep(const Source& source, bool later, bool cold, long from = 0, long to = -1, long stride = kStride)
    {
        return sweepPoints(from, to, stride, [&](long at) { return tryPoint(source, at, later, cold); });
    }

    tavtest::TestPrintSessions _sessions;
    tavrel_t* _ctx = nullptr;
    std::string _room;
    std::string _reference;
};

TEST_F(PrintJobMemory, EveryFailedAllocationAnswersAnErrorOrTheCard)
{
    for (const Source* source : {&cLibrary(), &rasterBlocks()})
        for (const bool later : {false, true}) {
            SCOPED_TRACE(source->name);
            // Past the job's last allocation nothing failed. When memory runs
            // out for good, the C library's every third point is tried.
            const long stride = later && source == &cLibrary() ? 3 * kStride : kStride;
            EXPECT_GT(sweep(*source, later, false, 0, -1, stride), 80);
        }
}

// The forced settings that make the card size, set while memory runs out:
// one that could not be stored fails the job (a card without the size would
// be a full-size card); set again, the card prints.
TEST_F(PrintJobMemory, EveryFailedAllocationOfTheForcedSettingsAnswersAnErrorOrTheCard)
{
    for (const bool later : {false, true}) {
        const long made = sweepPoints(0, -1, kStride, [&](long at) {
            EXPECT_EQ(tavrel_print_init(_ctx), 0);
            const long attempted = failing(cLibrary(), at, later, [&] { setCardSize(); });
            const Outcome o = print(true);
            EXPECT_TRUE(!o.succeeded() || prn(o) == _reference)
                << pointName(cLibrary(), at, later) << ": success with another card of " << o.size << " bytes";
            startJob();
            const Outcome again = print(true);
            EXPECT_TRUE(again.succeeded() && prn(again) == _reference)
                << pointName(cLibrary(), at, later) << ", then " << again.size << ", " << again.copied;
            return attempted;
        });
        EXPECT_GE(made, 5) << "three entries, two names past the short-text room";
    }
}

// The job printed on a simulated printer, each allocation failed in turn up
// to the end of its printer session's reservation (the printer's reply to the
// job's first command after it): the print answers an error code or prints
// the card, and never leaves the printer reserved. The printer serves on a
// thread of its own, whose allocations are not failed.
class PrintReservationMemory : public PrintJobMemory {
protected:
    std::string uri() const override
    {
        return _printer.uri("?type=tavrel&modelId=" + std::to_string(TAVREL_MODEL_TAVREL_NORVANE_2));
    }

    void SetUp() override
    {
        tavtest::alloc::onlyThread = ::pthread_self();
        tavrel::PrintSession::setBuilder(nullptr); // the library's own sessions, which print
        PrintJobMemory::SetUp();
    }

    void TearDown() override
    {
        PrintJobMemory::TearDown();
        tavtest::alloc::onlyThread = 0;
    }

    /// The print, allocation `at` failing (and every later one with
    /// `later`; none past the print's last), which answers how many it
    /// attempted in `made`: its result, 1 for a success that did not print
    /// the reference card.
    int printOnPrinter(long at = std::numeric_limits<long>::max(), bool later = false, long* made = nullptr)
    {
        const std::size_t before = _script.jobCount();
        int rc = 0;
        const long attempted = failing(cLibrary(), at, later, [&] { rc = tavrel_print_exec(_ctx); });
        if (made != nullptr)
            *made = attempted;
        _printer.engine().clear();
        if (rc == 0 && (_script.jobCount() != before + 1 || tavtest::withoutClock(_script.lastJob().prn()) != _reference))
            return 1;
        return rc;
    }

    tavsim::TavPrinterSimulator _printer;
    tavsim::PrintScript _script{_printer.engine()};
};

TEST_F(PrintReservationMemory, EveryFailedAllocationUpToTheReservationLeavesThePrinterFree)
{
    // Lines logged, status changes among them, take allocations of their own.
    const tavtest::TempDir folder;
    tavrel_log_set_path(folder.file("tavrel.log").c_str());
    tavrel_log_set_level(TAVREL_LOG_DEBUG);
    ASSERT_EQ(printOnPrinter(), 0);
    // The allocations up to the reservation's end: those made when the
    // printer gets the job's first command after its session command (a
    // print job's session is 2).
    std::atomic<long> reserved{-1};
    bool sessionSent = false;
    _printer.engine().setHandler([&](tavsim::TavPrinterEngine&, const std::string& cmd) -> std::optional<std::string> {
        if (cmd.rfind("Psid;2;", 0) == 0)
            sessionSent = true;
        else if (sessionSent && reserved < 0)
            reserved = tavtest::alloc::allocations.load();
        return std::nullopt;
    });
    ASSERT_EQ(printOnPrinter(), 0);
    _printer.engine().setHandler(nullptr);
    ASSERT_GT(reserved, 20) << "allocations up to the reservation's end";

    for (const bool later : {false, true}) {
        // When memory runs out for good, the release cannot go out either:
        // the application releases the session, or the printer drops it
        // (every third point is tried).
        sweepPoints(0, reserved + 1, later ? 3 * kStride : kStride, [&](long at) {
            long made = 0;
            const int rc = printOnPrinter(at, later, &made);
            EXPECT_LE(rc, 0) << pointName(cLibrary(), at, later) << ": success with another card";
            if (later) {
                tavrel_release(_ctx);
                _printer.engine().setSession(0);
            }
            EXPECT_EQ(_printer.engine().session(), 0) << pointName(cLibrary(), at, later) << ": printer left reserved";
            return made;
        });
    }
    EXPECT_EQ(printOnPrinter(), 0);
    tavrel_log_set_level(-1); // fatal records only, from here on
}

// The settings export while memory runs out: false, or the whole document; a
// file it writes holds the whole document, or what it held before.
TEST(SettingsExportMemory, EveryFailedAllocationAnswersFalseOrTheWholeDocument)
{
    const std::string uri = "model://" + std::string(tavrel::Device::toString(TAVREL_MODEL_TAVREL_NORVANE_2, true));
    tavrel_t* ctx = tavrel_open(uri.c_str());
    ASSERT_NE(ctx, nullptr);
    tavsettings_t* settings = TavSettings_Create(uri.c_str(), ctx);
    ASSERT_NE(settings, nullptr);
    std::size_t size = 0;
    ASSERT_TRUE(TavSettings_Export(settings, &size, nullptr, 0));
    std::string document(size + 1, '\0'); // the text and its NUL
    ASSERT_TRUE(TavSettings_Export(settings, nullptr, document.data(), document.size()));
    const tavtest::TempDir folder;
    const std::string path = folder.file("settings.xml");
    std::string buffer;
    // Each call, whether what it left is right for what it answered, and the
    // stride of its points: the three make the same document, whose every
    // allocation the text's sweep fails.
    struct Call {
        const char* name;
        std::function<bool()> call;
        std::function<bool(bool answered)> left;
        long stride;
    };
    const Call calls[] = {
        {"the text", [&] { return TavSettings_Export(settings, nullptr, buffer.data(), buffer.size()); },
         [&](bool answered) { return buffer == (answered ? document : std::string(document.size(), '\0')); }, 1},
        {"the length", [&] { return TavSettings_Export(settings, &size, nullptr, 0); },
         [&](bool answered) { return size == (answered ? document.size() - 1 : 0); }, 5},
        {"the file", [&] { return TavSettings_ExportFile(settings, path.c_str()); },
         [&](bool answered) { return tavtest::readAll(path) == (answered ? document.substr(0, document.size() - 1) : "old"); },
         5},
    };
    for (const Call& c : calls)
        for (const bool later : {false, true}) {
            const long made = sweepPoints(0, -1, (later ? 3 : 1) * c.stride * kStride, [&](long at) {
                size = 0;
                buffer.assign(document.size(), '\0');
                EXPECT_EQ(tavrel_file_write(path.c_str(), "old", 3), 0);
                bool answered = false;
                const long attempted = failing(cLibrary(), at, later, [&] { answered = c.call(); });
                EXPECT_TRUE(c.left(answered)) << c.name << ", " << pointName(cLibrary(), at, later) << ": "
                                              << (answered ? "true" : "false") << " with something else";
                return attempted;
            });
            EXPECT_GT(made, 100) << c.name;
        }
    TavSettings_Delete(settings);
    tavrel_close(ctx);
}

#ifndef TAVTEST_ASAN
// The allocations of the colour transform's build, the first card of a
// process: Little CMS's own among them. They are found as the allocations a
// job makes after its transforms were dropped beyond those of a job after
// another one (the same ones, the build's inserted in one run). Each point
// builds the transform twice (a build where memory ran out goes on to its end,
// see ColorTransformCache.cpp, then the card is printed again): every third
// point is tried, and every sixteenth when memory runs out for good.
class PrintFirstCardMemory : public PrintJobMemory {};

TEST_F(PrintFirstCardMemory, EveryFailedAllocationOfTheTransformBuildAnswersAnErrorOrTheCard)
{
    using tavtest::alloc::recorded;
    const auto record = [this](bool cold) {
        startJob();
        if (cold)
            ColorTransformCache::clear();
        tavtest::alloc::allocations = 0;
        tavtest::alloc::recording = true;
        const Outcome o = print(true);
        tavtest::alloc::recording = false;
        EXPECT_TRUE(o.succeeded());
        const long n = std::min(tavtest::alloc::allocations.load(), tavtest::alloc::kRecorded);
        return std::vector<std::size_t>(recorded, recorded + n);
    };
    const std::vector<std::size_t> warm = record(false);
    const std::vector<std::size_t> cold = record(true);
    ASSERT_GT(cold.size(), warm.size() + 200) << "a build of Little CMS";
    const std::size_t build = cold.size() - warm.size();
    std::size_t first = 0;
    while (first < warm.size() && warm[first] == cold[first])
        ++first;
    ASSERT_TRUE(std::equal(warm.begin() + first, warm.end(), cold.begin() + first + build))
        << "the build's allocations are not one run from " << first;
    // A few more on both sides: an allocation of the build that happens to
    // be of the size the job's next one has would hide the run's first.
    const long from = std::max(0l, static_cast<long>(first) - 8);
    const long to = static_cast<long>(first + build) + 8;
    sweep(cLibrary(), false, true, from, to, 3);
    sweep(cLibrary(), true, true, from + 1, to, 16);
}

// A first card in a process with little address space to spare (RLIMIT_AS):
// nothing runs out, and the card prints as it does without the limit.
TEST_F(PrintFirstCardMemory, PrintsWithLittleAddressSpaceToSpare)
{
    const auto addressSpace = [] {
        std::istringstream status(tavtest::readAll("/proc/self/status"));
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0)
                return std::stoull(line.substr(7)) * 1024;
        return 0ull;
    };
    struct rlimit unlimited {};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &unlimited), 0);
    for (const unsigned long long spareMiB : {8, 16, 24}) {
        startJob();
        ColorTransformCache::clear();
        struct rlimit tight = unlimited;
        tight.rlim_cur = addressSpace() + (spareMiB << 20);
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &tight), 0);
        const Outcome o = print(true);
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &unlimited), 0);
        EXPECT_TRUE(o.succeeded() && prn(o) == _reference) << spareMiB << " MiB to spare: " << o.size;
    }
}
#endif

} // namespace print_memory_test
