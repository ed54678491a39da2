// The main family's USB transport ("usb:///dev/usb/lp0", or a CUPS
// "usb://Maker/Model?serial=..." URI): raw bytes through the printer-class
// device node; framing, replies and the status cache are the base's.
#pragma once

#include "src/com/io/TavConnectionIo.h"
#include "src/com/linux/UsbConnection.h"

#include <cstddef>
#include <string>

namespace tavrel {

class TavUsbConnectionIoPrivate : public UsbConnection {};

class TavUsbConnectionIo : public TavConnectionIo {
public:
    explicit TavUsbConnectionIo(const std::string& uri);
    ~TavUsbConnectionIo() override;

    std::string name() override;
    int linkType() const override;
    bool ioOpen() override;
    bool ioIsOpen() const override;
    void ioClose() override;
    int ioSupportedFeatures() override;
    /// Two status reads in a row; the second's result.
    int ioReadStatus(int ms) override;
    bool ioIsUsb() const override;
    /// 1 (clear the pending reply first) for an Obrisa, else 2 (pause before reading).
    int ioGetSynchroMode() const override;
    /// One read, tried again while it brings no byte and time remains.
    int ioInternalRead(char* buf, std::size_t size, int ms) override;
    int ioInternalWrite(const char* data, std::size_t size, int ms) override;

    /// The device access, for diagnostics and tests.
    const UsbConnection& usb() const { return *d; }

private:
    TavUsbConnectionIoPrivate* d;
};

} // namespace tavrel
