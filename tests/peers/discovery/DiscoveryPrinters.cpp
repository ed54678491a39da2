/*
 * A test peer that plays network printers answering a discovery query. Inside a private network
 * namespace it joins a multicast group on loopback, records each query datagram with its source
 * and TTL, and for every query calls back to the sender over TCP once per configured answer. A
 * background thread runs serve(), which polls the UDP socket, a wake pipe the destructor writes
 * to, and the time of the earliest delayed answer. Queries and counters are guarded by _mutex and
 * announced through _changed, so tests wait with waitForAnswered and waitForDelayedSent. The
 * discoveryrecord helpers build answer bytes as a sequence of length-prefixed fields.
 */
#include "peers/discovery/DiscoveryPrinters.h"

#include "support/NetNamespace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>

namespace tavtest {

namespace discoveryrecord {

// A length byte of 2, then the value big-endian: 300 gives {2, 1, 44}.
std::vector<std::uint8_t> twoByteInt(int value)
{
    return {2, static_cast<std::uint8_t>((value >> 8) & 0xFF), static_cast<std::uint8_t>(value & 0xFF)};
}

std::vector<std::uint8_t> oneByteInt(int value)
{
    return {1, static_cast<std::uint8_t>(value & 0xFF)};
}

std::vector<std::uint8_t> text(const std::string& value)
{
    // The length byte counts the trailing NUL: "ab" gives {3, 'a', 'b', 0}.
    std::vector<std::uint8_t> field(value.size() + 2, 0); // length, text, NUL
    field[0] = static_cast<std::uint8_t>(value.size() + 1);
    std::copy(value.begin(), value.end(), field.begin() + 1);
    return field;
}

std::vector<std::uint8_t> ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    return {4, a, b, c, d};
}

std::vector<std::uint8_t> boolean(std::uint8_t value)
{
    return {1, value};
}

std::vector<std::uint8_t> join(const std::vector<std::vector<std::uint8_t>>& fields)
{
    std::vector<std::uint8_t> out;
    for (const auto& f : fields)
        out.insert(out.end(), f.begin(), f.end());
    return out;
}

std::vector<std::uint8_t> make(int version, int value16, const std::string& text1, const std::string& text2,
                               const std::string& text3, const std::string& ip, bool flag, int value8)
{
    in_addr address{};
    ::inet_pton(AF_INET, ip.c_str(), &address);
    // s_addr is in network order, so b[0] is the first dotted octet; an unparsable string leaves
    // the address zeroed.
    const auto* b = reinterpret_cast<const std::uint8_t*>(&address.s_addr);
    std::vector<std::vector<std::uint8_t>> fields = {twoByteInt(version),
                                                     twoByteInt(value16),
                                                     text(text1),
                                                     text(text2),
                                                     text(text3),
                                                     ipv4(b[0], b[1], b[2], b[3]),
                                                     boolean(flag ? 1 : 0)};
    // Only version 2 adds the trailing one-byte field; any other version ignores value8.
    if (version == 2)
        fields.push_back(oneByteInt(value8));
    return join(fields);
}

} // namespace discoveryrecord

namespace {

constexpr const char* kGroup = "224.84.65.86";
constexpr int kPort = 9100;

} // namespace

DiscoveryPrinters::DiscoveryPrinters(std::vector<DiscoveryAnswer> answers) : _answers(std::move(answers))
{
}

