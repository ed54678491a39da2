/*
 * Checks UsbConnection, which picks a printer node from a URI at open time. Then, for every read
 * or write, it opens the node, submits one asynchronous request, polls it until it ends or the
 * caller's deadline passes, and closes the node again. The fake USB system scripts each request's
 * outcome, open failures, the port-status ioctl, cancel answers and device resets. It counts
 * opens, polls, cancels, resets and open descriptors on a clock the cases can drive. Fake print
 * queues decide when an unreachable node answers busy. The cases run from node choice through
 * transfers, open retries, the busy state, cancelling and resets, and requests that outlive their
 * call, to logged messages.
 */
#include "src/com/linux/UsbConnection.h"

#include "src/com/linux/UsbConnectionPrivate.h"
#include "src/com/linux/UsbUtils.h"
#include "support/FakeUsbTest.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"
#include "tavrel/tavrel_rc.h"
#include "peers/usb/FakeUsbSystem.h"

#include <gtest/gtest.h>

#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>

using tavtest::contains;
using tavtest::usb::CancelScript;
using tavtest::usb::FakePrintQueues;
using tavtest::usb::FakeUsbSystem;
using tavtest::usb::RequestScript;
using tavtest::usb::ScopedUsbSystem;

namespace {

constexpr const char* kNode = "/dev/usb/lp0";
constexpr const char* kDirect = "usb:///dev/usb/lp0";
constexpr const char* kCupsUri = "usb://Tavrel/Norvane?serial=A1B2";
// A read with no command pending returns this framed status reply, so its size is the byte count
// such a read answers.
const std::string kStatusReply = tavtest::usb::framedReply("", std::string(8, '\x5a'));

class UsbConnectionTest : public tavtest::FakeUsbTest {
protected:
    void SetUp() override
    {
        // A catalogued printer (model 7) behind /dev/usb/lp0, bus 3, device 12.
        usbDevice = sys.addPrinter(kNode, makedev(180, 0), "Tavrel", "Norvane", " 2a6e ", "0b00", "A1B2", "3", "12");
        // This is the bus node for bus 3, device 12, which findBusPath answers and a reset opens.
        sys.addCharDevice("/dev/bus/usb/003/012", makedev(189, 267));
        sys.realSleepCapUs = 200; // polls against real deadlines do not spin
    }

    // Kept so that cases can change the printer's udev attributes after SetUp.
    tavtest::usb::UdevNode* usbDevice = nullptr;
};

// ---- choosing the node -------------------------------------------------------

TEST_F(UsbConnectionTest, ChoosesTheNodeForEachUriForm)
{
    // Both URIs are mapped, so the table shows which URI forms ask for a queue at all.
    queues.queueByUri[kCupsUri] = "Q1";
    queues.queueByUri[kDirect] = "Qdirect";
    struct Case {
        const char* uri;
        bool open;
        const char* path;
        const char* queue;
    } cases[] = {
        {kDirect, true, kNode, ""}, // the node itself, no queue asked
        {"usb:///dev/usb/lp0?type=tavrel", true, kNode, ""},
        {kCupsUri, true, kNode, "Q1"},              // matched by USB identity
        {"usb://Tavrel/Norvane", true, kNode, ""}, // no queue owns this URI
        {"usb://Tavrel/Other?serial=A1B2", false, "", ""},
        {"usb://Acme/X10", false, "", ""},
    };
    // Each case uses a fresh connection. A failed open leaves both the path and the queue name
    // empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        tavrel::UsbConnection conn;
        EXPECT_EQ(c.open, conn.usbOpen(c.uri, 0, 1));
        EXPECT_EQ(c.open, conn.usbIsOpen());
        EXPECT_EQ(c.path, conn.usbState().lpPath);
        EXPECT_EQ(c.queue, conn.usbState().queueName);
    }
    // Every udev reference taken while matching URIs was released.
    EXPECT_EQ(0, sys.udevRefs());
}

