#include "src/com/io/KelIpConnectionIo.h"

#include "logging/LogSite.h"
#include "src/com/KelConnection.h"
#include "src/utils/IpUtils.h"
#include "src/utils/Timeout.h"
#include "tavrel/tavrel_rc.h"

#include <Poco/URI.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

TAVREL_LOG_SOURCE("../../src/com/io/KelIpConnectionIo")

namespace tavrel {

namespace {

constexpr int kReservationWaitMs = 30000;
constexpr std::size_t kReservationFrameSize = 7;
constexpr std::size_t kHeaderSize = 6;

/// A socket time-out for `ms`: 0 stands for 30000, a time that has run out
/// for the shortest wait the socket knows.
int socketTimeoutMs(int ms)
{
    if (ms == 0)
        return Timeout::kDefaultMs;
    return ms < 0 ? 1 : ms;
}

} // namespace

KelIpConnectionIo::KelIpConnectionIo(const std::string& uri) : KelConnectionIo(uri)
{
    try {
        const Poco::URI parsed(uri);
        _host = parsed.getHost();
        if (parsed.getPort() != 0)
            _port = parsed.getPort();
    } catch (const std::exception&) {
        // Left without a host: every connect fails.
    }
    TAV_LOG_DEBUG << "new KelIpConnectionIo(" << uri << ")";
}

KelIpConnectionIo::~KelIpConnectionIo()
{
    ioClose();
}

std::string KelIpConnectionIo::name()
{
    return uri();
}

int KelIpConnectionIo::linkType() const
{
    return 1;
}

bool KelIpConnectionIo::ioOpen()
{
    if (_sock != -1)
        return _sock >= 0;
    int err = 0;
    if (_port > 0) {
        _sock = IpUtils::open(_host, _port); // dotted IPv4 only, bounded connect
        err = errno;
    } else {
        err = EINVAL;
    }
    _exchangeDone = false;
    _answered = false;
    if (_sock < 0)
        ioClose();
    if (_sock == -1) {
        TAV_LOG_ERROR << "Error opening device " << uri() << ". errno=" << err << ":" << std::strerror(err);
        ioNoteExchangeEnd(err == ETIMEDOUT || err == EAGAIN ? ExchangeEnd::TimedOut : ExchangeEnd::LinkLost);
    }
    return _sock >= 0;
}

bool KelIpConnectionIo::ioIsOpen() const
{
    return _sock >= 0;
}

void KelIpConnectionIo::ioClose()
{
    if (_sock >= 0)
        ::close(_sock);
    _sock = -1;
    _exchangeDone = false;
    _answered = false;
}

int KelIpConnectionIo::ioWrite(const char* data, std::size_t size, int ms)
{
    const Timeout deadline(ms);
    if (_sock >= 0 && _exchangeDone) {
        // The printer has answered the last request and closed: this request
        // needs a connection of its own.
        ioClose();
        if (!ioOpen())
            return TAVREL_RC_PRINTER_ENOCOM;
    }
    if (_sock < 0) {
        ioNoteExchangeEnd(ExchangeEnd::LinkLost);
        return TAVREL_RC_PRINTER_ENOCOM;
    }
    // What the connect left of the time-out bounds the send.
    const int left = deadline.remainingMs();
    IpUtils::setSendTimeout(_sock, left > 0 ? left : 1);
    ssize_t n = 0;
    do {
        n = ::send(_sock, data, std::min<std::size_t>(size, INT_MAX), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        // A socket that cannot send any more is of no use to the next request.
        const int err = errno;
        ioClose();
        ioNoteExchangeEnd(err == EAGAIN || err == EWOULDBLOCK ? ExchangeEnd::TimedOut : ExchangeEnd::LinkLost);
        return -1;
    }
    return static_cast<int>(n);
}

int KelIpConnectionIo::ioRead(char* buf, std::size_t max, int ms)
{
    if (_sock < 0) {
        ioNoteExchangeEnd(ExchangeEnd::LinkLost);
        return TAVREL_RC_PRINTER_ENOCOM;
    }
    ::shutdown(_sock, SHUT_WR);
    _exchangeDone = true;
    // The time-out bounds the whole reply, not each piece of it: a printer
    // sending a byte now and then must not hold the read past it.
    const Timeout deadline(socketTimeoutMs(ms));
    const std::size_t room = std::min<std::size_t>(max, INT_MAX);
    std::size_t received = 0;
    for (;;) {
        const int left = deadline.remainingMs();
        if (left <= 0 && received < room) {
            TAV_LOG_ERROR << "read: reply not complete after " << deadline.elapsedMs() << "ms (" << received
                          << " bytes)";
            ioClose();
            ioNoteExchangeEnd(ExchangeEnd::TimedOut);
            return TAVREL_RC_PRINTER_ENOCOM;
        }
        IpUtils::setRecvTimeout(_sock, left > 0 ? left : 1);
        const ssize_t n = ::recv(_sock, buf + received, room - received, 0);
        if (n > 0) {
            received += static_cast<std::size_t>(n);
            _answered = true;
            continue;
        }
        if (n == 0) {
            // A printer that closes the link without a byte of answer (this
            // read's or an earlier one's) has not answered.
            ioNoteExchangeEnd(_answered || room == 0 ? ExchangeEnd::Answered : ExchangeEnd::LinkLost);
            return static_cast<int>(received);
        }
        if (errno == EINTR)
            continue;
        const int err = errno;
        TAV_LOG_ERROR << "read: recv() error errno=" << err << ":" << std::strerror(err);
        ioClose();
        ioNoteExchangeEnd(err == EAGAIN || err == EWOULDBLOCK ? ExchangeEnd::TimedOut : ExchangeEnd::LinkLost);
        return TAVREL_RC_PRINTER_ENOCOM;
    }
}

int KelIpConnectionIo::reservationExchange(const char* frame, char confirmation, const char* countLabel)
{
    // Within a bounded exchange (a print job's), the frame and its answer
    // wait no longer than the bound.
    const int ms = ioBoundedMs(kReservationWaitMs);
    if (ms <= 0)
        return -1;
    // Until a whole answer comes, the printer may have taken a reservation
    // that nothing said it took.
    if (frame[kReservationFrameSize - 1] == KelConnection::kReserveCmd[kReservationFrameSize - 1])
        _reservationInDoubt = true;
    char reply[kHeaderSize] = {};
    const int n = ioSendCommand(frame, kReservationFrameSize, reply, sizeof reply, ms);
    TAV_LOG_DEBUG << countLabel << n;
    if (n < 0)
        return -1;
    if (tavcore::logPasses(7))
        tavcore::LogMessage("LibTavrel", 7, kLogSource, __LINE__).dump("reply -> ", reply, static_cast<std::size_t>(n));
    static const char kLengthOne[] = {0, 0, 0, 1};
    if (n != static_cast<int>(kHeaderSize) || std::memcmp(reply, frame, 2) != 0 ||
        std::memcmp(reply + 2, kLengthOne, sizeof kLengthOne) != 0)
        return -1;
    char data = 0;
    const int dataMs = ioBoundedMs(kReservationWaitMs);
    if (dataMs <= 0 || ioRead(&data, 1, dataMs) != 1)
        return -1;
    _reservationInDoubt = false;
    return data == confirmation ? 0 : -1;
}

bool KelIpConnectionIo::ioReservationInDoubt() const
{
    return _reservationInDoubt;
}

int KelIpConnectionIo::ioInternalReservePrinter(unsigned short /*session*/, bool /*force*/, bool /*retry*/)
{
    return reservationExchange(KelConnection::kReserveCmd, KelConnection::kReserveSucceed[6], "reservePrinter: n=");
}

int KelIpConnectionIo::ioReleasePrinter(bool /*force*/)
{
    return reservationExchange(KelConnection::kReleaseCmd, KelConnection::kReleaseSucceed[6], "n=");
}

} // namespace tavrel
