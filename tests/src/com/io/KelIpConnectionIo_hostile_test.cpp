// The second family's TCP transport against hostile printers: mutated
// reservation replies, replies larger than the buffer, and a printer that
// trickles its reply so slowly that only the read's own deadline ends it.
#include "src/com/io/KelIpConnectionIo.h"

#include "peers/common/LoopbackServer.h"
#include "peers/kel/KelPrinterSimulator.h"
#include "support/HostileInput.h"
#include "tavrel/tavrel_rc.h"
#include "support/Elapsed.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace KelIpConnectionIo_hostile_test {

using namespace std::string_literals;
using kelsim::KelPrinterSimulator;
using kelsim::Request;
using tavrel::KelIpConnectionIo;

namespace {

using Clock = std::chrono::steady_clock;

using tavtest::msSince;

/// A printer whose every reply is the one last given to `willSend`.
struct CraftedPrinter {
    CraftedPrinter()
    {
        printer.setReplyHook([this](const Request&, const std::string&) {
            const std::lock_guard<std::mutex> guard(lock);
            return next;
        });
    }
    void willSend(const std::string& reply)
    {
        const std::lock_guard<std::mutex> guard(lock);
        next = reply;
    }

    // The printer goes first at destruction: its thread calls the hook.
    std::mutex lock;
    std::string next;
    KelPrinterSimulator printer;
};

const std::string kReserved = "\x1c=\0\0\0\x01\x02"s;
const std::string kReleased = "\x1c=\0\0\0\x01\x01"s;
const std::string kStatusRead = "\x1cT\0\0\0\0"s;

} // namespace

TEST(KelIpConnectionIoHostile, ReservationRepliesAreCheckedWholly)
{
    CraftedPrinter crafted;
    KelPrinterSimulator& printer = crafted.printer;
    KelIpConnectionIo io(printer.uri());
    int successes = 0;
    int i = 0;
    tavtest::forEachHostileInput({kReserved, kReleased, "\x1c=\0\0\0\x02\x02\x02"s, "\x1c=\0\0\0\0"s}, 300,
                                 [&](const std::string& reply) {
                                     crafted.willSend(reply);
                                     ASSERT_TRUE(io.ioIsOpen() || io.ioOpen());
                                     const bool reserve = ++i % 2 == 0;
                                     const auto start = Clock::now();
                                     const int rc = reserve ? io.ioInternalReservePrinter(0, false, false)
                                                            : io.ioReleasePrinter(false);
                                     EXPECT_LT(msSince(start), tavtest::kBelowFixedWaitMs) << "the fixed 30 s wait";
                                     // The header, a length of one and the awaited byte.
                                     const bool valid = reply.size() >= 7 && reply.compare(0, 6, kReserved, 0, 6) == 0 &&
                                                        reply[6] == (reserve ? '\x02' : '\x01');
                                     EXPECT_EQ(rc, valid ? 0 : -1) << i;
                                     successes += rc == 0;
                                 });
    EXPECT_GT(successes, 0);
}

TEST(KelIpConnectionIoHostile, RepliesNeverOverflowTheBuffer)
{
    CraftedPrinter crafted;
    KelPrinterSimulator& printer = crafted.printer;
    const std::string good = "\x1cT\0\0\0\x3c"s + printer.block('T');
    KelIpConnectionIo io(printer.uri());
    int i = 0;
    tavtest::forEachHostileInput({good, kReserved}, 200, [&](const std::string& reply) {
        crafted.willSend(reply);
        ASSERT_TRUE(io.ioIsOpen() || io.ioOpen());
        const std::size_t room = 1 + static_cast<std::size_t>(i++ % 70);
        std::vector<char> buf(room + 32, '\x5A');
        const int n = io.ioSendCommand(kStatusRead.data(), kStatusRead.size(), buf.data(), room, 5000);
        // Everything that fits, and not a byte more.
        EXPECT_EQ(n, static_cast<int>(std::min(room, reply.size()))) << i;
        if (n > 0) {
            EXPECT_EQ(std::string(buf.data(), static_cast<std::size_t>(n)), reply.substr(0, static_cast<std::size_t>(n)));
        }
        for (std::size_t k = room; k < buf.size(); ++k)
            ASSERT_EQ(buf[k], '\x5A') << i << " wrote past the buffer at " << k;
    });
}

TEST(KelIpConnectionIoHostile, TricklingReplyEndsWithTheReadTimeout)
{
    // A printer sending one byte every 100 ms of a long reply, for 30 s
    // unless told to stop: each byte comes within the socket time-out, the
    // whole does not. A read that waits byte by byte (into a buffer the 30 s
    // do not fill) lasts as long as the printer sends.
    std::atomic<bool> stop{false};
    tavtest::LoopbackServer server("trickle", 0, [&](int fd) {
        char head[6];
        (void)::recv(fd, head, sizeof head, MSG_WAITALL);
        for (int k = 0; k < 300 && !stop; ++k) {
            if (::send(fd, "\x1c", 1, MSG_NOSIGNAL) != 1)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::close(fd);
    });
    server.up();
    KelIpConnectionIo io("socket://127.0.0.1:" + std::to_string(server.port()));
    ASSERT_TRUE(io.ioOpen());
    ASSERT_EQ(io.ioWrite(kStatusRead.data(), kStatusRead.size(), 1000), 6);
    char buf[512];
    const auto start = Clock::now();
    const int n = io.ioRead(buf, sizeof buf, 400);
    const int64_t took = msSince(start);
    stop = true;
    server.stop();
    EXPECT_LT(took, tavtest::kBelowFixedWaitMs) << "a byte every 100 ms held it as long as the bytes came";
    // The reply did not end within the time-out: a failed read, as for silence.
    EXPECT_EQ(n, TAVREL_RC_PRINTER_ENOCOM);
    EXPECT_FALSE(io.ioIsOpen());
}

} // namespace KelIpConnectionIo_hostile_test
