// The peak memory of one run of an operation, measured in a fresh child so
// that nothing the benchmark program did before counts, or in this process
// from a peak started afresh.
#pragma once

#include "support/TestSupport.h"

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace tavbench {

/// One field of /proc/self/status, in kB; -1 when it cannot be read.
inline long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

/// Starts the peak resident set afresh from the current one.
inline void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

/// What one run of `body` in a fresh child cost: the growth of its resident
/// set (KiB) and its time (seconds); -1 each when it could not be measured.
struct FreshRun {
    double grownKiB = -1;
    double seconds = -1;
};

/// Runs `body` once in a fresh child after `prepare`, the peak resident set
/// started afresh just before it.
inline FreshRun inFreshChild(const std::function<void()>& prepare, const std::function<void()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    std::fflush(stdout);
    const pid_t pid = tavtest::forkChild(); // from a process without other threads
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {};
    }
    if (pid == 0) {
        prepare();
        // Memory the parent freed goes back to the system, and the peak
        // starts again from here, whatever the parent reached.
        ::malloc_trim(0);
        resetPeakRss();
        const long start = statusKb("VmRSS");
        const auto started = std::chrono::steady_clock::now();
        body();
        FreshRun run;
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        run.grownKiB = double(statusKb("VmHWM") - start);
        (void)!::write(fds[1], &run, sizeof run);
        ::_exit(0);
    }
    ::close(fds[1]);
    FreshRun run;
    if (::read(fds[0], &run, sizeof run) != sizeof run)
        run = {};
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return run;
}

/// The growth of the resident set, in KiB, while `body` runs once in a fresh
/// child after `prepare`; -1 when it could not be measured.
inline double peakKiB(const std::function<void()>& prepare, const std::function<void()>& body)
{
    return inFreshChild(prepare, body).grownKiB;
}

} // namespace tavbench
