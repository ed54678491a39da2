/*
 * Runs simulated peers in a forked child and hands the values they publish back to the test. The
 * child runs `start` with a `publish` callback. That callback writes the values to a pipe, closes
 * that pipe, and then blocks on a second, control pipe. The constructor reads the value pipe to
 * its end and parses it. The destructor closes the control pipe, which lets the child exit with
 * status 0, and then waits for it. The order matters: the parent closes its copies of the child's
 * pipe ends before reading, or the read never ends.
 */
#include "support/PeerProcess.h"

#include "support/ExitRace.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>

namespace tavtest {

namespace {

bool writeText(int fd, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A failed or zero-length write gives up and answers false; the caller at publish ignores
        // the answer.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

/// Everything `fd` gives until its end.
std::string readToEnd(int fd)
{
    std::string text;
    char buffer[4096];
    // Stops at end of file (0), retries on EINTR, and stops on any other error, keeping what was
    // read so far.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;)
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    return text;
}

// What publish writes: the count of values on a line, then one value a line.
// A published process ends with status 0 when the test closes its control pipe.
[[noreturn]] void serve(const std::function<void(const PeerProcess::Publish&)>& start, int control, int out)
{
    // Closing `out` gives the parent its end of file, so its constructor returns. The read loop
    // then blocks until the parent closes the control pipe's write end in the destructor.
    const PeerProcess::Publish publish = [control, out](const std::vector<std::string>& values) {
        std::string text = std::to_string(values.size()) + "\n";
        for (const std::string& v : values)
            text += v + "\n";
        writeText(out, text);
        ::close(out);
        for (char c = 0;;) {
            const ssize_t n = ::read(control, &c, 1);
            if (n == 0 || (n < 0 && errno != EINTR))
                break;
        }
        // `_exit` skips stdio's own flushing, so buffered output is flushed here first.
        std::fflush(nullptr);
        ::_exit(0);
    };
    // A `start` that returns or throws leaves stderr a reason and exits with status 1. Its exit
    // closes the value pipe, so the parent reads empty text and stays not ready.
    try {
        start(publish);
        std::fprintf(stderr, "peer process: the peers returned without publishing\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "peer process: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "peer process: an exception\n");
    }
    std::fflush(nullptr);
    ::_exit(1);
}

} // namespace

PeerProcess::PeerProcess(const std::function<void(const Publish& publish)>& start)
{
    int control[2];
    int values[2];
    // On a failed pipe, `_pid` stays -1 and `_ready` false, so the destructor waits for no child.
    if (::pipe2(control, O_CLOEXEC) != 0)
        return;
    if (::pipe2(values, O_CLOEXEC) != 0) {
        ::close(control[0]);
        ::close(control[1]);
        return;
    }
    _pid = forkChild();
    if (_pid == 0) {
        ::close(control[1]);
        ::close(values[0]);
        serve(start, control[0], values[1]);
    }
    ::close(control[0]);
    ::close(values[1]);
    // Kept even when the fork failed, so that the destructor closes it.
    _control = control[1];
    if (_pid < 0) {
        ::close(values[0]);
        return;
    }
    const std::string text = readToEnd(values[0]);
    ::close(values[0]);
    std::size_t at = text.find('\n');
    if (at == std::string::npos)
        return;
    const std::size_t count = std::stoul(text.substr(0, at));
    // For "2\nA\nB\n": `at` is 1 and `count` 2. Value 0 runs to the newline at 3, giving "A", and
    // value 1 runs to 5, giving "B". Text that ends early returns before `_ready` is set.
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t end = text.find('\n', at + 1);
        if (end == std::string::npos)
            return;
        _values.push_back(text.substr(at + 1, end - at - 1));
        at = end;
    }
    _ready = true;
}

PeerProcess::~PeerProcess()
{
    ::close(_control);
    if (_pid <= 0)
        return;
    // Only a published child is checked here. One that never published has already exited with
    // status 1.
    const std::string end = waitForEnd(_pid, 2 * kLoadSlackMs);
    if (_ready) {
        EXPECT_EQ(end, "") << "the peers' process";
    }
}

const std::string& PeerProcess::operator[](std::size_t i) const
{
    // Static, so that a reference returned past the end stays valid.
    static const std::string none;
    return i < _values.size() ? _values[i] : none;
}

} // namespace tavtest
