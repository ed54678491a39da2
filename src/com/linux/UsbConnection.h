// Raw access to a printer through its USB printer-class device node.
#pragma once

#include <aio.h>

#include <string>

namespace tavrel {

class UsbConnectionPrivate;

/// One printer on USB. No descriptor is held between operations: every read
/// and write opens the node, runs one asynchronous request polled until its
/// deadline, and closes the node again once the request has ended.
class UsbConnection {
public:
    UsbConnection();
    virtual ~UsbConnection();
    UsbConnection(const UsbConnection&) = delete;
    UsbConnection& operator=(const UsbConnection&) = delete;

    /// Chooses the device node for `uri` ("usb:///dev/usb/lp0", or a CUPS
    /// "usb://Maker/Model?serial=..." matched against the nodes' USB
    /// identity); true when a node is known. The integers are not used.
    bool usbOpen(const std::string& uri, int, int);
    bool usbIsOpen() const;
    /// Forgets the node; a printer found busy stays known as busy.
    void usbClose();

    /// One read of at most `len` bytes: the count (0 when the request ended
    /// without data), -60 not connected, -63 printer busy with a queued job,
    /// -1 failure or time-out.
    int usbRead(char* buf, unsigned long len, int ms);
    /// One write of `len` bytes: the count written (possibly 0), or -60, -63, -1.
    int usbWrite(const char* data, unsigned long len, int ms);

    /// The private state, for diagnostics and tests.
    const UsbConnectionPrivate& usbState() const { return *d; }

private:
    UsbConnectionPrivate* d;
};

/// Cancels an overrunning request for up to 15000 ms; resets the device when
/// it cannot be cancelled.
void _cancel(const std::string& lpPath, int fd, aiocb& request);

/// Resets the USB device behind a device node (catalogued printers only) and
/// waits up to 15000 ms for the node to come back.
void _reset(const std::string& lpPath);

} // namespace tavrel
