/*
 * Builds the connection objects the TCP server asks for, handing each one the delivery this
 * factory was created with.
 */
#include "src/discovery/DiscoveryConnectionFactory.h"

#include "logging/LogSite.h"
#include "src/discovery/DiscoveryConnection.h"

#include <utility>

TAVREL_LOG_SOURCE("../../src/discovery/DiscoveryConnectionFactory")

namespace tavrel {

DiscoveryConnectionFactory::DiscoveryConnectionFactory(std::shared_ptr<DiscoveryDelivery> delivery)
    : _delivery(std::move(delivery))
{
}

DiscoveryConnectionFactory::~DiscoveryConnectionFactory() = default;

Poco::Net::TCPServerConnection* DiscoveryConnectionFactory::createConnection(const Poco::Net::StreamSocket& socket)
{
    TAV_LOG_DEBUG << "new discovery connection";
    // The server owns and deletes the returned connection. Every connection shares the same
    // delivery object.
    return new DiscoveryConnection(socket, _delivery);
}

} // namespace tavrel
