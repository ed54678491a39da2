// The second printer family's raw byte transport. It adds no framing, keeps
// no reply buffer and no status cache: the binary protocol lives in
// KelConnection. The concrete transports reach the printer over TCP
// (KelIpConnectionIo) or through a printer-class USB device node
// (KelUsbConnectionIo).
#pragma once

#include "src/com/io/ConnectionIo.h"

#include <cstddef>
#include <string>

namespace tavrel {

class Timeout;

class KelConnectionIo : public ConnectionIo {
public:
    using ConnectionIo::ConnectionIo;

    /// A new transport for a "socket://" or "usb://" URI, owned by the caller;
    /// null for any other URI.
    static KelConnectionIo* build(const std::string& uri);

    /// 1: the second family's printers are of the maker's own mark.
    tavrel_mark_e mark() override;
    /// 44: the second family's model.
    tavrel_model_e model() override;

    /// Refused: the second family's frames are binary and carry their length.
    int ioSendCommand(const char* cmd, char* reply, std::size_t replyMax, int ms) override;
    /// Writes the frame, then reads the reply with the same time-out; the
    /// reply's length or -1.
    int ioSendCommand(const char* cmd, std::size_t cmdSize, char* reply, std::size_t replyMax, int ms) override;
    /// Nothing to release here: 0 (the TCP transport releases its reservation).
    int ioReleasePrinter(bool force) override;
    int ioSupportedFeatures() override;
    /// Nothing to reserve here: 0 (the TCP transport reserves the printer).
    int ioInternalReservePrinter(unsigned short session, bool force, bool retry) override;
    /// Whether a reservation that failed may still hold the printer: its
    /// frame went out but no whole answer came back. False here.
    virtual bool ioReservationInDoubt() const { return false; }

    /// While set, `deadline` bounds every exchange with the printer (see
    /// ioBoundedMs); null lifts the bound. The caller keeps it alive.
    void ioSetExchangeDeadline(const Timeout* deadline) { _exchangeDeadline = deadline; }
    const Timeout* ioExchangeDeadline() const { return _exchangeDeadline; }
    /// The wait of one write or read whose own wait is `ms`: `ms`, or what is
    /// left of the exchange deadline when that is less; 0 or less once the
    /// deadline has passed, when nothing is to be tried.
    int ioBoundedMs(int ms) const;

private:
    const Timeout* _exchangeDeadline = nullptr;
};

} // namespace tavrel