TEST_F(UsbConnectionTest, UnmatchedUriAnswersNoCommunicationWithoutTouchingTheDevice)
{
    tavrel::UsbConnection conn;
    // No printer matches, so the open fails. Both transfers then answer ENOCOM and the node is
    // never opened.
    EXPECT_FALSE(conn.usbOpen("usb://Acme/X10?serial=1", 0, 1));
    char buf[16];
    EXPECT_EQ(TAVREL_RC_PRINTER_ENOCOM, conn.usbRead(buf, sizeof buf, 100));
    EXPECT_EQ(TAVREL_RC_PRINTER_ENOCOM, conn.usbWrite("x", 1, 100));
    EXPECT_EQ(0, sys.openAttempts);
}

TEST_F(UsbConnectionTest, OpenKeepsTheChosenNodeAndCloseForgetsIt)
{
    tavrel::UsbConnection conn;
    ASSERT_TRUE(conn.usbOpen(kDirect, 0, 1));
    EXPECT_TRUE(conn.usbOpen("usb://Acme/X10", 0, 1)); // already open: nothing chosen anew
    EXPECT_EQ(kNode, conn.usbState().lpPath);
    // Closing forgets the node, so a read answers ENOCOM rather than opening anything.
    conn.usbClose();
    EXPECT_FALSE(conn.usbIsOpen());
    char buf[8];
    EXPECT_EQ(TAVREL_RC_PRINTER_ENOCOM, conn.usbRead(buf, sizeof buf, 100));
}

// ---- transfers -----------------------------------------------------------------

TEST_F(UsbConnectionTest, EveryTransferOpensTransfersAndClosesTheNode)
{
    tavrel::UsbConnection conn;
    ASSERT_TRUE(conn.usbOpen(kDirect, 0, 1));
    // The command and its NUL form one frame in the engine. The write, the NUL and the read each
    // open the node once, which gives three opens.
    EXPECT_EQ(5, conn.usbWrite("\x1bRok\r", 5, 1000));
    EXPECT_EQ(1, conn.usbWrite("", 1, 1000));
    char buf[64] = {};
    // The read returns the status reply plus two bytes, led by "OK" and its NUL.
    const int n = conn.usbRead(buf, sizeof buf, 1000);
    ASSERT_EQ(static_cast<int>(kStatusReply.size() + 2), n);
    EXPECT_EQ(std::string("OK\0", 3), std::string(buf, 3));
    ASSERT_EQ(1u, sys.frames.size());
    EXPECT_EQ("\x1bRok\r", sys.frames[0]);
    EXPECT_EQ(3, sys.opens);
    EXPECT_TRUE(sys.openFds().empty());
    // The node is closed after each transfer, but the connection itself stays open.
    EXPECT_TRUE(conn.usbIsOpen());
}

TEST_F(UsbConnectionTest, RequestPolledUntilItEnds)
{
    tavrel::UsbConnection conn;
    ASSERT_TRUE(conn.usbOpen(kDirect, 0, 1));
    // The request reports "in progress" on five polls before it ends. It ends well inside the
    // deadline, so it is never cancelled.
    sys.defaultRequest.pollsInProgress = 5;
    char buf[64];
    EXPECT_GT(conn.usbRead(buf, sizeof buf, 5000), 0);
    EXPECT_EQ(6 + 1, sys.polls); // five in progress, the one that ends, the result's error
    EXPECT_EQ(0, sys.cancels);
}

// One row for each outcome. The script is applied to every request, along with an errno for the
// port-status ioctl, the expected read and write results, and whether the connection stays open.
// An expected -2 stands for the size of kStatusReply.
struct FailureRow {
    const char* name;
    RequestScript script;
    int lpStatusErrno;
    int expectRead;
    int expectWrite;
    bool openAfter;
};

