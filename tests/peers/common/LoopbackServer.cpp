#include "peers/common/LoopbackServer.h"
#include "support/Elapsed.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

namespace tavtest {

namespace {

constexpr int kBacklog = 128;
constexpr int kSliceMs = 20;

using Clock = std::chrono::steady_clock;

using tavtest::msSince;

} // namespace

LoopbackServer::LoopbackServer(std::string owner, uint16_t port, Handler serve)
    : _owner(std::move(owner)), _serve(std::move(serve)), _port(port)
{
    if (::pipe2(_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(_owner + ": pipe failed");
}

LoopbackServer::~LoopbackServer()
{
    stop();
    ::close(_wake[0]);
    ::close(_wake[1]);
}

namespace {

/// A listening socket on 127.0.0.1:`port`, or -errno.
int listenOn(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -errno;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, kBacklog) != 0) {
        const int err = errno;
        ::close(fd);
        return -err;
    }
    return fd;
}

/// The lowest port of the kernel's range for clients' local ports.
int firstEphemeralPort()
{
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0;
    return range >> low ? low : 0;
}

} // namespace

// While the listener is down, a port of the kernel's client range can be
// taken by any client socket of the machine, even by a client connecting to
// this very port (a socket the kernel connects to itself), and listening again
// would fail. So the server picks its port below that range, at random from
// kFirstPort up (as many choices as the kernel has for its own picks: another
// test's server rarely takes the port of one that is down), and listening
// again waits (up to kRelistenMs) for a port taken for a moment all the same.
void LoopbackServer::listen()
{
    constexpr int kFirstPort = 10000;
    constexpr int kRelistenMs = 5000;
    int fd = -EADDRINUSE;
    if (_port == 0) {
        const int below = firstEphemeralPort();
        if (below > kFirstPort + 1000) {
            std::random_device seed;
            std::mt19937 pick(seed());
            std::uniform_int_distribution<int> port(kFirstPort, below - 1);
            for (int i = 0; i < 100 && fd == -EADDRINUSE; ++i)
                fd = listenOn(static_cast<uint16_t>(port(pick)));
        }
        if (fd == -EADDRINUSE)
            fd = listenOn(0);
    } else {
        const Clock::time_point start = Clock::now();
        while ((fd = listenOn(_port)) == -EADDRINUSE && msSince(start) < kRelistenMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
    }
    if (fd < 0)
        throw std::runtime_error(_owner + ": cannot listen: " + std::strerror(-fd));
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    _listenFd = fd;
}

void LoopbackServer::up()
{
    const std::lock_guard<std::mutex> lock(_mutex);
    if (_accepting || _stopping)
        return;
    listen();
    _accepting = true;
    _acceptThread = std::thread([this] { acceptLoop(); });
}

void LoopbackServer::down()
{
    std::thread accept;
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        if (!_accepting)
            return;
        _accepting = false;
        accept = std::move(_acceptThread);
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(_wake[1], &byte, 1);
    accept.join();
    char drain[16];
    while (::read(_wake[0], drain, sizeof drain) > 0) {
    }
    ::close(_listenFd);
    _listenFd = -1;
}

void LoopbackServer::stop()
{
    _stopping = true;
    down();
    reap(true);
}

void LoopbackServer::reap(bool all)
{
    std::list<std::unique_ptr<Worker>> finished;
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        for (auto it = _workers.begin(); it != _workers.end();) {
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = _workers.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& worker : finished)
        worker->thread.join();
}

void LoopbackServer::acceptLoop()
{
    while (_accepting) {
        pollfd fds[2] = {{_listenFd, POLLIN, 0}, {_wake[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, 200);
        reap(false);
        if (ready <= 0 || (fds[1].revents & POLLIN) || !_accepting)
            continue;
        const int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++_connections;
        auto worker = std::make_unique<Worker>();
        Worker* raw = worker.get();
        const std::lock_guard<std::mutex> lock(_mutex);
        raw->thread = std::thread([this, fd, raw] {
            _serve(fd);
            raw->done = true;
        });
        _workers.push_back(std::move(worker));
    }
}

bool LoopbackServer::pause(int ms) const
{
    const auto start = Clock::now();
    while (!_stopping) {
        const int64_t left = ms < 0 ? kSliceMs : ms - msSince(start);
        if (left <= 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(left, kSliceMs)));
    }
    return false;
}

} // namespace tavtest
