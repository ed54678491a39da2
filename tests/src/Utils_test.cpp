/*
 * Tests the Utils helpers: errno text, creating empty files and folders with a fixed mode and
 * group, creating links to folders, and hex conversion both ways. Cases that check log output run
 * their calls through logOf. logOf uses a child process whose library log goes to a fresh file at
 * trace level with the pattern "%q|%t", so each line reads as a level letter, a bar and the text,
 * and those log settings never reach this process. spareGroup lets a root run see that the group
 * was really set. CreationMask pins the umask for one case.
 */
#include "src/Utils.h"

#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using tavrel::Utils;

namespace {

/// Runs `body` in a child with the library's log at trace level; answers the log lines.
std::vector<std::string> logOf(const tavtest::TempDir& dir, const std::function<int()>& body, int expectedExit = 0)
{
    // The old log is removed first, so the lines read back come only from this run.
    const std::string log = dir.file("utils.log");
    ::unlink(log.c_str());
    // The child's exit code is the body's own verdict. Bodies return 0 on the expected outcome and
    // other numbers to tell which step went wrong.
    EXPECT_EQ(expectedExit, tavtest::runInChild([&] {
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_TRACE);
        _tavrel_log_set_pattern("%q|%t");
        return body();
    }));
    return tavtest::readLines(log);
}

/// A group other than the process's own when we may use one (root), else our own.
gid_t spareGroup()
{
    // As root, an offset group id differs from the process's own, so a matching st_gid proves the
    // helper set the group. Otherwise the own group is used, so the gid checks still hold.
    return ::geteuid() == 0 ? ::getgid() + 4242 : ::getgid();
}

struct stat statOf(const std::string& path, bool follow = true)
{
    // Zero-initialised because the stat or lstat result is ignored. A failed call leaves st_mode
    // 0, which fails the S_ISREG, S_ISDIR and mode checks instead of reading garbage.
    struct stat st {};
    (follow ? ::stat : ::lstat)(path.c_str(), &st);
    return st;
}

void writeText(const std::string& path, const std::string& text)
{
    // "wb" creates or truncates. ASSERT_NE in a void function returns early, so fwrite never sees
    // a null FILE.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

/// The file creation mask for one case; the process's own comes back after it.
class CreationMask {
public:
    // umask returns the previous mask, which is kept so the destructor can put it back. Copying is
    // deleted so the restore happens exactly once.
    explicit CreationMask(mode_t mask) : _old(::umask(mask)) {}
    ~CreationMask() { ::umask(_old); }
    CreationMask(const CreationMask&) = delete;
    CreationMask& operator=(const CreationMask&) = delete;

private:
    mode_t _old;
};

} // namespace

TEST(UtilsText, StderrorIsTheMessageOfErrno)
{
    // stderror must give the same text as strerror for the current errno and leave errno as it
    // was.
    errno = ENOENT;
    EXPECT_EQ(Utils::stderror(), std::strerror(ENOENT));
    EXPECT_EQ(errno, ENOENT);
    // setFileAcls is expected to report success even for a path that does not exist.
    EXPECT_TRUE(Utils::setFileAcls("/any/path"));
}

TEST(UtilsFiles, CreateEmptyFileWithModeAndGroup)
{
    tavtest::TempDir dir;
    // Under umask 077 a mode taken only from open or mkdir would lose its group bits. Expecting
    // 0660 shows the helper sets the mode regardless of the mask.
    const CreationMask mask(077); // the mode does not depend on the creation mask
    const std::string path = dir.file("Settings.tavopt");
    ASSERT_TRUE(Utils::createEmptyFile(path, spareGroup()));
    const struct stat st = statOf(path);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(st.st_gid, spareGroup());
    EXPECT_EQ(st.st_size, 0);
}

// An existing file and folder count as success. Both calls return true and write no log line, and
// the content, mode 0604, group and folder mode 0705 all stay as they were.
TEST(UtilsFiles, ExistingPathsAreLeftUnchanged)
{
    tavtest::TempDir dir;
    const std::string file = dir.file("kept");
    writeText(file, "content");
    ASSERT_EQ(::chmod(file.c_str(), 0604), 0);
    const std::string folder = dir.file("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0705), 0);
    const gid_t gid = statOf(file).st_gid;

    const auto lines = logOf(dir, [&] {
        return Utils::createEmptyFile(file, spareGroup()) && Utils::createFolder(folder, spareGroup()) ? 0 : 1;
    });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(tavtest::readAll(file), "content");
    EXPECT_EQ(statOf(file).st_mode & 07777, 0604u);
    EXPECT_EQ(statOf(file).st_gid, gid);
    EXPECT_EQ(statOf(folder).st_mode & 07777, 0705u);
}

TEST(UtilsFiles, CreateEmptyFileInMissingFolderFails)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("missing/file");
    // The body returns 0 only when creation fails. The failure gives exactly one error line with
    // the ENOENT text.
    const auto lines = logOf(dir, [&] { return Utils::createEmptyFile(path, spareGroup()) ? 1 : 0; });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "E|Failed to create " + path + ": " + std::strerror(ENOENT));
}

