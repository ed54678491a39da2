// The log at the edges of a process's life: threads that log while the
// process exits.
#include "support/ExitRace.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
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

} // namespace log_process_test
