// The log at the edges of a process's life: threads that log while the
// process exits, and a child forked while another thread writes a line or
// changes a setting.
#include "logging/LogConfigurationLock.h"
#include "support/ExitRace.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace log_process_test {

namespace {

void withoutLogEnvironment()
{
    for (const char* name : {"TAVREL_LOG_LEVEL", "TAVREL_LOG_FILE", "TAVREL_LOG_PATTERN", "TAVREL_LOG_CONSOLE"})
        ::unsetenv(name);
}

// Set by a fork handler of the test's own, which runs before the library's:
// the moment a fork begins.
struct Forking {
    std::mutex mutex;
    std::condition_variable changed;
    bool begun = false;

    static Forking& get()
    {
        static Forking& f = *new Forking;
        return f;
    }
    /// After the library's handlers: a fork then calls the test's first.
    static void watch()
    {
        ::pthread_atfork(
            [] {
                Forking& f = get();
                const std::lock_guard<std::mutex> lock(f.mutex);
                f.begun = true;
                f.changed.notify_all();
            },
            nullptr, nullptr);
    }
    /// Returns 100 ms after a fork began: before its child is made, unless
    /// the fork waits for the caller.
    static void awaitThenLinger()
    {
        Forking& f = get();
        std::unique_lock<std::mutex> lock(f.mutex);
        f.changed.wait(lock, [&f] { return f.begun; });
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
};

// Forks a child that logs into `path` after a setter; 0 when it did (it
// takes milliseconds; a child that hangs is killed after a long wait). Called
// while another thread holds one of the log's locks until the fork has begun:
// a test that calls it forks beside threads (TAVTEST_FORKS_BESIDE_THREADS).
int forkedChildLogs(const std::string& path)
{
    std::fflush(stdout); // not the standard error: a writer may hold it
    const pid_t pid = tavtest::forkChild();
    if (pid == 0) {
        tavrel_log_set_path(path.c_str());
        _tavrel_log(TAVREL_LOG_ERROR, "child", 1, "a line of the child");
        ::_exit(tavtest::contains(tavtest::readAll(path), "a line of the child") ? 0 : 1);
    }
    if (pid < 0)
        return 2;
    const std::string end = tavtest::waitForEnd(pid, 2 * tavtest::kLoadSlackMs);
    if (!end.empty())
        std::fprintf(stdout, "the child: %s\n", end.c_str());
    return end.empty() ? 0 : 3;
}

} // namespace

TEST(LogProcess, ThreadsLogWhileTheProcessExits)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("exit.log");
    const tavtest::ExitRaceResult result = tavtest::exitWhileRunning(20, 20000, [&path] {
        withoutLogEnvironment();
        tavrel_log_set_path(path.c_str());
        tavrel_log_set_level(TAVREL_LOG_DEBUG);
        auto* lines = new std::atomic<int>(0); // the threads outlive this frame
        for (int t = 0; t < 3; ++t)
            std::thread([lines, t] {
                for (int i = 0;; ++i) {
                    _tavrel_log(TAVREL_LOG_DEBUG, "thread", static_cast<unsigned>(t), "line " + std::to_string(i));
                    lines->fetch_add(1);
                }
            }).detach();
        while (lines->load() < 30)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_EQ(result.failed, 0) << result.first;
}

TEST(LogProcess, ChildForkedDuringASettingLogs)
{
    TAVTEST_FORKS_BESIDE_THREADS();
    tavtest::TempDir dir;
    EXPECT_EQ(0, tavtest::runInChild([&dir] {
        withoutLogEnvironment();
        tavrel_log_set_level(TAVREL_LOG_DEBUG);
        Forking::watch();
        std::atomic<bool> held{false};
        std::thread setter([&held] {
            const tavcore::LogConfigurationLock configuring;
            held = true;
            Forking::awaitThenLinger();
        });
        while (!held)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int rc = forkedChildLogs(dir.file("child.log"));
        setter.join();
        return rc;
    }));
}

TEST(LogProcess, ChildForkedDuringALineLogs)
{
    TAVTEST_FORKS_BESIDE_THREADS();
    // A line that fills the console's pipe keeps its writer inside the log
    // until the pipe is read, which begins only once the fork has begun.
    tavtest::TempDir dir;
    EXPECT_EQ(0, tavtest::runInChild([&dir] {
        withoutLogEnvironment();
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0 || ::dup2(pipe[1], STDERR_FILENO) < 0)
            return 10;
        const int capacity = ::fcntl(pipe[0], F_GETPIPE_SZ);
        tavrel_log_set_console(true);
        Forking::watch();
        std::atomic<bool> written{false};
        std::thread writer([capacity, &written] {
            _tavrel_log(TAVREL_LOG_ERROR, "writer", 1, std::string(2 * static_cast<std::size_t>(capacity), 'x'));
            written = true;
        });
        int queued = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (::ioctl(pipe[0], FIONREAD, &queued) == 0 && queued < capacity &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (queued < capacity)
            return 11;
        std::thread reader([&pipe, &written] {
            Forking::awaitThenLinger();
            char buffer[65536];
            for (pollfd p{pipe[0], POLLIN, 0}; !written || ::poll(&p, 1, 0) > 0;)
                if (::poll(&p, 1, 10) > 0 && ::read(pipe[0], buffer, sizeof buffer) <= 0)
                    break;
        });
        const int rc = forkedChildLogs(dir.file("child.log"));
        writer.join();
        reader.join();
        return rc;
    }));
}

} // namespace log_process_test
