// The second family's TCP transport ("socket://a.b.c.d[:port]", port 9100 by
// default; the host must be a dotted IPv4 address).
//
// The printer reads a request until the client shuts down its sending side,
// answers and closes. So a read half-closes the socket, and the first write
// after a read connects afresh: every exchange runs on its own connection.
#pragma once

#include "src/com/io/KelConnectionIo.h"

#include <string>

namespace tavrel {

class KelIpConnectionIo : public KelConnectionIo {
public:
    static constexpr int kDefaultPort = 9100;

    explicit KelIpConnectionIo(const std::string& uri);
    ~KelIpConnectionIo() override;

    /// The URI.
    std::string name() override;
    /// 1: network.
    int linkType() const override;
    bool ioOpen() override;
    bool ioIsOpen() const override;
    void ioClose() override;
    /// Shuts down the sending side and reads until the printer closes or the
    /// buffer is full, all within `ms`: the count, or -60 (the transport is
    /// then closed).
    int ioRead(char* buf, std::size_t max, int ms) override;
    /// One send (on a fresh connection when the last exchange has ended):
    /// the count, or a negative value.
    int ioWrite(const char* data, std::size_t size, int ms) override;
    /// Releases the printer with the release frame: 0 or -1.
    int ioReleasePrinter(bool force) override;
    /// Reserves the printer with the reservation frame: 0 or -1.
    int ioInternalReservePrinter(unsigned short session, bool force, bool retry) override;
    /// The last reservation frame went out (or may have) and no whole answer
    /// came back.
    bool ioReservationInDoubt() const override;

    const std::string& host() const { return _host; }
    int port() const { return _port; }

private:
    int reservationExchange(const char* frame, char confirmation, const char* countLabel);

    std::string _host;
    int _port = kDefaultPort;
    int _sock = -1;
    /// The sending side has been shut down by a read: the exchange is over.
    bool _exchangeDone = false;
    /// The printer has sent a byte on this connection.
    bool _answered = false;
    bool _reservationInDoubt = false;
};

} // namespace tavrel
