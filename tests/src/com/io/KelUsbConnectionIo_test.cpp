// The second family's USB transport against a scripted device node.
#include "src/com/io/KelUsbConnectionIo.h"

#include "peers/usb/FakeUsbSystem.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <gtest/gtest.h>

#include <sys/sysmacros.h>

#include <cerrno>
#include <functional>
#include <string>

using namespace std::string_literals;
using tavrel::KelUsbConnectionIo;
using tavtest::usb::CancelScript;
using tavtest::usb::FakeUsbSystem;
using tavtest::usb::RequestScript;
using tavtest::usb::ScopedUsbSystem;

namespace {

constexpr const char* kUri = "usb:///dev/usb/lp0";
// Ten bytes: a 'Y' header announcing four bytes, then those four; SetUp's engine answers it to
// every write.
const std::string kReply = "\x1cY\0\0\0\x04KV01"s;

class KelUsbConnectionIoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sys.addCharDevice("/dev/usb/lp0", makedev(180, 0));
        sys.engine = [](const std::string&) { return kReply; };
    }

    // Runs `body` through runInChild with the log path and debug level set there, expects it to
    // return 0, then returns the written log text.
    std::string logOf(const std::function<int()>& body)
    {
        tavtest::TempDir dir;
        const std::string path = dir.file("usb.log");
        EXPECT_EQ(0, tavtest::runInChild([&] {
            tavrel_log_set_path(path.c_str());
            tavrel_log_set_level(TAVREL_LOG_DEBUG);
            return body();
        }));
        return tavtest::readAll(path);
    }

    FakeUsbSystem sys;
    ScopedUsbSystem scoped{&sys};
};

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(KelUsbConnectionIoTest, NodeStaysOpenBetweenTransfers)
{
    KelUsbConnectionIo io(kUri);
    EXPECT_FALSE(io.ioIsOpen());
    ASSERT_TRUE(io.ioOpen());
    // Opening an open node succeeds again without a second open, as sys.opens checks below.
    EXPECT_TRUE(io.ioOpen());
    char reply[64] = {};
    const std::string frame = "\x1cY\0\0\0\0"s;
    EXPECT_EQ(io.ioSendCommand(frame.data(), frame.size(), reply, sizeof reply, 1000), 10);
    EXPECT_EQ(std::string(reply, 10), kReply);
    // No new frame is written, yet the read still gets four bytes of the reply to the last one.
    EXPECT_EQ(io.ioRead(reply, 4, 1000), 4);
    EXPECT_TRUE(io.ioIsOpen());
    EXPECT_EQ(sys.opens, 1);
    EXPECT_EQ(sys.closes, 0);
    ASSERT_EQ(sys.writes.size(), 1u);
    EXPECT_EQ(sys.writes[0], frame);
    io.ioClose();
    EXPECT_FALSE(io.ioIsOpen());
    EXPECT_TRUE(sys.openFds().empty());
}

TEST_F(KelUsbConnectionIoTest, OpenFailureIsLogged)
{
    const std::string log = logOf([] {
        KelUsbConnectionIo io("usb:///dev/usb/lp7");
        return io.ioOpen() || io.ioIsOpen() ? 1 : 0;
    });
    EXPECT_TRUE(has(log, "KelUsbConnectionIo::open: path=/dev/usb/lp7 errno=No such file or directory")) << log;
    EXPECT_TRUE(has(log, "new KelUsbConnectionIo(usb:///dev/usb/lp7)")) << log;
}

TEST_F(KelUsbConnectionIoTest, ZeroByteCompletionAnswersZeroAndStaysOpen)
{
    KelUsbConnectionIo io(kUri);
    ASSERT_TRUE(io.ioOpen());
    RequestScript zero;
    zero.zeroBytes = true;
    sys.requestScripts.push_back(zero);
    char buf[8];
    // A completion of zero bytes is a result of 0, not a failure, and leaves the node open.
    EXPECT_EQ(io.ioRead(buf, sizeof buf, 1000), 0);
    EXPECT_TRUE(io.ioIsOpen());
}