TEST_F(UsbConnectionTest, FailureTable)
{
    RequestScript submitFails;
    submitFails.submitErrno = EAGAIN;
    RequestScript endsWithError;
    endsWithError.endErrno = EIO;
    RequestScript zero;
    zero.zeroBytes = true;
    RequestScript forever;
    forever.pollsInProgress = -1;
    // A failing port status leaves the result unchanged. A failed submission or a request ending
    // in error gives -1 and closes. Zero bytes gives 0 and keeps the connection. A passed deadline
    // gives -1 but keeps it, since the default cancel succeeds. No row leads to a reset.
    const FailureRow rows[] = {
        {"success", RequestScript{}, 0, -2, 4, true},
        {"port status fails", RequestScript{}, EIO, -2, 4, true},
        {"submission fails", submitFails, 0, -1, -1, false},
        {"request ends with an error", endsWithError, 0, -1, -1, false},
        {"request ends with 0 bytes", zero, 0, 0, 0, true},
        {"deadline passes", forever, 0, -1, -1, true},
    };
    for (const FailureRow& row : rows) {
        for (bool write : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (write ? " (write)" : " (read)"));
            tavrel::UsbConnection conn;
            ASSERT_TRUE(conn.usbOpen(kDirect, 0, 1));
            sys.defaultRequest = row.script;
            sys.lpStatusErrno = row.lpStatusErrno;
            char buf[64];
            const int rc = write ? conn.usbWrite("abcd", 4, 300) : conn.usbRead(buf, sizeof buf, 300);
            const int expected = write ? row.expectWrite : row.expectRead;
            if (expected == -2)
                EXPECT_EQ(static_cast<int>(kStatusReply.size()), rc);
            else
                EXPECT_EQ(expected, rc);
            EXPECT_EQ(row.openAfter, conn.usbIsOpen());
            EXPECT_TRUE(sys.openFds().empty());
            EXPECT_EQ(0, sys.resets);
            // Restored so that no row's script leaks into the next iteration.
            sys.defaultRequest = RequestScript{};
        }
    }
}

TEST_F(UsbConnectionTest, ZeroByteReadKeepsTheConnectionForTheNextRead)
{
    tavrel::UsbConnection conn;
    ASSERT_TRUE(conn.usbOpen(kDirect, 0, 1));
    RequestScript zero;
    zero.zeroBytes = true;
    // Only the next request returns zero bytes. The read answers 0 and keeps the connection, and
    // the following read gets the status.
    sys.requestScripts.push_back(zero);
    char buf[64];
    EXPECT_EQ(0, conn.usbRead(buf, sizeof buf, 1000));
    EXPECT_TRUE(conn.usbIsOpen());
    EXPECT_EQ(static_cast<int>(kStatusReply.size()), conn.usbRead(buf, sizeof buf, 1000));
}

TEST_F(UsbConnectionTest, DeadlineSpentBeforeTheOpenIsATimeoutThatKeepsTheConnection)
{
    // What a slow machine does to a caller's last millisecond: no attempt,
    // so nothing is known of the printer, and the next transfer goes ahead.
    tavrel::UsbConnection conn;
    ASSERT_TRUE(conn.usbOpen(kDirect, 0, 1));
    char buf[64];
    // A negative time-out means the deadline is already spent. Both calls answer
    // TAVREL_RC_ETIMEOUT without one open attempt.
    EXPECT_EQ(TAVREL_RC_ETIMEOUT, conn.usbRead(buf, sizeof buf, -1));
    EXPECT_EQ(TAVREL_RC_ETIMEOUT, conn.usbWrite("x", 1, -1));
    EXPECT_EQ(0, sys.openAttempts);
    EXPECT_TRUE(conn.usbIsOpen());
    EXPECT_EQ(static_cast<int>(kStatusReply.size()), conn.usbRead(buf, sizeof buf, 1000));
}

TEST_F(UsbConnectionTest, ShortWriteAnswersTheBytesMoved)
{
    tavrel::UsbConnection conn;
    ASSERT_TRUE(conn.usbOpen(kDirect, 0, 1));
    RequestScript partial;
    partial.writeLimit = 3;
    sys.requestScripts.push_back(partial);
    // The single request moves only 3 of the 6 bytes, and usbWrite answers that count rather than
    // sending the rest.
    EXPECT_EQ(3, conn.usbWrite("abcdef", 6, 1000));
    EXPECT_EQ("abc", sys.writes.back());
}

// ---- opening the node ----------------------------------------------------------

