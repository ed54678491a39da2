// The logging module, checked from outside: each case runs in a child process
// (loggers are created once per process and read the environment then) and
// reads the log output it produced.
#include "logging/Log.h"
#include "logging/LogSite.h"
#include "support/PrivateRoot.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <Poco/FileChannel.h>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

// Names this file's log sites. A line written from here ends in "(logtest:N)", with only the last
// part of the path kept, as the format check below expects.
TAVREL_LOG_SOURCE("../../src/logging/logtest")

using tavcore::Log;
using tavtest::readAll;
using tavtest::runInChild;

namespace {

// Makes a child lambda end with `code` when `cond` fails, so the child's nonzero exit status tells
// which check failed. The do/while wrapper lets it stand as one statement after an if.
#define CHECK_OR(code, cond)                                                                                           \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            return code;                                                                                               \
    } while (0)

using tavtest::contains;

// The number of files in `folder`, each checked to be for this user alone.
int privateFiles(const std::string& folder)
{
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++files;
        // Called in the parent after the child has ended, so each failed mode check is recorded
        // there, one per file.
        EXPECT_EQ(tavtest::pathMode(entry.path().string()).mode, 0600) << entry.path();
    }
    return files;
}

} // namespace

TEST(LogLevelText, ParsesLikeTheEnvironmentVariable)
{
    // Going by the cases, a name is known by its first letter in either case, so "DX" counts as
    // debug. Digits such as 2, 5 and 7 stand for themselves, 0 and 9 do not. Any other text,
    // including names like fatal or notice, falls back to 1.
    struct Case {
        const char* text;
        int level;
    } cases[] = {{"Debug", 7}, {"d", 7}, {"7", 7}, {"DX", 7},  {"error", 3}, {"info", 6}, {"Trace", 8},
                 {"warn", 4},  {"W", 4}, {"x", 1}, {"0", 1},   {"9", 1},     {"fatal", 1}, {"critical", 1},
                 {"notice", 1}, {"", 1}, {"5", 5}, {"1,0", 1}, {"2", 2}};
    for (const Case& c : cases)
        EXPECT_EQ(Log::parseLogLevel(c.text), c.level) << c.text;
}

TEST(Logging, DefaultsWriteNothingAtInformationLevel)
{
    EXPECT_EQ(0, runInChild([] {
        ::unsetenv("TAVREL_LOG_LEVEL");
        Log* lib = Log::get("LibTavrel");
        CHECK_OR(1, lib->level() == 6);
        CHECK_OR(2, !lib->root()->isConsoleOutputEnabled());
        CHECK_OR(3, !lib->root()->isFileOutputEnabled());
        // Neither output is on, so the logger reports itself disabled even though its level of 6
        // admits information lines.
        CHECK_OR(4, !lib->isEnabled());
        return 0;
    }));
}

TEST(Logging, EnvironmentLevelWinsOverCalls)
{
    EXPECT_EQ(0, runInChild([] {
        ::setenv("TAVREL_LOG_LEVEL", "w", 1);
        Log* lib = Log::get("LibTavrel");
        CHECK_OR(1, lib->level() == 4);
        // The environment's level outlasts this setter on the root and also the C call below: all
        // three reads still give 4.
        lib->root()->setLevel(8);
        CHECK_OR(2, lib->level() == 4);
        tavrel_log_set_level(TAVREL_LOG_TRACE);
        CHECK_OR(3, lib->level() == 4 && lib->root()->level() == 4);
        return 0;
    }));
}

