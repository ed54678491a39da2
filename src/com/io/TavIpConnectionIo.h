// The main family's TCP transport ("socket://host[:port]", port 9100 by
// default). One TCP connection per exchange: the first write connects, the
// reply is read after the sending side has been shut down, until the printer
// closes, and the socket is closed after the read.
#pragma once

#include "src/com/io/TavConnectionIo.h"

#include <cstdint>
#include <string>

namespace tavrel {

class TavIpConnectionIo : public TavConnectionIo {
public:
    static constexpr uint16_t kDefaultPort = 9100;

    explicit TavIpConnectionIo(const std::string& uri);
    ~TavIpConnectionIo() override;

    std::string name() override;
    int linkType() const override;
    bool ioOpen() override;
    bool ioIsOpen() const override;
    void ioClose() override;
    int ioSupportedFeatures() override;
    int ioGetSynchroMode() const override;
    int ioInternalRead(char* buf, std::size_t size, int ms) override;
    int ioInternalWrite(const char* data, std::size_t size, int ms) override;

    /// One receive on the exchange's socket.
    virtual int ioInternalReceive(char* buf, int size);
    /// One send on the exchange's socket (never raises SIGPIPE).
    virtual int ioInternalSend(const char* data, int size);
    /// Connects the exchange's socket; false when one is held already or the connect failed.
    virtual bool _open();
    virtual void _close();

    const std::string& host() const { return _host; }
    const std::string& ip() const { return _ip; }
    uint16_t port() const { return _port; }

private:
    std::string _host;
    std::string _ip;
    uint16_t _port = kDefaultPort;
    int _socket = -1;
    bool _isOpen = false;
};

} // namespace tavrel