TEST_F(UsbConnectionTest, NodeHeldElsewhereIsRetriedUntilTheDeadline)
{
    tavrel::UsbConnection conn;
    ASSERT_TRUE(conn.usbOpen(kDirect, 0, 1));
    // The first three opens fail with EBUSY and the fourth succeeds, well inside the 1000 ms
    // deadline.
    sys.failOpen(kNode, EBUSY, 3);
    char buf[64];
    EXPECT_GT(conn.usbRead(buf, sizeof buf, 1000), 0);
    EXPECT_EQ(4, sys.openAttempts);

    // With EBUSY on every open, the opens are retried until the 100 ms deadline. The write then
    // answers ENOCOM and closes the connection.
    sys.failOpen(kNode, EBUSY);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(TAVREL_RC_PRINTER_ENOCOM, conn.usbWrite("x", 1, 100));
    // The deadline counts whole milliseconds left, so it may end within the last one.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(99));
    EXPECT_GE(sys.openAttempts, 5);
    EXPECT_FALSE(conn.usbIsOpen());
}

TEST_F(UsbConnectionTest, OtherOpenErrorsFailAtOnce)
{
    for (int err : {EACCES, ENOENT, EAGAIN, ENODEV}) {
        SCOPED_TRACE(err);
        tavrel::UsbConnection conn;
        ASSERT_TRUE(conn.usbOpen(kDirect, 0, 1));
        // Clears the previous iteration's open failure, so each error is tried on its own.
        sys.clearOpenFailures(kNode);
        sys.failOpen(kNode, err);
        const int before = sys.openAttempts;
        char buf[8];
        // Any of these errors ends after a single open attempt, with ENOCOM and a closed
        // connection.
        EXPECT_EQ(TAVREL_RC_PRINTER_ENOCOM, conn.usbRead(buf, sizeof buf, 1000));
        EXPECT_EQ(before + 1, sys.openAttempts);
        EXPECT_FALSE(conn.usbIsOpen());
    }
}

// The three states: Closed, Closed with the printer busy, Open.
TEST_F(UsbConnectionTest, BusyQueueStateTable)
{
    // Both errors mean the node is missing or unavailable. While the owning queue prints, either
    // one turns into TAVREL_RC_PRINTER_EBUSY.
    for (int err : {ENOENT, EAGAIN}) {
        SCOPED_TRACE(err);
        queues.queueByUri[kCupsUri] = "Q1";
        queues.printing = {"Q1"};
        tavrel::UsbConnection conn;
        ASSERT_TRUE(conn.usbOpen(kCupsUri, 0, 1));
        sys.clearOpenFailures(kNode);
        sys.failOpen(kNode, err);
        char buf[8];
        EXPECT_EQ(TAVREL_RC_PRINTER_EBUSY, conn.usbRead(buf, sizeof buf, 1000));
        EXPECT_FALSE(conn.usbIsOpen());
        EXPECT_TRUE(conn.usbState().busy);

        // While the queue prints: -63 without touching the device.
        const int attempts = sys.openAttempts;
        EXPECT_EQ(TAVREL_RC_PRINTER_EBUSY, conn.usbWrite("x", 1, 1000));
        EXPECT_EQ(TAVREL_RC_PRINTER_EBUSY, conn.usbRead(buf, sizeof buf, 1000));
        EXPECT_EQ(attempts, sys.openAttempts);

        // The first time it no longer prints: -60, and busy is forgotten.
        queues.printing.clear();
        EXPECT_EQ(TAVREL_RC_PRINTER_ENOCOM, conn.usbRead(buf, sizeof buf, 1000));
        EXPECT_FALSE(conn.usbState().busy);
        // Once busy is forgotten, further reads neither query the queue nor open the device. The
        // connection is closed, so no node is known.
        const int queries = queues.runningJobQueries;
        EXPECT_EQ(TAVREL_RC_PRINTER_ENOCOM, conn.usbRead(buf, sizeof buf, 1000));
        EXPECT_EQ(queries, queues.runningJobQueries);
        EXPECT_EQ(attempts, sys.openAttempts);
    }
}

TEST_F(UsbConnectionTest, BusyPrinterReopensOnceTheNodeIsFound)
{
    queues.queueByUri[kCupsUri] = "Q1";
    queues.printing = {"Q1"};
    tavrel::UsbConnection conn;
    ASSERT_TRUE(conn.usbOpen(kCupsUri, 0, 1));
    // The node is missing only once. Reopening with the same URI finds it again, and the read
    // succeeds.
    sys.failOpen(kNode, ENOENT, 1);
    char buf[64];
    EXPECT_EQ(TAVREL_RC_PRINTER_EBUSY, conn.usbRead(buf, sizeof buf, 1000));
    ASSERT_TRUE(conn.usbOpen(kCupsUri, 0, 1));
    EXPECT_GT(conn.usbRead(buf, sizeof buf, 1000), 0);
}

