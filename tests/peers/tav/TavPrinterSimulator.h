// The simulated main-family printer on loopback TCP: 127.0.0.1, an ephemeral
// (or given) port, one thread per connection. Each connection is read to its
// end (the client's half-close), answered by the engine, and closed.
#pragma once

#include "peers/tav/TavPrinterEngine.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tavsim {

class TavPrinterSimulator {
public:
    /// Starts listening on 127.0.0.1:`port` (0: an ephemeral port).
    explicit TavPrinterSimulator(uint16_t port = 0);
    ~TavPrinterSimulator();
    TavPrinterSimulator(const TavPrinterSimulator&) = delete;
    TavPrinterSimulator& operator=(const TavPrinterSimulator&) = delete;

    TavPrinterEngine& engine() { return _engine; }
    uint16_t port() const { return _port; }
    /// "socket://127.0.0.1:<port>" followed by `query` (e.g. "?type=tavrel").
    std::string uri(const std::string& query = "") const;

    /// Closes the listener: connects are refused until up().
    void down();
    /// Listens again on the same port.
    void up();
    bool isUp() const;
    /// Longest wait for a client to end its request (default 30 s).
    void setRequestLimitMs(int ms) { _requestLimitMs = ms; }
    /// Longest hold of a silent connection (default: until the simulator stops).
    void setSilentHoldMs(int ms) { _silentHoldMs = ms; }
    /// Stops listening and ends every connection.
    void stop();

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void listen();
    void acceptLoop();
    void serve(int fd);
    bool pause(int ms) const;
    void reap(bool all);

    TavPrinterEngine _engine;
    uint16_t _port = 0;
    int _listenFd = -1;
    int _wake[2] = {-1, -1};
    std::atomic<bool> _stopping{false};
    std::atomic<bool> _accepting{false};
    std::atomic<int> _requestLimitMs{30000};
    std::atomic<int> _silentHoldMs{-1};
    std::thread _acceptThread;
    mutable std::mutex _mutex;
    std::list<std::unique_ptr<Worker>> _workers;
};

} // namespace tavsim
