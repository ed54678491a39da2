/*
 * Checks TavUsbConnectionIo against a fake USB system that holds one simulated printer engine. The
 * cases cover the connection's name and feature answers, how a command is framed and written, how
 * many status reads each call costs, and how the synchro mode decides whether a waiting reply is
 * cleared first. They also cover how zero-byte, partial and failed transfers are handled. The
 * fixture registers the node /dev/usb/lp0 and attaches the engine, and the fake then records
 * writes, submissions and open descriptors for the checks. The last case runs in a child process
 * against the real system.
 */
#include "src/com/io/TavUsbConnectionIo.h"

#include "peers/tav/TavPrinterEngine.h"
#include "peers/usb/FakeUsbSystem.h"
#include "src/com/HardwareStatus.h"
#include "src/com/linux/UsbConnectionPrivate.h"
#include "support/FakeUsbTest.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <sys/sysmacros.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>

using tavtest::contains;
using tavtest::usb::FakePrintQueues;
using tavtest::usb::FakeUsbSystem;
using tavtest::usb::RequestScript;
using tavtest::usb::ScopedUsbSystem;

namespace {

// kDirect names the node itself, while kCupsUri names the printer by maker, model and serial,
// which are the attributes given to addPrinter in SetUp.
constexpr const char* kDirect = "usb:///dev/usb/lp0";
constexpr const char* kCupsUri = "usb://Tavrel/Norvane?serial=A1B2";
// kClear is ESC followed by NUL, built with an explicit length so the embedded NUL is kept. kNul
// is a single NUL byte, the terminator a command is sent with.
const std::string kClear("\x1b\0", 2);
const std::string kNul(1, '\0');

class TavUsbConnectionIoTest : public tavtest::FakeUsbTest {
protected:
    void SetUp() override
    {
        sys.addPrinter("/dev/usb/lp0", makedev(180, 0), "Tavrel", "Norvane", "2a6e", "0b00", "A1B2", "3", "12");
        sys.attach(printer);
        sys.realSleepCapUs = 200;
    }

    // The reply buffer is zero-filled, so it is NUL-terminated when it is turned into the returned
    // string. rc receives ioSendCommand's own result, and the command gets 2000 ms.
    std::string sendCommand(tavrel::TavUsbConnectionIo& io, const char* cmd, int* rc)
    {
        char reply[256] = {};
        *rc = io.ioSendCommand(cmd, reply, sizeof reply, 2000);
        return reply;
    }