TEST_F(UsbConnectionTest, BusyNeedsAQueueAndAPrintingJob)
{
    struct Case {
        const char* uri;
        bool printing;
    } cases[] = {
        {kDirect, true},    // the node named directly: no queue, never -63
        {kCupsUri, false}, // the queue is idle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        // Both URIs map to Q1, but a node named directly never gets a queue. ENOENT becomes busy
        // only for a queued URI whose queue has a job printing.
        queues.queueByUri = {{kCupsUri, "Q1"}, {kDirect, "Q1"}};
        queues.printing.clear();
        if (c.printing)
            queues.printing.insert("Q1");
        tavrel::UsbConnection conn;
        ASSERT_TRUE(conn.usbOpen(c.uri, 0, 1));
        sys.clearOpenFailures(kNode);
        sys.failOpen(kNode, ENOENT);
        char buf[8];
        EXPECT_EQ(TAVREL_RC_PRINTER_ENOCOM, conn.usbRead(buf, sizeof buf, 1000));
        EXPECT_FALSE(conn.usbState().busy);
    }
}

// ---- time-outs, cancelling and resets ------------------------------------------

TEST_F(UsbConnectionTest, TimeoutCancelledAtOnceCausesNoReset)
{
    tavrel::UsbConnection conn;
    ASSERT_TRUE(conn.usbOpen(kDirect, 0, 1));
    // The request never ends by itself. After the 200 ms deadline it is cancelled once, the cancel
    // succeeds, and the read answers -1 without a reset, with the connection still open.
    sys.defaultRequest.pollsInProgress = -1;
    char buf[64];
    EXPECT_EQ(-1, conn.usbRead(buf, sizeof buf, 200));
    EXPECT_EQ(1, sys.cancels);
    EXPECT_EQ(0, sys.resets);
    EXPECT_TRUE(conn.usbIsOpen());
    EXPECT_TRUE(sys.openFds().empty());
}

TEST_F(UsbConnectionTest, CancelRetriedEvery250msUntilItSucceeds)
{
    tavrel::UsbConnection conn;
    ASSERT_TRUE(conn.usbOpen(kDirect, 0, 1));
    sys.defaultRequest.pollsInProgress = -1;
    // The cancel fails three times and then succeeds. That makes four cancels with three 250 ms
    // pauses between them.
    sys.cancel.answer = CancelScript::NotCancelled;
    sys.cancel.notCancelledTimes = 3;
    int64_t cancelStart = -1;
    // The first 250 ms pause marks when cancelling began, taken as the clock before that pause.
    // Three pauses later the clock stands 750000 us on.
    sys.onSleep = [&](int64_t us) {
        if (us == 250000 && cancelStart < 0)
            cancelStart = sys.nowUs() - us;
    };
    EXPECT_EQ(-1, conn.usbWrite("abc", 3, 200));
    EXPECT_EQ(4, sys.cancels);
    EXPECT_EQ(0, sys.resets);
    EXPECT_EQ(cancelStart + 750000, sys.nowUs());
    EXPECT_TRUE(sys.openFds().empty());
}

TEST_F(UsbConnectionTest, RequestNeverCancelledIsResetAfter15Seconds)
{
    tavrel::UsbConnection conn;
    ASSERT_TRUE(conn.usbOpen(kDirect, 0, 1));
    sys.defaultRequest.pollsInProgress = -1;
    // The cancel never succeeds. After 60 tries spread over 15000 ms, the device is reset. The
    // node opens again after two more 250 ms pauses, which gives 15500 ms in all.
    sys.cancel.answer = CancelScript::NotCancelled;
    sys.nodeBackAfter = 2;
    int64_t cancelStart = -1;
    int longPauses = 0;
    sys.onSleep = [&](int64_t us) {
        if (us == 250000 && longPauses++ == 0)
            cancelStart = sys.nowUs() - us;
    };
    char buf[64] = {};
    EXPECT_EQ(-1, conn.usbRead(buf, sizeof buf, 200));
    EXPECT_EQ(60, sys.cancels); // every 250 ms for 15000 ms
    EXPECT_EQ(1, sys.resets);
    EXPECT_EQ(60 + 2, longPauses); // then twice while the node comes back
    EXPECT_EQ(cancelStart + (15000 + 500) * 1000, sys.nowUs());
    // The reset ended the request: nothing left running, every descriptor closed.
    EXPECT_EQ(0, sys.runningRequests());
    EXPECT_TRUE(sys.openFds().empty());
    EXPECT_TRUE(conn.usbIsOpen());
    // The caller's buffer is never written, because the request filled none of it.
    EXPECT_EQ(std::string(sizeof buf, '\0'), std::string(buf, sizeof buf));
}

