// The transport of a main-family printer opened by its print-queue name. It
// chooses once, when built, the transport that really reaches the printer
// (the local supervision service, USB or TCP) from the device the search
// found, and forwards the transport operations to it. Without such a
// transport (a link it cannot serve) it is never open and every forwarded
// operation fails.
#pragma once

#include "src/com/Device.h"
#include "src/com/io/TavConnectionIo.h"
#include "tavrel/tavrel_io.h"

#include <memory>
#include <string>

namespace tavrel {

class TavDriverConnectionIo : public TavConnectionIo {
public:
    TavDriverConnectionIo(const Device& device, tavrel_open_mode_e mode);
    ~TavDriverConnectionIo() override;

    /// The transport chosen at construction; null when the link is not served.
    TavConnectionIo* inner() const { return _io.get(); }
    const Device& device() const { return _device; }

    // Answered from the device.
    std::string name() override;
    tavrel_mark_e mark() override;
    tavrel_model_e model() override;
    int linkType() const override;

    // Forwarded to the inner transport.
    const std::string& uri() const override;
    bool isSrvIo() const override;
    TavSrvConnectionIo* asSrvIo() override;
    bool ioOpen() override;
    bool ioIsOpen() const override;
    void ioClose() override;
    int ioRead(char* buf, std::size_t max, int ms) override;
    int ioWrite(const char* data, std::size_t size, int ms) override;
    int ioWriteExt(const char* data, std::size_t size, bool appendNul, bool nulFailureAllowed, int ms) override;
    int ioSendCommand(const char* cmd, char* reply, std::size_t replyMax, int ms) override;
    int ioSendCommand(const char* cmd, std::size_t cmdSize, char* reply, std::size_t replyMax, int ms) override;
    int ioReservePrinter(unsigned short session, int waitMs, bool force) override;
    int ioReleasePrinter(bool force) override;
    int ioReleasePrinterWithin(bool force, int ms) override;
    int ioSetStatus(const char* data, long size) override;
    ExchangeEnd ioLastExchangeEnd() const override;
    int ioReadState(MajorState* major, MinorState* minor, int ms) override;
    int ioInternalRead(char* buf, std::size_t size, int ms) override;
    int ioInternalWrite(const char* data, std::size_t size, int ms) override;
    int ioSessionTimeout() const override;
    void ioSetSessionTimeout(int seconds) override;
    bool ioIsSessionManagementOn() const override;
    void ioSetSessionManagementOn(bool on) override;
    bool ioIsVostral() const override;
    void ioSetIsVostral(bool vostral) override;
    bool ioIsStatusUpToDate() const override;
    bool ioSetStatusHex(const char* hex, const char* sid, int rc) override;
    int ioReadStatus(int ms) override;
    bool ioIsReadStatusEnabled() const override;
    void ioSetReadStatusEnabled(bool enabled) override;
    bool ioIsReserved() const override;
    uint16_t ioCurrentSession() const override;
    uint16_t ioSessionToRelease() const override;
    int ioSupportedFeatures() override;
    int ioGetSynchroMode() const override;
    bool ioIsUsb() const override;
    const TavHwStatus* ioGetCachedStatus() const override;
    int ioCopyCachedStatus(TavHwStatus* out) const override;
    const int64_t& ioStatusUpdatedAt() const override;

private:
    std::unique_ptr<TavConnectionIo> chooseTransport(tavrel_open_mode_e mode) const;
    std::unique_ptr<TavConnectionIo> directTransport() const;
    std::unique_ptr<TavConnectionIo> serviceTransport() const;

    Device _device;
    std::unique_ptr<TavConnectionIo> _io;
};

} // namespace tavrel