TEST(Logging, LineFormatThroughEnvironmentFile)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("sub/lib.log");
    ASSERT_EQ(0, runInChild([&] {
        ::setenv("TAVREL_LOG_FILE", path.c_str(), 1);
        ::setenv("TAVREL_LOG_LEVEL", "debug", 1);
        // A bool is written as true and a null char pointer as (NULL), as the pattern below
        // requires.
        TAV_LOG_DEBUG << "hello " << 42 << ' ' << true << ' ' << static_cast<const char*>(nullptr);
        // Trace is above the debug level taken from the environment, so this line never reaches
        // the file.
        TAV_LOG_TRACE << "not written";
        // A later call cannot move the file away from the environment's path.
        tavrel_log_set_path(dir.file("other.log").c_str());
        TAV_LOG_ERROR << "second";
        return 0;
    }));
    const auto lines = tavtest::readLines(path);
    // Three lines in all: the debug line, a record of the tavrel_log_set_path call itself (its
    // pointer argument shown in hex), and the error line. The trace line is missing.
    ASSERT_EQ(lines.size(), 3u) << readAll(path);
    // The default pattern is the level letter, a two-part date, the time to milliseconds, the
    // logger name, the text, and the source with its line number.
    const std::regex line(R"(D>\d\d/\d\d-\d\d:\d\d:\d\d:\d{3}>LibTavrel> hello 42 true \(NULL\) \(logtest:\d+\))");
    EXPECT_TRUE(std::regex_match(lines[0], line)) << lines[0];
    EXPECT_TRUE(contains(lines[1], "tavrel_log_set_path(path=0x")) << lines[1];
    EXPECT_EQ(lines[2].rfind("E>", 0), 0u);
    EXPECT_FALSE(tavtest::exists(dir.file("other.log")));
}

TEST(Logging, StreamValueForms)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("v.log");
    ASSERT_EQ(0, runInChild([&] {
        tavrel_log_set_path(path.c_str());
        tavrel_log_set_level(TAVREL_LOG_DEBUG);
        // Keeps only the message text, so each line below can be compared whole.
        _tavrel_log_set_pattern("%t");
        std::string withNul("before");
        withNul += '\0';
        withNul += "after";
        // The text ends at the embedded NUL, so only "before" is written.
        TAV_LOG_DEBUG << withNul;
        // Going by the expected line, the newline and the byte 0x80 each come out as a dot. The
        // pointer has 16 upper-case hex digits after 0x, and the double has six decimals.
        TAV_LOG_DEBUG << 'a' << '\n' << static_cast<char>(0x80) << '|' << reinterpret_cast<const void*>(0xABCDEFul)
                      << '|' << -5L << '|' << 7u << '|' << 1.5;
        const std::string* none = nullptr;
        TAV_LOG_DEBUG << none;
        // The printf-style form takes a std::string for %s as well as a plain literal.
        tavcore::LogMessage("LibTavrel", 7, kLogSource, __LINE__).log("%s and %s", std::string("one"), "two");
        // The dump writes its heading on one line and the bytes as hex ("41 42") after it.
        tavcore::LogMessage("LibTavrel", 7, kLogSource, __LINE__).dump("dump:", "AB", 2);
        return 0;
    }));
    const auto lines = tavtest::readLines(path);
    ASSERT_GE(lines.size(), 6u) << readAll(path);
    EXPECT_EQ(lines[0], "before");
    EXPECT_EQ(lines[1], "a..|0x0000000000ABCDEF|-5|7|1.500000");
    EXPECT_EQ(lines[2], "(NULL)");
    EXPECT_EQ(lines[3], "one and two");
    EXPECT_EQ(lines[4], "dump:");
    EXPECT_TRUE(contains(readAll(path), "41 42")) << readAll(path);
}

