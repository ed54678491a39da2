// Key-value files: reading with its one-second window, saving through a
// temporary file, refusing planted links, and the process-wide registry.
#include "src/settings/SettingIo/unix/FileKeyValueBuffer.h"

#include "support/Elapsed.h"
#include "support/PrivateRoot.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

using tavrel::Brand;
using tavrel::FileKeyValueBuffer;
using tavtest::readAll;
using tavtest::TempDir;
using tavtest::writeText;

namespace {

const Brand kOst(Brand::OST);

// Sends the library's log, priority letter and text only, into `path`.
void logInto(const std::string& path)
{
    tavrel_log_set_path(path.c_str());
    tavrel_log_set_level(TAVREL_LOG_TRACE);
    _tavrel_log_set_pattern("%q %t");
}

using tavtest::contains;

std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(FileKeyValueBuffer, ReadsTheFileAtConstruction)
{
    TempDir dir;
    ASSERT_TRUE(writeText(dir.file("f"), "b\n2\na\n1\nc\n"));
    FileKeyValueBuffer kv(dir.file("f"));
    EXPECT_EQ(kv.separator(), '\n');
    EXPECT_EQ(kv.buffer(), "a\n1\nb\n2\n");
    EXPECT_EQ(kv.path(), dir.file("f"));

    struct Case {
        const char* content;
        std::size_t size;
    } cases[] = {{"k\nv", 0}, {"k\n\n", 0}, {"\nv\n", 0}, {"", 0}, {"k\n \n", 1}};
    for (const Case& c : cases) {
        ASSERT_TRUE(writeText(dir.file("g"), c.content));
        EXPECT_EQ(FileKeyValueBuffer(dir.file("g")).size(), c.size) << c.content;
    }
}

TEST(FileKeyValueBuffer, MissingOrUnreadableFileLogsAndStaysEmpty)
{
    TempDir dir;
    const std::string log = dir.file("lib.log");
    ASSERT_TRUE(writeText(dir.file("victim"), "a\n1\n"));
    ASSERT_EQ(0, ::symlink(dir.file("victim").c_str(), dir.file("link").c_str()));
    ASSERT_EQ(0, ::mkfifo(dir.file("fifo").c_str(), 0600));
    ASSERT_EQ(0, tavtest::runInChild([&] {
        logInto(log);
        int failures = 0;
        for (const char* name : {"missing", "link", "fifo", ""}) {
            FileKeyValueBuffer kv(dir.file(name)); // a FIFO must not hang, a link is not followed
            failures += kv.size() != 0 || kv.load(true);
        }
        return failures;
    }));
    const std::string text = readAll(log);
    EXPECT_TRUE(contains(text, "E Failed to open file " + dir.file("missing") + " for reading\n")) << text;
    EXPECT_TRUE(contains(text, "Failed to open file " + dir.file("link") + " for reading")) << text;
    EXPECT_TRUE(contains(text, "Failed to open file " + dir.file("fifo") + " for reading")) << text;
    EXPECT_EQ(readAll(dir.file("victim")), "a\n1\n");
}

// A file past the cap counts as unreadable, with a warning; one at the cap is read.
TEST(FileKeyValueBuffer, OversizedFileIsNotRead)
{
    TempDir dir;
    const std::string log = dir.file("lib.log");
    const std::string atCap = "k\n" + std::string(FileKeyValueBuffer::kMaxFileBytes - 3, 'v') + "\n";
    ASSERT_TRUE(writeText(dir.file("f"), atCap));
    ASSERT_EQ(0, tavtest::runInChild([&] {
        logInto(log);
        FileKeyValueBuffer kv(dir.file("f"));
        int failures = kv.value("k").size() != FileKeyValueBuffer::kMaxFileBytes - 3;
        failures += !writeText(dir.file("f"), atCap + "x");
        failures += kv.load(true);
        failures += kv.value("k").size() != FileKeyValueBuffer::kMaxFileBytes - 3; // table kept
        return failures;
    }));
    const std::string text = readAll(log);
    EXPECT_TRUE(contains(text, "W The file " + dir.file("f") + " is larger than 1048576 bytes: not read")) << text;
}

// Within 1000 ms of the last load or save a plain load() keeps the table;
// load(true) always reads; a failed save opens the window again.
TEST(FileKeyValueBuffer, ReloadsAtMostOncePerSecondUnlessForced)
{
    TempDir dir;
    const std::string path = dir.file("f");
    ASSERT_TRUE(writeText(path, "k\n1\n"));
    // A window is checked only when the steps inside it took less than its
    // second: a loaded machine may take longer, and then a reload is right.
    auto opened = std::chrono::steady_clock::now();
    FileKeyValueBuffer kv(path);
    ASSERT_TRUE(writeText(path, "k\n2\n"));
    EXPECT_TRUE(kv.load());
    if (tavtest::msSince(opened) < 1000) {
        EXPECT_EQ(kv.value("k"), "1");
    }
    EXPECT_TRUE(kv.load(true));
    EXPECT_EQ(kv.value("k"), "2");

    kv.setValue("k", "3");
    opened = std::chrono::steady_clock::now();
    ASSERT_TRUE(kv.save());
    ASSERT_TRUE(writeText(path, "k\n4\n"));
    EXPECT_TRUE(kv.load()); // the save counts as a load
    if (tavtest::msSince(opened) < 1000) {
        EXPECT_EQ(kv.value("k"), "3");
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    EXPECT_TRUE(kv.load());
    EXPECT_EQ(kv.value("k"), "4");

    // A failed load leaves the table and is retried by the next load().
    ASSERT_EQ(0, ::unlink(path.c_str()));
    kv.setValue("k", "5");
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    EXPECT_FALSE(kv.load());
    EXPECT_EQ(kv.value("k"), "5");
    ASSERT_TRUE(writeText(path, "k\n6\n"));
    EXPECT_TRUE(kv.load());
    EXPECT_EQ(kv.value("k"), "6");
}

TEST(FileKeyValueBuffer, SavesSortedLinesThroughATemporaryFile)
{
    TempDir dir;
    ASSERT_EQ(0, ::chown(dir.path().c_str(), 0, 4242));
    const std::string path = dir.file("Settings.tavopt");
    ASSERT_TRUE(writeText(path, "old\nvalue\n"));
    FileKeyValueBuffer kv(path);
    kv.setValue("old", "");
    kv.setValue("b", "2");
    kv.setValue("a", "1");
    ASSERT_TRUE(kv.save());
    EXPECT_EQ(readAll(path), "a\n1\nb\n2\n");
    const tavtest::PathMode mode = tavtest::pathMode(path);
    EXPECT_EQ(mode.gid, 4242);
    EXPECT_EQ(mode.mode, 0660);
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"Settings.tavopt"}); // no temporary left

