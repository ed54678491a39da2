/*
 * Runs a process-wide discovery service: a TCP server on kPort whose connections hand replies to a
 * callback, and multicast queries sent from each interface that is up. start creates the server,
 * its thread pool and a DiscoveryDelivery under _mutex, then queries every device. If no query
 * left any interface and this call created the server, everything is torn down again. stop, and a
 * failed start, detach and close the delivery and stop the server under the lock, then wait
 * outside the lock up to kStopWaitMs for running callbacks. The thread pool is kept across
 * restarts.
 */
#include "src/discovery/Discovery.h"

#include "logging/LogSite.h"
#include "src/discovery/DiscoveryConnectionFactory.h"

#include <Poco/Exception.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/NetworkInterface.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/TCPServerParams.h>

#include <netinet/in.h>

#include <exception>
#include <utility>

TAVREL_LOG_SOURCE("../../src/discovery/Discovery")

namespace tavrel {

Discovery* Discovery::get()
{
    // Allocated once and never deleted, so the instance lives as long as the process.
    static Discovery* const instance = new Discovery();
    return instance;
}

Discovery::Discovery() = default;

Discovery::~Discovery()
{
    stop();
}

bool Discovery::start(Callback callback, void* userData, std::shared_ptr<void> keepAlive)
{
    std::unique_lock<std::mutex> lock(_mutex);
    bool created = false;
    // When a server already runs, it is reused: callback, userData and keepAlive of this call are
    // dropped and only a new query is sent.
    if (!_server) {
        auto delivery = std::make_shared<DiscoveryDelivery>(callback, userData, std::move(keepAlive));
        // Address reuse lets a restart bind while old connections linger, but no
        // port sharing: a second listener on 9100 must fail, not split the replies.
        Poco::Net::ServerSocket socket;
        // IPAddress() is the wildcard address. An exception from bind or listen leaves start
        // before any member is set, so the service stays stopped.
        socket.bind(Poco::Net::SocketAddress(Poco::Net::IPAddress(), kPort), true, false);
        socket.listen();
        Poco::Net::TCPServerParams::Ptr params = new Poco::Net::TCPServerParams;
        params->setMaxThreads(kMaxConnectionThreads);
        params->setMaxQueued(kMaxQueuedConnections);
        // The pool is created on the first start and reused by later ones, with one to
        // kMaxConnectionThreads threads.
        if (!_pool)
            _pool = std::make_unique<Poco::ThreadPool>(1, kMaxConnectionThreads);
        auto server = std::make_unique<Poco::Net::TCPServer>(new DiscoveryConnectionFactory(delivery), *_pool, socket,
                                                             params);
        server->start();
        // The members are set only after server->start() has returned.
        _server = std::move(server);
        _delivery = std::move(delivery);
        created = true;
    }
    // The query goes out even for a server that was already running, so a repeated start polls the
    // devices again.
    const bool sent = sendMultiCast(MODE_ALL, "");
    // Only a server this call created is torn down, so a failed query never stops a service
    // started earlier.
    if (!sent && created) {
        auto delivery = stopLocked();
        // The lock is released before waiting; otherwise a callback that calls stop would block on
        // _mutex.
        lock.unlock();
        waitForCallbacks(delivery);
    }
    return sent;
}

void Discovery::stop()
{
    std::shared_ptr<DiscoveryDelivery> delivery;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        delivery = stopLocked();
    }
    waitForCallbacks(delivery);
}

std::shared_ptr<DiscoveryDelivery> Discovery::stopLocked()
{
    // Closing the delivery first means connections still being served deliver nothing more.
    if (_delivery)
        _delivery->close();
    if (_server) {
        // Stops accepting and closes the listening socket; connections being
        // served end on their own, and deliver nothing any more.
        try {
            // An exception from stopping is swallowed so the teardown finishes and _server is
            // still reset.
            _server->stop();
        } catch (...) {
        }
        _server.reset();
    }
    // Moving leaves _delivery null, so a later stop returns null and waits for nothing.
    return std::move(_delivery);
}

void Discovery::waitForCallbacks(const std::shared_ptr<DiscoveryDelivery>& delivery)
{
    // Outside the lock: a call-back may itself call stop.
    if (delivery && !delivery->waitIdle(kStopWaitMs)) {
        TAV_LOG_WARN << "discovery stopped while a call-back is still running";
    }
}

