// The second family's transports: the builder, the command exchange and the
// TCP transport against the simulated printer.
#include "src/com/io/KelConnectionIo.h"

#include "peers/kel/KelPrinterSimulator.h"
#include "src/com/KelConnection.h"
#include "src/com/io/KelIpConnectionIo.h"
#include "src/com/io/KelUsbConnectionIo.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

using namespace std::string_literals;
using kelsim::Fault;
using kelsim::KelPrinterSimulator;
using tavrel::KelConnection;
using tavrel::KelConnectionIo;
using tavrel::KelIpConnectionIo;

namespace {

// Six bytes the tests send as a request. The s suffix keeps the zero bytes, where a plain C string
// would end at the first one.
const std::string kStatusRead = "\x1cT\0\0\0\0"s;

/// A transport whose writes send fewer bytes than asked, and which counts reads.
class ShortWriteIo : public KelConnectionIo {
public:
    // The base's ioSendCommand is used unchanged; only the raw read and write are replaced.
    ShortWriteIo() : KelConnectionIo("test://short") {}
    std::string name() override { return "short"; }
    bool ioOpen() override { return true; }
    bool ioIsOpen() const override { return true; }
    void ioClose() override {}
    // Each read answers a growing positive count, so any read at all shows up in reads.
    int ioRead(char*, std::size_t, int) override { return ++reads; }
    // Every write is one byte short of what was asked.
    int ioWrite(const char*, std::size_t size, int) override { return static_cast<int>(size) - 1; }
    int reads = 0;
};

bool logHas(const std::string& log, const std::string& text)
{
    // Reads the whole file again on each call, so lines written since the last check are seen.
    return tavtest::readAll(log).find(text) != std::string::npos;
}

} // namespace

TEST(KelConnectionIo, BuildChoosesTheTransportByScheme)
{
    std::unique_ptr<KelConnectionIo> tcp(KelConnectionIo::build("socket://192.168.1.20"));
    ASSERT_TRUE(tcp);
    EXPECT_EQ(tcp->linkType(), 1);
    EXPECT_EQ(tcp->name(), "socket://192.168.1.20");
    EXPECT_EQ(tcp->mark(), TAVREL_MARK_TAVREL);
    EXPECT_EQ(tcp->model(), TAVREL_MODEL_TAVREL_KELVORA);
    EXPECT_EQ(tcp->ioSupportedFeatures(), 256);
    EXPECT_FALSE(tcp->ioIsOpen());
    // The static casts rest on the link types checked above. Without a port, 9100 is used; an
    // explicit port is kept.
    EXPECT_EQ(static_cast<KelIpConnectionIo*>(tcp.get())->port(), 9100);
    EXPECT_EQ(static_cast<KelIpConnectionIo*>(tcp.get())->host(), "192.168.1.20");

    std::unique_ptr<KelConnectionIo> other(KelConnectionIo::build("socket://192.168.1.20:9200"));
    EXPECT_EQ(static_cast<KelIpConnectionIo*>(other.get())->port(), 9200);

    std::unique_ptr<KelConnectionIo> usb(KelConnectionIo::build("usb:///dev/usb/lp3"));
    ASSERT_TRUE(usb);
    EXPECT_EQ(usb->linkType(), 2);
    EXPECT_EQ(usb->name(), "usb:///dev/usb/lp3");
    EXPECT_EQ(static_cast<tavrel::KelUsbConnectionIo*>(usb.get())->path(), "/dev/usb/lp3");
    EXPECT_FALSE(usb->ioIsOpen());

    for (const char* uri : {"model://Kelvora", "http://10.0.0.1", "usb:/dev/usb/lp0", "lp0"})
        EXPECT_EQ(KelConnectionIo::build(uri), nullptr) << uri;
}

