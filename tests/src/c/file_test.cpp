// The exported whole-file helpers.
#include "src/utils/FileUtils.h"
#include "support/LogCapture.h"
#include "support/PlantedPaths.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_io.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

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
