#include "src/utils/FileUtils.h"

#include "support/PrivateRoot.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <iterator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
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
}

// A file at a caller's path is written as opening it for writing would: a
// regular file in place (its links, mode and name kept, nothing else made in
// the folder), or a new one with 0666 less the umask; a link, a FIFO or a
// folder is refused with its errno and never opened.
TEST(FileUtils, CallerFilesAreWrittenInPlaceAndOnlyWhenRegular)
{
    tavtest::TempDir dir;
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    const mode_t oldMask = ::umask(027);
    const std::string path = dir.file("out.txt");
    ASSERT_TRUE(FileUtils::writeFile(path, std::string("first")));
    EXPECT_EQ(tavtest::pathMode(path).mode, 0640);
    ::umask(oldMask);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_EQ(::link(path.c_str(), dir.file("twin.txt").c_str()), 0);
    ASSERT_TRUE(FileUtils::writeFile(path, std::string("second")));
    EXPECT_EQ(tavtest::pathMode(path).mode, 0600) << "a private file stays private";
    EXPECT_EQ(tavtest::readAll(dir.file("twin.txt")), "second") << "a hard link sees the new content";
    EXPECT_EQ(names(), (std::vector<std::string>{"out.txt", "twin.txt"}));

    // A name of 250 bytes, nearly as long as a folder takes.
    const std::string longName = dir.file(std::string(250, 'n'));
    ASSERT_TRUE(FileUtils::writeFile(longName, std::string("long")));
    ASSERT_TRUE(FileUtils::writeFile(longName, std::string("longer")));
    EXPECT_EQ(tavtest::readAll(longName), "longer");

    // A folder, a link, a FIFO (even one with a reader): refused with their
    // errno, never opened.
    ASSERT_EQ(::symlink(dir.file("victim").c_str(), dir.file("link").c_str()), 0);
    errno = 0;
    EXPECT_FALSE(FileUtils::writeFile(dir.file("link"), std::string("x")));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_FALSE(tavtest::exists(dir.file("victim")));
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const int reader = ::open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(FileUtils::writeFile(dir.file("fifo"), std::string("x")));
    EXPECT_EQ(errno, EINVAL);
    char byte = 0;
    EXPECT_EQ(::read(reader, &byte, 1), 0) << "the FIFO had no writer";
    ::close(reader);
    EXPECT_FALSE(FileUtils::writeFile(dir.path(), std::string("x")));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(FileUtils::writeFile(dir.file("ends/"), std::string("x")));

    // The library's own files: whatever is at the path is replaced, 0660.
    ASSERT_TRUE(FileUtils::replaceFile(dir.file("link"), "own", 3));
    EXPECT_EQ(tavtest::readAll(dir.file("link")), "own");
    EXPECT_EQ(tavtest::pathMode(dir.file("link")).mode, 0660);
    EXPECT_FALSE(tavtest::exists(dir.file("victim")));
    {
        // Not committed: the old bytes stay and the new file goes.
        FileUtils::ReplacingFile file(dir.file("link"));
        ASSERT_TRUE(file.write("new", 3));
    }
    EXPECT_EQ(tavtest::readAll(dir.file("link")), "own");
    EXPECT_EQ(names().size(), 5u);
}

// Whose file it is and who may write it decide as they do for an open: a
// caller writes a file it may write in a folder it may not, never one it may
// not write, and root writing a user's file leaves it the user's.
TEST(FileUtils, CallerFilesKeepTheirOwnerAndRights)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "writing as another user needs root";
    constexpr uid_t kUser = 65534;
    // 0 when `write` succeeded as kUser, else its errno.
    const auto asUser = [&](const std::function<bool()>& write) {
        return tavtest::runInChild([&] {
            if (::setgid(kUser) != 0 || ::setuid(kUser) != 0)
                return 200;
            errno = 0;
            return write() ? 0 : errno;
        });
    };
    tavtest::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0); // root's: no one else makes a name here
    const std::string shared = dir.file("shared.txt");
    ASSERT_TRUE(tavtest::writeText(shared, "old"));
    ASSERT_EQ(::chmod(shared.c_str(), 0666), 0);
    EXPECT_EQ(asUser([&] { return FileUtils::writeFile(shared, std::string("from the user")); }), 0);
    EXPECT_EQ(tavtest::readAll(shared), "from the user");
    struct stat st {};
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(asUser([&] { return FileUtils::writeFile(dir.file("new.txt"), std::string("x")); }), EACCES);

    // The user's own folder: a file it may only read stays as it is.
    const std::string own = dir.file("own");
    ASSERT_EQ(::mkdir(own.c_str(), 0755), 0);
    ASSERT_EQ(::chown(own.c_str(), kUser, kUser), 0);
    const std::string readOnly = own + "/read-only.txt";
    ASSERT_TRUE(tavtest::writeText(readOnly, "keep"));
    ASSERT_EQ(::chown(readOnly.c_str(), kUser, kUser), 0);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    EXPECT_EQ(asUser([&] { return FileUtils::writeFile(readOnly, std::string("lost")); }), EACCES);
    EXPECT_EQ(tavtest::readAll(readOnly), "keep");

    // Root writing the user's private file.
    const std::string theirs = own + "/theirs.txt";
    ASSERT_TRUE(tavtest::writeText(theirs, "old"));
    ASSERT_EQ(::chown(theirs.c_str(), kUser, kUser), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0600), 0);
    ASSERT_TRUE(FileUtils::writeFile(theirs, std::string("from root")));
    ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kUser);
    EXPECT_EQ(st.st_gid, kUser);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(asUser([&] { return FileUtils::writeFile(theirs, std::string("the user's again")); }), 0);
    EXPECT_EQ(tavtest::readAll(theirs), "the user's again");
}