    // A link planted in place of the file is replaced, its target untouched.
    ASSERT_TRUE(writeText(dir.file("victim"), "secret\n"));
    ASSERT_TRUE(tavtest::plantSymlink(dir.file("victim"), path));
    EXPECT_FALSE(kv.load(true));
    ASSERT_TRUE(kv.save());
    EXPECT_EQ(readAll(dir.file("victim")), "secret\n");
    EXPECT_TRUE(tavtest::linkTarget(path).empty());
    EXPECT_EQ(readAll(path), "a\n1\nb\n2\n");

    // An empty table is an empty file.
    kv.setBuffer("");
    ASSERT_TRUE(kv.save());
    EXPECT_EQ(readAll(path), "");
}

TEST(FileKeyValueBuffer, FailedSaveKeepsTheFileAndReportsFalse)
{
    TempDir logDir;
    const std::string log = logDir.file("lib.log");
    tavtest::PrivateRootOptions options;
    options.etcPrintersBytes = 64 * 1024;
    tavtest::inPrivateRoot(
        [&] {
            logInto(log);
            ASSERT_EQ(0, ::mkdir("/etc/printers/P", 0770));
            const std::string path = "/etc/printers/P/Settings.tavopt";
            FileKeyValueBuffer kv(path);
            kv.setValue("k", "saved");
            ASSERT_TRUE(kv.save());

            // Full disk: the write fails, the file keeps its old content.
            ASSERT_TRUE(tavtest::fillFileSystem("/etc/printers"));
            kv.setValue("k", "lost");
            kv.setValue("big", std::string(8192, 'x'));
            EXPECT_FALSE(kv.save());
            EXPECT_EQ(readAll(path), "k\nsaved\n");
            // The failed save reopened the window: load() reads the file now.
            EXPECT_TRUE(kv.load());
            EXPECT_EQ(kv.value("k"), "saved");
            EXPECT_FALSE(kv.contains("big"));
            ASSERT_EQ(0, ::unlink("/etc/printers/.filler"));
            EXPECT_EQ(folderEntries("/etc/printers/P"), std::vector<std::string>{"Settings.tavopt"});

            // Read-only file system: not even a temporary file can be made.
            ASSERT_TRUE(tavtest::makeReadOnly("/etc/printers"));
            kv.setValue("k", "lost again");
            EXPECT_FALSE(kv.save());
            EXPECT_TRUE(kv.load());
            EXPECT_EQ(kv.value("k"), "saved");
        },
        options);
    const std::string text = readAll(log);
    EXPECT_TRUE(contains(text, "E Failed to write file /etc/printers/P/Settings.tavopt: No space left on device"))
        << text;
    EXPECT_TRUE(contains(text, "E Failed to open file /etc/printers/P/Settings.tavopt for writing")) << text;
}

