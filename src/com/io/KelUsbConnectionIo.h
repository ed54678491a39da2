// The second family's USB transport ("usb:///dev/usb/lp0"): the printer-class
// device node named by the URI's path, kept open between operations. Every
// read and write is one asynchronous request, polled every 100 ms and
// cancelled once its time-out has passed.
#pragma once

#include "src/com/io/KelConnectionIo.h"

#include <memory>
#include <string>

namespace tavrel {

class KelUsbConnectionIoPrivate;

class KelUsbConnectionIo : public KelConnectionIo {
public:
    /// Poll period of a running request.
    static constexpr int kPollMs = 100;
    /// How long a request may go on after its first cancellation before the
    /// transport gives up on it.
    static constexpr int kCancelWaitMs = 15000;

    explicit KelUsbConnectionIo(const std::string& uri);
    ~KelUsbConnectionIo() override;

    /// The URI.
    std::string name() override;
    /// 2: USB.
    int linkType() const override;
    bool ioOpen() override;
    bool ioIsOpen() const override;
    void ioClose() override;
    /// One asynchronous read: the count (0 included), or -1 (closed).
    int ioRead(char* buf, std::size_t max, int ms) override;
    /// One asynchronous write: the count, or -1 (closed).
    int ioWrite(const char* data, std::size_t size, int ms) override;

    /// The device node's path.
    const std::string& path() const;
    /// Requests given up on that have not ended yet.
    int pendingRequests() const;

private:
    std::unique_ptr<KelUsbConnectionIoPrivate> d;
};

} // namespace tavrel
