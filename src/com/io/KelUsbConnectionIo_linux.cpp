/*
 * Drives the second family's USB printer through its device node. Each read or write is a single
 * POSIX asynchronous request, taken from a pool with a buffer of the transfer's size. The request
 * is polled until it ends and cancelled once its time runs out. A request that will not stop is
 * parked with the descriptor, and the transport closes. The private object owns the path, the
 * descriptor and the pool. Its destructor closes the node and waits briefly for parked requests.
 */
#include "logging/LogSite.h"
#include "src/com/io/KelUsbConnectionIo.h"
#include "src/com/linux/UsbRequest.h"
#include "src/com/linux/UsbSystem.h"

#include <Poco/URI.h>

#include <aio.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>

TAVREL_LOG_SOURCE("../../src/com/io/KelUsbConnectionIo_linux")

#define KEL_LOGF(prio, ...)                                                                                            \
    do {                                                                                                               \
        if (::tavcore::logPasses(prio))                                                                                \
            ::tavcore::LogMessage("LibTavrel", (prio), kLogSource, __LINE__).log(__VA_ARGS__);                        \
    } while (0)

namespace tavrel {

namespace {

// For example, 100 ms becomes 100000 µs.
constexpr int64_t kPollUs = int64_t{KelUsbConnectionIo::kPollMs} * 1000;
/// How long a transport being destroyed waits for requests still running.
constexpr int kDrainWaitMs = 1000;

std::string pathOf(const std::string& uri)
{
    try {
        return Poco::URI(uri).getPath();
    } catch (...) {
        const std::string rest = uri.substr(uri.find("://") == std::string::npos ? 0 : uri.find("://") + 3);
        const std::size_t slash = rest.find('/');
        const std::string path = slash == std::string::npos ? std::string() : rest.substr(slash);
        return path.substr(0, path.find_first_of("?#"));
    }
}

} // namespace

class KelUsbConnectionIoPrivate {
public:
    explicit KelUsbConnectionIoPrivate(std::string p) : path(std::move(p)) {}
    ~KelUsbConnectionIoPrivate();

    void close();
    int transfer(bool write, char* buf, std::size_t len, int ms);

