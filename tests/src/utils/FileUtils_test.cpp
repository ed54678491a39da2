#include "src/utils/FileUtils.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using tavrel::FileUtils;

namespace {

std::string binarySample(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return bytes;
}

} // namespace

TEST(FileUtils, WriteThenReadBothFormsKeepEveryByte)
{
    tavtest::TempDir dir;
    // Larger than one read chunk, with NUL and high bytes.
    const std::string bytes = binarySample(200003);
    const std::string path = dir.file("blob.bin");
    ASSERT_TRUE(FileUtils::writeFile(path, bytes.data(), bytes.size()));

    std::vector<char> vec{'o', 'l', 'd'};
    ASSERT_TRUE(FileUtils::readFile(path, &vec));
    EXPECT_EQ(std::string(vec.begin(), vec.end()), bytes);

    char* array = nullptr;
    unsigned long size = 0;
    ASSERT_TRUE(FileUtils::readFile(path, &array, &size));
    std::unique_ptr<char[]> owned(array);
    ASSERT_EQ(size, bytes.size());
    EXPECT_EQ(std::string(array, size), bytes);
}

TEST(FileUtils, WritingTruncatesAnExistingFile)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("t.txt");
    ASSERT_TRUE(FileUtils::writeFile(path, std::string("a longer first text")));
    ASSERT_TRUE(FileUtils::writeFile(path, std::string("short")));
    EXPECT_EQ(tavtest::readAll(path), "short");

    std::unique_ptr<std::ofstream> stream(FileUtils::openFile(path));
    ASSERT_TRUE(stream && stream->good());
    *stream << "x";
    stream.reset();
    EXPECT_EQ(tavtest::readAll(path), "x");
}

TEST(FileUtils, EmptyFileReadsAsEmpty)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("empty");
    ASSERT_TRUE(FileUtils::writeFile(path, std::string()));

    std::vector<char> vec{'x'};
    ASSERT_TRUE(FileUtils::readFile(path, &vec));
    EXPECT_TRUE(vec.empty());

    char* array = nullptr;
    unsigned long size = 99;
    ASSERT_TRUE(FileUtils::readFile(path, &array, &size));
    std::unique_ptr<char[]> owned(array);
    EXPECT_NE(array, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(FileUtils, FailuresLeaveOutputsUnchanged)
{
    tavtest::TempDir dir;
    const std::string missing = dir.file("missing");
    std::vector<char> vec{'k', 'e', 'e', 'p'};
    EXPECT_FALSE(FileUtils::readFile(missing, &vec));
    EXPECT_EQ(std::string(vec.begin(), vec.end()), "keep");
    EXPECT_FALSE(FileUtils::readFile(missing, static_cast<std::vector<char>*>(nullptr)));

    char* array = nullptr;
    unsigned long size = 7;
    EXPECT_FALSE(FileUtils::readFile(missing, &array, &size));
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(size, 7u);
    ASSERT_TRUE(FileUtils::writeFile(dir.file("f"), std::string("abc")));
    EXPECT_FALSE(FileUtils::readFile(dir.file("f"), nullptr, &size));
    EXPECT_FALSE(FileUtils::readFile(dir.file("f"), &array, nullptr));

    const std::string noFolder = dir.file("no/such/folder/file");
    EXPECT_FALSE(FileUtils::writeFile(noFolder, std::string("abc")));
    EXPECT_FALSE(FileUtils::writeFile(noFolder, "abc", 3));
    EXPECT_FALSE(FileUtils::writeFile(dir.file("g"), nullptr, 3));
    std::unique_ptr<std::ofstream> stream(FileUtils::openFile(noFolder));
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->fail());
}
