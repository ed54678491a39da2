/*
 * Serves one printer's reply connection. run reads at most one buffer under a receive timeout, and
 * decodeBuffer checks the version field and hands the buffer to the version 1 or 2 decoder. Those
 * decoders walk the fields in order through the parse readers; each reader returns the index just
 * behind its field, where the next one starts. A zero index stops the walk, and the record the
 * caller zeroed keeps whatever fields came before. A record with a nonzero version goes to the
 * shared DiscoveryDelivery, which drops it once closed.
 */
#include "src/discovery/DiscoveryConnection.h"

#include "logging/LogSite.h"

#include <Poco/Exception.h>
#include <Poco/Timespan.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

TAVREL_LOG_SOURCE("../../src/discovery/DiscoveryConnection")

namespace tavrel {

namespace {

/// The index just behind a field of `size` value bytes at `position`, or 0 when
/// the field is malformed: out of the buffer, L of 0, L other than `size`
/// (any L of at least 1 when `size` is 0), or value bytes beyond the end.
int fieldEnd(int position, const unsigned char* buffer, int length, int size)
{
    // L is read at `position`, so `position` must index a byte inside the buffer.
    if (buffer == nullptr || position < 0 || position >= length)
        return 0;
    const int l = buffer[position];
    if (l == 0 || (size != 0 && l != size))
        return 0;
    // The L value bytes lie at position+1 to position+L, so position+L must be below `length`; the
    // end may equal `length`. Example: bytes {2, 0x01, 0x02}, length 3, position 0: 0+2 < 3, so
    // the end is 3. With length 2 the field is refused.
    if (position + l >= length)
        return 0;
    return position + 1 + l;
}

void logAt(int priority, int line, const char* format, const std::string& text)
{
    // The level is checked first, so a filtered message is never formatted.
    if (tavcore::logPasses(priority))
        tavcore::LogMessage("LibTavrel", priority, kLogSource, line).log(format, text);
}

} // namespace

DiscoveryConnection::DiscoveryConnection(const Poco::Net::StreamSocket& socket,
                                         std::shared_ptr<DiscoveryDelivery> delivery)
    : Poco::Net::TCPServerConnection(socket), _delivery(std::move(delivery))
{
}

DiscoveryConnection::~DiscoveryConnection() = default;

void DiscoveryConnection::run()
{
    TAV_LOG_INFO << "... new connection";
    try {
        tavrel_netdevice_s record;
        std::memset(&record, 0, sizeof record);
        char buffer[kMaxRecordSize];
        Poco::Net::StreamSocket& sock = socket();
        const std::string peer = sock.peerAddress().toString();
        // A peer that connects and never sends must not hold a server thread.
        sock.setReceiveTimeout(Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(kReceiveTimeoutMs) * 1000));
        // Only one receive of at most kMaxRecordSize bytes is made. A timeout or socket error
        // throws a Poco exception, and the handlers below end the connection without delivering.
        const int received = sock.receiveBytes(buffer, kMaxRecordSize);
        // A zero or negative count goes in as 0, which decodeBuffer treats as empty; version stays
        // 0 and the connection is rejected.
        decodeBuffer(&record, buffer, received > 0 ? received : 0);
        // The record was zeroed, so version stays 0 unless the first field decoded. decodeBuffer's
        // answer is not consulted: a nonzero version alone decides, and any fields decoded before
        // a malformed one go out with it.
        if (record.version != 0) {
            logAt(6, __LINE__, "... Accept Connection from %s", peer);
            if (_delivery)
                _delivery->deliver(&record);
        } else {
            logAt(6, __LINE__, "... Reject Connection from %s", peer);
        }
    } catch (const Poco::Exception& e) {
        // An exception without a message falls back to displayText, so the logged line is not
        // empty.
        logAt(6, __LINE__, "Exception : %s", e.message().empty() ? e.displayText() : e.message());
    } catch (const std::exception& e) {
        logAt(6, __LINE__, "Exception : %s", e.what());
    }
}

bool DiscoveryConnection::decodeBuffer(tavrel_netdevice_s* record, char* buffer, int length)
{
    // An empty buffer counts as success before any null check, and nothing is written.
    if (length == 0)
        return true;
    if (record == nullptr || buffer == nullptr || length < 0)
        return false;
    // The version is read here only to choose the decoder; decodeCommon reads it again from
    // position 0.
    if (parseTwoByteInt(record->version, 0, reinterpret_cast<unsigned char*>(buffer), length) == 0)
        return false;
    switch (record->version) {
    case 1: return decodeDeviceInfoV1(record, buffer, length);
    case 2: return decodeDeviceInfoV2(record, buffer, length);
    default: return false;
    }
}

