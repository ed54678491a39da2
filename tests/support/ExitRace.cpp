/*
 * Checks that a process which exits while its threads are still working ends cleanly.
 * exitWhileRunning forks one child per run; each child calls the caller's start, sleeps a random
 * time and exits. waitForEnd then polls the child until it ends or the hang bound passes. Only the
 * first failing run is described, with its seed, delay and captured standard error.
 */
#include "support/ExitRace.h"

#include "support/TestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

namespace tavtest {

std::string waitForEnd(pid_t pid, int64_t hangMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(hangMs);
    int status = 0;
    for (;;) {
        // WNOHANG makes this a poll, so a hung child can be killed at the deadline instead of
        // blocking the test forever.
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (r < 0)
            return std::string("waitpid: ") + std::strerror(errno);
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return "no end within " + std::to_string(hangMs) + " ms (killed)";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFSIGNALED(status))
        return std::string("killed by signal ") + ::strsignal(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0)
        return "exit status " + std::to_string(WEXITSTATUS(status));
    return std::string();
}

ExitRaceResult exitWhileRunning(int runs, int maxDelayUs, const std::function<void()>& start, int64_t hangMs)
{
    ExitRaceResult result;
    const TempDir dir;
    // The seed is put in the report so a failing run's delays can be drawn again.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delays(0, maxDelayUs);
    for (int run = 0; run < runs; ++run) {
        const int delayUs = delays(random);
        const std::string errors = dir.file("stderr-" + std::to_string(run));
        // Flushing before fork keeps buffered output from being written twice, once by each
        // process.
        std::fflush(nullptr);
        const pid_t pid = forkChild(); // from a process without other threads
        if (pid == 0) {
            // Each child's standard error goes to its own file, so a failing run's diagnostics can
            // be read back afterwards.
            const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0)
                ::dup2(fd, STDERR_FILENO);
            start();
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            std::exit(0);
        }
        if (pid < 0) {
            ++result.failed;
            result.first = "fork failed";
            break;
        }
        const std::string end = waitForEnd(pid, hangMs);
        if (end.empty())
            continue;
        if (++result.failed == 1) {
            std::string text = readAll(errors);
            // Only the last 6000 characters are kept, marked with a leading "...".
            if (text.size() > 6000)
                text = "..." + text.substr(text.size() - 6000);
            result.first = "run " + std::to_string(run) + " of " + std::to_string(runs) + " (seed " +
                           std::to_string(seed) + ", exit after " + std::to_string(delayUs) + " us): " + end +
                           "\n" + text;
        }
    }
    return result;
}

} // namespace tavtest
