/*
 * Runs each connection of the loopback printer: the server calls serve on its own thread for every
 * accepted socket. serve reads until the client half-closes, hands the bytes and how the read
 * ended to the engine, then carries out the engine's outcome after its delay. The request limit
 * and the silent hold are atomics, so a test may change them while connections run.
 */
#include "peers/tav/TavPrinterSimulator.h"
#include "support/Elapsed.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace tavsim {

namespace {

// Poll slice: how often the read loop rechecks the stop flag and the request limit, so a stop or a
// timeout is noticed within about this many milliseconds.
constexpr int kSliceMs = 20;

using Clock = std::chrono::steady_clock;

using tavtest::msSince;

} // namespace

TavPrinterSimulator::TavPrinterSimulator(uint16_t port)
    : _server("TavPrinterSimulator", port, [this](int fd) { serve(fd); })
{
    _server.up();
}

TavPrinterSimulator::~TavPrinterSimulator()
{
    _server.stop();
}

std::string TavPrinterSimulator::uri(const std::string& query) const
{
    return "socket://127.0.0.1:" + std::to_string(_server.port()) + query;
}

void TavPrinterSimulator::serve(int fd)
{
    std::string request;
    ClientEnd end = ClientEnd::HalfClose;
    // The limit counts from the first poll of the connection, not from the last byte received, so
    // a client that keeps trickling bytes is cut off as well.
    const auto start = Clock::now();
    char buffer[64 * 1024];
    for (;;) {
        if (_server.stopping()) {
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
    // Only a client that half-closed gets an action; a false answer from the delay pause skips the
    // action entirely.
    if (end == ClientEnd::HalfClose && _server.pause(outcome.delayMs)) {
        if (outcome.action == Outcome::Reply) {
            std::size_t sent = 0;
            while (sent < outcome.bytes.size()) {
                // A dripping printer: one byte, then a pause.
                if (outcome.dripMs > 0 && sent > 0 && !_server.pause(outcome.dripMs))
                    break;
                // Dripping sends one byte per call; otherwise the whole remainder, and the loop
                // repeats after a partial send.
                const std::size_t chunk = outcome.dripMs > 0 ? 1 : outcome.bytes.size() - sent;
                const ssize_t n = ::send(fd, outcome.bytes.data() + sent, chunk, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
            // Reports the bytes that actually left, which is fewer than the reply when a send
            // failed or the drip pause ended early.
            _engine.delivered(outcome.seq, sent);
        } else if (outcome.action == Outcome::Silent) {
            // The connection stays open without any reply for the configured hold.
            _server.pause(_silentHoldMs);
        } else if (outcome.action == Outcome::Reset) {
            // No linger: the close sends RST, and the client's receive fails.
            const linger abort{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
    }
    ::close(fd);
}

} // namespace tavsim
