// The exported log settings changed from several threads while other threads
// open handles on both printer families and on a model, use them and log.
// Also built under ThreadSanitizer (TAVREL_TSAN), where it must report
// nothing.
//
// Each case runs in a child (fresh loggers, no TAVREL_LOG_* variable) whose
// standard error, the console output, goes into a file: the console's lines
// are checked like the log files', and a sanitizer's report among them shows
// in the failure.
#include "logging/Log.h"
#include "logging/LogConfigurationLock.h"
#include "peers/kel/KelPrinterSimulator.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "support/TestSupport.h"
#include "tavrel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace log_threads_test {

namespace {

// Two line layouts that the setters swap; each record is one line either way.
const char* const kPatterns[] = {"%q %[logger]: %t", "[%p] %[logger]: %t"};
const std::regex kRecordLine(R"(^(\S|\[[^\]]+\]) LibTavrel: .*)");
// A line of a hex dump ("0000  58 65 ...").
const std::regex kDumpLine(R"(^[0-9A-Fa-f]{4}  .*)");
// The records the test writes itself, each with its own tag.
const std::regex kTag(R"(LibTavrel: tag (\d+\.\d+)$)");

void tagged(int thread, int round)
{
    _tavrel_log(TAVREL_LOG_ERROR, "../../tests/log_threads", static_cast<unsigned>(round),
                "tag " + std::to_string(thread) + "." + std::to_string(round));
}

// A child with fresh loggers that read no TAVREL_LOG_* variable, its standard
// error into `console`.
int inChild(const std::string& console, const std::function<int()>& body)
{
    return tavtest::runInChild([&] {
        for (const char* name : {"TAVREL_LOG_LEVEL", "TAVREL_LOG_FILE", "TAVREL_LOG_PATTERN", "TAVREL_LOG_CONSOLE"})
            ::unsetenv(name);
        tavtest::redirectStderr(console);
        return body();
    });
}

// One round of every setter, in an order of values that differs between
// threads and rounds.
void changeSettings(int thread, int round, const std::string& logA, const std::string& logB)
{
    static const int32_t levels[] = {TAVREL_LOG_DEBUG, TAVREL_LOG_INFO, TAVREL_LOG_WARNING, TAVREL_LOG_ERROR};
    const int k = thread + round;
    const char* paths[] = {logA.c_str(), logB.c_str(), nullptr};
    tavrel_log_set_level(levels[k % 4]);
    tavrel_log_set_path(paths[k % 3]);
    tavrel_log_set_console(k % 2 == 0);
    _tavrel_log_set_pattern(kPatterns[k % 2]);
    if (round % 5 == thread)
        _tavrel_log_journalctl_levels();
}

// One round of a worker: a handle opened, used and closed on one printer, or
// tagged records. False when a call failed.
bool work(int worker, int round, tavsim::TavPrinterSimulator& tav, kelsim::KelPrinterSimulator& kel)
{
    switch (worker) {
    case 0: {
        tavrel_t* ctx = tavrel_open(tav.uri("?type=tavrel").c_str());
        tavrel_printer_info_s info{};
        tavrel_status_s status{};
        const bool ok =
            ctx && tavrel_get_info2(ctx, &info, TAVREL_CACHE_REFRESH) == 0 && tavrel_status(ctx, &status) == 0;
        tavrel_close(ctx);
        return ok;
    }
    case 1: {
        tavrel_t* ctx = kelvora_open(kel.uri("?type=kelvora").c_str());
        KelStatus status{};
        const bool ok = ctx && kelvora_status(ctx, &status) == 0;
        kelvora_close(ctx);
        return ok;
    }
    case 2: {
        tavrel_t* ctx = tavrel_open("model://Tavrel Norvane");
        int major = -1, minor = -1;
        const bool ok = ctx && tavrel_get_state(ctx, &major, &minor) >= 0;
        tavrel_close(ctx);
        return ok;
    }
    default:
        for (int i = 0; i < 20; ++i)
            tagged(worker, round * 20 + i);
        return true;
    }
}

// Whether a descriptor of this process is open on `path`.
bool openOn(const std::string& path)
{
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(fd.path(), ec) == path)
            return true;
    }
    return false;
}

struct Lines {
    std::vector<std::string> foreign; // neither a record nor a dump line
    std::map<std::string, int> tags;  // tagged record -> times written
};