// A dangling symlink at the path occupies the name and is not followed. Creation fails with EEXIST
// and nothing appears where the link points. A link to an existing file counts as an existing
// path: the call returns true and leaves the target's mode, group and content alone.
TEST(UtilsFiles, PlantedLinksAreNeverFollowed)
{
    tavtest::TempDir dir;
    const std::string outside = dir.file("outside");
    ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
    const std::string victim = outside + "/victim";
    writeText(victim, "secret");
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    const gid_t victimGroup = statOf(victim).st_gid;

    // A dangling link: nothing is created where it points.
    const std::string dangling = dir.file("dangling");
    ASSERT_EQ(::symlink((outside + "/created").c_str(), dangling.c_str()), 0);
    const std::string danglingFolder = dir.file("danglingFolder");
    ASSERT_EQ(::symlink((outside + "/createdFolder").c_str(), danglingFolder.c_str()), 0);
    // A link to an existing outside file: it counts as existing and is not touched.
    const std::string toVictim = dir.file("toVictim");
    ASSERT_EQ(::symlink(victim.c_str(), toVictim.c_str()), 0);

    const auto lines = logOf(dir, [&] {
        if (Utils::createEmptyFile(dangling, spareGroup()))
            return 1;
        if (Utils::createFolder(danglingFolder, spareGroup()))
            return 2;
        return Utils::createEmptyFile(toVictim, spareGroup()) ? 0 : 3;
    });
    // Only the two dangling links log; the link to the existing file adds no line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "E|Failed to create " + dangling + ": " + std::strerror(EEXIST));
    EXPECT_EQ(lines[1], "E|Could not create folder " + danglingFolder + ": " + std::strerror(EEXIST));
    EXPECT_FALSE(tavtest::exists(outside + "/created"));
    EXPECT_FALSE(tavtest::exists(outside + "/createdFolder"));
    EXPECT_EQ(statOf(victim).st_mode & 07777, 0600u);
    EXPECT_EQ(statOf(victim).st_gid, victimGroup);
    EXPECT_EQ(tavtest::readAll(victim), "secret");
}

TEST(UtilsFolders, CreateFolderWithModeAndGroup)
{
    tavtest::TempDir dir;
    const CreationMask mask(077);
    const std::string path = dir.file("printer");
    ASSERT_TRUE(Utils::createFolder(path, spareGroup()));
    const struct stat st = statOf(path);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0770u);
    EXPECT_EQ(st.st_gid, spareGroup());
}

TEST(UtilsFolders, OnlyTheLastComponentIsCreated)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("a/b");
    // Only the last component is made. With the parent "a" missing, the call fails with ENOENT and
    // "a" is not created along the way.
    const auto lines = logOf(dir, [&] { return Utils::createFolder(path, spareGroup()) ? 1 : 0; });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "E|Could not create folder " + path + ": " + std::strerror(ENOENT));
    EXPECT_FALSE(tavtest::exists(dir.file("a")));
}

// The link holds the exact target string, and the target folder's mode goes from 0700 to 0770. A
// second call that finds the same link returns true and logs nothing.
TEST(UtilsLinks, CreatesLinkAndOpensTheTargetFolderToItsGroup)
{
    tavtest::TempDir dir;
    const std::string target = dir.file("target");
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    const std::string link = dir.file("link");
    const auto lines = logOf(dir, [&] {
        // The second call finds the link pointing to the target: true, silently.
        return Utils::createLink(target, link) && Utils::createLink(target, link) ? 0 : 1;
    });
    EXPECT_TRUE(lines.empty());
    char content[PATH_MAX] = {};
    ASSERT_GT(::readlink(link.c_str(), content, sizeof(content) - 1), 0);
    EXPECT_EQ(std::string(content), target);
    EXPECT_EQ(statOf(target).st_mode & 07777, 0770u);
}