    std::string path;
    int fd = -1;
    /// The last transfer was cancelled for its time (or given up after it).
    bool timedOut = false;
    /// The spare request and those given up on, until they end.
    UsbRequestPool requests;
};

// Runs after the owner's destructor has already closed the node. It gives still-running requests
// up to 1000 ms to end. Any request still running is logged and left allocated, because freeing
// its buffer while the kernel may write to it is not allowed.
KelUsbConnectionIoPrivate::~KelUsbConnectionIoPrivate()
{
    close();
    requests.drain(kDrainWaitMs, kPollUs, [this](const UsbRequest&, long) {
        TAV_LOG_ERROR << "usb request on " << path << " still running, left allocated";
    });
}

void KelUsbConnectionIoPrivate::close()
{
    if (fd >= 0)
        UsbSystem::get().close(fd);
    fd = -1;
}

// Finished parked requests are reaped first. The result is the byte count, or -1 after which the
// descriptor is closed.
int KelUsbConnectionIoPrivate::transfer(bool write, char* buf, std::size_t len, int ms)
{
    UsbSystem& sys = UsbSystem::get();
    const char* op = write ? "write" : "read";
    requests.reap();

    std::unique_ptr<UsbRequest> req = requests.take(fd, len, false);
    if (write && len)
        std::memcpy(req->data.get(), buf, len);

    const int64_t start = sys.nowMs();
    timedOut = false;
    int rc = -1;
    errno = 0;
    // With no open node, EBADF stands in as the error so the log line names a real reason.
    if (fd < 0)
        errno = EBADF;
    else
        rc = write ? sys.aioWrite(&req->cb) : sys.aioRead(&req->cb);
    if (rc != 0) {
        const int err = errno;
        KEL_LOGF(3, write ? "%s: %s: aio_write() error errno=%?d:%s" : "%s: %s: aio_read() error errno=%?d:%s", op,
                 path, err, std::string(std::strerror(err)));
        requests.retire(std::move(req));
        close();
        return -1;
    }
    req->running = true;

    int64_t firstCancel = -1;
    // For example, with ms of 2000 the first cancel comes at about 2000 ms and is repeated every
    // 100 ms. The request is given up at about 17000 ms if it still has not ended.
    while (sys.aioError(&req->cb) == EINPROGRESS) {
        const int64_t now = sys.nowMs();
        if (now - start >= static_cast<int64_t>(ms)) {
            timedOut = true;
            if (firstCancel < 0) {
                firstCancel = now;
            } else if (now - firstCancel >= KelUsbConnectionIo::kCancelWaitMs) {
                // The request cannot be cancelled: it keeps its buffer and its
                // descriptor until it ends, and the transport is closed.
                TAV_LOG_ERROR << op << ": " << path << ": request still running "
                              << static_cast<long>(now - firstCancel) << "ms after its cancellation, given up";
                // The request takes over the descriptor. Clearing fd keeps close() from closing it
                // under a running request.
                req->fd = fd;
                fd = -1;
                requests.park(std::move(req));
                return -1;
            }
            sys.aioCancel(fd, &req->cb);
        }
        sys.sleepUs(kPollUs);
    }

    // The error is read before aio_return, because POSIX allows aio_return only once per request
    // and its status is gone afterwards.
    const int err = sys.aioError(&req->cb);
    const ssize_t n = sys.aioReturn(&req->cb);
    req->running = false;
    if (n < 0) {
        KEL_LOGF(3,
                 write ? "%s: %s: error writing to device errno=%?d:%s" : "%s: %s: error reading from device errno=%?d:%s",
                 op, path, err, std::string(std::strerror(err)));
        requests.retire(std::move(req));
        close();
        return -1;
    }
    std::size_t count = static_cast<std::size_t>(n);
    if (!write) {
        // The copy is clamped to the caller's length even if the request reports more.
        count = count < len ? count : len;
        if (count)
            std::memcpy(buf, req->data.get(), count);
    }
    requests.retire(std::move(req));
    return static_cast<int>(count);
}

KelUsbConnectionIo::KelUsbConnectionIo(const std::string& uri)
    : KelConnectionIo(uri), d(std::make_unique<KelUsbConnectionIoPrivate>(pathOf(uri)))
{
    TAV_LOG_DEBUG << "new KelUsbConnectionIo(" << uri << ")";
}

KelUsbConnectionIo::~KelUsbConnectionIo()
{
    d->close();
}

std::string KelUsbConnectionIo::name()
{
    return uri();
}

int KelUsbConnectionIo::linkType() const
{
    return 2;
}

bool KelUsbConnectionIo::ioOpen()
{
    // fd is -1 only when the node is not open, so an open transport returns true without
    // reopening.
    if (d->fd != -1)
        return d->fd >= 0;
    errno = 0;
    std::string refusal;
    // Any refusal reason that openDeviceNode gives is appended to the error log.
    d->fd = openDeviceNode(d->path, O_RDWR | O_SYNC, refusal);
    if (d->fd < 0) {
        const int err = errno;
        d->fd = -1;
        TAV_LOG_ERROR << "KelUsbConnectionIo::open: path=" << d->path << " errno=" << std::strerror(err)
                      << (refusal.empty() ? "" : ", " + refusal);
        ioNoteExchangeEnd(ExchangeEnd::LinkLost);
    }
    return d->fd >= 0;
}

bool KelUsbConnectionIo::ioIsOpen() const
{
    return d->fd >= 0;
}

void KelUsbConnectionIo::ioClose()
{
    d->close();
}

int KelUsbConnectionIo::ioRead(char* buf, std::size_t max, int ms)
{
    // A null buffer is accepted only for a zero-length read.
    if (!buf && max > 0)
        return -1;
    const int rc = d->transfer(false, buf, max, ms);
    // A read that got nothing without running out of time says nothing new.
    if (rc > 0)
        ioNoteExchangeEnd(ExchangeEnd::Answered);
    else if (rc < 0 || d->timedOut)
        ioNoteExchangeEnd(d->timedOut ? ExchangeEnd::TimedOut : ExchangeEnd::LinkLost);
    return rc;
}

int KelUsbConnectionIo::ioWrite(const char* data, std::size_t size, int ms)
{
    if (!data && size > 0)
        return -1;
    const int rc = d->transfer(true, const_cast<char*>(data), size, ms);
    if (rc < 0)
        ioNoteExchangeEnd(d->timedOut ? ExchangeEnd::TimedOut : ExchangeEnd::LinkLost);
    return rc;
}

const std::string& KelUsbConnectionIo::path() const
{
    return d->path;
}

// Reaping first means only parked requests that are still running are counted.
int KelUsbConnectionIo::pendingRequests() const
{
    d->requests.reap();
    return static_cast<int>(d->requests.parkedCount());
}

} // namespace tavrel
