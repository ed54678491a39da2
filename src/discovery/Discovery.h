// Network discovery: one UDP multicast query from every network interface,
// answered by printers that connect back to a TCP server on port 9100 and
// send one record each (see DiscoveryConnection).
#pragma once

#include "src/discovery/DiscoveryDelivery.h"
#include "tavrel/tavrel_discovery.h"

#include <Poco/Net/TCPServer.h>
#include <Poco/ThreadPool.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavrel {

class Discovery {
public:
    enum Mode {
        MODE_TARGETED = 0, ///< the query names a target
        MODE_ALL = 1,      ///< every printer answers
    };
    using Callback = DiscoveryDelivery::Callback;

    static constexpr const char* kMulticastGroup = "224.84.65.86";
    static constexpr unsigned short kPort = 9100; ///< UDP port of the query and TCP port of the server
    static constexpr int kMulticastTtl = 32;
    /// Connections served at the same time, and connections waiting for a thread.
    static constexpr int kMaxConnectionThreads = 16;
    static constexpr int kMaxQueuedConnections = 32;
    /// How long stopping waits for call-backs that are running.
    static constexpr int kStopWaitMs = 3000;

    /// The process-wide discovery object, created on first use and kept.
    static Discovery* get();

    virtual ~Discovery();
    Discovery(const Discovery&) = delete;
    Discovery& operator=(const Discovery&) = delete;

    /// Makes sure the server runs, then sends the query to all printers. A new
    /// server delivers to `callback` with `userData` (`keepAlive` is held as
    /// long as a connection may use `userData`); a running server keeps its
    /// own call-back. True when the query went out on at least one interface;
    /// otherwise a server created by this call is stopped again. Throws when
    /// the server cannot be created (port 9100 taken).
    bool start(Callback callback, void* userData, std::shared_ptr<void> keepAlive = nullptr);

    /// Stops and destroys the server, if one runs. When it returns, no
    /// call-back of that server runs any more (see kStopWaitMs).
    void stop();

    bool isRunning() const;

    /// The query from every interface address; true when at least one sent it.
    bool sendMultiCast(Mode mode, const std::string& target);
    /// The query from one interface address.
    bool sendMultiCast(const std::string& interfaceAddress, Mode mode, const std::string& target);
    /// The first address of every network interface that is up and has one.
    std::vector<std::string> findNetworkInterfacesAdresses();

    /// The query's bytes for a mode; empty for an unknown mode.
    static std::vector<unsigned char> queryPayload(Mode mode, const std::string& target);

private:
    Discovery();

    /// Closes the delivery and destroys the server (lock held); answers the delivery.
    std::shared_ptr<DiscoveryDelivery> stopLocked();
    static void waitForCallbacks(const std::shared_ptr<DiscoveryDelivery>& delivery);

    mutable std::mutex _mutex;
    std::unique_ptr<Poco::ThreadPool> _pool; ///< the connections' threads, made with the first server
    std::unique_ptr<Poco::Net::TCPServer> _server;
    std::shared_ptr<DiscoveryDelivery> _delivery;
};

} // namespace tavrel