// An existing file is opened with O_CREAT, so the kernel's protection of
// sticky world-writable folders applies: every open for writing a caller's
// file carries it (a child whose write opens without it fail), and where
// that protection is on, root is refused a file another user planted in such
// a folder.
TEST(FileUtils, CallerFilesAreOpenedAsTheKernelGuardsSharedFolders)
{
    tavtest::TempDir dir;
    const std::string existing = dir.file("existing.txt");
    ASSERT_TRUE(tavtest::writeText(existing, "old"));
    constexpr int kRefused = ENOTUNIQ; // what the child's opens without O_CREAT answer
    const int status = tavtest::runInChild([&] {
        // openat(dirfd, path, flags): writing opens lacking O_CREAT fail.
        struct sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 4),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[2])),
            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_WRONLY | O_RDWR, 0, 2),
            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_CREAT, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | kRefused),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const struct sock_fprog program {static_cast<unsigned short>(std::size(filter)), filter};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            return 200;
        if (::open(existing.c_str(), O_WRONLY | O_CLOEXEC) >= 0 || errno != kRefused)
            return 201;
        if (!FileUtils::writeFile(existing, std::string("new")))
            return errno == kRefused ? 1 : 2;
        return FileUtils::writeFile(dir.file("made.txt"), std::string("made")) ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(tavtest::readAll(existing), "new");
    EXPECT_EQ(tavtest::readAll(dir.file("made.txt")), "made");

    // The kernel's side, where it is on (fs.protected_regular is no
    // namespace's own: a test cannot switch it).
    const std::string protectedRegular = tavtest::readAll("/proc/sys/fs/protected_regular");
    if (::geteuid() != 0 || protectedRegular.empty() || protectedRegular[0] == '0')
        return;
    const std::string shared = dir.file("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string planted = shared + "/card.prn";
    ASSERT_TRUE(tavtest::writeText(planted, "planted"));
    ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(planted.c_str(), 0666), 0);
    errno = 0;
    EXPECT_FALSE(FileUtils::writeFile(planted, std::string("track data")));
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(tavtest::readAll(planted), "planted");
}