// A link with another target logs an error plus an info hint. A regular file first logs a readlink
// EINVAL error, then the same two lines. Both calls return false, the file keeps its content and
// the target stays at 0700.
TEST(UtilsLinks, ExistingPathThatIsNotTheLinkIsReportedAndKept)
{
    tavtest::TempDir dir;
    const std::string target = dir.file("target");
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    const std::string elsewhere = dir.file("elsewhere");
    ASSERT_EQ(::symlink("somewhere", elsewhere.c_str()), 0);
    const std::string plain = dir.file("plain");
    writeText(plain, "x");

    const auto lines = logOf(dir, [&] {
        return !Utils::createLink(target, elsewhere) && !Utils::createLink(target, plain) ? 0 : 1;
    });
    const std::string hint = " may be removed to return to a working configuration, but previous settings might be lost";
    const std::vector<std::string> expected = {
        "E|The link \"" + elsewhere + "\" exists but the target is not \"" + target + "\"",
        "I|\"" + elsewhere + "\"" + hint,
        "E|readlink() error: " + std::string(std::strerror(EINVAL)),
        "E|The link \"" + plain + "\" exists but the target is not \"" + target + "\"",
        "I|\"" + plain + "\"" + hint,
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(tavtest::readAll(plain), "x");
    EXPECT_EQ(statOf(target).st_mode & 07777, 0700u);
}

// The target is itself a symlink to a folder. Link creation fails with ENOTDIR, and the folder
// behind it keeps mode 0700. A missing target fails with ENOENT.
TEST(UtilsLinks, TargetThatIsNoRealFolderKeepsItsMode)
{
    tavtest::TempDir dir;
    const std::string outside = dir.file("outside");
    ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
    const std::string target = dir.file("target"); // planted: a link to a folder elsewhere
    ASSERT_EQ(::symlink(outside.c_str(), target.c_str()), 0);
    const std::string link = dir.file("link");
    const std::string missingTarget = dir.file("missing");
    const std::string link2 = dir.file("link2");

    const auto lines = logOf(dir, [&] {
        return !Utils::createLink(target, link) && !Utils::createLink(missingTarget, link2) ? 0 : 1;
    });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "E|Failed to create link \"" + link + "\" with target \"" + target + "\": " +
                            std::strerror(ENOTDIR));
    EXPECT_EQ(lines[1], "E|Failed to create link \"" + link2 + "\" with target \"" + missingTarget + "\": " +
                            std::strerror(ENOENT));
    EXPECT_EQ(statOf(outside).st_mode & 07777, 0700u);
}

TEST(UtilsLinks, FailureLineCarriesTheSourceFile)
{
    tavtest::TempDir dir;
    const std::string log = dir.file("src.log");
    // Here the default log pattern is kept at error level. The link lies in a folder that does not
    // exist, so creation fails, and the line must start with "E>" and carry the "(Utils:" source
    // tag.
    ASSERT_EQ(0, tavtest::runInChild([&] {
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_ERROR);
        return Utils::createLink(dir.path(), dir.file("no/such/link")) ? 1 : 0;
    }));
    const std::string text = tavtest::readAll(log);
    EXPECT_EQ(text.rfind("E>", 0), 0u) << text;
    EXPECT_NE(text.find("(Utils:"), std::string::npos) << text;
}

// result is the number of bytes written, or -6 with one error line. bytes lists what is stored
// even on failure: "1g2f" writes 0x01 before failing. A length check compares bytes needed against
// bufSize: "0aFF" needs 2 bytes but gets 1, and "" fails against -1. Odd lengths such as "0aF"
// fail before any byte is stored.
TEST(UtilsHex, TextToBytes)
{
    struct Case {
        const char* text;
        int bufSize;
        int result;
        std::vector<unsigned char> bytes; // the bytes stored, also on failure
        const char* log;
    } cases[] = {
        {"0aFF", 2, 2, {0x0A, 0xFF}, nullptr},
        {"", 0, 0, {}, nullptr},
        {"1g", 1, 1, {0x01}, nullptr},      // lenient: the unread "g" stays in the stream
        {"1g2f", 2, -6, {0x01}, "Hex string ill-formatted"},
        {"0aF", 2, -6, {}, "Hex string ill-formatted"},
        {"0aFF", 1, -6, {}, "hexStr length exceeds buf_size"},
        {"", -1, -6, {}, "hexStr length exceeds buf_size"},
        {"zz", 1, -6, {}, "Hex string ill-formatted"},
    };
    tavtest::TempDir dir;
    for (const Case& c : cases) {
        // The buffer is prefilled with 0xEE, so any byte past the expected ones must stay 0xEE.
        // This proves nothing is written beyond them.
        std::vector<unsigned char> buf(4, 0xEE);
        const auto lines = logOf(
            dir,
            [&] {
                const int r = Utils::convertHexStrToTavbuf(c.text, reinterpret_cast<char*>(buf.data()), c.bufSize);
                if (r != c.result)
                    return 1;
                for (std::size_t i = 0; i < buf.size(); ++i)
                    if (buf[i] != (i < c.bytes.size() ? c.bytes[i] : 0xEE))
                        return 2;
                return 0;
            });
        if (c.log == nullptr)
            EXPECT_TRUE(lines.empty()) << c.text;
        else
            EXPECT_EQ(lines, std::vector<std::string>{std::string("E|") + c.log}) << c.text;
    }
}

// Each byte becomes two uppercase digits, zero-padded: 0x0A gives "0A". They are appended after
// the existing "x". A length of zero appends nothing and still returns 0.
TEST(UtilsHex, BytesToTextAppends)
{
    const char bytes[] = {0x00, static_cast<char>(0xAB), 0x10, 0x0A};
    std::string text = "x";
    EXPECT_EQ(Utils::convertTavbufToHexStr(bytes, 4, text), 0);
    EXPECT_EQ(text, "x00AB100A");
    EXPECT_EQ(Utils::convertTavbufToHexStr(bytes, 0, text), 0);
    EXPECT_EQ(text, "x00AB100A");
}
