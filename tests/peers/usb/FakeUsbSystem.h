// A scripted stand-in for the kernel under the USB transport: device nodes,
// opens, ioctls, asynchronous requests, a virtual clock, a udev device tree,
// and a printer behind the node that answers through a request -> reply
// engine (the main-family simulator's, or any function given).
#pragma once

#include "src/com/linux/UsbSystem.h"

#include <aio.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tavsim {
class TavPrinterEngine;
}

namespace tavtest::usb {

/// Script of one asynchronous request, taken in submission order; requests
/// without a script of their own use `defaultRequest`.
struct RequestScript {
    /// aio_read/aio_write itself fails with this errno (0: submitted).
    int submitErrno = 0;
    /// Polls (aio_error calls) answering EINPROGRESS before the request ends; -1 forever.
    int pollsInProgress = 0;
    /// The request ends with this error (aio_return -1); 0 for a transfer.
    int endErrno = 0;
    /// The request ends having moved no byte.
    bool zeroBytes = false;
    /// Bytes a write moves at most (0: all).
    size_t writeLimit = 0;
};

/// How aio_cancel answers for a request still running.
struct CancelScript {
    enum Answer { Cancel, NotCancelled, Fail };
    Answer answer = Cancel;
    /// NotCancelled: answers before the request gets cancelled (-1: never).
    int notCancelledTimes = -1;
    /// Fail: errno of the failure.
    int failErrno = EINVAL;
};

/// One device of the udev tree.
struct UdevNode {
    std::map<std::string, std::string> attributes;
    UdevNode* parent = nullptr;
};

class FakeUsbSystem : public tavrel::UsbSystem {
public:
    /// The engine of the printer: request bytes (empty for a status read)
    /// -> reply bytes (text, NUL, two bytes, status block).
    using Engine = std::function<std::string(const std::string& request)>;

    FakeUsbSystem();
    ~FakeUsbSystem() override;

    // ---- files ------------------------------------------------------------
    void addCharDevice(const std::string& path, dev_t rdev);
    void addRegularFile(const std::string& path);
    /// stat of `path` fails with `err`.
    void addFailingPath(const std::string& path, int err);
    void removePath(const std::string& path);
    /// The next `times` opens of `path` fail with `err` (-1 times: every one).
    void failOpen(const std::string& path, int err, int times = -1);
    void clearOpenFailures(const std::string& path);

    // ---- ioctls -----------------------------------------------------------
    int lpStatusErrno = 0; // LPGETSTATUS fails with it
    int resetErrno = 0;    // USBDEVFS_RESET fails with it
    /// After a reset, the node of the printer fails to open with ENOENT this many times.
    int nodeBackAfter = 0;
    /// A reset ends running requests with this error (0: they run on).
    int resetEndsRequestsWith = ENODEV;

    // ---- asynchronous requests -------------------------------------------
    RequestScript defaultRequest;
    std::deque<RequestScript> requestScripts;
    CancelScript cancel;
    /// Ends every request still running, as a transfer would.
    void finishRunningRequests();
    int runningRequests() const;

    // ---- clock ------------------------------------------------------------
    /// Sleeps move the virtual clock only; up to this many microseconds of
    /// each sleep are also slept for real (to keep polls against real
    /// deadlines from spinning).
    int64_t realSleepCapUs = 0;
    /// Called for every sleep (after the clock moved); the default does nothing.
    std::function<void(int64_t us)> onSleep;
    int64_t nowUs() const { return _nowUs; }

    // ---- udev -------------------------------------------------------------
    UdevNode* addUdevNode(UdevNode* parent, std::map<std::string, std::string> attributes);
    /// The udev device of a character device number.
    void bindDevnum(dev_t rdev, UdevNode* node);
    /// References taken and not yet released.
    int udevRefs() const { return _udevRefs; }

    /// A printer at `lpPath` (character device `rdev`) with the usual tree:
    /// node -> child without ids -> interface -> USB device -> hub. Answers
    /// the USB device, whose attributes the caller may change.
    UdevNode* addPrinter(const std::string& lpPath, dev_t rdev, const std::string& manufacturer,
                         const std::string& product, const std::string& vid, const std::string& pid,
                         const std::string& serial, const std::string& busnum, const std::string& devnum);

    // ---- the printer behind the node --------------------------------------
    /// Path of the node the printer answers on (default "/dev/usb/lp0").
    std::string printerPath = "/dev/usb/lp0";
    Engine engine;
    /// The main-family simulator answers: replies as it frames them; a
    /// request it leaves unanswered reads as 0 bytes.
    void attach(tavsim::TavPrinterEngine& printer);
    /// Each reply is held back for this many reads (status-only replies meanwhile).
    int holdReplyReads = 0;

