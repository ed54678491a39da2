// The TCP transport's own behaviour: addresses, refused and reset
// connections (never a SIGPIPE), and one connection per exchange.
#include "src/com/io/TavIpConnectionIo.h"

#include "peers/common/LoopbackServer.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using tavrel::TavIpConnectionIo;

namespace {

// A peer that accepts one connection, reads the start of the request (or all
// of it), and resets the connection.
class ResettingPeer {
public:
    explicit ResettingPeer(bool readFirst)
    {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(_fd, 4);
        socklen_t length = sizeof a;
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &length);
        _port = ntohs(a.sin_port);
        _thread = std::thread([this, readFirst] {
            const int c = ::accept(_fd, nullptr, nullptr);
            if (c < 0)
                return;
            // Reset once the request has begun (or, with `readFirst`, ended).
            char buf[4096];
            if (readFirst) {
                while (::recv(c, buf, sizeof buf, 0) > 0) {
                }
            } else {
                ::recv(c, buf, sizeof buf, 0);
            }
            linger hard{1, 0};
            ::setsockopt(c, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            ::close(c);
        });
    }
    ~ResettingPeer()
    {
        ::shutdown(_fd, SHUT_RDWR);
        _thread.join();
        ::close(_fd);
    }
    std::string uri() const { return "socket://127.0.0.1:" + std::to_string(_port); }

private:
    int _fd = -1;
    uint16_t _port = 0;
    std::thread _thread;
};

} // namespace

TEST(TavIpTransport, ResetDuringAWriteIsUnreachableNotASignal)
{
    ResettingPeer peer(false);
    TavIpConnectionIo io(peer.uri());
    io.ioOpen();
    io.ioSetSessionManagementOn(false);
    const std::string data(8 * 1024 * 1024, 'd');
    EXPECT_EQ(io.ioWrite(data.data(), data.size(), 5000), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_FALSE(io.ioIsOpen());
}

TEST(TavIpTransport, ResetInsteadOfAReplyIsUnreachable)
{
    ResettingPeer peer(true);
    TavIpConnectionIo io(peer.uri());
    io.ioOpen();
    io.ioSetSessionManagementOn(false);
    char reply[64];
    EXPECT_EQ(io.ioSendCommand("Rok", reply, sizeof reply, 2000), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_FALSE(io.ioIsOpen());
}

TEST(TavIpTransport, RefusedPrinterOpensButEveryExchangeFails)
{
    uint16_t port = 0;
    {
        tavsim::TavPrinterSimulator gone;
        port = gone.port();
    }
    TavIpConnectionIo io("socket://127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(io.ip(), "127.0.0.1");
    EXPECT_TRUE(io.ioOpen());
    EXPECT_TRUE(io.ioIsOpen());
    char reply[64];
    EXPECT_EQ(io.ioSendCommand("Rok", reply, sizeof reply, 2000), TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_EQ(io.ioReadStatus(1000), TAVREL_RC_PRINTER_ENOCOM);
    io.ioClose();
    EXPECT_FALSE(io.ioIsOpen());
}

TEST(TavIpTransport, WriteThenReadIsOneConnectionAndTheStatusIsTaken)
{
    tavsim::TavPrinterSimulator sim;
    sim.engine().setSession(0x77);
    TavIpConnectionIo io(sim.uri());
    io.ioOpen();
    io.ioSetSessionManagementOn(false);
    const std::string data = "raw-bytes";
    EXPECT_EQ(io.ioWrite(data.data(), data.size(), 2000), 9);
    char buf[256];
    const int n = io.ioInternalRead(buf, sizeof buf, 2000);
    ASSERT_GT(n, 0);
    EXPECT_EQ(buf[0], '\0'); // raw data gets an empty text
    EXPECT_EQ(io.ioGetCachedStatus()->session(), 0x77);
    const auto exchanges = sim.engine().exchanges();
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0].in, data + '\0');
    EXPECT_EQ(exchanges[0].request.kind, tavsim::RequestKind::Raw);
    EXPECT_EQ(exchanges[0].sent, static_cast<std::size_t>(n));
}

// A printer dripping its reply, a byte every 10 ms and never closing: the
// read ends at its own time-out (as for a silent printer), not when the
// 2048-byte buffer is full some 20 s later.
TEST(TavIpTransport, DrippingReplyEndsAtTheTimeout)
{
    tavtest::TempDir dir;
    const std::string log = dir.file("lib.log");
    // The dripping peer serves from the child: its threads run in no process that forks.
    const int status = tavtest::runInChild([&] {
        std::atomic<bool> stop{false};
        std::atomic<bool> dropped{false}; // the client left while the drip went on
        tavtest::LoopbackServer server("drip", 0, [&](int fd) {
            char request[256];
            while (::recv(fd, request, sizeof request, 0) > 0) {
            }
            while (!stop) {
                if (::send(fd, "x", 1, MSG_NOSIGNAL) != 1) {
                    dropped = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ::close(fd);
        });
        server.up();
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_ERROR);
        bool timedOut = false;
        {
            TavIpConnectionIo io("socket://127.0.0.1:" + std::to_string(server.port()));
            io.ioOpen();
            io.ioSetSessionManagementOn(false);
            char reply[64];
            const int rc = io.ioSendCommand("Rok", reply, sizeof reply, 300);
            timedOut = rc == TAVREL_RC_ETIMEOUT && io.ioIsOpen();
        }
        for (int i = 0; i < 100 && !dropped; ++i) // the peer's next drops fail
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
        server.stop();
        return (timedOut ? 0 : 1) | (dropped ? 0 : 2);
    });
    EXPECT_EQ(status & 1, 0) << "the read must answer -7 at its time-out";
    EXPECT_EQ(status & 2, 0) << "the peer saw the client leave";
    EXPECT_GE(status, 0) << "the child died";
    const std::string text = tavtest::readAll(log);
    EXPECT_NE(text.find("reply not complete after"), std::string::npos) << text;
}
