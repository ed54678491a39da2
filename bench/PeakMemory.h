// The peak memory of one run of an operation, measured in a fresh child so
// that nothing the benchmark program did before counts.
#pragma once

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace tavbench {

/// The growth of the resident set, in KiB, while `body` runs once in a fresh
/// child after `prepare`; -1 when it could not be measured.
inline double peakKiB(const std::function<void()>& prepare, const std::function<void()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        prepare();
        const auto field = [](const char* name) {
            std::ifstream in("/proc/self/status");
            for (std::string line; std::getline(in, line);)
                if (line.rfind(name, 0) == 0)
                    return std::stod(line.substr(std::strlen(name)));
            return 0.0;
        };
        // Memory the parent freed goes back to the system, and the peak
        // starts again from here, whatever the parent reached.
        ::malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const double start = field("VmRSS:");
        body();
        const double grown = field("VmHWM:") - start;
        (void)!::write(fds[1], &grown, sizeof grown);
        ::_exit(0);
    }
    ::close(fds[1]);
    double grown = -1;
    if (::read(fds[0], &grown, sizeof grown) != sizeof grown)
        grown = -1;
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return grown;
}

} // namespace tavbench