TEST(Logging, ConsoleEnvironmentWinsBothWays)
{
    struct Case {
        const char* env;
        bool call;
        bool expected;
    } cases[] = {{"True", false, true}, {"1", false, true}, {"yes", true, false}, {"0", true, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(0, runInChild([&] {
            ::setenv("TAVREL_LOG_CONSOLE", c.env, 1);
            Log* root = Log::get("");
            root->setConsoleOutputEnabled(c.call);
            CHECK_OR(1, root->isConsoleOutputEnabled() == c.expected);
            tavrel_log_set_console(c.call);
            CHECK_OR(2, root->isConsoleOutputEnabled() == c.expected);
            // Loggers that are not roots own no outputs of their own.
            CHECK_OR(3, !Log::get("LibTavrel")->isConsoleOutputEnabled());
            return 0;
        })) << c.env;
    }
}

TEST(Logging, ConsoleCallWritesItsRecordToStandardError)
{
    tavtest::TempDir dir;
    const std::string err = dir.file("stderr");
    ASSERT_EQ(0, runInChild([&] {
        tavtest::redirectStderr(err);
        tavrel_log_set_level(TAVREL_LOG_DEBUG);
        // The call records itself. The record appears on standard error after the console is on,
        // and the record of switching it off does not appear there, so each record follows the
        // setting it reports.
        tavrel_log_set_console(true);
        TAV_LOG_INFO << "visible";
        tavrel_log_set_console(false);
        TAV_LOG_INFO << "invisible";
        return 0;
    }));
    const std::string text = readAll(err);
    EXPECT_TRUE(contains(text, "tavrel_log_set_console(on=true)")) << text;
    EXPECT_TRUE(contains(text, "visible"));
    EXPECT_FALSE(contains(text, "invisible"));
    EXPECT_FALSE(contains(text, "on=false"));
}

TEST(Logging, ConsoleOffByEnvironmentLeavesOnlyTheFile)
{
    tavtest::TempDir dir;
    const std::string err = dir.file("stderr");
    const std::string path = dir.file("f.log");
    ASSERT_EQ(0, runInChild([&] {
        ::setenv("TAVREL_LOG_CONSOLE", "0", 1);
        tavtest::redirectStderr(err);
        tavrel_log_set_level(TAVREL_LOG_DEBUG);
        tavrel_log_set_path(path.c_str());
        // The environment keeps the console off, so the record of this call goes only to the file
        // and standard error stays empty.
        tavrel_log_set_console(true);
        return 0;
    }));
    EXPECT_TRUE(readAll(err).empty());
    EXPECT_TRUE(contains(readAll(path), "tavrel_log_set_console(on=true)"));
}

TEST(Logging, SetLevelMapping)
{
    struct Case {
        int level;
        int threshold;
    } cases[] = {{0, 8}, {1, 7}, {2, 6}, {3, 4}, {4, 3}, {5, 1}, {-1, 1}, {1000, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(0, runInChild([&] {
            Log* lib = Log::get("LibTavrel");
            tavrel_log_set_level(c.level);
            CHECK_OR(1, lib->level() == c.threshold && Log::get("")->level() == c.threshold);
            return 0;
        })) << c.level;
    }
}

TEST(Logging, IndependentRootsKeepTheirOwnSettings)
{
    EXPECT_EQ(0, runInChild([] {
        Log* lib = Log::get("LibTavrel");
        Log* other = Log::get("/independent");
        // A name starting with "/" makes a root of its own, whose settings reach neither LibTavrel
        // nor its root.
        CHECK_OR(1, other->isRoot() && other->root() == other);
        const std::string pattern = lib->pattern();
        other->setLevel(8);
        other->setPattern("%t");
        other->setPriorityNames("a,b,c,d,e,f,g,h");
        CHECK_OR(2, lib->level() == 6);
        CHECK_OR(3, lib->pattern() == pattern);
        CHECK_OR(4, lib->priorityNames() != other->priorityNames());
        // The pattern set on the "" root does show in LibTavrel, so that is the root LibTavrel
        // follows.
        Log::get("")->setPattern("%p %t");
        CHECK_OR(5, lib->pattern() == "%p %t");
        return 0;
    }));
}

TEST(Logging, EnvironmentPatternAppliesToEveryLogger)
{
    EXPECT_EQ(0, runInChild([] {
        ::setenv("TAVREL_LOG_PATTERN", "%t!", 1);
        Log* lib = Log::get("LibTavrel");
        // The environment's pattern outlasts this call and also holds for the independent root
        // "/x".
        lib->root()->setPattern("%p");
        CHECK_OR(1, lib->pattern() == "%t!");
        CHECK_OR(2, Log::get("/x")->pattern() == "%t!");
        return 0;
    }));
}

TEST(Logging, FilePathDefaultsAndRotation)
{
    EXPECT_EQ(0, runInChild([] {
        CHECK_OR(1, Log::get("")->filePath() == "/tmp/tavrel//app.log");
        CHECK_OR(2, Log::get("/")->filePath() == "/tmp/tavrel//app.log");
        // The slashes of a logger's name are dropped to form the file name: "/a/b" gives ab.log in
        // the default folder.
        CHECK_OR(3, Log::get("/a/b")->filePath() == "/tmp/tavrel//ab.log");
        return 0;
    }));
    tavtest::TempDir dir;
    EXPECT_EQ(0, runInChild([&] {
        Log* root = Log::get("");
        root->setFilePath(dir.file("r.log"));
        auto file = root->fileOutput();
        CHECK_OR(1, !file.isNull());
        CHECK_OR(2, file->getProperty("rotation") == "30M");
        CHECK_OR(3, file->getProperty("purgeCount") == "10");
        CHECK_OR(4, file->getProperty("archive") == "timestamp");
        root->setFilePath("");
        CHECK_OR(5, !root->isFileOutputEnabled());
        root->setFilePath(dir.file("d.log"));
        root->setCustomLogConfiguration("not a number"); // swallowed, leaves no file output attached
        // A numeric configuration picks a rotation scheme; 3 gives daily rotation in place of the
        // 30M size.
        root->setCustomLogConfiguration("3");
        CHECK_OR(6, root->fileOutput()->getProperty("rotation") == "daily");
        return 0;
    }));
}

TEST(Logging, SetPathCreatesFoldersAndSwitchesTheConsole)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("a/b/c/lib.log");
    ASSERT_EQ(0, runInChild([&] {
        Log* root = Log::get("");
        // A null path turns the console on and the file off, a real path swaps the two, and an
        // empty path leaves both off.
        tavrel_log_set_path(nullptr);
        CHECK_OR(1, root->isConsoleOutputEnabled() && !root->isFileOutputEnabled());
        tavrel_log_set_path(path.c_str());
        CHECK_OR(2, !root->isConsoleOutputEnabled() && root->isFileOutputEnabled());
        TAV_LOG_ERROR << "in the file";
        tavrel_log_set_path("");
        CHECK_OR(3, !root->isConsoleOutputEnabled() && !root->isFileOutputEnabled());
        TAV_LOG_ERROR << "nowhere";
        return 0;
    }));
    const std::string text = readAll(path);
    EXPECT_TRUE(contains(text, "in the file"));
    EXPECT_FALSE(contains(text, "nowhere"));
}

// Under the usual umask, the log file and the folders made for it are for
// this user only, also a file started by a rotation; a file that exists
// keeps its mode, and a link at the path is never written through.
TEST(Logging, FilesAndFoldersAreForThisUserOnly)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("a/b/lib.log");
    ASSERT_TRUE(tavtest::writeText(dir.file("kept.log"), ""));
    ASSERT_EQ(0, ::chmod(dir.file("kept.log").c_str(), 0644));
    ASSERT_TRUE(tavtest::writeText(dir.file("victim"), "safe"));
    ASSERT_EQ(0, ::symlink(dir.file("victim").c_str(), dir.file("link.log").c_str()));
    ASSERT_EQ(0, runInChild([&] {
        ::umask(022);
        Log* root = Log::get("");
        tavrel_log_set_path(path.c_str());
        TAV_LOG_ERROR << "first";
        CHECK_OR(1, tavtest::pathMode(path).mode == 0600);
        CHECK_OR(2, tavtest::pathMode(dir.file("a")).mode == 0700 && tavtest::pathMode(dir.file("a/b")).mode == 0700);
        // A small rotation size: the file started by the rotation is private too.
        root->fileOutput()->setProperty(Poco::FileChannel::PROP_ROTATION, "1 K");
        for (int i = 0; i < 40; ++i)
            TAV_LOG_ERROR << std::string(60, 'r');
        CHECK_OR(3, tavtest::pathMode(path).mode == 0600);

        // A file that already exists keeps its 0644 mode when the log opens it.
        tavrel_log_set_path(dir.file("kept.log").c_str());
        TAV_LOG_ERROR << "kept";
        CHECK_OR(4, tavtest::pathMode(dir.file("kept.log")).mode == 0644);

        // Captures the refusal message, the only trace left when the path is a link.
        tavtest::redirectStderr(dir.file("stderr"));
        tavrel_log_set_path(dir.file("link.log").c_str());
        TAV_LOG_ERROR << "must not land behind the link";
        CHECK_OR(5, !root->isFileOutputEnabled());
        return 0;
    }));
    // The file behind the link is unchanged, and the file output was turned off instead.
    EXPECT_EQ(readAll(dir.file("victim")), "safe");
    EXPECT_TRUE(contains(readAll(dir.file("stderr")), "refusing to write logs into " + dir.file("link.log")));
    // The live file and the archives of the rotations.
    EXPECT_GT(privateFiles(dir.file("a/b")), 1);
}