TEST_F(UsbConnectionTest, FailingCancelResetsAtOnce)
{
    tavrel::UsbConnection conn;
    ASSERT_TRUE(conn.usbOpen(kDirect, 0, 1));
    sys.defaultRequest.pollsInProgress = -1;
    // A failed cancel leads straight to a reset, with no 250 ms pause between the two.
    sys.cancel.answer = CancelScript::Fail;
    int longPauses = 0;
    sys.onSleep = [&](int64_t us) { longPauses += us == 250000 ? 1 : 0; };
    EXPECT_EQ(-1, conn.usbWrite("abc", 3, 200));
    EXPECT_EQ(1, sys.cancels);
    EXPECT_EQ(1, sys.resets);
    EXPECT_EQ(0, longPauses);
    EXPECT_TRUE(sys.openFds().empty());
}

TEST_F(UsbConnectionTest, RequestEndingDuringTheLastPauseStillTimesOut)
{
    tavrel::UsbConnection conn;
    ASSERT_TRUE(conn.usbOpen(kDirect, 0, 1));
    // The first pause outlasts the 300 ms deadline; the request ends during
    // the second pause, the one that follows the poll that saw the deadline pass.
    sys.defaultRequest.pollsInProgress = 2;
    // Polls are separated by 10 ms pauses. With the real-sleep cap at 0, only the first counted
    // pause truly sleeps, for 500 ms.
    sys.realSleepCapUs = 0;
    int pauses = 0;
    sys.onSleep = [&](int64_t us) {
        if (us == 10000 && ++pauses == 1)
            usleep(500 * 1000);
    };
    char buf[64] = {};
    EXPECT_EQ(-1, conn.usbRead(buf, sizeof buf, 300));
    EXPECT_EQ(2, pauses);
    EXPECT_EQ(1, sys.cancels); // answered "all done"
    EXPECT_EQ(0, sys.resets);
    EXPECT_EQ(std::string(sizeof buf, '\0'), std::string(buf, sizeof buf));
    EXPECT_TRUE(sys.openFds().empty());
}

