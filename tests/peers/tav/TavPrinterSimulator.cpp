#include "peers/tav/TavPrinterSimulator.h"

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
#include <stdexcept>

namespace tavsim {

namespace {

constexpr int kBacklog = 128;
constexpr int kSliceMs = 20;

using Clock = std::chrono::steady_clock;

int64_t msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace

TavPrinterSimulator::TavPrinterSimulator(uint16_t port) : _port(port)
{
    if (::pipe2(_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("TavPrinterSimulator: pipe failed");
    up();
}

TavPrinterSimulator::~TavPrinterSimulator()
{
    stop();
    ::close(_wake[0]);
    ::close(_wake[1]);
}

std::string TavPrinterSimulator::uri(const std::string& query) const
{
    return "socket://127.0.0.1:" + std::to_string(_port) + query;
}

void TavPrinterSimulator::listen()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("TavPrinterSimulator: socket failed");
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, kBacklog) != 0) {
        const int err = errno;
        ::close(fd);
        throw std::runtime_error(std::string("TavPrinterSimulator: cannot listen: ") + std::strerror(err));
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    _listenFd = fd;
}

void TavPrinterSimulator::up()
{
    const std::lock_guard<std::mutex> lock(_mutex);
    if (_accepting || _stopping)
        return;
    listen();
    _accepting = true;
    _acceptThread = std::thread([this] { acceptLoop(); });
}

void TavPrinterSimulator::down()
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

bool TavPrinterSimulator::isUp() const
{
    return _accepting;
}

void TavPrinterSimulator::stop()
{
    _stopping = true;
    down();
    reap(true);
}

void TavPrinterSimulator::reap(bool all)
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

void TavPrinterSimulator::acceptLoop()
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
        auto worker = std::make_unique<Worker>();
        Worker* raw = worker.get();
        const std::lock_guard<std::mutex> lock(_mutex);
        raw->thread = std::thread([this, fd, raw] {
            serve(fd);
            raw->done = true;
        });
        _workers.push_back(std::move(worker));
    }
}

bool TavPrinterSimulator::pause(int ms) const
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

void TavPrinterSimulator::serve(int fd)
{
    std::string request;
    ClientEnd end = ClientEnd::HalfClose;
    const auto start = Clock::now();
    char buffer[64 * 1024];
    for (;;) {
        if (_stopping) {
            end = ClientEnd::Stopped;
            break;
        }
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, kSliceMs);
        if (ready == 0) {
            if (msSince(start) > _requestLimitMs) {
                end = ClientEnd::Timeout;
                break;
            }
            continue;
        }
        if (ready < 0 && errno == EINTR)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            request.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            end = ClientEnd::Reset;
            break;
        }
    }

    const Outcome outcome = _engine.handle(request, end);
    if (end == ClientEnd::HalfClose && pause(outcome.delayMs)) {
        if (outcome.action == Outcome::Reply) {
            std::size_t sent = 0;
            while (sent < outcome.bytes.size()) {
                const ssize_t n = ::send(fd, outcome.bytes.data() + sent, outcome.bytes.size() - sent, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
            _engine.delivered(outcome.seq, sent);
        } else if (outcome.action == Outcome::Silent) {
            pause(_silentHoldMs);
        }
    }
    ::close(fd);
}

} // namespace tavsim