// A rotation by size starts a file that is private before anything is
// written to it, even under an empty umask: in the folder's events, the new
// file's mode never changes once a line has landed in it.
TEST(Logging, RotatedFileIsPrivateBeforeItsFirstLine)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("lib.log");
    ASSERT_EQ(0, runInChild([&] {
        ::umask(0);
        Log* root = Log::get("");
        tavrel_log_set_path(path.c_str());
        root->fileOutput()->setProperty(Poco::FileChannel::PROP_ROTATION, "1 K");
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        CHECK_OR(1, watch >= 0 && ::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE | IN_MODIFY | IN_ATTRIB) >= 0);
        for (int i = 0; i < 40; ++i)
            TAV_LOG_ERROR << std::string(60, 'r');
        int created = 0;
        bool written = false;
        // Aligned so the buffer can be read as a sequence of inotify_event headers.
        alignas(struct inotify_event) char events[64 * 1024];
        ssize_t n = 0;
        // The watch does not block, so the loop ends once the queued events run out.
        while ((n = ::read(watch, events, sizeof events)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
                // Each event is its header plus a name field of event->len bytes, so the next
                // event starts right after that field.
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
                // Events for other names, or without a name, say nothing about the live log file.
                if (event->len == 0 || std::string(event->name) != "lib.log")
                    continue;
                // Each creation starts a new file, so whether a line has landed is tracked afresh.
                if (event->mask & IN_CREATE) {
                    ++created;
                    written = false;
                }
                written = written || (created > 0 && (event->mask & IN_MODIFY));
                // A mode change after the new file got its first line means it was briefly
                // readable under the default mode.
                CHECK_OR(2, !(written && (event->mask & IN_ATTRIB)));
            }
        }
        // At least two creations were seen, so at least one came from a rotation.
        CHECK_OR(3, created > 1);
        ::close(watch);
        return 0;
    }));
    // The live file and the archives all pass the 0600 check.
    EXPECT_GT(privateFiles(dir.path()), 2);
}

