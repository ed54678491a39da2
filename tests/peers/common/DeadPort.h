// A loopback port that is bound but never listens: every connect to it is
// refused, as by a printer that is switched off.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace tavtest {

class DeadPort {
public:
    DeadPort()
    {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (_fd < 0 || ::bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            std::abort();
        _port = ntohs(addr.sin_port);
    }
    ~DeadPort() { ::close(_fd); }
    DeadPort(const DeadPort&) = delete;
    DeadPort& operator=(const DeadPort&) = delete;

    uint16_t port() const { return _port; }
    std::string uri(const std::string& query = "") const
    {
        return "socket://127.0.0.1:" + std::to_string(_port) + query;
    }

private:
    int _fd = -1;
    uint16_t _port = 0;
};

} // namespace tavtest