int DiscoveryConnection::decodeCommon(tavrel_netdevice_s* record, char* buffer, int length)
{
    if (record == nullptr || buffer == nullptr)
        return 0;
    auto* bytes = reinterpret_cast<unsigned char*>(buffer);
    int pos = 0;
    // Each reader starts at the end of the previous field. The first malformed field stops the
    // chain with 0, and the fields already written stay.
    if ((pos = parseTwoByteInt(record->version, pos, bytes, length)) == 0)
        return 0;
    if ((pos = parseTwoByteInt(record->value16, pos, bytes, length)) == 0)
        return 0;
    if ((pos = parseString(record->text1, sizeof record->text1, pos, buffer, length)) == 0)
        return 0;
    if ((pos = parseString(record->text2, sizeof record->text2, pos, buffer, length)) == 0)
        return 0;
    if ((pos = parseString(record->text3, sizeof record->text3, pos, buffer, length)) == 0)
        return 0;
    if ((pos = parseIPAddress(record->ipAddress, pos, bytes, length)) == 0)
        return 0;
    // The flag's end is the answer. For version 1, any bytes after it are ignored.
    return parseBool(record->flag, pos, buffer, length);
}

bool DiscoveryConnection::decodeDeviceInfoV1(tavrel_netdevice_s* record, char* buffer, int length)
{
    return decodeCommon(record, buffer, length) != 0;
}

bool DiscoveryConnection::decodeDeviceInfoV2(tavrel_netdevice_s* record, char* buffer, int length)
{
    const int pos = decodeCommon(record, buffer, length);
    // value8 follows the flag. A version 2 record without it is refused, though its common fields
    // stay written.
    return pos != 0 && parseOneByteInt(record->value8, pos, reinterpret_cast<unsigned char*>(buffer), length) != 0;
}

int DiscoveryConnection::parseTwoByteInt(int& value, int position, unsigned char* buffer, int length)
{
    const int end = fieldEnd(position, buffer, length, 2);
    if (end != 0)
        value = (buffer[position + 1] << 8) | buffer[position + 2];
    return end;
}

int DiscoveryConnection::parseOneByteInt(int& value, int position, unsigned char* buffer, int length)
{
    const int end = fieldEnd(position, buffer, length, 1);
    if (end != 0)
        value = buffer[position + 1];
    return end;
}

int DiscoveryConnection::parseString(char* destination, int destinationSize, int position, char* buffer, int length)
{
    // A size of 0 lets a text take any L from 1 up.
    const int end = fieldEnd(position, reinterpret_cast<const unsigned char*>(buffer), length, 0);
    if (end == 0 || destination == nullptr || destinationSize <= 0)
        return 0;
    const char* text = buffer + position + 1;
    const int l = end - position - 1;
    const void* nul = std::memchr(text, '\0', static_cast<std::size_t>(l));
    // Example: value bytes 'a','b',NUL,'x' (L 4) give "ab" and the end position+5. Without a NUL,
    // all L bytes are taken, then cut to destinationSize-1.
    int size = nul ? static_cast<int>(static_cast<const char*>(nul) - text) : l;
    if (size > destinationSize - 1)
        size = destinationSize - 1;
    std::memcpy(destination, text, static_cast<std::size_t>(size));
    destination[size] = '\0';
    return end;
}

int DiscoveryConnection::parseBool(bool& value, int position, char* buffer, int length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
    const int end = fieldEnd(position, bytes, length, 1);
    // Only the byte value 1 reads as true; 0, 2 and every other value read as false.
    if (end != 0)
        value = bytes[position + 1] == 1;
    return end;
}

int DiscoveryConnection::parseIPAddress(char* destination, int position, unsigned char* buffer, int length)
{
    const int end = fieldEnd(position, buffer, length, 4);
    if (end == 0 || destination == nullptr)
        return 0;
    std::snprintf(destination, 16, "%u.%u.%u.%u", buffer[position + 1], buffer[position + 2], buffer[position + 3],
                  buffer[position + 4]);
    return end;
}

} // namespace tavrel
