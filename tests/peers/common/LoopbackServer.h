// The front end shared by the simulated network printers: a TCP listener on
// 127.0.0.1 (a port it picks, or a given one) whose accept loop hands every
// connection to its own worker thread. The listener can be closed and opened
// again on the same port (a printer going down and coming back).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tavtest {

class LoopbackServer {
public:
    /// Serves one accepted connection; it owns (and closes) `fd`.
    using Handler = std::function<void(int fd)>;

    /// Does not listen yet: call up(). `owner` prefixes error messages.
    LoopbackServer(std::string owner, uint16_t port, Handler serve);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    uint16_t port() const { return _port; }

    /// Listens (again) on the port; nothing once stopped.
    void up();
    /// Closes the listener: connects are refused until up().
    void down();
    bool isUp() const { return _accepting; }
    /// Closes the listener for good and waits for every connection to end.
    void stop();
    bool stopping() const { return _stopping; }
    const std::atomic<bool>& stoppingFlag() const { return _stopping; }
    /// Connections accepted so far.
    int connections() const { return _connections; }

    /// Waits `ms` (< 0: until stop()); false when stop() cut the wait short.
    bool pause(int ms) const;

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void listen();
    void acceptLoop();
    void reap(bool all);

    const std::string _owner;
    const Handler _serve;
    uint16_t _port = 0;
    int _listenFd = -1;
    int _wake[2] = {-1, -1};
    std::atomic<bool> _stopping{false};
    std::atomic<bool> _accepting{false};
    std::atomic<int> _connections{0};
    std::thread _acceptThread;
    mutable std::mutex _mutex; // listener, workers
    std::list<std::unique_ptr<Worker>> _workers;
};

} // namespace tavtest