TEST_F(KelUsbConnectionIoTest, FailuresCloseTheTransport)
{
    const std::string log = logOf([this] {
        KelUsbConnectionIo io(kUri);
        RequestScript refused;
        refused.submitErrno = EAGAIN;
        RequestScript broken;
        broken.endErrno = EIO;
        char buf[8] = {};
        int failures = 0;
        // A submission refused with EAGAIN and a completion ending in EIO, each tried on a read
        // and then a write; every failure closes the node, so each pass opens it again, returning
        // 10 if that fails.
        for (const RequestScript& script : {refused, broken}) {
            for (bool write : {false, true}) {
                if (!io.ioOpen())
                    return 10;
                sys.requestScripts.push_back(script);
                const int rc = write ? io.ioWrite(buf, sizeof buf, 1000) : io.ioRead(buf, sizeof buf, 1000);
                failures += rc == -1 && !io.ioIsOpen() ? 1 : 0;
            }
        }
        // Four failures, each closing, and no descriptor left open.
        return failures == 4 && sys.openFds().empty() ? 0 : 1;
    });
    EXPECT_TRUE(has(log, "read: /dev/usb/lp0: aio_read() error errno=11:")) << log;
    EXPECT_TRUE(has(log, "write: /dev/usb/lp0: aio_write() error errno=11:")) << log;
    EXPECT_TRUE(has(log, "read: /dev/usb/lp0: error reading from device errno=5:")) << log;
    EXPECT_TRUE(has(log, "write: /dev/usb/lp0: error writing to device errno=5:")) << log;
}

TEST_F(KelUsbConnectionIoTest, TimeOutCancelsAtTheFirstPollPastIt)
{
    KelUsbConnectionIo io(kUri);
    ASSERT_TRUE(io.ioOpen());
    RequestScript slow;
    // -1 keeps the request in progress forever; with a time-out of 0 the first poll finds it
    // running, one 100 ms pause follows, and the next check is past the deadline, so it is
    // cancelled at 100000 µs of fake time.
    slow.pollsInProgress = -1;
    sys.requestScripts.push_back(slow);
    char buf[8];
    EXPECT_EQ(io.ioRead(buf, sizeof buf, 0), -1);
    EXPECT_EQ(sys.cancels, 1);
    EXPECT_EQ(sys.sleeps, 1); // one poll, one pause of 100 ms
    EXPECT_EQ(sys.nowUs(), 100000);
    EXPECT_FALSE(io.ioIsOpen());

    // Within its time-out a request is left alone.
    ASSERT_TRUE(io.ioOpen());
    // Five polls in progress take 500 ms, within the 1000 ms time-out, so the read completes with
    // all 8 bytes and no cancel.
    slow.pollsInProgress = 5;
    sys.requestScripts.push_back(slow);
    EXPECT_EQ(io.ioRead(buf, sizeof buf, 1000), 8);
    EXPECT_EQ(sys.cancels, 1);
}

TEST_F(KelUsbConnectionIoTest, UncancellableRequestIsGivenUpKeepingItsBuffer)
{
    KelUsbConnectionIo io(kUri);
    ASSERT_TRUE(io.ioOpen());
    RequestScript stuck;
    stuck.pollsInProgress = -1;
    sys.requestScripts.push_back(stuck);
    // The cancellation is refused, so the request keeps running after the read gives up.
    sys.cancel.answer = CancelScript::NotCancelled;
    {
        // The caller's buffer goes out of scope while the request still runs; its later completion
        // must write elsewhere.
        char buf[8];
        EXPECT_EQ(io.ioRead(buf, sizeof buf, 1000), -1);
    }
    // 1 s of time-out, then 15 s of cancellation at most.
    EXPECT_GE(sys.nowUs(), 16000000);
    EXPECT_LE(sys.nowUs(), 16200000);
    EXPECT_FALSE(io.ioIsOpen());
    // The abandoned request stays counted and keeps its descriptor open until it ends.
    EXPECT_EQ(io.pendingRequests(), 1);
    EXPECT_EQ(sys.openFds().size(), 1u); // the request still runs on its descriptor

    // The request ends later and writes into the transport's own buffer.
    sys.finishRunningRequests();
    EXPECT_EQ(io.pendingRequests(), 0);
    EXPECT_TRUE(sys.openFds().empty());
    ASSERT_TRUE(io.ioOpen());
    char buf[16] = {};
    // After the late request ends the node opens again and a fresh read gets kReply's 10 bytes
    // into a 16-byte buffer.
    EXPECT_EQ(io.ioRead(buf, sizeof buf, 1000), 10);
}