    /// Requests handed to the engine, in order (status reads not included).
    std::vector<std::string> frames;
    /// Every write's bytes, in order (kept only while `recordWrites` is on;
    /// off, written bytes are counted and dropped).
    std::vector<std::string> writes;
    bool recordWrites = true;
    size_t bytesWritten = 0;
    /// Replies are queued until read; ESC NUL drops them.
    bool hasPendingReply() const { return !_replies.empty(); }

    // ---- counters ---------------------------------------------------------
    int opens = 0;        // successful opens
    int openAttempts = 0; // of any path
    int closes = 0;
    int resets = 0;
    int polls = 0;        // aio_error calls
    int submissions = 0;
    int cancels = 0;
    int sleeps = 0;
    std::set<int> openFds() const;
    std::vector<std::string> openedPaths; // successful opens, in order
    std::vector<int> openFlags;           // flags of every open attempt, in order
    std::vector<std::string> statted;     // every path asked for its status

    // ---- UsbSystem --------------------------------------------------------
    int stat(const char* path, struct ::stat* st) override;
    int fstat(int fd, struct ::stat* st) override;
    int open(const char* path, int flags) override;
    int close(int fd) override;
    int fcntl(int fd, int cmd, int arg) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    int aioRead(struct aiocb* cb) override;
    int aioWrite(struct aiocb* cb) override;
    int aioError(const struct aiocb* cb) override;
    ssize_t aioReturn(struct aiocb* cb) override;
    int aioCancel(int fd, struct aiocb* cb) override;
    void sleepUs(int64_t us) override;
    int64_t nowMs() override { return _nowUs / 1000; }
    udev_device* udevFromDevnum(char type, dev_t devnum) override;
    udev_device* udevParent(udev_device* dev) override;
    const char* udevSysattr(udev_device* dev, const char* name) override;
    void udevUnref(udev_device* dev) override;

private:
    struct File {
        enum Kind { CharDevice, Regular, Failing } kind = CharDevice;
        dev_t rdev = 0;
        int statErrno = 0;
    };
    struct OpenFailure {
        int err = 0;
        int times = -1;
    };
    struct Request {
        bool write = false;
        int fd = -1;
        RequestScript script;
        int pollsLeft = 0;
        bool done = false;
        int error = 0;
        ssize_t result = 0;
        bool returned = false;
        int notCancelledLeft = -1;
    };

    int submit(struct aiocb* cb, bool write);
    void complete(struct aiocb* cb, Request& req);
    void endWith(Request& req, int err);
    void transferWrite(const std::string& bytes);
    std::string nextRead(bool* fromReply);
    bool isPrinterFd(int fd) const;

    std::map<std::string, File> _files;
    std::map<std::string, std::deque<OpenFailure>> _openFailures;
    std::map<int, std::string> _fds;
    std::map<int, int> _fdFlags;
    int _nextFd = 100;
    int _nodeMissingLeft = 0;

    std::map<const struct aiocb*, Request> _requests;

    int64_t _nowUs = 0;

    std::vector<std::unique_ptr<UdevNode>> _udevNodes;
    std::map<dev_t, UdevNode*> _devnums;
    int _udevRefs = 0;

    std::string _pendingFrame;
    std::deque<std::string> _replies;
    int _replyHold = 0;
};

/// Installs a fake (and a print-queue double) for the life of the object.
class ScopedUsbSystem {
public:
    explicit ScopedUsbSystem(tavrel::UsbSystem* sys);
    ~ScopedUsbSystem();
    ScopedUsbSystem(const ScopedUsbSystem&) = delete;
    ScopedUsbSystem& operator=(const ScopedUsbSystem&) = delete;

private:
    tavrel::UsbSystem* _previous;
};

/// The print-queue double: a queue name per URI and a running-job switch.
class FakePrintQueues : public tavrel::UsbPrintQueues {
public:
    FakePrintQueues();
    ~FakePrintQueues() override;

    std::map<std::string, std::string> queueByUri;
    std::set<std::string> printing;
    int runningJobQueries = 0;

    std::string findName(const std::string& uri) override;
    bool hasRunningJob(const std::string& queue) override;

private:
    tavrel::UsbPrintQueues* _previous;
};

/// A reply as the printer frames it: text, NUL, two bytes, then `block`.
std::string framedReply(const std::string& text, const std::string& block);

} // namespace tavtest::usb