TEST(Logging, PrivateLogAndJournalLevels)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("j.log");
    ASSERT_EQ(0, runInChild([&] {
        tavrel_log_set_path(path.c_str());
        tavrel_log_set_level(TAVREL_LOG_ERROR);
        // Cast values 4 and 7 both come out with the error letter, while TAVREL_LOG_WARNING is
        // held back at this level. Only the last part of the source path, "where", is shown.
        _tavrel_log(static_cast<tavrel_log_e>(4), "../../src/some/where", 12, "level four");
        _tavrel_log(static_cast<tavrel_log_e>(7), "where2", 13, "level seven");
        _tavrel_log(TAVREL_LOG_WARNING, "where3", 14, "filtered");
        // Afterwards the priority is written as a digit: the error line starts with "3>" instead
        // of "E>".
        _tavrel_log_journalctl_levels();
        _tavrel_log(TAVREL_LOG_ERROR, "x", 1, "journal");
        _tavrel_log_set_pattern(nullptr);
        return 0;
    }));
    const auto lines = tavtest::readLines(path);
    ASSERT_EQ(lines.size(), 3u) << readAll(path);
    EXPECT_TRUE(lines[0].rfind("E>", 0) == 0 && contains(lines[0], "level four (where:12)")) << lines[0];
    EXPECT_TRUE(lines[1].rfind("E>", 0) == 0 && contains(lines[1], "(where2:13)")) << lines[1];
    EXPECT_EQ(lines[2].rfind("3>", 0), 0u) << lines[2];
}

