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
#include <mutex>

TAVREL_LOG_SOURCE("../../src/com/linux/UsbConnection")

namespace tavrel {

namespace {

constexpr int64_t kOpenPauseUs = 20;
constexpr int64_t kPollPauseUs = 10 * 1000;
constexpr int kCancelWaitMs = 15000;
constexpr int64_t kCancelPauseUs = 250 * 1000;
constexpr int kResetWaitMs = 15000;
constexpr int64_t kResetPauseUs = 250 * 1000;
// How long a connection being destroyed waits for requests still running.
constexpr int kDrainWaitMs = 1000;

std::string errnoText(const char* label, int err)
{
    return std::string(", ") + label + "=" + std::to_string(err) + ":" + std::strerror(err);
}

std::string timeoutText(int64_t remainingMs)
{
    return "Timeout(" + std::to_string(remainingMs) + "ms)";
}

// Requests that never ended, even after the wait of a connection being
// destroyed: their memory and descriptors stay with them for good.
std::mutex g_abandonedMutex;
std::vector<std::unique_ptr<UsbRequest>>* g_abandoned = nullptr;

void abandon(std::unique_ptr<UsbRequest> req)
{
    std::lock_guard<std::mutex> lock(g_abandonedMutex);
    if (!g_abandoned)
        g_abandoned = new std::vector<std::unique_ptr<UsbRequest>>();
    g_abandoned->push_back(std::move(req));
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
// UsbRequest

UsbRequest::~UsbRequest()
{
    if (fd >= 0)
        UsbSystem::get().close(fd);
}

void UsbRequest::prepare(int descriptor, size_t len)
{
    const size_t needed = len ? len : 1;
    if (capacity < needed) {
        data.reset(new char[needed]);
        capacity = needed;
    }
    fd = descriptor;
    running = false;
    std::memset(&cb, 0, sizeof cb);
    cb.aio_fildes = fd;
    cb.aio_buf = data.get();
    cb.aio_nbytes = len;
}

bool UsbRequest::ended()
{
    return !running || UsbSystem::get().aioError(&cb) != EINPROGRESS;
}

void UsbRequest::release()
{
    UsbSystem& sys = UsbSystem::get();
    if (running) {
        sys.aioReturn(&cb);
        running = false;
    }
    if (fd >= 0) {
        sys.close(fd);
        fd = -1;
    }
}

// ---------------------------------------------------------------------------
// UsbConnectionPrivate

UsbConnectionPrivate::~UsbConnectionPrivate()
{
    if (parked.empty())
        return;
    UsbSystem& sys = UsbSystem::get();
    for (auto& req : parked) {
        if (!req->ended())
            sys.aioCancel(req->fd, &req->cb);
    }
    UsbSysDeadline deadline(kDrainWaitMs);
    for (;;) {
        reap();
        if (parked.empty() || deadline.remainingMs() <= 0)
            break;
        sys.sleepUs(kPollPauseUs);
    }
    for (auto& req : parked) {
        TAV_LOG_ERROR << "usb request on " << req->path << " still running after "
                      << static_cast<long>(deadline.elapsedMs()) << "ms, left allocated";
        abandon(std::move(req));
    }
}

int UsbConnectionPrivate::open(int flags, Timeout* deadline)
{
    UsbSystem& sys = UsbSystem::get();
    lastErrno = 0;
    if (!lpPath.empty()) {
        while (deadline->remainingMs() > 0) {
            errno = 0;
            const int fd = sys.open(lpPath.c_str(), flags);
            if (fd >= 0) {
                sys.sleepUs(kOpenPauseUs);
                return fd;
            }
            const int err = errno;
            lastErrno = err;
            busy = false;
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
    std::unique_ptr<UsbRequest> req = spare ? std::move(spare) : std::make_unique<UsbRequest>();
    req->prepare(fd, len);
    req->path = lpPath;
    return req;
}

void UsbConnectionPrivate::retire(std::unique_ptr<UsbRequest> req)
{
    if (req->ended()) {
        req->release();
        spare = std::move(req);
    } else {
        parked.push_back(std::move(req));
    }
}

void UsbConnectionPrivate::reap()
{
    for (auto it = parked.begin(); it != parked.end();) {
        if ((*it)->ended()) {
            (*it)->release();
            it = parked.erase(it);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------------------
// UsbConnection

UsbConnection::UsbConnection() : d(new UsbConnectionPrivate) {}

UsbConnection::~UsbConnection()
{
    usbClose();
    delete d;
}

bool UsbConnection::usbOpen(const std::string& uri, int, int)
{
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
    d->lpPath.clear();
}

int UsbConnection::usbRead(char* buf, unsigned long len, int ms)
{
    UsbSystem& sys = UsbSystem::get();
    const std::string prefix = "usbRead: path=" + d->lpPath + ": ";
    if (!buf && len > 0) {
        TAV_LOG_ERROR << prefix << "no buffer for " << len << " bytes";
        return TAVREL_RC_EPARAMS;
    }
    d->reap();
    Timeout deadline(ms);

    const int fd = d->open(O_RDONLY | O_SYNC, &deadline);
    if (fd == TAVREL_RC_PRINTER_EBUSY) {
        TAV_LOG_TRACE << prefix << "Read from usb failed: Printer busy";
        usbClose();
        return TAVREL_RC_PRINTER_EBUSY;
    }
    if (fd < 0) {
        TAV_LOG_ERROR << prefix << "can't connect to the device" << (d->lastErrno ? errnoText("errno", d->lastErrno) : "");
        usbClose();
        return TAVREL_RC_PRINTER_ENOCOM;
    }

    int portStatus = 0;
    errno = 0;
    if (sys.ioctl(fd, LPGETSTATUS, &portStatus) != 0) {
        const int err = errno;
        TAV_LOG_ERROR << prefix << "ioctl() error" << errnoText("errno", err);
    }

    std::unique_ptr<UsbRequest> req = d->request(fd, len);
    errno = 0;
    if (sys.aioRead(&req->cb) != 0) {
        const int err = errno;
        TAV_LOG_ERROR << prefix << "aio_read() error" << errnoText("errno", err);
        usbClose();
        d->retire(std::move(req));
        return -1;
    }
    req->running = true;

    if (pollTimedOut(sys, *req, deadline)) {
        TAV_LOG_ERROR << prefix << "read timeout, timeout=" << timeoutText(deadline.remainingMs());
        _cancel(req->path, fd, req->cb);
        d->retire(std::move(req));
        return -1;
    }

    const int aioErr = sys.aioError(&req->cb);
    errno = 0;
    const ssize_t n = sys.aioReturn(&req->cb);
    const int err = errno;
    req->running = false;
    int result = -1;
    if (n < 0) {
        TAV_LOG_ERROR << prefix << "error reading from device" << errnoText("errno", err)
                      << errnoText("aio_errno", aioErr);
        usbClose();
    } else {
        // A request that ends without data leaves the connection as it is:
        // the caller may simply read again.
        const size_t count = static_cast<size_t>(n) < len ? static_cast<size_t>(n) : len;
        if (count)
            std::memcpy(buf, req->data.get(), count);
        result = static_cast<int>(count);
    }
    d->retire(std::move(req));
    return result;
}

int UsbConnection::usbWrite(const char* data, unsigned long len, int ms)
{
    UsbSystem& sys = UsbSystem::get();
    const std::string prefix = "usbWrite: path=" + d->lpPath + ": ";
    if (!data && len > 0) {
        TAV_LOG_ERROR << prefix << "no data for " << len << " bytes";
        return TAVREL_RC_EPARAMS;
    }
    d->reap();
    Timeout deadline(ms);

    const int fd = d->open(O_WRONLY | O_SYNC, &deadline);
    if (fd == TAVREL_RC_PRINTER_EBUSY) {
        TAV_LOG_TRACE << prefix << "Write to usb failed: Printer busy";
        usbClose();
        return TAVREL_RC_PRINTER_EBUSY;
    }
    if (fd < 0) {
        TAV_LOG_ERROR << prefix << "can't connect to the device" << (d->lastErrno ? errnoText("errno", d->lastErrno) : "");
        usbClose();
        return TAVREL_RC_PRINTER_ENOCOM;
    }

    std::unique_ptr<UsbRequest> req = d->request(fd, len);
    if (len)
        std::memcpy(req->data.get(), data, len);
    errno = 0;
    if (sys.aioWrite(&req->cb) != 0) {
        const int err = errno;
        TAV_LOG_ERROR << prefix << "aio_write() error" << errnoText("errno", err);
        usbClose();
        d->retire(std::move(req));
        return -1;
    }
    req->running = true;

    if (pollTimedOut(sys, *req, deadline)) {
        TAV_LOG_ERROR << prefix << "write timeout, timeout=" << timeoutText(deadline.remainingMs());
        _cancel(req->path, fd, req->cb);
        d->retire(std::move(req));
        return -1;
    }

    const int aioErr = sys.aioError(&req->cb);
    errno = 0;
    const ssize_t n = sys.aioReturn(&req->cb);
    const int err = errno;
    req->running = false;
    int result;
    if (n < 0) {
        TAV_LOG_ERROR << prefix << "error writing from device" << errnoText("errno", err)
                      << errnoText("aio_errno", aioErr);
        usbClose();
        result = -1;
    } else {
        result = static_cast<int>(n);
    }
    d->retire(std::move(req));
    return result;
}

// ---------------------------------------------------------------------------
// Cancel and reset

void _cancel(const std::string& lpPath, int fd, aiocb& request)
{
    UsbSystem& sys = UsbSystem::get();
    UsbSysDeadline deadline(kCancelWaitMs);
    while (deadline.remainingMs() > 0) {
        errno = 0;
        const int rc = sys.aioCancel(fd, &request);
        const int err = errno;
        const int aioErr = sys.aioError(&request);
        const std::string details =
            errnoText("errno", err) + errnoText("aio_errno", aioErr) + ", timeout=" + timeoutText(deadline.remainingMs());
        if (rc < 0) {
            TAV_LOG_WARN << "cancel failed, rc=" << rc << details;
            break;
        }
        if (rc == AIO_NOTCANCELED) {
            TAV_LOG_DEBUG << "io operation was NOT canceled yet" << details;
            sys.sleepUs(kCancelPauseUs);
            continue;
        }
        TAV_LOG_DEBUG << "io operation was canceled, rc=" << rc << details;
        return;
    }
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
    while (deadline.remainingMs() > 0) {
        errno = 0;
        const int fd = sys.open(lpPath.c_str(), O_RDONLY | O_SYNC);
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
    sys.close(busFd);
}

} // namespace tavrel
