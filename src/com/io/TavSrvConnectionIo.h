// The main-family transport of a printer that the local supervision service
// manages: every exchange is a JSON-RPC request to the service, which
// forwards the command to the printer and answers with the printer's reply,
// reserves and releases the printer session, and reports the printer's
// status and supervision state. Commands go out as given (no framing), in
// Base64. The cached status and the session bookkeeping of the base stay in use.
#pragma once

#include "src/com/io/TavConnectionIo.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tavrel {

class Device;
class TavService;
class TavSrvConnectionIoPrivate;

class TavSrvConnectionIo : public TavConnectionIo {
public:
    /// Feature bit of face-specific colour profiles (service 9.3.0 and later).
    static constexpr int kFaceColorProfilesFeature = 256;

    /// URI "tavrel://" + the device's queue name; the transport's own service
    /// client is built from a copy of the device.
    explicit TavSrvConnectionIo(const Device& device);
    ~TavSrvConnectionIo() override;

    /// The device's queue name: the "device" parameter of every request.
    std::string name() override;
    bool isSrvIo() const override;
    TavSrvConnectionIo* asSrvIo() override;
    /// Always open: nothing is opened or closed.
    bool ioOpen() override;
    bool ioIsOpen() const override;
    void ioClose() override;
    /// A copy of the reply to the last ioWriteExt (at most `size` - 1 bytes and
    /// a NUL); no waiting, and the reply stays for the next read.
    int ioRead(char* buffer, std::size_t size, int timeoutMs) override;
    using TavConnectionIo::ioSendCommand;
    /// One command exchange: the reply's first `replySize` - 1 bytes and a NUL
    /// in `reply`; their count, -1 when the exchange failed, -6 for bad arguments.
    int ioSendCommand(const char* data, std::size_t length, char* reply, std::size_t replySize,
                      int timeoutMs) override;
    /// One "CMD.Reserve" request, no retry loop: the granted session id, the
    /// service's answer when it is 0 or less, -11 when the service granted
    /// another session than the one asked for, -12 without session
    /// management, -60 when the request failed, -61 for a reply that is no
    /// 32-bit number. `force` has no effect.
    int ioReservePrinter(unsigned short session, int timeoutMs, bool force) override;
    /// "CMD.Release", or "CMD.ResetCom" with `reset` (which always clears the session).
    int ioReleasePrinter(bool reset) override;
    /// The same: the service's request keeps its own wait.
    int ioReleasePrinterWithin(bool reset, int ms) override;
    /// 256 when the service's version is "9.3.0" or later (parts compared as texts), else 0.
    int ioSupportedFeatures() override;
    /// ioReservePrinter(session, 0, force).
    int ioInternalReservePrinter(unsigned short session, bool force, bool retry) override;
    /// One command exchange whose reply is kept for ioRead; `length` or -1.
    /// Nothing but the given bytes is sent (`appendNul` has no effect).
    int ioWriteExt(const char* data, std::size_t length, bool appendNul, bool nulFailureAllowed,
                   int timeoutMs) override;
    /// "CMD.GetStatus": the reply's length, or -60.
    int ioReadStatus(int timeoutMs) override;
    /// "SUPERVISION.GetState": 0, or -1 with OFF / PRINTER_UNKNOWN.
    int ioReadState(MajorState* major, MinorState* minor, int timeoutMs) override;
    bool ioIsReserved() const override;
    uint16_t ioCurrentSession() const override;
    /// The session held: the service keeps none to release.
    uint16_t ioSessionToRelease() const override;
    /// 0: no clearing of the printer's reply, no pause before a read.
    int ioGetSynchroMode() const override;

    /// The transport's own service client (its socket path starts empty).
    virtual TavService& ioGetService();
    /// "CMD.SendCommand" with the current session: the reply's length in
    /// bytes, -1 when the request failed, -10 when the printer reports
    /// another session than ours (ours is then forgotten), -11 when the
    /// printer is held by another session; on -10 and -11 nothing is sent.
    virtual int ioInternalSend(const char* data, std::size_t length, std::string& reply, int timeoutMs);

private:
    void setCurrentSession(uint16_t session);
    uint16_t cachedSession() const;
    void setCachedSession(uint16_t session);

    std::unique_ptr<TavSrvConnectionIoPrivate> d;
};

} // namespace tavrel
