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
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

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

// A lock someone else holds on the file (any reader may take one) fails the
// write after a bounded wait, with an error line, and the file stays as it
// was; once it is given back the write goes through.
TEST(FileHelpers, AWriteWaitsForAHeldLockOnlySoLong)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("held.txt");
    ASSERT_EQ(tavrel_file_write(path.c_str(), "old", 3), 0);
    const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    tavtest::LogCapture log(TAVREL_LOG_ERROR);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(tavrel_file_write(path.c_str(), "new", 3), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(tavrel::FileUtils::kWriteLockWaitMs));
    EXPECT_EQ(log.linesWith("3|"), std::vector<std::string>{"3|Failed to write file " + path +
                                                            ": another writer has held it locked for 2000 ms"});
    EXPECT_EQ(tavtest::readAll(path), "old");
    ::close(holder);
    EXPECT_EQ(tavrel_file_write(path.c_str(), "new", 3), 0);
    EXPECT_EQ(tavtest::readAll(path), "new");
}
