// The exported whole-file helpers.
#include "src/utils/FileUtils.h"
#include "support/LogCapture.h"
#include "support/PlantedPaths.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_io.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

TEST(FileHelpers, WriteReadFree)
{
    tavtest::LogCapture log(TAVREL_LOG_DEBUG);
    tavtest::TempDir dir;
    const std::string path = dir.file("data.bin");
    const std::string bytes("a\0b\xff", 4);
    EXPECT_EQ(tavrel_file_write(path.c_str(), bytes.data(), bytes.size()), 0);
    char* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(tavrel_file_read(path.c_str(), &data, &size), 0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, size), bytes);
    tavrel_file_free(data);

    // An empty file reads as 0 bytes; an empty write makes one.
    const std::string empty = dir.file("empty");
    EXPECT_EQ(tavrel_file_write(empty.c_str(), nullptr, 0), 0);
    EXPECT_EQ(tavrel_file_read(empty.c_str(), &data, &size), 0);
    EXPECT_EQ(size, 0u);
    tavrel_file_free(data);
    tavrel_file_free(nullptr);

    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "7|tavrel_file_write(filename=PTR, data=PTR, size=4)");
    EXPECT_EQ(lines[1], "7|tavrel_file_read(filename=" + path + ", data=PTR, size=PTR)");
    EXPECT_EQ(lines[2], "7|tavrel_file_free(p=PTR)");
    EXPECT_EQ(lines[6], "7|tavrel_file_free(p=PTR)");
}

// A file is written where the caller says and nowhere else, whole or not at
// all.
TEST(FileHelpers, WriteRefusesPlantedPaths)
{
    tavtest::TempDir dir;
    tavtest::expectPlantedPathsRefused(dir, [](const std::string& path) {
        return tavrel_file_write(path.c_str(), "data", 4) == 0;
    });
}

TEST(FileHelpers, FailuresLeaveTheOutputsAlone)
{
    tavtest::TempDir dir;
    char marker = 'm';
    char* data = &marker;
    size_t size = 77;
    EXPECT_EQ(tavrel_file_read(dir.file("missing").c_str(), &data, &size), -1);
    EXPECT_EQ(data, &marker);
    EXPECT_EQ(size, 77u);
    // Only a regular file of bounded size: a folder, a FIFO (never waited
    // for), a device without end, and a file past the cap are refused.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const std::string big = dir.file("big");
    ASSERT_EQ(tavrel_file_write(big.c_str(), "x", 1), 0);
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(tavrel::FileUtils::kMaxWholeFileBytes) + 1), 0);
    for (const std::string& path : {dir.path(), dir.file("fifo"), std::string("/dev/zero"), big})
        EXPECT_EQ(tavrel_file_read(path.c_str(), &data, &size), -1) << path;
    EXPECT_EQ(tavrel_file_read(nullptr, &data, &size), -1);
    EXPECT_EQ(tavrel_file_read(dir.file("x").c_str(), nullptr, &size), -1);
    EXPECT_EQ(tavrel_file_read(dir.file("x").c_str(), &data, nullptr), -1);
    EXPECT_EQ(data, &marker);

    EXPECT_EQ(tavrel_file_write(nullptr, "abc", 3), -1);
    EXPECT_EQ(tavrel_file_write(dir.file("nodata").c_str(), nullptr, 3), -1);
    EXPECT_EQ(tavrel_file_write(dir.file("no/such/folder").c_str(), "abc", 3), -1);
    EXPECT_FALSE(tavtest::exists(dir.file("nodata")));
}

// Two writers of one path at once: the file ends with one writer's bytes,
// whole (a longer write never mixed with, nor cut by, a shorter one).
TEST(FileHelpers, WritersOfOnePathLeaveOneWritersBytes)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("shared.bin");
    const std::string a(300000, 'A');
    const std::string b(100000, 'B');
    for (int round = 0; round < 40; ++round) {
        std::atomic<int> ready{0};
        const auto writer = [&](const std::string& bytes) {
            ++ready;
            while (ready.load() < 2) {
            }
            EXPECT_EQ(tavrel_file_write(path.c_str(), bytes.data(), bytes.size()), 0);
        };
        std::thread first(writer, std::cref(a));
        std::thread second(writer, std::cref(b));
        first.join();
        second.join();
        const std::string left = tavtest::readAll(path);
        ASSERT_TRUE(left == a || left == b) << "round " << round << ": " << left.size() << " bytes, starting with "
                                            << left.substr(0, 1);
    }
}

