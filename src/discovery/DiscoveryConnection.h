// One connection that a printer opened back to the discovery server: one
// record is received, decoded into a tavrel_netdevice_s and delivered.
//
// A record is a sequence of fields, each one length byte L followed by L
// value bytes:
//   version 1: version (2-byte int), value16 (2-byte int), text1, text2,
//              text3 (texts), ipAddress (4-byte IPv4), flag (boolean)
//   version 2: the version 1 fields, then value8 (1-byte int)
// Integers are big-endian; a text's value bytes hold the text and its NUL.
#pragma once

#include "src/discovery/DiscoveryDelivery.h"
#include "tavrel/tavrel_discovery.h"

#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/TCPServerConnection.h>

#include <memory>

namespace tavrel {

class DiscoveryConnection : public Poco::Net::TCPServerConnection {
public:
    /// The most bytes of a record read from a connection (in one receive).
    static constexpr int kMaxRecordSize = 512;
    /// How long a connection waits for its record before it is dropped.
    static constexpr int kReceiveTimeoutMs = 3000;

    DiscoveryConnection(const Poco::Net::StreamSocket& socket, std::shared_ptr<DiscoveryDelivery> delivery);
    ~DiscoveryConnection() override;

    /// Reads, decodes and delivers one record.
    void run() override;

    /// Decodes a record into `record` (filled with zero bytes by the caller).
    /// True for an empty buffer (nothing decoded) and for a complete record of
    /// version 1 or 2; false at the first malformed field, the fields before it
    /// staying in place, and for any other version (only `version` set).
    static bool decodeBuffer(tavrel_netdevice_s* record, char* buffer, int length);
    static bool decodeDeviceInfoV1(tavrel_netdevice_s* record, char* buffer, int length);
    static bool decodeDeviceInfoV2(tavrel_netdevice_s* record, char* buffer, int length);

    // Field readers: `position` is the index of the field's length byte. Each
    // answers the position just behind the field, or 0 when the field is
    // malformed (then the destination is left untouched).
    static int parseTwoByteInt(int& value, int position, unsigned char* buffer, int length);
    static int parseOneByteInt(int& value, int position, unsigned char* buffer, int length);
    /// The text ends at its first NUL within the value bytes, or with the
    /// value bytes; at most `destinationSize` - 1 characters are kept and the
    /// destination is always NUL-terminated.
    static int parseString(char* destination, int destinationSize, int position, char* buffer, int length);
    static int parseBool(bool& value, int position, char* buffer, int length);
    /// Writes at most 16 bytes ("255.255.255.255" and its NUL).
    static int parseIPAddress(char* destination, int position, unsigned char* buffer, int length);

private:
    /// The version 1 fields; the position behind them, or 0.
    static int decodeCommon(tavrel_netdevice_s* record, char* buffer, int length);

    std::shared_ptr<DiscoveryDelivery> _delivery;
};

} // namespace tavrel
