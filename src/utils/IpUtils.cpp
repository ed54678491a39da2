/*
 * Opens blocking TCP and Unix-domain stream client sockets with a bounded connect, resolves host
 * names to IPv4 text, and sets per-call socket time-outs. Both open overloads fill an address and
 * hand a new socket to _open. _open switches the socket to non-blocking and connects. It then
 * waits up to kConnectWaitSeconds through selectWithTimeout for the socket to become writable,
 * reads the pending error, and restores blocking mode before reporting through errno.
 * setSendTimeout and setRecvTimeout share setTimeoutOption, where 0 stands for 30 s.
 */
#include "src/utils/IpUtils.h"

#include "logging/LogSite.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

TAVREL_LOG_SOURCE("../../src/utils/IpUtils")

namespace tavrel {

namespace {

constexpr int kConnectWaitSeconds = 5;
constexpr int kDefaultSocketTimeoutMs = 30000;

// Converts milliseconds to a timeval; for example 2500 ms gives tv_sec 2 and tv_usec 500000. A
// zero falls back to kDefaultSocketTimeoutMs, so 0 can never mean "no time-out" through these
// helpers.
bool setTimeoutOption(int fd, int option, int ms)
{
    if (ms == 0)
        ms = kDefaultSocketTimeoutMs;
    struct timeval tv {};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof(tv)) == 0;
}

} // namespace

void IpUtils::init() {}

void IpUtils::deinit() {}

std::string IpUtils::ipByHostName(const std::string& host)
{
    struct addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    struct addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return host;

    // The host text stays the answer when no usable entry is found. Only the first AF_INET entry
    // counts, and the first entry's canonical name is used when inet_ntop fails on it.
    std::string answer = host;
    for (const struct addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || ai->ai_addr == nullptr)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const struct sockaddr_in*>(ai->ai_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)) != nullptr)
            answer = text;
        else if (found->ai_canonname != nullptr)
            answer = found->ai_canonname;
        break;
    }
    ::freeaddrinfo(found);
    return answer;
}

int IpUtils::_open(int fd, const struct sockaddr* address, unsigned int length)
{
    setNonBlocking(fd, true);
    int cause = 0;
    // On a non-blocking socket connect usually returns EINPROGRESS; any other error ends the
    // attempt with that errno.
    if (::connect(fd, address, length) != 0) {
        cause = errno;
        TAV_LOG_TRACE << "IpUtils::_open: connect() returned -1 errno=" << cause << ":" << std::strerror(cause);
        if (cause == EINPROGRESS) {
            // The connect is presumed timed out unless the wait ends and SO_ERROR can be read; a
            // getsockopt failure reports its own errno instead.
            cause = ETIMEDOUT;
            if (selectWithTimeout(fd, false, true, kConnectWaitSeconds)) {
                // Writable also means "the connect failed": only a zero pending error is success.
                int pending = 0;
                socklen_t size = sizeof(pending);
                cause = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) == 0 ? pending : errno;
                if (pending != 0) {
                    TAV_LOG_TRACE << "IpUtils::_open: connect failed errno=" << pending << ":" << std::strerror(pending);
                }
            }
        }
    }
    // Blocking mode is restored whether or not the connect worked. errno is assigned afterwards so
    // these fcntl calls cannot overwrite the cause.
    setNonBlocking(fd, false);
    errno = cause;
    return cause == 0 ? 0 : -1;
}

int IpUtils::open(const std::string& ip, int port)
{
    struct sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // The range is checked here, so a port such as 70000, whose truncated cast was already stored,
    // is still refused. inet_pton returns 1 only for valid dotted IPv4 text.
    if (port < 0 || port > 65535 || ::inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1) {
        errno = EINVAL;
        return -1;
    }

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (_open(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof(address)) != 0) {
        // The cause is saved because close may change errno.
        const int cause = errno;
        ::close(fd);
        errno = cause;
        return -1;
    }
    return fd;
}

int IpUtils::open(const std::string& path)
{
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The zeroed sun_path must keep a terminating NUL, so the length must stay below the array
    // size; this refusal sets no errno.
    if (path.size() >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.data(), path.size());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (_open(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void IpUtils::close(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

bool IpUtils::setNonBlocking(int fd, bool on)
{
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, wanted) == 0;
}

bool IpUtils::selectWithTimeout(int fd, bool read, bool write, int seconds)
{
    // poll() rather than select(): descriptors beyond FD_SETSIZE work too.
    struct pollfd watched {};
    watched.fd = fd;
    watched.events = static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0));
    if (fd < 0 || watched.events == 0)
        return false;
    // A non-positive seconds gives a zero budget, so poll checks readiness without waiting.
    const int64_t budgetMs = seconds > 0 ? static_cast<int64_t>(seconds) * 1000 : 0;
    struct timespec start {};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        struct timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // Time is measured on the monotonic clock so a retry after EINTR waits only what is left
        // of the budget: with 5000 ms and an interruption at 1200 ms, the next poll waits 3800.
        const int64_t spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        const int64_t left = budgetMs > spent ? budgetMs - spent : 0;
        const int rc = ::poll(&watched, 1, static_cast<int>(left));
        if (rc > 0)
            return (watched.revents & (watched.events | POLLERR | POLLHUP)) != 0 && (watched.revents & POLLNVAL) == 0;
        if (rc == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

bool IpUtils::setSendTimeout(int fd, int ms)
{
    return setTimeoutOption(fd, SO_SNDTIMEO, ms);
}

bool IpUtils::setRecvTimeout(int fd, int ms)
{
    return setTimeoutOption(fd, SO_RCVTIMEO, ms);
}

bool IpUtils::lastErrorIsTimeout()
{
    const int err = errno;
    // Logging may change errno, so the value is put back before returning.
    TAV_LOG_ERROR << "IpUtils::lastErrorIsTimeout: errno=" << err;
    errno = err;
    return err == EAGAIN;
}

} // namespace tavrel
