/*
 * Exercises the IpUtils socket helpers against real kernel objects: loopback TCP listeners,
 * Unix-domain sockets in a temporary folder, socket pairs and pipes. Helpers in the anonymous
 * namespace build a listening socket, a port with no listener, and readers for socket flags and
 * timeout options. The logging tests run the code in a child process that sets its own log path
 * and level, then read the file back in the parent. Timing checks use the steady clock and leave
 * room for a loaded machine.
 */
#include "src/utils/IpUtils.h"

#include "support/Elapsed.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

using tavrel::IpUtils;

namespace {

/// A TCP listener on 127.0.0.1 with an ephemeral port.
struct LoopbackListener {
    // Binding to port zero lets the kernel choose a free port; getsockname then reads that choice
    // back into the same address. A failure is recorded as a test failure but construction goes
    // on, so port may stay 0.
    explicit LoopbackListener(int backlog = 8)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd, backlog) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            ADD_FAILURE() << "listener: " << std::strerror(errno);
        // The port read back is in network byte order.
        port = ntohs(a.sin_port);
    }
    // Owns fd: the listener closes when the test scope ends.
    ~LoopbackListener() { ::close(fd); }

    int fd = -1;
    int port = 0;
};

/// A loopback port with nothing listening on it.
int closedLoopbackPort()
{
    // Binds without listening and closes at once, so nothing accepts on the returned port and a
    // connect to it is expected to be refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

bool isNonBlocking(int fd)
{
    return (::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

// Reads a timeval socket option such as SO_RCVTIMEO; if getsockopt fails, the zero-initialised
// value is returned.
timeval option(int fd, int name)
{
    timeval tv{};
    socklen_t len = sizeof(tv);
    ::getsockopt(fd, SOL_SOCKET, name, &tv, &len);
    return tv;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST(IpUtilsTcp, ConnectsToLoopbackListenerInBlockingMode)
{
    LoopbackListener listener;
    const int fd = IpUtils::open("127.0.0.1", listener.port);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(isNonBlocking(fd));
    const int peer = ::accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(::write(fd, "ping", 4), 4);
    char buf[4] = {};
    EXPECT_EQ(::read(peer, buf, 4), 4);
    ::close(peer);
    IpUtils::close(fd);
    // F_GETFD answers -1 only for a descriptor that is no longer open, which shows IpUtils::close
    // really closed it.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1); // closed
    // A negative descriptor is expected to be ignored without error.
    IpUtils::close(-1);                  // ignored
}

TEST(IpUtilsTcp, RefusedConnectAnswersMinusOne)
{
    // The socket turns writable also when the connect fails: the pending error decides.
    // A refusal counts at once, not after the 5 s a connect may wait: nothing
    // on a loaded machine takes seconds for a refused loopback connect.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(IpUtils::open("127.0.0.1", closedLoopbackPort()), -1);
    // The 4 s bound is below the 5 s connect wait, so a refusal found only by waiting out that
    // time would fail here.
    EXPECT_LT(secondsSince(start), 4.0);
}

TEST(IpUtilsTcp, TextThatIsNotDottedIpv4IsRefusedAtOnce)
{
    LoopbackListener listener;
    // Covers a host name, empty text, too few parts, trailing space, IPv6 text and an octet above
    // 255; each must fail without a connect attempt.
    for (const char* ip : {"localhost", "", "127.0.0", "127.0.0.1 ", "::1", "256.0.0.1"})
        EXPECT_EQ(IpUtils::open(ip, listener.port), -1) << ip;
    // Ports outside 0 to 65535 are refused as well.
    EXPECT_EQ(IpUtils::open("127.0.0.1", -1), -1);
    EXPECT_EQ(IpUtils::open("127.0.0.1", 65536), -1);
    // Nothing reached the listener.
    EXPECT_FALSE(IpUtils::selectWithTimeout(listener.fd, true, false, 0));
}

// Fills the listener's accept queue, then checks that IpUtils::open waits its full 5 s before
// giving up.
TEST(IpUtilsTcp, UnansweredConnectGivesUpAfterFiveSeconds)
{
    // A listener that never accepts and whose accept queue is full drops further SYNs.
    LoopbackListener listener(0);
    std::vector<int> fillers;
    // Each non-blocking connect is given 1 s to complete; the first that stays unwritable means
    // the queue is full, and the loop stops. At most 16 fillers are tried.
    for (int i = 0; i < 16; ++i) {
        const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(listener.port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        fillers.push_back(c);
        if (!IpUtils::selectWithTimeout(c, false, true, 1))
            break; // this one hangs: the queue is full
    }
    // A zero-second wait on the last filler proves it is still pending; otherwise the later timing
    // would measure nothing.
    ASSERT_FALSE(IpUtils::selectWithTimeout(fillers.back(), false, true, 0)) << "the backlog never filled";

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(IpUtils::open("127.0.0.1", listener.port), -1);
    const double took = secondsSince(start);
    EXPECT_GE(took, 4.9);
    // The upper bound uses the support helper's allowance around 5000 ms, so a slow machine does
    // not fail the test.
    EXPECT_LT(took * 1000, static_cast<double>(tavtest::withinTimeout(5000))) << "the connect's own 5 s";
    for (int c : fillers)
        ::close(c);
}

TEST(IpUtilsUnix, ConnectsToSocketInTemporaryFolder)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("svc.sock");
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The address was zeroed, and copying at most size minus one bytes keeps the terminating NUL.
    std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_EQ(::listen(server, 4), 0);

    const int fd = IpUtils::open(path);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(isNonBlocking(fd));
    IpUtils::close(fd);

    EXPECT_EQ(IpUtils::open(dir.file("missing.sock")), -1);
    // 108 characters plus the terminating NUL exceed sun_path, which holds 108 bytes on Linux.
    EXPECT_EQ(IpUtils::open(std::string(108, 'a')), -1); // does not fit the address
    ::close(server);
}

TEST(IpUtilsWait, HighDescriptorsAreWatchedToo)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max < 4096)
        GTEST_SKIP() << "descriptor limit too low";
    // Raises the soft limit so dup2 can place a descriptor at 3000, above the 1024 that an fd_set
    // usually holds.
    limit.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);

    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const int high = 3000; // beyond FD_SETSIZE
    ASSERT_EQ(::dup2(pair[0], high), high);
    // Nothing has been written yet, so the descriptor must not be reported readable.
    EXPECT_FALSE(IpUtils::selectWithTimeout(high, true, false, 0));
    EXPECT_TRUE(IpUtils::selectWithTimeout(high, false, true, 1));
    ASSERT_EQ(::write(pair[1], "x", 1), 1);
    // After one byte arrives on the other end, the high descriptor must be reported readable
    // within 1 s.
    EXPECT_TRUE(IpUtils::selectWithTimeout(high, true, false, 1));
    ::close(high);
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(IpUtilsWait, WaitsTheGivenSecondsAndRejectsBadDescriptors)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const auto start = std::chrono::steady_clock::now();
    // With nothing to read, the call must wait out the whole second; 0.95 allows for clock
    // granularity.
    EXPECT_FALSE(IpUtils::selectWithTimeout(pair[0], true, false, 1));
    EXPECT_GE(secondsSince(start), 0.95);
    EXPECT_FALSE(IpUtils::selectWithTimeout(-1, true, true, 1));
    // Asking for neither readability nor writability must answer false.
    EXPECT_FALSE(IpUtils::selectWithTimeout(pair[0], false, false, 0));
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(IpUtilsOptions, SocketTimeoutValues)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // A timeout of 0 ms is expected to become the 30 s default, not to disable the timeout.
    ASSERT_TRUE(IpUtils::setRecvTimeout(fd, 0));
    EXPECT_EQ(option(fd, SO_RCVTIMEO).tv_sec, 30);
    EXPECT_EQ(option(fd, SO_RCVTIMEO).tv_usec, 0);
    // 1500 ms splits into 1 s plus 500000 µs.
    ASSERT_TRUE(IpUtils::setRecvTimeout(fd, 1500));
    EXPECT_EQ(option(fd, SO_RCVTIMEO).tv_sec, 1);
    EXPECT_EQ(option(fd, SO_RCVTIMEO).tv_usec, 500000);
    ASSERT_TRUE(IpUtils::setSendTimeout(fd, 2500));
    EXPECT_EQ(option(fd, SO_SNDTIMEO).tv_sec, 2);
    EXPECT_EQ(option(fd, SO_SNDTIMEO).tv_usec, 500000);
    ASSERT_TRUE(IpUtils::setSendTimeout(fd, 0));
    EXPECT_EQ(option(fd, SO_SNDTIMEO).tv_sec, 30);
    // Negative timeouts and bad descriptors are both rejected.
    EXPECT_FALSE(IpUtils::setSendTimeout(fd, -1));
    EXPECT_FALSE(IpUtils::setRecvTimeout(-1, 100));
    ::close(fd);
}

TEST(IpUtilsOptions, NonBlockingFlagKeepsOtherFlags)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // O_APPEND is set first so the test can see that toggling O_NONBLOCK leaves other status flags
    // alone.
    ASSERT_EQ(::fcntl(pipeFds[1], F_SETFL, O_APPEND), 0);
    ASSERT_TRUE(IpUtils::setNonBlocking(pipeFds[1], true));
    EXPECT_TRUE(isNonBlocking(pipeFds[1]));
    EXPECT_TRUE(::fcntl(pipeFds[1], F_GETFL) & O_APPEND);
    ASSERT_TRUE(IpUtils::setNonBlocking(pipeFds[1], false));
    EXPECT_FALSE(isNonBlocking(pipeFds[1]));
    EXPECT_TRUE(::fcntl(pipeFds[1], F_GETFL) & O_APPEND);
    EXPECT_FALSE(IpUtils::setNonBlocking(-1, true));
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST(IpUtilsErrors, LastErrorIsTimeoutLogsEveryCall)
{
    tavtest::TempDir dir;
    const std::string log = dir.file("ip.log");
    // The child process keeps its log path and level changes away from the other tests; the parent
    // only reads the file.
    ASSERT_EQ(0, tavtest::runInChild([&] {
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_ERROR);
        errno = EAGAIN;
        if (!IpUtils::lastErrorIsTimeout())
            return 1;
        errno = EPIPE;
        if (IpUtils::lastErrorIsTimeout())
            return 2;
        return 0;
    }));
    const auto lines = tavtest::readLines(log);
    // Both calls log at error level, the timeout case too.
    ASSERT_EQ(lines.size(), 2u) << tavtest::readAll(log);
    // rfind from position 0 checks that the line starts with the error prefix.
    EXPECT_EQ(lines[0].rfind("E>", 0), 0u);
    EXPECT_NE(lines[0].find("IpUtils::lastErrorIsTimeout: errno=" + std::to_string(EAGAIN) + " (IpUtils:"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("IpUtils::lastErrorIsTimeout: errno=" + std::to_string(EPIPE) + " "), std::string::npos)
        << lines[1];
}

TEST(IpUtilsErrors, ConnectFailureIsLoggedAtTraceOnly)
{
    tavtest::TempDir dir;
    const std::string log = dir.file("ip.log");
    const int port = closedLoopbackPort();
    ASSERT_EQ(0, tavtest::runInChild([&] {
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_TRACE);
        // Both the Unix-socket and the TCP failure run in the same child; it answers 0 only when
        // each open returns -1.
        return IpUtils::open(dir.file("none.sock")) == -1 && IpUtils::open("127.0.0.1", port) == -1 ? 0 : 1;
    }));
    const std::string text = tavtest::readAll(log);
    EXPECT_NE(text.find("IpUtils::_open: connect() returned -1 errno=" + std::to_string(ENOENT) + ":" +
                        std::strerror(ENOENT)),
              std::string::npos)
        << text;
    // Every line starts with the trace prefix, so connect failures never reach a higher level.
    for (const std::string& line : tavtest::readLines(log))
        EXPECT_EQ(line.rfind("T>", 0), 0u) << line;
}

TEST(IpUtilsNames, DottedTextAndLocalNames)
{
    EXPECT_EQ(IpUtils::ipByHostName("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(IpUtils::ipByHostName("localhost"), "127.0.0.1");
}

TEST(IpUtilsNames, UnresolvableNameComesBackUnchanged)
{
    // In a network namespace of its own, without any route, no query leaves the machine.
    EXPECT_EQ(0, tavtest::runInChild([] {
        // A fresh network namespace has no routes, so a name lookup cannot leave the machine;
        // without permission the check is skipped by answering 0.
        if (::unshare(CLONE_NEWNET) != 0)
            return 0; // not permitted here: nothing to check without the network
        return IpUtils::ipByHostName("no-such-printer.invalid") == "no-such-printer.invalid" ? 0 : 1;
    }));
}
