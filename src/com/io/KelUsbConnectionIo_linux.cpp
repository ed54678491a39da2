#include "logging/LogSite.h"
#include "src/com/io/KelUsbConnectionIo.h"
#include "src/com/linux/UsbSystem.h"

#include <Poco/URI.h>

#include <aio.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

TAVREL_LOG_SOURCE("../../src/com/io/KelUsbConnectionIo_linux")

#define KEL_LOGF(prio, ...)                                                                                            \
    do {                                                                                                               \
        if (::tavcore::logPasses(prio))                                                                                \
            ::tavcore::LogMessage("LibTavrel", (prio), kLogSource, __LINE__).log(__VA_ARGS__);                        \
    } while (0)

namespace tavrel {

namespace {

constexpr int64_t kPollUs = int64_t{KelUsbConnectionIo::kPollMs} * 1000;
/// How long a transport being destroyed waits for requests still running.
constexpr int kDrainWaitMs = 1000;

/// One asynchronous transfer: its control block and its data buffer belong
/// to the transport and stay valid until the request has ended, whatever
/// the caller's buffer becomes.
struct Request {
    aiocb cb{};
    std::unique_ptr<char[]> data;
    std::size_t capacity = 0;
    bool running = false;
    /// The descriptor of a request given up on: closed once it has ended.
    int fd = -1;

    void prepare(int descriptor, std::size_t len)
    {
        const std::size_t needed = len ? len : 1;
        if (capacity < needed) {
            data.reset(new char[needed]);
            capacity = needed;
        }
        std::memset(&cb, 0, sizeof cb);
        cb.aio_fildes = descriptor;
        cb.aio_buf = data.get();
        cb.aio_nbytes = len;
        running = false;
    }

    bool ended() const { return !running || UsbSystem::get().aioError(&cb) != EINPROGRESS; }

    /// Collects the result of an ended request and closes its descriptor.
    void release()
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
};

// Requests that did not end even while their transport was destroyed: their
// memory and descriptors stay allocated for good rather than be overwritten.
std::mutex g_abandonedMutex;
std::vector<std::unique_ptr<Request>>* g_abandoned = nullptr;

void abandon(std::unique_ptr<Request> req)
{
    const std::lock_guard<std::mutex> lock(g_abandonedMutex);
    if (!g_abandoned)
        g_abandoned = new std::vector<std::unique_ptr<Request>>();
    g_abandoned->push_back(std::move(req));
}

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
    /// Releases the requests given up on that have ended since.
    void reap();
    int transfer(bool write, char* buf, std::size_t len, int ms);

    std::string path;
    int fd = -1;
    std::unique_ptr<Request> spare;
    std::vector<std::unique_ptr<Request>> parked;
};

KelUsbConnectionIoPrivate::~KelUsbConnectionIoPrivate()
{
    close();
    if (parked.empty())
        return;
    UsbSystem& sys = UsbSystem::get();
    for (auto& req : parked) {
        if (!req->ended())
            sys.aioCancel(req->fd, &req->cb);
    }
    const UsbSysDeadline deadline(kDrainWaitMs);
    for (;;) {
        reap();
        if (parked.empty() || deadline.remainingMs() <= 0)
            break;
        sys.sleepUs(kPollUs);
    }
    for (auto& req : parked) {
        TAV_LOG_ERROR << "usb request on " << path << " still running, left allocated";
        abandon(std::move(req));
    }
}

void KelUsbConnectionIoPrivate::close()
{
    if (fd >= 0)
        UsbSystem::get().close(fd);
    fd = -1;
}

void KelUsbConnectionIoPrivate::reap()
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

int KelUsbConnectionIoPrivate::transfer(bool write, char* buf, std::size_t len, int ms)
{
    UsbSystem& sys = UsbSystem::get();
    const char* op = write ? "write" : "read";
    reap();

    std::unique_ptr<Request> req = spare ? std::move(spare) : std::make_unique<Request>();
    req->prepare(fd, len);
    if (write && len)
        std::memcpy(req->data.get(), buf, len);

    const int64_t start = sys.nowMs();
    int rc = -1;
    errno = 0;
    if (fd < 0)
        errno = EBADF;
    else
        rc = write ? sys.aioWrite(&req->cb) : sys.aioRead(&req->cb);
    if (rc != 0) {
        const int err = errno;
        KEL_LOGF(3, write ? "%s: %s: aio_write() error errno=%?d:%s" : "%s: %s: aio_read() error errno=%?d:%s", op,
                 path, err, std::string(std::strerror(err)));
        spare = std::move(req);
        close();
        return -1;
    }
    req->running = true;

    int64_t firstCancel = -1;
    while (sys.aioError(&req->cb) == EINPROGRESS) {
        const int64_t now = sys.nowMs();
        if (now - start >= static_cast<int64_t>(ms)) {
            if (firstCancel < 0) {
                firstCancel = now;
            } else if (now - firstCancel >= KelUsbConnectionIo::kCancelWaitMs) {
                // The request cannot be cancelled: it keeps its buffer and its
                // descriptor until it ends, and the transport is closed.
                TAV_LOG_ERROR << op << ": " << path << ": request still running "
                              << static_cast<long>(now - firstCancel) << "ms after its cancellation, given up";
                req->fd = fd;
                fd = -1;
                parked.push_back(std::move(req));
                return -1;
            }
            sys.aioCancel(fd, &req->cb);
        }
        sys.sleepUs(kPollUs);
    }

    const int err = sys.aioError(&req->cb);
    const ssize_t n = sys.aioReturn(&req->cb);
    req->running = false;
    if (n < 0) {
        KEL_LOGF(3,
                 write ? "%s: %s: error writing to device errno=%?d:%s" : "%s: %s: error reading from device errno=%?d:%s",
                 op, path, err, std::string(std::strerror(err)));
        spare = std::move(req);
        close();
        return -1;
    }
    std::size_t count = static_cast<std::size_t>(n);
    if (!write) {
        count = count < len ? count : len;
        if (count)
            std::memcpy(buf, req->data.get(), count);
    }
    spare = std::move(req);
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
    if (d->fd != -1)
        return d->fd >= 0;
    errno = 0;
    d->fd = UsbSystem::get().open(d->path.c_str(), O_RDWR | O_SYNC);
    if (d->fd < 0) {
        const int err = errno;
        d->fd = -1;
        TAV_LOG_ERROR << "KelUsbConnectionIo::open: path=" << d->path << " errno=" << std::strerror(err);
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
    if (!buf && max > 0)
        return -1;
    return d->transfer(false, buf, max, ms);
}

int KelUsbConnectionIo::ioWrite(const char* data, std::size_t size, int ms)
{
    if (!data && size > 0)
        return -1;
    return d->transfer(true, const_cast<char*>(data), size, ms);
}

const std::string& KelUsbConnectionIo::path() const
{
    return d->path;
}

int KelUsbConnectionIo::pendingRequests() const
{
    d->reap();
    return static_cast<int>(d->parked.size());
}

} // namespace tavrel
