// The processor's allocator: its log lines, its accounting, its failure hook
// (the hook other tests use to run out of memory on purpose) and the blocks it
// keeps between jobs.
#include "rasterprocessor/alloc/Allocator.h"
#include "support/PrnLogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <regex>
#include <thread>
#include <vector>

using tavprn::alloc::Allocator;

TEST(Allocator, LogsAndCountsEveryBlock)
{
    tavtest::PrnLogCapture capture;
    EXPECT_TRUE(Allocator::create());
    Allocator::destroy(true);
    const std::size_t before = Allocator::liveBytes();
    Allocator::resetPeak();
    unsigned char* a = Allocator::alloc(1000);
    unsigned char* b = Allocator::alloc(3000);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_GE(Allocator::liveBytes(), before + 4000);
    b = Allocator::realloc(b, 100000);
    ASSERT_NE(b, nullptr);
    b[99999] = 1;
    EXPECT_GE(Allocator::liveBytes(), before + 101000);
    Allocator::dealloc(a);
    Allocator::dealloc(b);
    Allocator::dealloc(nullptr);
    EXPECT_EQ(Allocator::liveBytes(), before);
    EXPECT_GE(Allocator::peakBytes(), before + 101000);

    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(TRACE:   \[TAVPRN\] \[Allocator::alloc\] \[MEM\] \[ALLOC: 1000 bytes\] \[PTR: 0x[0-9A-F]+\])")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(DEBUG:   \[TAVPRN\] \[Allocator::desalloc\] \[MEM\] \[FREE\] \[PTR: 0x[0-9A-F]+\])")))
        << lines[2];
}

TEST(Allocator, HookFailsTheChosenAllocations)
{
    tavtest::PrnLogCapture capture(tavprn::log::Warning);
    // The third allocation from now fails alone.
    Allocator::failFrom(2);
    unsigned char* kept[4] = {};
    for (unsigned char*& p : kept)
        p = Allocator::alloc(16);
    EXPECT_NE(kept[0], nullptr);
    EXPECT_NE(kept[1], nullptr);
    EXPECT_EQ(kept[2], nullptr);
    EXPECT_NE(kept[3], nullptr);
    EXPECT_EQ(Allocator::attemptsSinceHook(), 4);
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"WARNING: [TAVPRN] [Allocator::alloc] [fail] [ALLOC: 16 bytes]"}));

    // From the next one on, every one fails; a failed realloc keeps the block.
    Allocator::failFrom(0, true);
    EXPECT_EQ(Allocator::alloc(1), nullptr);
    EXPECT_EQ(Allocator::realloc(kept[0], 64), nullptr);
    kept[0][15] = 7;
    EXPECT_EQ(Allocator::alloc(1), nullptr);

    Allocator::failFrom(-1);
    for (unsigned char* p : kept)
        Allocator::dealloc(p);
    unsigned char* p = Allocator::alloc(1);
    EXPECT_NE(p, nullptr);
    Allocator::dealloc(p);
    EXPECT_EQ(Allocator::attemptsSinceHook(), 1);
}