TEST(KelConnectionIo, ShortWriteAnswersMinusOneWithoutReading)
{
    ShortWriteIo io;
    char reply[8];
    // A short write ends the exchange at once with -1, and the reply is never read.
    EXPECT_EQ(io.ioSendCommand(kStatusRead.data(), kStatusRead.size(), reply, sizeof reply, 1000), -1);
    EXPECT_EQ(io.reads, 0);
    // Bad arguments: nothing is written either.
    EXPECT_EQ(io.ioSendCommand(kStatusRead.data(), kStatusRead.size(), nullptr, 8, 1000), -1);
    EXPECT_EQ(io.ioSendCommand(kStatusRead.data(), kStatusRead.size(), reply, 0, 1000), -1);
    EXPECT_EQ(io.reads, 0);
    // The base's release and reservation answer 0 when a transport does not replace them.
    EXPECT_EQ(io.ioReleasePrinter(false), 0);
    EXPECT_EQ(io.ioInternalReservePrinter(5, false, false), 0);
}

// The printers of the logged cases serve from the child that logs: serving
// from this process, their threads would run beside the fork.

TEST(KelIpConnectionIo, ShortFormSendsNothingAndLogs)
{
    tavtest::TempDir dir;
    const std::string log = dir.file("log");
    // The printer and the transport live in the child, and distinct return codes tell which step
    // failed.
    ASSERT_EQ(0, tavtest::runInChild([&] {
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_DEBUG);
        KelPrinterSimulator printer;
        KelIpConnectionIo io(printer.uri());
        if (!io.ioOpen())
            return 1;
        char reply[16];
        // The form without a command length is refused with -1.
        if (io.ioSendCommand("Rok", reply, sizeof reply, 1000) != -1)
            return 2;
        EXPECT_TRUE(logHas(log, "new KelIpConnectionIo(" + printer.uri() + ")"));
        EXPECT_EQ(printer.requestCount(), 0u);
        // Failed EXPECTs in the child would not reach this process, so they are folded into its
        // exit code.
        return ::testing::Test::HasFailure() ? 3 : 0;
    }));
    // Checked after the child has ended, when its log is complete.
    EXPECT_TRUE(logHas(log, "can't use the short form of sendCommand() with Kelvora printers"));
}

TEST(KelIpConnectionIo, EveryExchangeRunsOnItsOwnConnection)
{
    // A write after a read needs a fresh connection: the old socket can no
    // longer send, and sending on it must not raise SIGPIPE.
    std::signal(SIGPIPE, SIG_DFL);
    KelPrinterSimulator printer;
    KelIpConnectionIo io(printer.uri());
    ASSERT_TRUE(io.ioOpen());
    for (int i = 0; i < 3; ++i) {
        char reply[128] = {};
        // Each exchange answers the full reply length, 66 bytes here, of which the first six are
        // checked.
        ASSERT_EQ(io.ioSendCommand(kStatusRead.data(), kStatusRead.size(), reply, sizeof reply, 5000), 66) << i;
        EXPECT_EQ(std::string(reply, 6), "\x1cT\0\0\0\x3c"s);
        EXPECT_TRUE(io.ioIsOpen());
    }
    EXPECT_EQ(printer.requestCount(), 3u);
    // One connection per exchange: three requests and three connections, while ioIsOpen stays true
    // between them.
    EXPECT_EQ(printer.connections(), 3);
}

TEST(KelIpConnectionIo, ReplyLargerThanTheBufferFillsIt)
{
    KelPrinterSimulator printer;
    KelIpConnectionIo io(printer.uri());
    ASSERT_TRUE(io.ioOpen());
    char reply[10] = {};
    // A 10-byte buffer gets 10 bytes. The answer is the count copied, not the reply's length, and
    // the rest of the reply is dropped.
    EXPECT_EQ(io.ioSendCommand(kStatusRead.data(), kStatusRead.size(), reply, sizeof reply, 5000), 10);
    EXPECT_EQ(std::string(reply, 6), "\x1cT\0\0\0\x3c"s);
}

