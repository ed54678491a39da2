// The abstract transport under every printer connection: it moves bytes to
// and from one printer and knows the printer-session settings that the command
// layer relies on (session time-out, session-management switch), and it runs
// the loop that reserves a printer session with random back-off.
#pragma once

#include "src/com/DeviceBrand.h"
#include "tavrel/tavrel_device.h"

#include <cstddef>
#include <string>

namespace tavrel {

class TavSrvConnectionIo;
class TavHttpConnectionIo;

class ConnectionIo {
public:
    static constexpr int kDefaultSessionTimeout = 45; ///< seconds

    /// How the printer met the transport's last exchange with it.
    enum class ExchangeEnd {
        Answered, ///< bytes came back (whatever they say)
        TimedOut, ///< nothing came back, or not all of it, within the wait
        LinkLost, ///< the link was reset, refused, or closed before any byte came back
    };

    explicit ConnectionIo(const std::string& uri);
    ConnectionIo(const ConnectionIo&) = delete;
    ConnectionIo& operator=(const ConnectionIo&) = delete;

    virtual ~ConnectionIo();
    virtual const std::string& uri() const;
    /// A printable name of the printer behind the transport.
    virtual std::string name() = 0;
    virtual tavrel_mark_e mark() = 0;
    virtual tavrel_model_e model() = 0;
    virtual Brand brand();
    /// 0 here; USB 2, TCP 1, the model transport 4.
    virtual int linkType() const;
    virtual bool isSrvIo() const;
    virtual TavSrvConnectionIo* asSrvIo();
    virtual bool isHttpIo() const;
    virtual TavHttpConnectionIo* asHttpIo();
    virtual bool ioOpen() = 0;
    virtual bool ioIsOpen() const = 0;
    virtual void ioClose() = 0;
    /// Bytes read or a negative return code.
    virtual int ioRead(char* buf, std::size_t max, int ms) = 0;
    /// Bytes written or a negative return code.
    virtual int ioWrite(const char* data, std::size_t size, int ms) = 0;
    /// A command given as NUL-terminated text; the result is the reply's length.
    virtual int ioSendCommand(const char* cmd, char* reply, std::size_t replyMax, int ms) = 0;
    virtual int ioSendCommand(const char* cmd, std::size_t cmdSize, char* reply, std::size_t replyMax, int ms) = 0;
    /// Reserves a printer session (0 draws a random id), trying again with a
    /// random back-off while another session holds the printer and `waitMs`
    /// has time left. The reserved id, or a negative code.
    virtual int ioReservePrinter(unsigned short session, int waitMs, bool force);
    virtual int ioReleasePrinter(bool force) = 0;
    virtual int ioSessionTimeout() const;
    /// 0 or a negative value stores the default of 45 seconds.
    virtual void ioSetSessionTimeout(int seconds);
    virtual bool ioIsSessionManagementOn() const;
    virtual void ioSetSessionManagementOn(bool on);
    virtual void ioSetAllowUnsafe(bool allow);
    virtual bool ioGetAllowUnsafe() const;
    virtual void ioSetAllowUncheckedCert(bool allow);
    virtual bool ioGetAllowUncheckedCert() const;
    /// Feature mask read by the print sessions.
    virtual int ioSupportedFeatures() = 0;
    /// One reservation attempt: the session id, or a negative code.
    virtual int ioInternalReservePrinter(unsigned short session, bool force, bool retry) = 0;

    /// How the last read ended, or the last write or connect when it failed
    /// (Answered before the first): whether the printer is still answering.
    virtual ExchangeEnd ioLastExchangeEnd() const;

protected:
    /// Notes how a read, or a failed write or connect, ended.
    void ioNoteExchangeEnd(ExchangeEnd end) { _lastExchangeEnd = end; }

private:
    std::string _uri;
    int _sessionTimeout = kDefaultSessionTimeout;
    bool _sessionManagement = true;
    ExchangeEnd _lastExchangeEnd = ExchangeEnd::Answered;
};

} // namespace tavrel