TEST(Logging, DefaultFolderIsPrivateAndNeverFollowsALink)
{
    // Runs with its own /tmp so the shared default folder is never touched.
    EXPECT_EQ(0, runInChild([] {
        // A return of 10 means no private /tmp could be set up, which the message below puts down
        // to missing root rights.
        CHECK_OR(10, tavtest::privateMounts({"/tmp"}));
        Log* root = Log::get("");
        root->setFileOutputEnabled(true);
        TAV_LOG_ERROR << "to the default file";
        struct stat st {};
        // lstat does not follow a link, so this proves the default folder is a real directory, and
        // only for this user.
        CHECK_OR(1, ::lstat("/tmp/tavrel", &st) == 0 && S_ISDIR(st.st_mode));
        CHECK_OR(2, (st.st_mode & 0777) == 0700);
        CHECK_OR(3, contains(readAll("/tmp/tavrel/app.log"), "to the default file"));
        return 0;
    })) << "needs root for a private mount namespace";
    EXPECT_EQ(0, runInChild([] {
        CHECK_OR(10, tavtest::privateMounts({"/tmp"}));
        ::mkdir("/tmp/elsewhere", 0777);
        // A link in place of the default folder: file output must turn itself off, and the console
        // stays on to carry the refusal.
        CHECK_OR(11, ::symlink("/tmp/elsewhere", "/tmp/tavrel") == 0);
        tavtest::redirectStderr("/tmp/stderr");
        Log* root = Log::get("");
        root->setConsoleOutputEnabled(true);
        root->setFileOutputEnabled(true);
        TAV_LOG_ERROR << "must not land behind the link";
        CHECK_OR(1, !root->isFileOutputEnabled());
        CHECK_OR(2, !tavtest::exists("/tmp/elsewhere/app.log"));
        CHECK_OR(3, root->isConsoleOutputEnabled());
        CHECK_OR(4, contains(readAll("/tmp/stderr"), "refusing"));
        return 0;
    }));
    // A default folder others may write to is not used either.
    EXPECT_EQ(0, runInChild([] {
        CHECK_OR(10, tavtest::privateMounts({"/tmp"}));
        // chmod is needed after mkdir because mkdir's mode is narrowed by the umask; the folder
        // ends up writable by anyone.
        CHECK_OR(11, ::mkdir("/tmp/tavrel", 0700) == 0 && ::chmod("/tmp/tavrel", 0777) == 0);
        tavtest::redirectStderr("/tmp/stderr");
        Log* root = Log::get("");
        root->setFileOutputEnabled(true);
        TAV_LOG_ERROR << "must not land in a shared folder";
        CHECK_OR(1, !root->isFileOutputEnabled());
        CHECK_OR(2, !tavtest::exists("/tmp/tavrel/app.log"));
        CHECK_OR(3, contains(readAll("/tmp/stderr"), "refusing"));
        return 0;
    }));
}
