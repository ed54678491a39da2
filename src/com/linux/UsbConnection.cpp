/*
 * Drives a USB printer through its Linux device node. The connection only remembers the node path
 * and the print queue name. Each read or write opens the node, submits one POSIX asynchronous
 * request from the pool in UsbConnectionPrivate, and polls it until it ends or its deadline
 * passes. A timed-out request is cancelled, and if cancelling does not succeed the device is reset
 * through its bus node and the node is awaited again. Opening tells a printer held by a running
 * print job apart from one that can't be reached. Every system call goes through UsbSystem.
 */
#include "src/com/linux/UsbConnection.h"

#include "logging/LogSite.h"
#include "src/com/cups/CupsUtils.h"
#include "src/com/linux/UsbConnectionPrivate.h"
#include "src/com/linux/UsbSystem.h"
#include "src/com/linux/UsbUtils.h"
#include "src/utils/Timeout.h"
#include "tavrel/tavrel_rc.h"

#include <Poco/URI.h>

#include <fcntl.h>
#include <linux/lp.h>
#include <linux/usbdevice_fs.h>

#include <cerrno>
#include <cstring>

TAVREL_LOG_SOURCE("../../src/com/linux/UsbConnection")

namespace tavrel {

namespace {

// Pause after a successful open and between opens refused with EBUSY.
constexpr int64_t kOpenPauseUs = 20;
// Interval for polling a running request, also used while draining at destruction.
constexpr int64_t kPollPauseUs = 10 * 1000;
// Cancelling is retried every kCancelPauseUs for up to this long before falling back to a reset.
constexpr int kCancelWaitMs = 15000;
constexpr int64_t kCancelPauseUs = 250 * 1000;
// After a reset, the node is retried every kResetPauseUs for up to this long.
constexpr int kResetWaitMs = 15000;
constexpr int64_t kResetPauseUs = 250 * 1000;
// How long a connection being destroyed waits for requests still running.
constexpr int kDrainWaitMs = 1000;

std::string errnoText(const char* label, int err)
{
    // Example: errnoText("errno", 5) gives ", errno=5:" followed by the strerror text.
    return std::string(", ") + label + "=" + std::to_string(err) + ":" + std::strerror(err);
}

std::string timeoutText(int64_t remainingMs)
{
    return "Timeout(" + std::to_string(remainingMs) + "ms)";
}

// The node path of a URI that names it, such as "usb:///dev/usb/lp0?type=x".
std::string nodePathOf(const std::string& uri)
{
    try {
        return Poco::URI(uri).getPath();
    } catch (...) {
        std::string path = uri.substr(std::strlen("usb://"));
        return path.substr(0, path.find_first_of("?#"));
    }
}

// Polls a submitted request until it ends or the deadline passes; true when
// the deadline passed first (also when the request ended during the pause
// that followed it).
bool pollTimedOut(UsbSystem& sys, UsbRequest& req, const Timeout& deadline)
{
    bool timedOut = false;
    // Once the deadline has passed, the flag is set and the loop still pauses and polls once more.
    // This gives the request one last interval before a time-out is reported.
    while (sys.aioError(&req.cb) == EINPROGRESS) {
        if (timedOut)
            break;
        if (deadline.remainingMs() <= 0)
            timedOut = true;
        sys.sleepUs(kPollPauseUs);
    }
    return timedOut;
}

} // namespace

// ---------------------------------------------------------------------------
// UsbConnectionPrivate

UsbConnectionPrivate::~UsbConnectionPrivate()
{
    // Waits up to kDrainWaitMs for requests still in flight. Each one left is logged and stays
    // allocated, because the kernel may still write into its buffer.
    requests.drain(kDrainWaitMs, kPollPauseUs, [](const UsbRequest& req, long elapsedMs) {
        TAV_LOG_ERROR << "usb request on " << req.path << " still running after " << elapsedMs
                      << "ms, left allocated";
    });
}

int UsbConnectionPrivate::open(int flags, Timeout* deadline)
{
    UsbSystem& sys = UsbSystem::get();
    // Cleared so that openNode reports only this attempt's error or refusal.
    lastErrno = 0;
    refusal.clear();
    // An empty path means the connection is closed; only the busy flag from an earlier attempt is
    // then checked.
    if (!lpPath.empty()) {
        // A deadline spent before the node could be tried once (the caller
        // left it a millisecond, the machine was slow to get here) says
        // nothing about the printer: a time-out, not a lost link.
        if (deadline->remainingMs() <= 0)
            return TAVREL_RC_ETIMEOUT;
        // Only EBUSY is retried, every kOpenPauseUs, until the deadline; every other failure
        // returns at once.
        while (deadline->remainingMs() > 0) {
            errno = 0;
            const int fd = openDeviceNode(lpPath, flags, refusal);
            if (fd >= 0) {
                sys.sleepUs(kOpenPauseUs);
                return fd;
            }
            const int err = errno;
            lastErrno = err;
            busy = false;
            // A refusal text from openDeviceNode ends the attempt without retry.
            if (!refusal.empty())
                return -1;
            // A missing or unavailable node while the queue has a running job means the print
            // system holds the printer. The flag is remembered for later calls made after the
            // connection was closed.
            if ((err == ENOENT || err == EAGAIN) && !queueName.empty() &&
                UsbPrintQueues::get().hasRunningJob(queueName)) {
                busy = true;
                return TAVREL_RC_PRINTER_EBUSY;
            }
            if (err != EBUSY)
                return -1;
            sys.sleepUs(kOpenPauseUs);
        }
        return -1;
    }
    // Once closed, the printer counts as busy only while the earlier busy finding holds and the
    // queue still has a running job; otherwise the flag is dropped.
    if (!busy)
        return -1;
    if (queueName.empty()) {
        busy = false;
        return -1;
    }
    if (UsbPrintQueues::get().hasRunningJob(queueName))
        return TAVREL_RC_PRINTER_EBUSY;
    busy = false;
    return -1;
}

std::unique_ptr<UsbRequest> UsbConnectionPrivate::request(int fd, size_t len)
{
    std::unique_ptr<UsbRequest> req = requests.take(fd, len, true);
    // Records the node path so the drain log and the reset after a failed cancel can name the
    // device.
    req->path = lpPath;
    return req;
}

namespace {

// Opens the node for one operation: the descriptor, or the code to return
// (logged, connection closed).
int openNode(UsbConnection& conn, UsbConnectionPrivate& d, int flags, Timeout& deadline, const std::string& prefix,
             const char* busyText)
{
    // A time-out leaves the connection open so a later call can try again; a busy printer or any
    // other failure closes it.
    const int fd = d.open(flags, &deadline);
    if (fd == TAVREL_RC_ETIMEOUT) {
        TAV_LOG_DEBUG << prefix << "no time left to open the device";
        return TAVREL_RC_ETIMEOUT;
    }
    if (fd == TAVREL_RC_PRINTER_EBUSY) {
        TAV_LOG_TRACE << prefix << busyText;
        conn.usbClose();
        return TAVREL_RC_PRINTER_EBUSY;
    }
    if (fd < 0) {
        if (!d.refusal.empty()) {
            TAV_LOG_ERROR << prefix << "can't connect to the device: " << d.refusal;
        } else {
            TAV_LOG_ERROR << prefix << "can't connect to the device"
                          << (d.lastErrno ? errnoText("errno", d.lastErrno) : "");
        }
        conn.usbClose();
        return TAVREL_RC_PRINTER_ENOCOM;
    }
    return fd;
}

// Submits a prepared read or write and polls it until it ends or the
// deadline passes: the count transferred, the request still held for its
// data; or -1 (logged, request cancelled on a time-out and retired).
ssize_t runRequest(UsbConnection& conn, UsbConnectionPrivate& d, bool write, const std::string& prefix, int fd,
                   std::unique_ptr<UsbRequest>& req, const Timeout& deadline)
{
    UsbSystem& sys = UsbSystem::get();
    errno = 0;
    // A request the system refused to queue closes the connection and goes back to the pool
    // unsubmitted.
    if ((write ? sys.aioWrite(&req->cb) : sys.aioRead(&req->cb)) != 0) {
        const int err = errno;
        TAV_LOG_ERROR << prefix << (write ? "aio_write() error" : "aio_read() error") << errnoText("errno", err);
        conn.usbClose();
        d.requests.retire(std::move(req));
        return -1;
    }
    req->running = true;

    // On a time-out the connection stays open; the request is cancelled (or the device reset)
    // before it is retired.
    if (pollTimedOut(sys, *req, deadline)) {
        TAV_LOG_ERROR << prefix << (write ? "write timeout" : "read timeout")
                      << ", timeout=" << timeoutText(deadline.remainingMs());
        _cancel(req->path, fd, req->cb);
        d.requests.retire(std::move(req));
        return -1;
    }

    const int aioErr = sys.aioError(&req->cb);
    errno = 0;
    // errno is captured right after aio_return, and the request's own error was read before it, so
    // both can be logged.
    const ssize_t n = sys.aioReturn(&req->cb);
    const int err = errno;
    req->running = false;
    // A failed transfer closes the connection so the next call reopens the node.
    if (n < 0) {
        TAV_LOG_ERROR << prefix << (write ? "error writing from device" : "error reading from device")
                      << errnoText("errno", err) << errnoText("aio_errno", aioErr);
        conn.usbClose();
        d.requests.retire(std::move(req));
        return -1;
    }
    // The request is still held, so the caller can copy data out before retiring it.
    return n;
}

} // namespace

// ---------------------------------------------------------------------------
// UsbConnection

UsbConnection::UsbConnection() : d(new UsbConnectionPrivate) {}

UsbConnection::~UsbConnection()
{
    // Closes before freeing the private part, which drains any running requests.
    usbClose();
    delete d;
}

bool UsbConnection::usbOpen(const std::string& uri, int, int)
{
    // Resolves the path and queue only; no device is touched. A connection that already has a path
    // returns true and ignores the new URI.
    if (!d->lpPath.empty())
        return true;
    const std::string path = CupsUtils::findUsbPath(uri);
    if (!path.empty() || uri.rfind("usb:///dev/usb", 0) != 0) {
        d->queueName = UsbPrintQueues::get().findName(uri);
        d->lpPath = path;
    } else {
        d->queueName.clear();
        d->lpPath = nodePathOf(uri);
    }
    return usbIsOpen();
}

bool UsbConnection::usbIsOpen() const
{
    return !d->lpPath.empty();
}

void UsbConnection::usbClose()
{
    // Forgets only the path; the queue name and busy flag stay, so d->open can still report a busy
    // printer.
    d->lpPath.clear();
}

int UsbConnection::usbRead(char* buf, unsigned long len, int ms)
{
    UsbSystem& sys = UsbSystem::get();
    const std::string prefix = "usbRead: path=" + d->lpPath + ": ";
    // A null buffer is accepted only with zero length.
    if (!buf && len > 0) {
        TAV_LOG_ERROR << prefix << "no buffer for " << len << " bytes";
        return TAVREL_RC_EPARAMS;
    }
    d->requests.reap();
    Timeout deadline(ms);

    const int fd = openNode(*this, *d, O_RDONLY | O_SYNC, deadline, prefix, "Read from usb failed: Printer busy");
    if (fd < 0)
        return fd;

    int portStatus = 0;
    errno = 0;
    // A failing LPGETSTATUS is only logged; the read goes on.
    if (sys.ioctl(fd, LPGETSTATUS, &portStatus) != 0) {
        const int err = errno;
        TAV_LOG_ERROR << prefix << "ioctl() error" << errnoText("errno", err);
    }

    std::unique_ptr<UsbRequest> req = d->request(fd, len);
    const ssize_t n = runRequest(*this, *d, false, prefix, fd, req, deadline);
    if (n < 0)
        return -1;
    // A request that ends without data leaves the connection as it is:
    // the caller may simply read again.
    const size_t count = static_cast<size_t>(n) < len ? static_cast<size_t>(n) : len;
    if (count)
        std::memcpy(buf, req->data.get(), count);
    d->requests.retire(std::move(req));
    return static_cast<int>(count);
}

int UsbConnection::usbWrite(const char* data, unsigned long len, int ms)
{
    const std::string prefix = "usbWrite: path=" + d->lpPath + ": ";
    if (!data && len > 0) {
        TAV_LOG_ERROR << prefix << "no data for " << len << " bytes";
        return TAVREL_RC_EPARAMS;
    }
    d->requests.reap();
    Timeout deadline(ms);

    const int fd = openNode(*this, *d, O_WRONLY | O_SYNC, deadline, prefix, "Write to usb failed: Printer busy");
    if (fd < 0)
        return fd;

    std::unique_ptr<UsbRequest> req = d->request(fd, len);
    // The copy is skipped for zero length, where data may be null.
    if (len)
        std::memcpy(req->data.get(), data, len);
    const ssize_t n = runRequest(*this, *d, true, prefix, fd, req, deadline);
    if (n < 0)
        return -1;
    d->requests.retire(std::move(req));
    // Returns what the kernel accepted, which may be less than len; nothing is retried here.
    return static_cast<int>(n);
}

// ---------------------------------------------------------------------------
// Cancel and reset

void _cancel(const std::string& lpPath, int fd, aiocb& request)
{
    UsbSystem& sys = UsbSystem::get();
    UsbSysDeadline deadline(kCancelWaitMs);
    // Each pass issues a new cancel, because AIO_NOTCANCELED means the request is still running.
    while (deadline.remainingMs() > 0) {
        errno = 0;
        const int rc = sys.aioCancel(fd, &request);
        const int err = errno;
        const int aioErr = sys.aioError(&request);
        const std::string details =
            errnoText("errno", err) + errnoText("aio_errno", aioErr) + ", timeout=" + timeoutText(deadline.remainingMs());
        // A failing cancel call stops retrying and falls through to the reset.
        if (rc < 0) {
            TAV_LOG_WARN << "cancel failed, rc=" << rc << details;
            break;
        }
        if (rc == AIO_NOTCANCELED) {
            TAV_LOG_DEBUG << "io operation was NOT canceled yet" << details;
            sys.sleepUs(kCancelPauseUs);
            continue;
        }
        // Cancelled or already done: the device needs no reset.
        TAV_LOG_DEBUG << "io operation was canceled, rc=" << rc << details;
        return;
    }
    // Reached when the cancel call failed or never succeeded within kCancelWaitMs.
    _reset(lpPath);
}

void _reset(const std::string& lpPath)
{
    UsbSystem& sys = UsbSystem::get();
    TAV_LOG_DEBUG << "reset, lpPath=" << lpPath;
    if (lpPath.empty())
        return;
    const std::string busPath = findBusPath(lpPath);
    TAV_LOG_DEBUG << "reset, busPath=" << busPath;
    if (busPath.empty()) {
        TAV_LOG_WARN << "reset failed, unable to compute bus path";
        return;
    }
    errno = 0;
    const int busFd = sys.open(busPath.c_str(), O_RDWR | O_CLOEXEC);
    if (busFd < 0) {
        const int err = errno;
        TAV_LOG_WARN << "reset failed, unable to open bus path" << errnoText("errno", err);
        return;
    }
    errno = 0;
    // Resets the whole device through its usbfs bus node; the printer node disappears and comes
    // back.
    const int rc = sys.ioctl(busFd, USBDEVFS_RESET, nullptr);
    if (rc != 0) {
        const int err = errno;
        TAV_LOG_WARN << "reset failed, rc=" << rc << errnoText("errno", err);
        sys.close(busFd);
        return;
    }
    TAV_LOG_DEBUG << "usb device reset started";
    UsbSysDeadline deadline(kResetWaitMs);
    bool back = false;
    // The device counts as back once its node can be opened; that descriptor is closed at once.
    while (deadline.remainingMs() > 0) {
        errno = 0;
        std::string refusal;
        const int fd = openDeviceNode(lpPath, O_RDONLY | O_SYNC, refusal);
        if (fd >= 0) {
            sys.close(fd);
            TAV_LOG_WARN << "usb device reset complete";
            back = true;
            break;
        }
        const int err = errno;
        TAV_LOG_DEBUG << "can't open yet" << errnoText("errno", err);
        sys.sleepUs(kResetPauseUs);
    }
    if (!back) {
        TAV_LOG_ERROR << "unable to open device " << static_cast<long>(deadline.elapsedMs()) << "ms after reset";
    }
    // The bus descriptor is closed on every path after a successful open.
    sys.close(busFd);
}

} // namespace tavrel