TEST_F(UsbConnectionTest, ResetCases)
{
    // In every case the cancel fails, so a reset is tried. Each case ends with a different log
    // line and reset count, and resets counts only resets the ioctl accepted.
    struct Case {
        const char* name;
        std::function<void()> setup;
        int resets;
        const char* line;
    } cases[] = {
        {"uncatalogued product", [&] { usbDevice->attributes["product"] = "Unknown"; }, 0,
         "reset failed, unable to compute bus path"},
        {"bus path missing", [&] { sys.removePath("/dev/bus/usb/003/012"); }, 0,
         "reset failed, unable to open bus path, errno=2:"},
        {"reset refused", [&] { sys.resetErrno = EPERM; }, 0, "reset failed, rc=-1, errno=1:"},
        {"node back after 3 attempts", [&] { sys.nodeBackAfter = 3; }, 1, "usb device reset complete"},
        {"node never back", [&] { sys.nodeBackAfter = 1000; }, 1, "unable to open device 15000ms after reset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int rc = 0;
        const std::string log = logOf(
            [&] {
                c.setup();
                sys.defaultRequest.pollsInProgress = -1;
                sys.cancel.answer = CancelScript::Fail;
                tavrel::UsbConnection conn;
                if (!conn.usbOpen(kDirect, 0, 1))
                    return 1;
                char buf[16];
                // The read must still answer -1 whatever the reset does.
                if (conn.usbRead(buf, sizeof buf, 200) != -1)
                    return 2;
                return sys.resets == c.resets ? 0 : 3;
            },
            &rc);
        EXPECT_EQ(0, rc);
        EXPECT_TRUE(contains(log, "reset, lpPath=/dev/usb/lp0")) << log;
        EXPECT_TRUE(contains(log, c.line)) << log;
    }
}

TEST_F(UsbConnectionTest, FindBusPathOnlyForCataloguedPrinters)
{
    // The node's bus path comes back only when the node exists and its product id is catalogued.
    // An empty path, an unknown node or a changed idProduct all give an empty string.
    EXPECT_EQ("/dev/bus/usb/003/012", tavrel::findBusPath(kNode));
    EXPECT_EQ("", tavrel::findBusPath(""));
    EXPECT_EQ("", tavrel::findBusPath("/dev/usb/lp9"));
    usbDevice->attributes["idProduct"] = "0b01";
    EXPECT_EQ("", tavrel::findBusPath(kNode));
    EXPECT_EQ(0, sys.udevRefs());
}

// ---- lifetime of requests that outlive their operation ---------------------

TEST_F(UsbConnectionTest, UnfinishedRequestOwnsItsBufferAndDescriptorUntilItEnds)
{
    tavrel::UsbConnection conn;
    ASSERT_TRUE(conn.usbOpen(kDirect, 0, 1));
    RequestScript stuck;
    stuck.pollsInProgress = -1;
    sys.requestScripts.push_back(stuck);
    // The cancel fails and the reset does not end the request, so the read returns while its
    // request is still running.
    sys.cancel.answer = CancelScript::Fail;
    sys.resetEndsRequestsWith = 0; // the reset leaves it running

    {
        std::string caller(32, '\0');
        EXPECT_EQ(-1, conn.usbRead(caller.data(), caller.size(), 200));
        EXPECT_EQ(1, sys.runningRequests());
        EXPECT_EQ(1u, sys.openFds().size()); // the request keeps its descriptor
        // The request ends late and fills its own buffer, not the caller's.
        sys.finishRunningRequests();
        EXPECT_EQ(std::string(32, '\0'), caller);
    }
    // The next operation collects it and closes its descriptor.
    char buf[64];
    // This read succeeds after the late request was collected, and no descriptor remains open.
    EXPECT_GT(conn.usbRead(buf, sizeof buf, 1000), 0);
    EXPECT_TRUE(sys.openFds().empty());
}

TEST_F(UsbConnectionTest, RequestStillRunningAtDestructionIsLeftAllocated)
{
    int rc = 0;
    const std::string log = logOf(
        [&] {
            sys.defaultRequest.pollsInProgress = -1;
            sys.cancel.answer = CancelScript::Fail;
            // The request outlives the connection. The destructor waits 1000 ms, as the log shows,
            // and then leaves the request and its descriptor in place.
            sys.resetEndsRequestsWith = 0;
            {
                tavrel::UsbConnection conn;
                if (!conn.usbOpen(kDirect, 0, 1))
                    return 1;
                char buf[16];
                if (conn.usbRead(buf, sizeof buf, 200) != -1)
                    return 2;
            }
            // Left with its descriptor; nothing freed under it.
            if (sys.openFds().size() != 1 || sys.runningRequests() != 1)
                return 3;
            // Lets the fake end the abandoned request once the checks are done.
            sys.finishRunningRequests();
            return 0;
        },
        &rc);
    EXPECT_EQ(0, rc);
    EXPECT_TRUE(contains(log, "still running after 1000ms, left allocated")) << log;
}

TEST_F(UsbConnectionTest, RequestEndingWhileTheConnectionCloses)
{
    sys.defaultRequest.pollsInProgress = -1;
    sys.cancel.answer = CancelScript::Fail;
    sys.resetEndsRequestsWith = 0;
    {
        tavrel::UsbConnection conn;
        ASSERT_TRUE(conn.usbOpen(kDirect, 0, 1));
        char buf[16];
        EXPECT_EQ(-1, conn.usbRead(buf, sizeof buf, 200));
        sys.cancel.answer = CancelScript::Cancel; // the destructor's cancel succeeds
    }
    // Because the destructor's cancel succeeded, the destructor ended the request and closed its
    // descriptor.
    EXPECT_EQ(0, sys.runningRequests());
    EXPECT_TRUE(sys.openFds().empty());
}

// ---- messages --------------------------------------------------------------------

TEST_F(UsbConnectionTest, MessagesCarryOperationPathAndErrors)
{
    int rc = 0;
    const std::string log = logOf(
        [&] {
            tavrel::UsbConnection conn;
            char buf[16];
            // Each failure that closes the connection is followed by a reopen, so the next step
            // has a node again. A failed port status does not close the connection.
            conn.usbOpen(kDirect, 0, 1);
            sys.failOpen(kNode, ENOENT, 1);
            conn.usbRead(buf, sizeof buf, 1000);
            conn.usbOpen(kDirect, 0, 1);
            sys.lpStatusErrno = EIO;
            conn.usbRead(buf, sizeof buf, 1000);
            sys.lpStatusErrno = 0;
            RequestScript submit;
            submit.submitErrno = EAGAIN;
            sys.requestScripts.push_back(submit);
            conn.usbWrite("x", 1, 1000);
            conn.usbOpen(kDirect, 0, 1);
            RequestScript error;
            error.endErrno = EIO;
            sys.requestScripts.push_back(error);
            conn.usbRead(buf, sizeof buf, 1000);
            conn.usbOpen(kDirect, 0, 1);
            sys.requestScripts.push_back(error);
            conn.usbWrite("x", 1, 1000);
            conn.usbOpen(kDirect, 0, 1);
            RequestScript forever;
            forever.pollsInProgress = -1;
            sys.requestScripts.push_back(forever);
            conn.usbWrite("x", 1, 200);
            queues.queueByUri[kCupsUri] = "Q1";
            queues.printing = {"Q1"};
            // A second connection, opened by the queued URI, produces the busy message when its
            // node cannot be opened while Q1 prints.
            tavrel::UsbConnection busy;
            busy.usbOpen(kCupsUri, 0, 1);
            sys.failOpen(kNode, EAGAIN, 1);
            busy.usbWrite("x", 1, 1000);
            return 0;
        },
        &rc);
    ASSERT_EQ(0, rc);
    // Each line is looked for as a substring, in no particular order. Where only the errno number
    // matters, the text after the colon is left out.
    const char* lines[] = {
        "usbRead: path=/dev/usb/lp0: can't connect to the device, errno=2:No such file or directory",
        "usbRead: path=/dev/usb/lp0: ioctl() error, errno=5:Input/output error",
        "usbWrite: path=/dev/usb/lp0: aio_write() error, errno=11:Resource temporarily unavailable",
        ("usbRead: path=/dev/usb/lp0: error reading from device, errno=5:Input/output error, "
         "aio_errno=5:Input/output error"),
        "usbWrite: path=/dev/usb/lp0: error writing from device, errno=5:",
        "usbWrite: path=/dev/usb/lp0: write timeout, timeout=Timeout(",
        "io operation was canceled, rc=0, errno=0:Success, aio_errno=125:Operation canceled, timeout=Timeout(15000ms)",
        "usbWrite: path=/dev/usb/lp0: Write to usb failed: Printer busy",
    };
    for (const char* line : lines)
        EXPECT_TRUE(contains(log, line)) << line << "\n" << log;
}

// With no device on this machine, a node named directly cannot be reached.
TEST(UsbConnectionRealSystem, MissingNodeAnswersNoCommunication)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("usb.log");
    // A child process with its own log file. lp7 does not exist, so the directly named node opens
    // but the first read answers ENOCOM.
    const int rc = tavtest::runInChild([&] {
        tavrel_log_set_path(path.c_str());
        tavrel_log_set_level(TAVREL_LOG_DEBUG);
        tavrel::UsbConnection conn;
        if (!conn.usbOpen("usb:///dev/usb/lp7?type=tavrel", 0, 1))
            return 1;
        char buf[16];
        return conn.usbRead(buf, sizeof buf, 200) == TAVREL_RC_PRINTER_ENOCOM ? 0 : 2;
    });
    EXPECT_EQ(0, rc);
    EXPECT_TRUE(contains(tavtest::readAll(path), "usbRead: path=/dev/usb/lp7: can't connect to the device"));
}

} // namespace