TEST(KelIpConnectionIo, HostNamesAndClosedPortsDoNotConnect)
{
    tavtest::TempDir dir;
    const std::string log = dir.file("log");
    // The port is known only in the child, so it is written to a file for the parent's expected
    // log text.
    const std::string portFile = dir.file("port");
    ASSERT_EQ(0, tavtest::runInChild([&] {
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_ERROR);
        KelPrinterSimulator printer;
        const uint16_t port = printer.port();
        if (!(std::ofstream(portFile) << port))
            return 5;
        // A host name is not resolved: opening fails, and the log shows errno 22.
        KelIpConnectionIo named("socket://localhost:" + std::to_string(port));
        if (named.ioOpen() || named.ioIsOpen())
            return 1;
        // Once the printer is down, the numeric address is refused with errno 111.
        printer.down();
        KelIpConnectionIo closed("socket://127.0.0.1:" + std::to_string(port));
        if (closed.ioOpen() || closed.ioIsOpen())
            return 2;
        char buf[4] = {};
        // Reading an unopened transport answers PRINTER_ENOCOM, and writing to it answers a
        // negative value.
        if (closed.ioRead(buf, sizeof buf, 100) != TAVREL_RC_PRINTER_ENOCOM)
            return 3;
        if (closed.ioWrite(buf, sizeof buf, 100) >= 0)
            return 4;
        // No connection ever reached the printer.
        return printer.connections() == 0 ? 0 : 6;
    }));
    const std::string port = tavtest::readAll(portFile);
    EXPECT_TRUE(logHas(log, "Error opening device socket://localhost:" + port + ". errno=22:"));
    EXPECT_TRUE(logHas(log, "Error opening device socket://127.0.0.1:" + port + ". errno=111:Connection refused"));
}

TEST(KelIpConnectionIo, FailedReceiveClosesAndAnswersMinus60)
{
    tavtest::TempDir dir;
    const std::string log = dir.file("log");
    ASSERT_EQ(0, tavtest::runInChild([&] {
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_ERROR);
        KelPrinterSimulator printer;
        // A Silence fault keeps the printer from replying within the read's 200 ms.
        printer.addFault({Fault::Silence, 'T', 2000, 1});
        KelIpConnectionIo io(printer.uri());
        if (!io.ioOpen() || io.ioWrite(kStatusRead.data(), kStatusRead.size(), 1000) != 6)
            return 1;
        char reply[64];
        // The failed receive answers PRINTER_ENOCOM and closes the transport, which the child
        // checks next.
        if (io.ioRead(reply, sizeof reply, 200) != TAVREL_RC_PRINTER_ENOCOM)
            return 2;
        return io.ioIsOpen() ? 3 : 0;
    }));
    EXPECT_TRUE(logHas(log, "read: recv() error errno=11:"));
}

TEST(KelIpConnectionIo, ReservationChecksTheDataByte)
{
    KelPrinterSimulator printer;
    KelIpConnectionIo io(printer.uri());
    ASSERT_TRUE(io.ioOpen());
    // A reservation or release that succeeds answers 0, not a session id.
    EXPECT_EQ(io.ioInternalReservePrinter(0, false, false), 0);
    EXPECT_EQ(io.ioReleasePrinter(false), 0);

    // Each fault makes one exchange fail with -1: a wrong data byte on a reservation, then on a
    // release, then a wrong code, then a close without a reply.
    printer.addFault({Fault::ReservationByte, '=', 1, 1});
    EXPECT_EQ(io.ioInternalReservePrinter(0, false, false), -1);
    printer.addFault({Fault::ReservationByte, '=', 2, 1});
    EXPECT_EQ(io.ioReleasePrinter(false), -1);
    printer.addFault({Fault::WrongCode, '=', 'x', 1});
    EXPECT_EQ(io.ioReleasePrinter(false), -1);
    printer.addFault({Fault::CloseWithoutReply, '=', 0, 1});
    EXPECT_EQ(io.ioInternalReservePrinter(0, false, false), -1);
    // The base's loop answers the attempt's 0 as it is.
    EXPECT_EQ(io.ioReservePrinter(0, 5000, false), 0);

    // Seven requests: the two good ones, the four faulty ones, and the loop's single attempt,
    // which answered 0 at once.
    const auto requests = printer.requests();
    ASSERT_EQ(requests.size(), 7u);
    EXPECT_EQ(requests[0].code, '=');
    // A reservation carries the data byte 1 and a release the byte 2.
    EXPECT_EQ(requests[0].payload, "\x01");
    EXPECT_EQ(requests[1].payload, "\x02");
    EXPECT_EQ(requests[6].payload, "\x01");
}