    tavsim::TavPrinterEngine printer;
};

TEST_F(TavUsbConnectionIoTest, Overrides)
{
    tavrel::TavUsbConnectionIo io(kDirect);
    EXPECT_EQ(kDirect, io.name());
    EXPECT_EQ(2, io.linkType());
    EXPECT_EQ(256, io.ioSupportedFeatures());
    EXPECT_TRUE(io.ioIsUsb());
    EXPECT_FALSE(io.ioIsOpen());
    EXPECT_TRUE(io.ioOpen());
    EXPECT_TRUE(io.ioIsOpen());
    io.ioClose();
    EXPECT_FALSE(io.ioIsOpen());

    // No registered printer matches this maker and model, so the open fails and a later command
    // answers TAVREL_RC_PRINTER_ENOCOM.
    tavrel::TavUsbConnectionIo unmatched("usb://Acme/X10");
    EXPECT_FALSE(unmatched.ioOpen());
    int rc = 0;
    sendCommand(unmatched, "Rok", &rc);
    EXPECT_EQ(TAVREL_RC_PRINTER_ENOCOM, rc);
}

TEST_F(TavUsbConnectionIoTest, CommandExchangeBytesAndStatus)
{
    tavrel::TavUsbConnectionIo io(kDirect);
    ASSERT_TRUE(io.ioOpen());
    int rc = 0;
    // The result here, 2, equals the length of the reply "OK".
    EXPECT_EQ("OK", sendCommand(io, "Rok", &rc));
    EXPECT_EQ(2, rc);
    // The session check read the status twice; the command went out as
    // ESC text CR, then its NUL alone; no clearing in synchro mode 2.
    EXPECT_EQ(2, printer.statusReads());
    ASSERT_EQ(2u, sys.writes.size());
    EXPECT_EQ("\x1bRok\r", sys.writes[0]);
    EXPECT_EQ(kNul, sys.writes[1]);
    EXPECT_EQ(std::vector<std::string>{"Rok"}, printer.commands());
    tavrel::TavHwStatus status;
    // The exchange leaves a valid cached status behind, and every descriptor the transfers opened
    // is closed again.
    EXPECT_GE(io.ioCopyCachedStatus(&status), 0);
    EXPECT_TRUE(sys.openFds().empty());
}

TEST_F(TavUsbConnectionIoTest, StatusIsReadTwiceAndAFailedFirstReadSkipsTheSecond)
{
    tavrel::TavUsbConnectionIo io(kDirect);
    ASSERT_TRUE(io.ioOpen());
    // One status read costs two requests: the engine counts two reads and the fake two
    // submissions.
    EXPECT_GE(io.ioReadStatus(1000), 0);
    EXPECT_EQ(2, printer.statusReads());
    EXPECT_EQ(2, sys.submissions);

    // Scripts queued in requestScripts are used by the next submissions in order. Here the next
    // request ends with EIO.
    RequestScript error;
    error.endErrno = EIO;
    sys.requestScripts.push_back(error);
    // The first read fails, so only one more submission is made (3). The second read is skipped
    // and the connection closes.
    EXPECT_EQ(-1, io.ioReadStatus(1000));
    EXPECT_EQ(3, sys.submissions);
    EXPECT_FALSE(io.ioIsOpen());

    // A failing second read is the result too.
    ASSERT_TRUE(io.ioOpen());
    // After reopening, the first request succeeds and the second fails. Both are submitted (5),
    // and the failure is the result.
    sys.requestScripts.push_back(RequestScript{});
    sys.requestScripts.push_back(error);
    EXPECT_EQ(-1, io.ioReadStatus(1000));
    EXPECT_EQ(5, sys.submissions);
}

TEST_F(TavUsbConnectionIoTest, FailedStatusReadIsLogged)
{
    int rc = 0;
    const std::string log = logOf(
        [&] {
            tavrel::TavUsbConnectionIo io(kDirect);
            io.ioOpen();
            // The next open of the node fails once with EIO, so the status read cannot reach the
            // device. It answers ENOCOM, which the log shows as rc=-60.
            sys.failOpen("/dev/usb/lp0", EIO, 1);
            return io.ioReadStatus(1000) == TAVREL_RC_PRINTER_ENOCOM ? 0 : 1;
        },
        &rc);
    EXPECT_EQ(0, rc);
    EXPECT_TRUE(contains(log, "new TavUsbConnectionIo(usb:///dev/usb/lp0)")) << log;
    EXPECT_TRUE(contains(log, "Failed to read status, rc=-60")) << log;
}

TEST_F(TavUsbConnectionIoTest, SynchroModeTwoReadsAWaitingReply)
{
    tavrel::TavUsbConnectionIo io(kDirect);
    ASSERT_TRUE(io.ioOpen());
    // With session management off and no status read yet, the connection stays in synchro mode 2.
    io.ioSetSessionManagementOn(false);
    EXPECT_EQ(2, io.ioGetSynchroMode());
    // A reply nobody read ("ERROR CDE" to an unknown command) waits in the printer.
    ASSERT_EQ(5, io.ioInternalWrite("\x1bXyz\r", 5, 1000));
    ASSERT_EQ(1, io.ioInternalWrite("", 1, 1000));
    ASSERT_TRUE(sys.hasPendingReply());
    int rc = 0;
    const auto start = std::chrono::steady_clock::now();
    // Mode 2 does not clear the stale reply, so the command gets "ERROR CDE" instead of its own
    // "OK", and no ESC NUL is written.
    EXPECT_EQ("ERROR CDE", sendCommand(io, "Rok", &rc));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_EQ(0, std::count(sys.writes.begin(), sys.writes.end(), kClear));
}

TEST_F(TavUsbConnectionIoTest, SynchroModeOneClearsTheWaitingReplyFirst)
{
    printer.setBit(tavsim::CFG, 29, true); // status flag 2
    tavrel::TavUsbConnectionIo io(kDirect);
    ASSERT_TRUE(io.ioOpen());
    // The status is read before the mode is checked, so the bit set in the engine reaches the
    // connection as the Obrisa flag.
    EXPECT_GE(io.ioReadStatus(1000), 0);
    io.ioSetSessionManagementOn(false);
    EXPECT_TRUE(io.ioIsObrisa());
    EXPECT_EQ(1, io.ioGetSynchroMode());
    ASSERT_EQ(5, io.ioInternalWrite("\x1bXyz\r", 5, 1000));
    ASSERT_EQ(1, io.ioInternalWrite("", 1, 1000));
    // Earlier writes are dropped so only the command's writes are counted. Mode 1 sends kClear
    // first, and the command then gets its own "OK".
    sys.writes.clear();
    int rc = 0;
    EXPECT_EQ("OK", sendCommand(io, "Rok", &rc));
    ASSERT_EQ(3u, sys.writes.size());
    EXPECT_EQ(kClear, sys.writes[0]);
    EXPECT_EQ("\x1bRok\r", sys.writes[1]);
    EXPECT_EQ(kNul, sys.writes[2]);
}

TEST_F(TavUsbConnectionIoTest, ObrisaModelUsesSynchroModeOne)
{
    // The model id in the URI alone selects mode 1, without opening the device.
    tavrel::TavUsbConnectionIo io("usb:///dev/usb/lp0?modelId=45");
    EXPECT_EQ(1, io.ioGetSynchroMode());
}

TEST_F(TavUsbConnectionIoTest, ReservationSeesTheReplyToItsSessionCommand)
{
    // Each case sets how many reply reads the fake holds back and the log line expected. In both
    // cases the reservation must return the requested id 1234, and the engine must hold that
    // session.
    struct Case {
        int hold;
        const char* line;
    } cases[] = {
        {4, "session reservation reply received"},
        {0, "session reserved in the printer status but OK reply not received, rc=-7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hold);
        int rc = 0;
        const std::string log = logOf(
            [&] {
                sys.holdReplyReads = c.hold;
                tavrel::TavUsbConnectionIo io(kDirect);
                io.ioOpen();
                const int sid = io.ioReservePrinter(1234, 2000, false);
                // Distinct return codes tell which step failed when rc is checked.
                if (sid != 1234)
                    return 1;
                return printer.session() == 1234 ? 0 : 2;
            },
            &rc);
        EXPECT_EQ(0, rc) << log;
        EXPECT_TRUE(contains(log, c.line)) << log;
    }
}

TEST_F(TavUsbConnectionIoTest, ZeroByteReadsAreRetried)
{
    tavrel::TavUsbConnectionIo io(kDirect);
    ASSERT_TRUE(io.ioOpen());
    RequestScript zero;
    zero.zeroBytes = true;
    // The first two requests return zero bytes. Both are retried, and the third submission returns
    // the status, which the engine counts as a single read.
    sys.requestScripts = {zero, zero};
    char buf[128];
    EXPECT_GT(io.ioInternalRead(buf, sizeof buf, 1000), 0);
    EXPECT_EQ(3, sys.submissions);
    EXPECT_EQ(1, printer.statusReads());
    EXPECT_TRUE(io.ioIsOpen());
    tavrel::TavHwStatus status;
    EXPECT_GE(io.ioCopyCachedStatus(&status), 0);
}

TEST_F(TavUsbConnectionIoTest, NothingButZeroByteReadsIsATimeout)
{
    tavrel::TavUsbConnectionIo io(kDirect);
    ASSERT_TRUE(io.ioOpen());
    char buf[128];
    ASSERT_GT(io.ioInternalRead(buf, sizeof buf, 1000), 0);
    // Once a read has primed the connection, every request returns zero bytes. The 200 ms deadline
    // then ends the retries with TAVREL_RC_ETIMEOUT, and the connection stays open.
    sys.defaultRequest.zeroBytes = true;
    EXPECT_EQ(TAVREL_RC_ETIMEOUT, io.ioInternalRead(buf, sizeof buf, 200));
    EXPECT_GE(sys.submissions, 2);
    EXPECT_TRUE(io.ioIsOpen());
    // Status reading stays on; the cache records the time-out.
    EXPECT_TRUE(io.ioIsReadStatusEnabled());
    tavrel::TavHwStatus status;
    EXPECT_EQ(TAVREL_RC_ETIMEOUT, io.ioCopyCachedStatus(&status));
}

TEST_F(TavUsbConnectionIoTest, ZeroByteWriteSendsOnlyTheRemainder)
{
    tavrel::TavUsbConnectionIo io(kDirect);
    ASSERT_TRUE(io.ioOpen());
    io.ioSetSessionManagementOn(false);
    RequestScript zero;
    zero.zeroBytes = true;
    RequestScript partial;
    partial.writeLimit = 3;
    // The first request moves 3 bytes, the second moves none and the third takes the rest. Only
    // two writes are recorded, and together they hold all 8 bytes.
    sys.requestScripts = {partial, zero, RequestScript{}};
    EXPECT_EQ(8, io.ioWriteExt("abcdefgh", 8, false, false, 2000));
    ASSERT_EQ(2u, sys.writes.size());
    EXPECT_EQ("abcdefgh", sys.writes[0] + sys.writes[1]);
    EXPECT_EQ(3, sys.submissions);
}

TEST_F(TavUsbConnectionIoTest, PrintingQueueAnswersBusy)
{
    // The queue Q1 owns the URI and is printing. After the open, the node cannot be found, so the
    // command answers TAVREL_RC_PRINTER_EBUSY, closes the connection and marks the USB state busy.
    queues.queueByUri[kCupsUri] = "Q1";
    queues.printing = {"Q1"};
    tavrel::TavUsbConnectionIo io(kCupsUri);
    ASSERT_TRUE(io.ioOpen());
    sys.failOpen("/dev/usb/lp0", ENOENT);
    int rc = 0;
    sendCommand(io, "Rok", &rc);
    EXPECT_EQ(TAVREL_RC_PRINTER_EBUSY, rc);
    EXPECT_FALSE(io.ioIsOpen());
    EXPECT_TRUE(io.usb().usbState().busy);
}

// With no device on this machine.
TEST(TavUsbConnectionIoRealSystem, MissingNodeAnswersNoCommunication)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("usb.log");
    // The child process writes its debug log to a temporary file. lp7 does not exist, yet a node
    // named directly still opens, and the failure only shows at the first transfer.
    const int rc = tavtest::runInChild([&] {
        tavrel_log_set_path(path.c_str());
        tavrel_log_set_level(TAVREL_LOG_DEBUG);
        tavrel::TavUsbConnectionIo io("usb:///dev/usb/lp7?type=tavrel");
        if (!io.ioOpen())
            return 1;
        char reply[64];
        return io.ioSendCommand("Rok", reply, sizeof reply, 1000) == TAVREL_RC_PRINTER_ENOCOM ? 0 : 2;
    });
    EXPECT_EQ(0, rc);
    EXPECT_TRUE(contains(tavtest::readAll(path), "usbRead: path=/dev/usb/lp7: can't connect to the device"));
}

} // namespace