// A file bind-mounted at the path is written like any other; a full disk
// leaves the old file as it was; a write that fails once the file changed
// leaves no part of the new bytes.
TEST(FileUtils, CallerFilesOnMountsAndFullDisks)
{
    tavtest::PrivateRootOptions options;
    options.etcPrintersBytes = 256 * 1024;
    tavtest::inPrivateRoot(
        [] {
            tavtest::TempDir dir;
            const std::string source = dir.file("source.txt");
            const std::string mounted = dir.file("mounted.txt");
            ASSERT_TRUE(tavtest::writeText(source, "source"));
            ASSERT_TRUE(tavtest::writeText(mounted, "covered"));
            ASSERT_EQ(::mount(source.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr), 0);
            EXPECT_TRUE(FileUtils::writeFile(mounted, std::string("through the mount"))) << std::strerror(errno);
            EXPECT_EQ(tavtest::readAll(source), "through the mount");
            ASSERT_EQ(::umount(mounted.c_str()), 0);

            const std::string small = "/etc/printers/small.txt";
            ASSERT_TRUE(tavtest::writeText(small, "old content"));
            const std::string tooLarge(1024 * 1024, 'x');
            EXPECT_FALSE(FileUtils::writeFile(small, tooLarge));
            EXPECT_EQ(errno, ENOSPC);
            EXPECT_EQ(tavtest::readAll(small), "old content");
            EXPECT_FALSE(FileUtils::writeFile("/etc/printers/new.txt", tooLarge));
            EXPECT_FALSE(tavtest::exists("/etc/printers/new.txt"));

            // Past the file size limit, on tmpfs and on the folder's own file
            // system: refused before the old content changes, whatever the
            // file system; up to the limit written.
            for (const std::string& folder : {dir.path(), std::string("/etc/printers")}) {
                SCOPED_TRACE(folder);
                const std::string limited = folder + "/limited.txt";
                ASSERT_TRUE(tavtest::writeText(limited, "old content"));
                const int status = tavtest::runInChild([&] {
                    ::signal(SIGXFSZ, SIG_IGN);
                    const struct rlimit limit {16384, 16384};
                    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                        return 200;
                    const std::string past(16385, 'y');
                    const bool old = FileUtils::writeFile(limited, past);
                    const int oldError = errno;
                    const bool made = FileUtils::writeFile(folder + "/made.txt", past);
                    const bool atLimit = FileUtils::writeFile(folder + "/at-limit.txt", past.substr(1));
                    return !old && oldError == EFBIG && !made && atLimit ? 0 : 1;
                });
                EXPECT_EQ(status, 0);
                EXPECT_EQ(tavtest::readAll(limited), "old content");
                EXPECT_FALSE(tavtest::exists(folder + "/made.txt"));
                EXPECT_EQ(tavtest::readAll(folder + "/at-limit.txt").size(), 16384u);
            }
        },
        options);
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

// Files and folders made for this user alone (or a given group) get exactly
// their mode whatever the umask, never through a link; an existing file
// keeps its mode.
TEST(FileUtils, CreatedFilesAndFoldersTakeExactlyTheirMode)
{
    tavtest::TempDir dir;
    const mode_t oldMask = ::umask(022);
    using Creation = FileUtils::Creation;
    const auto modeOf = [](const std::string& path) { return tavtest::pathMode(path).mode; };

    for (Creation how : {Creation::New, Creation::Append, Creation::Truncate}) {
        const std::string path = dir.file("f" + std::to_string(static_cast<int>(how)));
        const int fd = FileUtils::createFile(path, 0600, how);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        ::close(fd);
        EXPECT_EQ(modeOf(path), 0600);
    }
    const int shared = FileUtils::createFile(dir.file("shared"), 0660, Creation::New, 4242);
    ASSERT_GE(shared, 0);
    ::close(shared);
    EXPECT_EQ(tavtest::pathMode(dir.file("shared")).gid, 4242);
    EXPECT_EQ(modeOf(dir.file("shared")), 0660);

    // An existing file: refused as new, else kept with its mode (and content
    // when appended to).
    ASSERT_TRUE(tavtest::writeText(dir.file("kept"), "old"));
    ASSERT_EQ(0, ::chmod(dir.file("kept").c_str(), 0644));
    const char* step = nullptr;
    EXPECT_EQ(FileUtils::createFile(dir.file("kept"), 0600, Creation::New, -1, &step), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_STREQ(step, "create");
    int fd = FileUtils::createFile(dir.file("kept"), 0600, Creation::Append);
    ASSERT_TRUE(fd >= 0 && FileUtils::writeAll(fd, std::string("+new")));
    ::close(fd);
    EXPECT_EQ(tavtest::readAll(dir.file("kept")), "old+new");
    fd = FileUtils::createFile(dir.file("kept"), 0600, Creation::Truncate);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(tavtest::readAll(dir.file("kept")), "");
    EXPECT_EQ(modeOf(dir.file("kept")), 0644);

    // A link (even a dangling one), a FIFO and a folder are never taken.
    ASSERT_TRUE(tavtest::writeText(dir.file("victim"), "safe"));
    ASSERT_EQ(0, ::symlink(dir.file("victim").c_str(), dir.file("link").c_str()));
    ASSERT_EQ(0, ::symlink(dir.file("nowhere").c_str(), dir.file("dangling").c_str()));
    ASSERT_EQ(0, ::mkfifo(dir.file("fifo").c_str(), 0600));
    for (Creation how : {Creation::New, Creation::Append, Creation::Truncate})
        for (const char* name : {"link", "dangling", "fifo", ""})
            EXPECT_EQ(FileUtils::createFile(dir.file(name), 0600, how), -1) << name;
    EXPECT_EQ(tavtest::readAll(dir.file("victim")), "safe");
    EXPECT_FALSE(tavtest::exists(dir.file("nowhere")));

    // Folders, one or all missing ones of a path.
    EXPECT_TRUE(FileUtils::createFolders(dir.file("a/b/c"), 0700));
    for (const char* name : {"a", "a/b", "a/b/c"})
        EXPECT_EQ(modeOf(dir.file(name)), 0700) << name;
    EXPECT_TRUE(FileUtils::createFolder(dir.file("g"), 0770, 4242));
    EXPECT_EQ(modeOf(dir.file("g")), 0770);
    EXPECT_EQ(tavtest::pathMode(dir.file("g")).gid, 4242);
    EXPECT_TRUE(FileUtils::createFolder(dir.file("a"), 0777)); // exists: unchanged
    EXPECT_EQ(modeOf(dir.file("a")), 0700);
    EXPECT_FALSE(FileUtils::createFolder(dir.file("none/x"), 0700, -1, &step));
    EXPECT_STREQ(step, "create");
    ::umask(oldMask);
}