// Large blocks given back are kept only while a holder lives, each taken
// again by an allocation it holds without being more than twice as large,
// within the bound; the last holder's end gives them back. Sizes are in
// usable bytes, so the checks allow the C library's rounding up.
TEST(Allocator, KeepsLargeBlocksBetweenJobsWhileHeld)
{
    tavtest::PrnLogCapture capture(tavprn::log::Warning);
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    const auto give = [](std::size_t size) { Allocator::dealloc(Allocator::alloc(static_cast<unsigned>(size))); };
    ASSERT_EQ(Allocator::keptBytes(), 0u);
    give(4 * kMiB);
    EXPECT_EQ(Allocator::keptBytes(), 0u) << "nothing is kept without a holder";

    auto first = std::make_unique<tavprn::alloc::KeptBlocks>();
    give(Allocator::kKeepFrom - 64);
    EXPECT_EQ(Allocator::keptBytes(), 0u) << "a small block is the C library's";
    give(4 * kMiB);
    const std::size_t kept = Allocator::keptBytes();
    EXPECT_GE(kept, 4 * kMiB);
    EXPECT_LT(kept, 4 * kMiB + 64 * 1024);

    // Less than half of it, then half of it: taken.
    const std::size_t liveBefore = Allocator::liveBytes();
    unsigned char* small = Allocator::alloc(static_cast<unsigned>(kept / 2 - 4096));
    EXPECT_EQ(Allocator::keptBytes(), kept);
    unsigned char* half = Allocator::alloc(static_cast<unsigned>(kept / 2));
    EXPECT_EQ(Allocator::keptBytes(), 0u);
    EXPECT_EQ(Allocator::liveBytes(), liveBefore + ::malloc_usable_size(small) + kept);
    half[kept - 1] = 1; // all of it is the caller's
    Allocator::dealloc(half);
    Allocator::dealloc(small);
    EXPECT_EQ(Allocator::liveBytes(), liveBefore);
    EXPECT_GE(Allocator::keptBytes(), kept + kMiB);
    EXPECT_LE(Allocator::keptBytes(), 2 * kept);

    // The bound: the blocks kept longest go first.
    give(Allocator::kKeptMax / 2 + kMiB);
    give(Allocator::kKeptMax / 2 + kMiB);
    EXPECT_GE(Allocator::keptBytes(), Allocator::kKeptMax / 2 + kMiB);
    EXPECT_LE(Allocator::keptBytes(), Allocator::kKeptMax);
    give(Allocator::kKeptMax + kMiB);
    EXPECT_LE(Allocator::keptBytes(), Allocator::kKeptMax) << "a block past the bound is never kept";
    for (int i = 0; i <= Allocator::kKeptBlocks; ++i)
        give(Allocator::kKeepFrom + 4096 * std::size_t(i));
    EXPECT_LE(Allocator::keptBytes(), Allocator::kKeptBlocks * (Allocator::kKeepFrom + 4096 * 65));

    // A second holder keeps them when the first goes; the last gives them back.
    auto second = std::make_unique<tavprn::alloc::KeptBlocks>();
    first.reset();
    EXPECT_GT(Allocator::keptBytes(), 0u);
    second.reset();
    EXPECT_EQ(Allocator::keptBytes(), 0u);
    give(4 * kMiB);
    EXPECT_EQ(Allocator::keptBytes(), 0u);

    // The failure hook still fails an allocation a kept block would serve.
    tavprn::alloc::KeptBlocks holder;
    give(4 * kMiB);
    Allocator::failFrom(0);
    EXPECT_EQ(Allocator::alloc(static_cast<unsigned>(4 * kMiB)), nullptr);
    Allocator::failFrom(-1);
    Allocator::releaseKept();
    EXPECT_EQ(Allocator::keptBytes(), 0u);
}

// Jobs on several threads take and give back kept blocks while holders come
// and go: every block stays its taker's, and every byte is accounted for.
TEST(Allocator, KeptBlocksAcrossThreads)
{
    const std::size_t liveBefore = Allocator::liveBytes();
    std::atomic<int> running{4};
    std::vector<std::thread> jobs;
    for (unsigned t = 0; t < 4; ++t)
        jobs.emplace_back([t, &running] {
            for (unsigned i = 0; i < 400; ++i) {
                const unsigned size = static_cast<unsigned>(Allocator::kKeepFrom) * (1 + (i * 7 + t) % 9);
                unsigned char* block = Allocator::alloc(size);
                ASSERT_NE(block, nullptr);
                block[0] = block[size - 1] = static_cast<unsigned char>(t);
                EXPECT_EQ(block[0] + block[size - 1], 2 * t);
                Allocator::dealloc(block);
            }
            --running;
        });
    while (running > 0) {
        tavprn::alloc::KeptBlocks holder;
        EXPECT_LE(Allocator::keptBytes(), Allocator::kKeptMax);
    }
    for (std::thread& job : jobs)
        job.join();
    EXPECT_EQ(Allocator::liveBytes(), liveBefore);
    EXPECT_EQ(Allocator::keptBytes(), 0u);
}

// A child forked while other threads take and keep blocks takes and keeps
// blocks itself: it never inherits the pool's lock held. Enough blocks are
// kept first that nobody calls the C library's allocator meanwhile; under
// AddressSanitizer even the size of a block of that size takes a lock of its
// runtime, which a child may inherit held: the test runs in the other builds.
TEST(Allocator, AForkedChildUsesTheKeptBlocks)
{
    TAVTEST_FORKS_BESIDE_THREADS();
    const unsigned size = static_cast<unsigned>(2 * Allocator::kKeepFrom);
    tavprn::alloc::KeptBlocks holder;
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 8; ++i)
        blocks.push_back(Allocator::alloc(size));
    for (unsigned char* block : blocks)
        Allocator::dealloc(block);
    std::atomic<bool> stop{false};
    std::vector<std::thread> jobs;
    for (int t = 0; t < 3; ++t)
        jobs.emplace_back([&stop, size] {
            while (!stop)
                Allocator::dealloc(Allocator::alloc(size));
        });
    int failed = 0;
    for (int i = 0; i < 40; ++i) {
        const pid_t pid = tavtest::forkChild();
        if (pid == 0) {
            ::alarm(10); // a child stuck on the lock dies instead
            unsigned char* first = Allocator::alloc(size);
            unsigned char* second = Allocator::alloc(size);
            Allocator::dealloc(first);
            Allocator::dealloc(second);
            ::_exit(first != nullptr && second != nullptr ? 0 : 1);
        }
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failed;
    }
    stop = true;
    for (std::thread& job : jobs)
        job.join();
    EXPECT_EQ(failed, 0);
}
