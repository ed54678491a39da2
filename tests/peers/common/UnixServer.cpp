/*
 * Implements the Unix-socket front end. listenUnix binds a stream socket at a path, and the
 * constructor adds a self-pipe and starts one thread running run(). run() polls the listener and
 * the pipe, accepts, and calls the handler inline, so connections are served one after another and
 * each fd is closed once the handler returns. The destructor writes one byte into the pipe, which
 * ends run() and makes wakeFd() readable for a waiting handler, then joins the thread, closes
 * every descriptor and removes the socket file.
 */
#include "peers/common/UnixServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tavtest {

int listenUnix(const std::string& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must keep room for the terminating zero that addr{} supplies, so a path as long as
    // the buffer is refused.
    if (path.size() >= sizeof addr.sun_path)
        return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

UnixServer::UnixServer(const std::string& owner, std::string path, Handler serve)
    : _path(std::move(path)), _serve(std::move(serve))
{
    _listenFd = listenUnix(_path);
    if (_listenFd < 0 || ::pipe2(_wakeFd, O_CLOEXEC) != 0) {
        if (_listenFd >= 0)
            ::close(_listenFd);
        throw std::runtime_error(owner + ": cannot listen on " + _path);
    }
    _thread = std::thread([this] { run(); });
}

UnixServer::~UnixServer()
{
    const char c = 'x';
    [[maybe_unused]] ssize_t n = ::write(_wakeFd[1], &c, 1);
    if (_thread.joinable())
        _thread.join();
    ::close(_listenFd);
    ::close(_wakeFd[0]);
    ::close(_wakeFd[1]);
    ::unlink(_path.c_str());
}

void UnixServer::run()
{
    for (;;) {
        pollfd p[2] = {{_listenFd, POLLIN, 0}, {_wakeFd[0], POLLIN, 0}};
        const int r = ::poll(p, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        // A wake byte ends the loop even when a connection is pending too; any poll error other
        // than EINTR also ends it.
        if (r < 0 || (p[1].revents & POLLIN))
            return;
        const int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++_connections;
        _serve(fd);
        ::close(fd);
    }
}

} // namespace tavtest
