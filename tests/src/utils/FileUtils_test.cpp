#include "src/utils/FileUtils.h"

#include "support/PrivateRoot.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// The capped, non-blocking, regular-only reader: what it takes and refuses.
TEST(FileUtils, ReadRegularFileTakesOnlyRegularFilesWithinTheCap)
{
    tavtest::TempDir dir;
    ASSERT_TRUE(FileUtils::writeFile(dir.file("ten"), std::string("0123456789")));
    ASSERT_EQ(0, ::symlink(dir.file("ten").c_str(), dir.file("link").c_str()));
    ASSERT_EQ(0, ::mkfifo(dir.file("fifo").c_str(), 0600)); // no writer: a blocking open would hang
    ASSERT_EQ(0, ::mkdir(dir.file("folder").c_str(), 0700));

    struct Case {
        const char* name;
        std::size_t cap;
        bool follow;
        int error; // 0: read
    } cases[] = {
        {"ten", 10, false, 0},           {"ten", FileUtils::kNoSizeCap, false, 0},
        {"ten", 9, false, EFBIG},        {"ten", 0, false, EFBIG},
        {"link", 100, false, ELOOP},     {"link", 100, true, 0},
        {"fifo", 100, false, EINVAL},    {"folder", 100, false, EINVAL},
        {"missing", 100, false, ENOENT},
    };
    for (const Case& c : cases) {
        std::string out = "keep";
        errno = 0;
        const bool ok = FileUtils::readRegularFile(dir.file(c.name), out, c.cap, c.follow);
        EXPECT_EQ(ok, c.error == 0) << c.name << " cap " << c.cap;
        if (c.error == 0) {
            EXPECT_EQ(out, "0123456789") << c.name;
        } else {
            EXPECT_EQ(errno, c.error) << c.name << " cap " << c.cap;
            EXPECT_EQ(out, "keep") << c.name;
        }
    }
    std::string empty = "x";
    ASSERT_TRUE(FileUtils::writeFile(dir.file("empty"), std::string()));
    EXPECT_TRUE(FileUtils::readRegularFile(dir.file("empty"), empty, 0));
    EXPECT_EQ(empty, "");
}

// The debug-file opener in a folder others may write to: created 0600
// whatever the umask, appended or emptied, never through a link, never a file
// of another user, never a FIFO.
TEST(FileUtils, DebugFilesAreOwnRegularFilesReachedWithoutLinks)
{
    using How = FileUtils::DebugOpen;
    tavtest::TempDir dir;
    const mode_t oldMask = ::umask(0);
    auto writeVia = [](const std::string& path, How how, const std::string& text) {
        const int fd = FileUtils::openDebugFile(path, how);
        if (fd < 0)
            return false;
        const bool ok = FileUtils::writeAll(fd, text.data(), text.size());
        ::close(fd);
        return ok;
    };

    const std::string file = dir.file("copy.prn");
    ASSERT_TRUE(writeVia(file, How::Append, "ab"));
    EXPECT_EQ(tavtest::pathMode(file).mode, 0600);
    ASSERT_TRUE(writeVia(file, How::Append, "cd"));
    EXPECT_EQ(tavtest::readAll(file), "abcd");
    ASSERT_TRUE(writeVia(file, How::Truncate, "e"));
    EXPECT_EQ(tavtest::readAll(file), "e");
    ASSERT_TRUE(writeVia(file, How::AppendExisting, "f"));
    EXPECT_EQ(tavtest::readAll(file), "ef");
    ::umask(oldMask);

    // Never created by AppendExisting.
    EXPECT_FALSE(writeVia(dir.file("absent"), How::AppendExisting, "x"));
    EXPECT_FALSE(tavtest::exists(dir.file("absent")));

    // A link at the file or at the folder, a FIFO, another user's file.
    ASSERT_TRUE(FileUtils::writeFile(dir.file("victim"), std::string("safe")));
    ASSERT_EQ(0, ::symlink(dir.file("victim").c_str(), dir.file("link").c_str()));
    ASSERT_EQ(0, ::mkdir(dir.file("real").c_str(), 0700));
    ASSERT_EQ(0, ::symlink(dir.file("real").c_str(), dir.file("linkedFolder").c_str()));
    ASSERT_EQ(0, ::mkfifo(dir.file("fifo").c_str(), 0600));
    ASSERT_TRUE(FileUtils::writeFile(dir.file("theirs"), std::string("theirs")));
    ASSERT_EQ(0, ::chown(dir.file("theirs").c_str(), ::geteuid() + 1000, ::getegid()));
    for (How how : {How::Append, How::Truncate, How::AppendExisting}) {
        for (const char* name : {"link", "linkedFolder/new", "fifo", "theirs", "", "."}) {
            EXPECT_FALSE(writeVia(dir.file(name), how, "x")) << name;
        }
    }
    EXPECT_EQ(tavtest::readAll(dir.file("victim")), "safe");
    EXPECT_EQ(tavtest::readAll(dir.file("theirs")), "theirs");
    EXPECT_FALSE(tavtest::exists(dir.file("real/new")));

    // Removal: only an own regular file, never through a link.
    for (const char* name : {"link", "linkedFolder/x", "fifo", "theirs", "real", "missing"})
        EXPECT_FALSE(FileUtils::removeDebugFile(dir.file(name))) << name;
    ASSERT_TRUE(FileUtils::writeFile(dir.file("real/x"), std::string("x")));
    EXPECT_FALSE(FileUtils::removeDebugFile(dir.file("linkedFolder/x")));
    EXPECT_TRUE(tavtest::exists(dir.file("real/x")));
    EXPECT_TRUE(tavtest::exists(dir.file("victim")));
    EXPECT_TRUE(tavtest::exists(dir.file("theirs")));
    EXPECT_TRUE(FileUtils::removeDebugFile(file));
    EXPECT_FALSE(tavtest::exists(file));
}