bool Discovery::isRunning() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _server != nullptr;
}

bool Discovery::sendMultiCast(Mode mode, const std::string& target)
{
    TAV_LOG_DEBUG << "--- start sending multicast mode=" << static_cast<int>(mode);
    bool sent = false;
    for (const std::string& address : findNetworkInterfacesAdresses())
        sent = sendMultiCast(address, mode, target) || sent;
    TAV_LOG_DEBUG << "--- multicast messages sent";
    return sent;
}

std::vector<std::string> Discovery::findNetworkInterfacesAdresses()
{
    std::vector<std::string> addresses;
    try {
        // Only the first address of each interface that is up is used. An exception ends the scan
        // but keeps the addresses found so far.
        for (const auto& entry : Poco::Net::NetworkInterface::map(true, true)) {
            const Poco::Net::NetworkInterface& itf = entry.second;
            if (!itf.isUp() || itf.addressList().empty())
                continue;
            const std::string address = itf.address(0).toString();
            TAV_LOG_DEBUG << "--- found network interface with adress " << address;
            addresses.push_back(address);
        }
    } catch (const Poco::Exception& e) {
        TAV_LOG_ERROR << "WARNING Poco::Exception --> " << e.displayText();
    } catch (const std::exception& e) {
        TAV_LOG_ERROR << "WARNING std::exception --> " << e.what();
    }
    return addresses;
}

std::vector<unsigned char> Discovery::queryPayload(Mode mode, const std::string& target)
{
    switch (mode) {
    case MODE_ALL: return {0x01, 0x23, 0x8C};
    case MODE_TARGETED: {
        // The target's bytes between two zero bytes: "AB" gives 00 41 42 00, target size plus two.
        std::vector<unsigned char> payload;
        payload.reserve(target.size() + 2);
        payload.push_back(0x00);
        payload.insert(payload.end(), target.begin(), target.end());
        payload.push_back(0x00);
        return payload;
    }
    }
    // An unknown mode gives an empty payload, and the caller then sends nothing.
    return {};
}

bool Discovery::sendMultiCast(const std::string& interfaceAddress, Mode mode, const std::string& target)
{
    TAV_LOG_INFO << "--- call Discovery::sendMultiCast()";
    TAV_LOG_INFO << "--- Target          : " << target;
    TAV_LOG_INFO << "--- Mode            : " << static_cast<int>(mode);
    TAV_LOG_INFO << "--- Interface       : " << interfaceAddress;
    TAV_LOG_INFO << "--- MultiCast Group : " << kMulticastGroup;
    TAV_LOG_INFO << "--- MultiCast Port  : " << static_cast<int>(kPort);
    TAV_LOG_INFO << "--- MultiCast TTL   : " << kMulticastTtl;
    TAV_LOG_INFO << "--- TCP Port        : " << static_cast<int>(kPort);
    try {
        // Binding to the interface's address and kPort, without address or port reuse, sends the
        // query out of that interface.
        Poco::Net::DatagramSocket socket(Poco::Net::SocketAddress(interfaceAddress, kPort), false, false);
        socket.setOption(IPPROTO_IP, IP_MULTICAST_TTL, kMulticastTtl);
        const std::vector<unsigned char> payload = queryPayload(mode, target);
        if (payload.empty())
            return false;
        TAV_LOG_DEBUG << "sending MultiCast socket";
        const int sent = socket.sendTo(payload.data(), static_cast<int>(payload.size()),
                                       Poco::Net::SocketAddress(kMulticastGroup, kPort));
        // Success only when the whole payload went out in one datagram.
        return sent == static_cast<int>(payload.size());
    } catch (const Poco::Exception& e) {
        TAV_LOG_ERROR << "WARNING sendMultiCast() : operation failed - interface skipped";
        TAV_LOG_ERROR << "WARNING Poco::Exception --> " << e.displayText();
    } catch (const std::exception& e) {
        TAV_LOG_ERROR << "WARNING sendMultiCast() : operation failed - interface skipped";
        TAV_LOG_ERROR << "WARNING std::exception --> " << e.what();
    }
    return false;
}

} // namespace tavrel