// A lock someone else holds on the file fails a write (any reader may take
// one) and a read (a writer's) after a bounded wait, with an error line; the
// file stays as it was, and once the lock is given back both go through.
TEST(FileHelpers, AReadOrWriteWaitsForAHeldLockOnlySoLong)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("held.txt");
    struct Case {
        const char* name;
        int lock;
        std::function<int()> call;
        std::string line;
    };
    const Case cases[] = {
        {"write", LOCK_SH, [&] { return tavrel_file_write(path.c_str(), "new", 3); },
         "3|Failed to write file " + path + ": another writer has held it locked for 2000 ms"},
        {"read", LOCK_EX,
         [&] {
             char* data = nullptr;
             size_t size = 0;
             const int rc = tavrel_file_read(path.c_str(), &data, &size);
             const bool same = rc != 0 || std::string(data, size) == "new";
             tavrel_file_free(data);
             return same ? rc : 1;
         },
         "3|Failed to read file " + path + ": a writer has held it locked for 2000 ms"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(tavrel_file_write(path.c_str(), c.lock == LOCK_SH ? "old" : "new", 3), 0);
        const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, c.lock), 0);
        tavtest::LogCapture log(TAVREL_LOG_ERROR);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.call(), -1) << c.name;
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(tavrel::FileUtils::kLockWaitMs))
            << c.name;
        EXPECT_EQ(log.linesWith("3|"), std::vector<std::string>{c.line});
        EXPECT_EQ(tavtest::readAll(path), c.lock == LOCK_SH ? "old" : "new") << c.name;
        ::close(holder);
        EXPECT_EQ(c.call(), 0) << c.name;
        EXPECT_EQ(tavtest::readAll(path), "new") << c.name;
    }
}

// A file another writer rewrites over and over, alternately 1 MiB of 'A' and
// 3 MiB of 'B': every read gets one writer's bytes, whole.
TEST(FileHelpers, ReadsOfAFileBeingRewrittenGetOneWritersBytes)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("rewritten.bin");
    const std::string a(std::size_t{1} << 20, 'A');
    const std::string b(std::size_t{3} << 20, 'B');
    ASSERT_EQ(tavrel_file_write(path.c_str(), a.data(), a.size()), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    std::thread writer([&] {
        for (int i = 1; !stop; ++i) {
            const std::string& bytes = i % 2 != 0 ? b : a;
            EXPECT_EQ(tavrel_file_write(path.c_str(), bytes.data(), bytes.size()), 0);
            ++writes;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int others = 0;
    for (int i = 0; i < 100; ++i) {
        // Each read meets the writer at another moment of its rewrite.
        while (writes < i / 2)
            std::this_thread::yield();
        char* data = nullptr;
        size_t size = 0;
        EXPECT_EQ(tavrel_file_read(path.c_str(), &data, &size), 0);
        const std::string read(data != nullptr ? std::string(data, size) : std::string());
        tavrel_file_free(data);
        if (read != a && read != b)
            ++others;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(others, 0) << "reads of bytes neither writer wrote, of 100";
}

// A child forked while a thread of its parent reads or writes a file keeps
// no lock on it: the child holds no descriptor of the file, its own write of
// the path goes through (once the parent's thread is done), and so does the
// parent's next write while the child lives on, idle. The fork comes while
// the thread waits for a lock held here, its file open, so that the thread
// then takes the lock after the fork.
TEST(FileHelpers, AChildForkedWhileAFileIsReadOrWrittenKeepsNoLock)
{
    TAVTEST_FORKS_BESIDE_THREADS();
    tavtest::TempDir dir;
    const std::string path = dir.file("large.bin");
    const std::string large(std::size_t{8} << 20, 'L');
    struct Case {
        const char* name;
        int held; ///< the lock held here meanwhile
        std::function<bool()> call;
    };
    const Case cases[] = {
        {"a write", LOCK_SH, [&] { return tavrel_file_write(path.c_str(), large.data(), large.size()) == 0; }},
        {"a read", LOCK_EX,
         [&] {
             char* data = nullptr;
             size_t size = 0;
             const bool read = tavrel_file_read(path.c_str(), &data, &size) == 0 && size == 1;
             tavrel_file_free(data);
             return read;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(tavrel_file_write(path.c_str(), "x", 1), 0);
        const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, c.held), 0);
        std::thread other([&] { EXPECT_TRUE(c.call()); });
        while (tavrel::FileUtils::lockingFiles() == 0)
            std::this_thread::yield();
        int toChild[2];
        int fromChild[2];
        ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
        const pid_t pid = tavtest::forkChild();
        if (pid == 0) {
            ::alarm(30);
            ::close(toChild[1]);
            ::close(holder); // the test's own lock, given back by the parent
            const bool kept = tavtest::contains(tavtest::openDescriptorTargets(), path) ||
                              tavrel::FileUtils::lockingFiles() != 0;
            char go = 0;
            (void)!::read(toChild[0], &go, 1); // once the parent's thread is done
            const char report = kept ? 'k' : tavrel_file_write(path.c_str(), "child", 5) == 0 ? 'y' : 'n';
            char idle = 0;
            if (::write(fromChild[1], &report, 1) == 1)
                (void)!::read(toChild[0], &idle, 1); // until the parent is done
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        // The lock here is given back once both processes closed it: the
        // thread takes it and ends before the child writes, so that a read
        // sees the bytes the parent wrote.
        ::close(holder);
        other.join();
        const char go = 'g';
        EXPECT_EQ(::write(toChild[1], &go, 1), 1);
        char report = 0;
        EXPECT_EQ(::read(fromChild[0], &report, 1), 1);
        EXPECT_EQ(report, 'y') << "the child's write ('k': the child kept the file open)";
        EXPECT_EQ(tavrel_file_write(path.c_str(), "parent", 6), 0);
        EXPECT_TRUE(tavtest::readAll(path) == "parent") << "the file left as it was";
        for (const int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
            ::close(fd);
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}
