// TCP and Unix-domain stream sockets with a bounded connect, and socket time-outs.
#pragma once

#include <string>

struct sockaddr;

namespace tavrel {

class IpUtils {
public:
    IpUtils() = delete;

    /// Nothing to do on this platform.
    static void init();
    static void deinit();

    /// First IPv4 address of `host` in dotted text; `host` itself when it
    /// cannot be resolved.
    static std::string ipByHostName(const std::string& host);

    /// A blocking IPv4 stream socket connected to `ip` (dotted text, no name
    /// look-up) and `port` within 5 s; -1 on failure, with errno telling why
    /// (EINVAL for a bad address or port, ETIMEDOUT, or the connect error).
    static int open(const std::string& ip, int port);
    /// A blocking Unix-domain stream socket connected to `path` within 5 s; -1 on failure.
    static int open(const std::string& path);
    /// Closes `fd` when it is not negative.
    static void close(int fd);

    static bool setNonBlocking(int fd, bool on);
    /// Waits up to `seconds` until `fd` is readable (`read`) or writable
    /// (`write`); true when it became ready.
    static bool selectWithTimeout(int fd, bool read, bool write, int seconds);

    /// Time-out of each single send / receive call; 0 means 30 s.
    static bool setSendTimeout(int fd, int ms);
    static bool setRecvTimeout(int fd, int ms);

    /// Whether the current errno is the one a timed-out send or receive
    /// reports (EAGAIN); logs the errno.
    static bool lastErrorIsTimeout();

private:
    static int _open(int fd, const struct sockaddr* address, unsigned int length);
};

} // namespace tavrel