TEST(FileKeyValueBuffer, EnsureFileExistsMakesAPlainFileOnly)
{
    TempDir dir;
    const std::string log = dir.file("lib.log");
    ASSERT_EQ(0, ::mkdir(dir.file("folder").c_str(), 0770));
    ASSERT_EQ(0, ::chown(dir.file("folder").c_str(), 0, 4243));
    ASSERT_TRUE(writeText(dir.file("victim"), ""));
    ASSERT_EQ(0, ::symlink(dir.file("victim").c_str(), dir.file("folder/linked").c_str()));
    ASSERT_EQ(0, ::symlink(dir.file("nowhere").c_str(), dir.file("folder/dangling").c_str()));
    ASSERT_EQ(0, tavtest::runInChild([&] {
        logInto(log);
        ::umask(0077);
        int failures = 0;
        failures += !FileKeyValueBuffer::_ensureFileExists(dir.file("folder"), "made");
        failures += !FileKeyValueBuffer::_ensureFileExists(dir.file("folder"), "made"); // exists: unchanged
        failures += FileKeyValueBuffer::_ensureFileExists(dir.file("folder"), "linked");
        failures += FileKeyValueBuffer::_ensureFileExists(dir.file("folder"), "dangling");
        failures += FileKeyValueBuffer::_ensureFileExists(dir.file("none"), "f");
        return failures;
    }));
    const tavtest::PathMode made = tavtest::pathMode(dir.file("folder/made"));
    EXPECT_EQ(made.gid, 4243);
    EXPECT_EQ(made.mode, 0660);
    EXPECT_FALSE(tavtest::exists(dir.file("nowhere")));
    const std::string text = readAll(log);
    EXPECT_TRUE(contains(text, "E Failed to get GID of parent folder for " + dir.file("none") +
                                   "/f: No such file or directory\n"))
        << text;
    EXPECT_TRUE(contains(text, "The settings file " + dir.file("folder/linked") + " is not a regular file")) << text;
}

TEST(FileKeyValueBuffer, RegistryHandsOutOneBufferPerFile)
{
    tavtest::inPrivateRoot([] {
        FileKeyValueBuffer* a = FileKeyValueBuffer::get("P", kOst, "Settings.tavopt");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->path(), "/opt/tavrel/printers/P/Settings.tavopt");
        EXPECT_EQ(tavtest::pathMode("/etc/printers/P/Settings.tavopt").mode, 0660);
        EXPECT_EQ(FileKeyValueBuffer::get("P", kOst, "Settings.tavopt"), a);
        EXPECT_NE(FileKeyValueBuffer::get("P", kOst, "PrintSettings.tavopt"), a);
        EXPECT_NE(FileKeyValueBuffer::get("Q", kOst, "Settings.tavopt"), a);

        // A buffer found in the registry is not reloaded by get.
        a->setValue("k", "memory");
        ASSERT_TRUE(writeText("/etc/printers/P/Settings.tavopt", "k\nfile\n"));
        EXPECT_EQ(FileKeyValueBuffer::get("P", kOst, "Settings.tavopt")->value("k"), "memory");

        // A folder removed meanwhile is made again; the buffer stays the same.
        std::filesystem::remove_all("/etc/printers/P");
        std::filesystem::remove("/opt/tavrel/printers/P");
        EXPECT_EQ(FileKeyValueBuffer::get("P", kOst, "Settings.tavopt"), a);
        EXPECT_TRUE(tavtest::exists("/etc/printers/P/Settings.tavopt"));
        EXPECT_TRUE(tavtest::exists("/etc/printers/P/brand.info"));

        EXPECT_EQ(FileKeyValueBuffer::get("socket://127.0.0.1:9100", kOst, "Settings.tavopt"), nullptr);
        EXPECT_EQ(FileKeyValueBuffer::get("P", Brand(), "Settings.tavopt"), nullptr);
        EXPECT_EQ(FileKeyValueBuffer::get("P", Brand(static_cast<Brand::Name>(16)), "Settings.tavopt"), nullptr);

        // A link planted in place of the file: no buffer, the target untouched.
        ASSERT_TRUE(writeText("/etc/printers/victim", ""));
        ASSERT_TRUE(tavtest::plantSymlink("/etc/printers/victim", "/etc/printers/P/CleaningInfos"));
        EXPECT_EQ(FileKeyValueBuffer::get("P", kOst, "CleaningInfos"), nullptr);
    });
}