Lines readLog(const std::string& path)
{
    Lines out;
    std::smatch m;
    for (const std::string& line : tavtest::readLines(path)) {
        if (!std::regex_match(line, kRecordLine) && !std::regex_match(line, kDumpLine))
            out.foreign.push_back(line);
        else if (std::regex_search(line, m, kTag))
            ++out.tags[m[1]];
    }
    return out;
}

std::string firstLines(const std::vector<std::string>& lines)
{
    std::string s;
    for (std::size_t i = 0; i < lines.size() && i < 200; ++i)
        s += lines[i] + "\n";
    return s;
}

} // namespace

TEST(LogSettingsFromThreads, ChangedWhileOtherThreadsUseHandlesAndLog)
{
    tavtest::TempDir dir;
    const std::string logA = dir.file("a.log");
    const std::string logB = dir.file("new/folder/b.log");
    const std::string console = dir.file("console.txt");

    // 0: fine; 1: a call on a handle failed; 2: a log file is still open
    // after the file output was switched off.
    const int rc = inChild(console, [&] {
        tavrel_log_set_level(TAVREL_LOG_DEBUG);
        _tavrel_log_set_pattern(kPatterns[0]);
        tavrel_log_set_path(logA.c_str());

        tavsim::TavPrinterSimulator tav;
        kelsim::KelPrinterSimulator kel;
        constexpr int kSetters = 3, kWorkers = 5;
        std::atomic<int> workersLeft{kWorkers};
        std::atomic<bool> failed{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kSetters; ++t)
            threads.emplace_back([&, t] {
                // A few rounds at least, and on until the workers are done.
                for (int round = 0; round < 40 || workersLeft > 0; ++round)
                    changeSettings(t, round, logA, logB);
            });
        for (int w = 0; w < kWorkers; ++w)
            threads.emplace_back([&, w] {
                for (int round = 0; round < 6; ++round)
                    if (!work(w, round, tav, kel))
                        failed = true;
                --workersLeft;
            });
        for (std::thread& t : threads)
            t.join();

        // One file output after all that, then none: the last record goes to
        // the console only, and no descriptor stays open on a log file.
        tavrel_log_set_level(TAVREL_LOG_ERROR);
        tavrel_log_set_path(logA.c_str());
        tagged(98, 0);
        tavrel_log_set_path(nullptr);
        tagged(99, 0);
        if (failed)
            return 1;
        return openOn(logA) || openOn(logB) ? 2 : 0;
    });

    const Lines consoleLines = readLog(console);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(consoleLines.foreign.empty()) << "the console held:\n" << firstLines(consoleLines.foreign);
    EXPECT_EQ(consoleLines.tags.count("98.0"), 0u);
    EXPECT_EQ(consoleLines.tags.count("99.0"), 1u);
    for (const auto& [tag, times] : consoleLines.tags)
        EXPECT_EQ(times, 1) << "record " << tag << " on the console";

    // Every record whole on one line, and written into one file at most once
    // (a second file output would write it twice).
    std::map<std::string, int> inFiles;
    for (const std::string& path : {logA, logB}) {
        const Lines lines = readLog(path);
        EXPECT_TRUE(lines.foreign.empty()) << path << ":\n" << firstLines(lines.foreign);
        for (const auto& [tag, times] : lines.tags)
            inFiles[tag] += times;
    }
    EXPECT_EQ(inFiles.count("98.0"), 1u);
    EXPECT_EQ(inFiles.count("99.0"), 0u);
    for (const auto& [tag, times] : inFiles)
        EXPECT_EQ(times, 1) << "record " << tag << " in the files";
}

// tavrel_log_set_path switches the file and the console: another thread
// never sees one switched and the other not.
TEST(LogSettingsFromThreads, PathSwitchesFileAndConsoleAsOneChange)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("a.log");
    const std::string console = dir.file("console.txt");
    const int halfDone = inChild(console, [&] {
        tavcore::Log* root = tavcore::Log::get(std::string());
        tavrel_log_set_path(nullptr);
        std::atomic<bool> switching{true};
        int seen = 0;
        std::thread watcher([&] {
            while (switching) {
                const tavcore::LogConfigurationLock holding;
                if (root->isFileOutputEnabled() == root->isConsoleOutputEnabled())
                    ++seen;
            }
        });
        for (int i = 0; i < 500; ++i) {
            tavrel_log_set_path(path.c_str());
            tavrel_log_set_path(nullptr);
        }
        switching = false;
        watcher.join();
        return std::min(seen, 100);
    });
    EXPECT_EQ(halfDone, 0) << tavtest::readAll(console);
}

} // namespace log_threads_test
