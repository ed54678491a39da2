// Creates one DiscoveryConnection per printer that connects back to the
// discovery server; every connection delivers through the same hand-over.
#pragma once

#include "src/discovery/DiscoveryDelivery.h"

#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/TCPServerConnection.h>
#include <Poco/Net/TCPServerConnectionFactory.h>

#include <memory>

namespace tavrel {

class DiscoveryConnectionFactory : public Poco::Net::TCPServerConnectionFactory {
public:
    explicit DiscoveryConnectionFactory(std::shared_ptr<DiscoveryDelivery> delivery);
    ~DiscoveryConnectionFactory() override;

    Poco::Net::TCPServerConnection* createConnection(const Poco::Net::StreamSocket& socket) override;

private:
    std::shared_ptr<DiscoveryDelivery> _delivery;
};

} // namespace tavrel
