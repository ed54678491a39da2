// The simulated main-family printer on loopback TCP: 127.0.0.1, an ephemeral
// (or given) port, one thread per connection. Each connection is read to its
// end (the client's half-close), answered by the engine, and closed.
#pragma once

#include "peers/common/LoopbackServer.h"
#include "peers/tav/TavPrinterEngine.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace tavsim {

class TavPrinterSimulator {
public:
    /// Starts listening on 127.0.0.1:`port` (0: an ephemeral port).
    explicit TavPrinterSimulator(uint16_t port = 0);
    ~TavPrinterSimulator();
    TavPrinterSimulator(const TavPrinterSimulator&) = delete;
    TavPrinterSimulator& operator=(const TavPrinterSimulator&) = delete;

    TavPrinterEngine& engine() { return _engine; }
    uint16_t port() const { return _server.port(); }
    /// "socket://127.0.0.1:<port>" followed by `query` (e.g. "?type=tavrel").
    std::string uri(const std::string& query = "") const;

    /// Closes the listener: connects are refused until up().
    void down() { _server.down(); }
    /// Listens again on the same port.
    void up() { _server.up(); }
    bool isUp() const { return _server.isUp(); }
    /// Longest wait for a client to end its request (default 30 s).
    void setRequestLimitMs(int ms) { _requestLimitMs = ms; }
    /// Longest hold of a silent connection (default: until the simulator stops).
    void setSilentHoldMs(int ms) { _silentHoldMs = ms; }
    /// Stops listening and ends every connection.
    void stop() { _server.stop(); }

private:
    void serve(int fd);

    TavPrinterEngine _engine;
    std::atomic<int> _requestLimitMs{30000};
    std::atomic<int> _silentHoldMs{-1};
    tavtest::LoopbackServer _server; // last: its threads use the members above
};

} // namespace tavsim