TEST(FileKeyValueBuffer, RegistryServesThreadsAtOnce)
{
    tavtest::inPrivateRoot([] {
        constexpr int kThreads = 8;
        constexpr int kFiles = 12;
        std::vector<std::vector<FileKeyValueBuffer*>> seen(kThreads, std::vector<FileKeyValueBuffer*>(kFiles));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int round = 0; round < 5; ++round)
                    for (int f = 0; f < kFiles; ++f)
                        seen[t][f] = FileKeyValueBuffer::get("P", kOst, "file" + std::to_string(f));
            });
        for (std::thread& t : threads)
            t.join();
        std::set<FileKeyValueBuffer*> distinct;
        for (int f = 0; f < kFiles; ++f) {
            ASSERT_NE(seen[0][f], nullptr);
            distinct.insert(seen[0][f]);
            for (int t = 1; t < kThreads; ++t)
                EXPECT_EQ(seen[t][f], seen[0][f]);
        }
        EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kFiles));
    });
}

// The printer's link lies in a folder the brand's group may write: a member
// swapping it, before or during saves, never moves a write (or a temporary
// file) out of the printer's real folder.
TEST(FileKeyValueBuffer, SwappedLinkNeverMovesAWrite)
{
    tavtest::inPrivateRoot([] {
        FileKeyValueBuffer* kv = FileKeyValueBuffer::get("P", kOst, "PrinterInfos");
        ASSERT_NE(kv, nullptr);
        const std::string link = "/opt/tavrel/printers/P";
        ASSERT_EQ(0, ::mkdir("/opt/tavrel/elsewhere", 0770));

        ASSERT_TRUE(tavtest::plantSymlink("/opt/tavrel/elsewhere", link));
        kv->setValue("k", "1");
        ASSERT_TRUE(kv->save());
        EXPECT_EQ(readAll("/etc/printers/P/PrinterInfos"), "k\n1\n");
        EXPECT_TRUE(folderEntries("/opt/tavrel/elsewhere").empty());
        EXPECT_TRUE(kv->load(true)); // read from the real folder too
        EXPECT_EQ(kv->value("k"), "1");

        // The link flips between the two folders while saves run.
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            for (int i = 0; !stop; ++i) {
                const char* target = i % 2 ? "/etc/printers/P" : "/opt/tavrel/elsewhere";
                ::unlink("/opt/tavrel/printers/.swap");
                if (::symlink(target, "/opt/tavrel/printers/.swap") == 0)
                    ::rename("/opt/tavrel/printers/.swap", link.c_str());
            }
        });
        for (int i = 0; i < 200; ++i) {
            kv->setValue("k", std::to_string(i));
            EXPECT_TRUE(kv->save());
        }
        stop = true;
        swapper.join();
        EXPECT_TRUE(folderEntries("/opt/tavrel/elsewhere").empty());
        EXPECT_EQ(folderEntries("/etc/printers/P"), (std::vector<std::string>{"PrinterInfos", "brand.info"}));
        EXPECT_EQ(readAll("/etc/printers/P/PrinterInfos"), "k\n199\n");
    });
}
