/*
 * Simulates a binary resource socket, one request per connection, each served on UnixServer's
 * thread. serve reads a fixed 448-byte request record, takes the data count from its last four
 * bytes, reads that much data, and stores both for lastRecord and lastData. It then answers from
 * the configured Reply in the chosen Mode. record builds the 228-byte reply header. The reply and
 * the stored request share one mutex, so a setReply applies to connections that reach that point
 * afterwards.
 */
#include "peers/service/ResourcePeer.h"

#include "peers/service/JsonRpcPeer.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace tavtest {

namespace {

// waitMs bounds each poll, not the whole read, so a slow sender can take longer in total. A close
// (recv returns 0) or a timeout gives false.
bool readExactly(int fd, unsigned char* out, std::size_t size, int waitMs)
{
    while (size > 0) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, waitMs);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        const ssize_t n = ::recv(fd, out, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

ResourcePeer::ResourcePeer(const std::string& folder, const std::string& name)
    : _server("ResourcePeer", folder + "/" + name, [this](int fd) { serve(fd); })
{
}

ResourcePeer::~ResourcePeer() = default;

void ResourcePeer::setReply(const Reply& reply)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _reply = reply;
}

std::vector<unsigned char> ResourcePeer::lastRecord() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _record;
}

std::vector<unsigned char> ResourcePeer::lastData() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _data;
}

// Layout: the return code in bytes 0-3, up to 219 bytes of resource id from byte 4 (the rest
// zero), and the data count in bytes 224-227, all in host byte order. A non-empty rawRecord
// replaces the whole layout.
std::vector<unsigned char> ResourcePeer::record(const Reply& reply)
{
    if (!reply.rawRecord.empty())
        return reply.rawRecord;
    std::vector<unsigned char> rec(228, 0);
    std::memcpy(rec.data(), &reply.returnCode, 4);
    std::memcpy(rec.data() + 4, reply.resourceId.data(), std::min<std::size_t>(reply.resourceId.size(), 219));
    // A negative announcedSize uses the data size; for example, 10 data bytes with -1 gives 10,
    // while 5 gives 5 whatever the data. Larger values keep only their low 32 bits.
    const uint32_t size =
        static_cast<uint32_t>(reply.announcedSize < 0 ? reply.data.size() : static_cast<uint64_t>(reply.announcedSize));
    std::memcpy(rec.data() + 224, &size, 4);
    return rec;
}

void ResourcePeer::serve(int fd)
{
    std::vector<unsigned char> rec(448);
    if (!readExactly(fd, rec.data(), rec.size(), 10000))
        return;
    uint32_t count = 0;
    // The count is read in host byte order; a count of 0 makes the data read succeed at once.
    std::memcpy(&count, rec.data() + 444, 4);
    std::vector<unsigned char> data(count);
    const bool gotData = readExactly(fd, data.data(), data.size(), 10000);
    Reply reply;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Stored before gotData is checked, so a request whose data fell short still shows its
        // record, with the missing data left as zeros.
        _record = rec;
        _data = data;
        reply = _reply;
    }
    if (!gotData)
        return;

    std::vector<unsigned char> out = record(reply);
    switch (reply.mode) {
    case Mode::Whole:
        out.insert(out.end(), reply.data.begin(), reply.data.end());
        writeAll(fd, reinterpret_cast<const char*>(out.data()), out.size());
        break;
    case Mode::Pieces: {
        out.insert(out.end(), reply.data.begin(), reply.data.end());
        // Sends 100-byte chunks with 5 ms between them; for example, a 228-byte record plus 50
        // data bytes goes out as 100, 100 and 78.
        for (std::size_t at = 0; at < out.size(); at += 100) {
            writeAll(fd, reinterpret_cast<const char*>(out.data()) + at, std::min<std::size_t>(100, out.size() - at));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        break;
    }
    // At most 100 bytes of the header and no data.
    case Mode::ShortRecord: writeAll(fd, reinterpret_cast<const char*>(out.data()), std::min<std::size_t>(out.size(), 100)); break;
    case Mode::ShortData:
        // Integer half of the data: 7 bytes send 3.
        out.insert(out.end(), reply.data.begin(), reply.data.begin() + reply.data.size() / 2);
        writeAll(fd, reinterpret_cast<const char*>(out.data()), out.size());
        break;
    case Mode::Silence: {
        // Holds the connection as JsonRpcPeer does for Silence: until the client acts, the server
        // wakes, or 30 s pass.
        pollfd p[2] = {{fd, POLLIN, 0}, {_server.wakeFd(), POLLIN, 0}};
        while (::poll(p, 2, 30000) < 0 && errno == EINTR) {
        }
        break;
    }
    }
}

} // namespace tavtest