DiscoveryPrinters::~DiscoveryPrinters()
{
    // The byte written to the pipe makes serve() return, so join cannot block for ever.
    if (_thread.joinable()) {
        const char stop = 'x';
        (void)!::write(_wake[1], &stop, 1);
        _thread.join();
    }
    // After the join only this thread touches the held and pending sockets, so they are closed
    // without the lock.
    for (int fd : _held)
        ::close(fd);
    for (const Pending& p : _pending)
        ::close(p.fd);
    for (int fd : {_udp, _wake[0], _wake[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool DiscoveryPrinters::start()
{
    // Refuses outside a private namespace and refuses a second start; on a later failure _udp
    // stays open until the destructor.
    if (!inPrivateNetNamespace() || _udp >= 0)
        return false;
    _udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (_udp < 0)
        return false;
    const int on = 1;
    // The group's address, not the wildcard: the library sends from port 9100 of 127.0.0.1.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(kPort);
    ::inet_pton(AF_INET, kGroup, &local.sin_addr);
    ip_mreq membership{};
    ::inet_pton(AF_INET, kGroup, &membership.imr_multiaddr);
    ::inet_pton(AF_INET, "127.0.0.1", &membership.imr_interface);
    // IP_RECVTTL makes recvmsg deliver each datagram's TTL as an IP_TTL control message; the
    // membership is taken on the loopback interface, where the library sends.
    if (::setsockopt(_udp, IPPROTO_IP, IP_RECVTTL, &on, sizeof on) != 0 ||
        ::bind(_udp, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::setsockopt(_udp, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0 ||
        ::pipe2(_wake, O_CLOEXEC) != 0)
        return false;
    // The thread starts only after every socket and the pipe exist.
    _thread = std::thread([this] { serve(); });
    return true;
}

void DiscoveryPrinters::serve()
{
    for (;;) {
        // Delayed answers that fell due go out first, and nextDueMs then picks how long poll may
        // wait for the next one.
        sendDue();
        pollfd fds[2] = {{_udp, POLLIN, 0}, {_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, nextDueMs()) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Any event on the wake pipe ends the thread.
        if (fds[1].revents != 0)
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        std::uint8_t data[1024];
        char control[256];
        sockaddr_in from{};
        iovec io{data, sizeof data};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(_udp, &message, 0);
        if (n < 0)
            continue;
        DiscoveryQuery query;
        query.payload.assign(data, data + n);
        char address[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
        query.sourceAddress = address;
        query.sourcePort = ntohs(from.sin_port);
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) {
                int ttl = 0;
                std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
                query.ttl = ttl;
            }
        }
        {
            std::lock_guard<std::mutex> lock(_mutex);
            // The query is recorded before its answers and counted after them, so
            // waitForAnswered(n) returns only once the call-backs for n queries have been made.
            _queries.push_back(query);
        }
        answer(query);
        {
            std::lock_guard<std::mutex> lock(_mutex);
            ++_answered;
        }
        _changed.notify_all();
    }
}

void DiscoveryPrinters::answer(const DiscoveryQuery& query)
{
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    // The call-back goes to the query's source address but always to port 9100, not to the port
    // the query came from.
    peer.sin_port = htons(kPort);
    ::inet_pton(AF_INET, query.sourceAddress.c_str(), &peer.sin_addr);
    // One printer after the other, without pause: a burst of call-backs.
    for (const DiscoveryAnswer& a : _answers) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A socket or connect failure counts in _failed and skips only this answer.
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
            if (fd >= 0)
                ::close(fd);
            ++_failed;
            continue;
        }
        if (a.kind == DiscoveryAnswer::Kind::Silent) {
            std::lock_guard<std::mutex> lock(_mutex);
            // Silent connections stay open, unanswered, until the destructor closes them.
            _held.push_back(fd);
            continue;
        }
        if (a.kind == DiscoveryAnswer::Kind::Delayed) {
            // Delayed answers keep their connection open until sendDue sends the bytes once their
            // time has come.
            _pending.push_back({fd, a.bytes, std::chrono::steady_clock::now() + std::chrono::milliseconds(a.delayMs)});
            continue;
        }
        // A Record with no bytes, like any other kind, just connects and closes.
        if (a.kind == DiscoveryAnswer::Kind::Record && !a.bytes.empty())
            (void)!::send(fd, a.bytes.data(), a.bytes.size(), MSG_NOSIGNAL);
        ::close(fd);
    }
}

void DiscoveryPrinters::sendDue()
{
    const auto now = std::chrono::steady_clock::now();
    for (auto it = _pending.begin(); it != _pending.end();) {
        // Entries not yet due stay; due ones are sent, closed and removed, each one counted.
        if (it->due > now) {
            ++it;
            continue;
        }
        (void)!::send(it->fd, it->bytes.data(), it->bytes.size(), MSG_NOSIGNAL);
        ::close(it->fd);
        it = _pending.erase(it);
        {
            std::lock_guard<std::mutex> lock(_mutex);
            ++_delayedSent;
        }
        _changed.notify_all();
    }
}

int DiscoveryPrinters::nextDueMs() const
{
    // -1 makes poll wait with no timeout.
    if (_pending.empty())
        return -1;
    auto next = _pending.front().due;
    for (const Pending& p : _pending)
        next = std::min(next, p.due);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now()).count();
    // duration_cast truncates, so the +1 keeps poll from waking just before the due time: 2.7 ms
    // left gives 3; a time already past gives 0.
    return ms < 0 ? 0 : static_cast<int>(ms) + 1;
}

std::vector<DiscoveryQuery> DiscoveryPrinters::queries() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _queries;
}

bool DiscoveryPrinters::waitForAnswered(std::size_t count, int ms) const
{
    std::unique_lock<std::mutex> lock(_mutex);
    // Returns false if the time runs out before count queries were answered.
    return _changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return _answered >= count; });
}

std::size_t DiscoveryPrinters::delayedSent() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _delayedSent;
}

bool DiscoveryPrinters::waitForDelayedSent(std::size_t count, int ms) const
{
    std::unique_lock<std::mutex> lock(_mutex);
    return _changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return _delayedSent >= count; });
}

} // namespace tavtest
