/*
 * Talks to a printer over TCP, one connection per exchange. The constructor parses host and port
 * from the URI and resolves the host once. ioInternalWrite connects on demand and sends under a
 * send timeout. ioInternalRead shuts down the sending side, reads until the printer closes or one
 * deadline passes, closes the socket, and hands the result to ioSetStatus. ioOpen only sets a
 * flag, because connections belong to the exchanges.
 */
#include "src/com/io/TavIpConnectionIo.h"

#include "logging/LogSite.h"
#include "src/utils/IpUtils.h"
#include "src/utils/Timeout.h"

#include <Poco/URI.h>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>

TAVREL_LOG_SOURCE("../../src/com/io/TavIpConnectionIo");

namespace tavrel {

TavIpConnectionIo::TavIpConnectionIo(const std::string& uri) : TavConnectionIo(uri)
{
    IpUtils::init();
    try {
        const Poco::URI parsed(uri);
        _host = parsed.getHost();
        // A port of 0 means the URI named none, so the default 9100 stays.
        if (parsed.getPort() != 0)
            _port = parsed.getPort();
    } catch (const std::exception&) {
        // Left without a host: every exchange fails to connect.
    }
    // The address is looked up only here; every later connect of this transport reuses it.
    _ip = IpUtils::ipByHostName(_host);
    TAV_LOG_DEBUG << "TavIpConnectionIo" << ": _uri=" << this->uri() << ": " << "new TavIpConnectionIo()";
}

TavIpConnectionIo::~TavIpConnectionIo()
{
    _close();
    IpUtils::deinit();
}

std::string TavIpConnectionIo::name() { return uri(); }

int TavIpConnectionIo::linkType() const { return 1; }

bool TavIpConnectionIo::ioOpen()
{
    _isOpen = true;
    return true;
}

bool TavIpConnectionIo::ioIsOpen() const { return _isOpen; }

void TavIpConnectionIo::ioClose()
{
    // Failed exchanges call this too, so after one the transport reports itself closed.
    _close();
    _isOpen = false;
}

int TavIpConnectionIo::ioSupportedFeatures() { return 256; }

int TavIpConnectionIo::ioGetSynchroMode() const { return 0; }

bool TavIpConnectionIo::_open()
{
    // It also answers false when a socket is already held; callers test _socket rather than this
    // result.
    if (_socket >= 0)
        return false;
    _socket = IpUtils::open(_ip, _port);
    TAV_LOG_TRACE << logPrefix("_open") << "IpUtils::open() -> " << (_socket >= 0 ? "SUCCEED" : "FAILED");
    return _socket >= 0;
}

void TavIpConnectionIo::_close()
{
    IpUtils::close(_socket);
    _socket = -1;
}

int TavIpConnectionIo::ioInternalReceive(char* buf, int size)
{
    ssize_t n = 0;
    do {
        n = ::recv(_socket, buf, static_cast<std::size_t>(size), 0);
    } while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

int TavIpConnectionIo::ioInternalSend(const char* data, int size)
{
    ssize_t n = 0;
    do {
        n = ::send(_socket, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

int TavIpConnectionIo::ioInternalWrite(const char* data, std::size_t size, int ms)
{
    if (_socket < 0)
        _open();
    if (_socket < 0)
        return TAVREL_RC_PRINTER_ENOCOM;
    IpUtils::setSendTimeout(_socket, std::max(ms, 0));
    // Sizes above INT_MAX are cut down, so rc counts the bytes actually sent, which may be fewer
    // than size.
    const int rc = ioInternalSend(data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
    // A send of 0 bytes counts as a failure, just like a negative result.
    if (rc > 0)
        return rc;
    // The timeout is tested before ioClose, which could disturb the error it reads.
    const bool timedOut = rc < 0 && IpUtils::lastErrorIsTimeout();
    ioClose();
    return timedOut ? TAVREL_RC_ETIMEOUT : TAVREL_RC_PRINTER_ENOCOM;
}

int TavIpConnectionIo::ioInternalRead(char* buf, std::size_t size, int ms)
{
    if (_socket < 0)
        _open();
    int result = TAVREL_RC_PRINTER_ENOCOM;
    if (_socket >= 0) {
        ::shutdown(_socket, SHUT_WR);
        // One deadline for the whole reply: a printer sending a byte now and
        // then must not hold the read past it.
        const Timeout deadline(ms == 0 ? Timeout::kDefaultMs : std::max(ms, 1));
        const std::size_t room = std::min<std::size_t>(size, INT_MAX);
        std::size_t received = 0;
        int last = 0;
        bool timedOut = false;
        for (;;) {
            const int left = deadline.remainingMs();
            // A full buffer is not a timeout: the next receive asks for 0 bytes, gets 0 and ends
            // the read as if the printer had closed.
            if (left <= 0 && received < room) {
                timedOut = true;
                break;
            }
            IpUtils::setRecvTimeout(_socket, std::max(left, 1));
            last = ioInternalReceive(buf + received, static_cast<int>(room - received));
            if (last <= 0)
                break;
            received += static_cast<std::size_t>(last);
        }
        // Success needs bytes and a clean close by the printer; a close with nothing received
        // falls to the last branch and counts as a lost link.
        if (!timedOut && received > 0 && last == 0) {
            result = static_cast<int>(received);
        } else if (timedOut || (last < 0 && IpUtils::lastErrorIsTimeout())) {
            if (received > 0) {
                TAV_LOG_ERROR << logPrefix("ioInternalRead") << "reply not complete after " << deadline.elapsedMs()
                              << "ms (" << received << " bytes)";
            }
            result = TAVREL_RC_ETIMEOUT;
        } else {
            result = TAVREL_RC_PRINTER_ENOCOM;
            ioClose();
        }
        // The socket is closed after every read, so the next write reconnects.
        _close();
    }
    // Called even when no connection could be made, so the failure code is recorded as the status
    // failure.
    ioSetStatus(buf, result);
    return result;
}

} // namespace tavrel
