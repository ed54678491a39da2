/*
 * Routes the transport's system calls through a replaceable, process-wide UsbSystem and its
 * print-queue questions through UsbPrintQueues. RealUsbSystem forwards each call to libc, POSIX
 * aio or libudev, and CupsPrintQueues forwards to CupsUtils. get reads an atomic pointer and falls
 * back to the real instance when it is null. install swaps the pointer and returns the previous
 * instance, so a caller can put it back. openDeviceNode rejects paths with "..", opens without
 * blocking, keeps only character devices and then restores blocking mode.
 */
#include "src/com/linux/UsbSystem.h"

#include "src/com/cups/CupsUtils.h"

#include <fcntl.h>
#include <libudev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>

namespace tavrel {

namespace {

class RealUsbSystem final : public UsbSystem {
public:
    int stat(const char* path, struct ::stat* st) override { return ::stat(path, st); }
    int fstat(int fd, struct ::stat* st) override { return ::fstat(fd, st); }
    int open(const char* path, int flags) override { return ::open(path, flags); }
    int close(int fd) override { return ::close(fd); }
    int fcntl(int fd, int cmd, int arg) override { return ::fcntl(fd, cmd, arg); }
    int ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }

    int aioRead(struct aiocb* cb) override { return ::aio_read(cb); }
    int aioWrite(struct aiocb* cb) override { return ::aio_write(cb); }
    int aioError(const struct aiocb* cb) override { return ::aio_error(cb); }
    ssize_t aioReturn(struct aiocb* cb) override { return ::aio_return(cb); }
    int aioCancel(int fd, struct aiocb* cb) override { return ::aio_cancel(fd, cb); }

    void sleepUs(int64_t us) override
    {
        if (us <= 0)
            return;
        // Splits the microseconds into seconds and nanoseconds, since tv_nsec must stay below one
        // billion: 2500000 us becomes 2 s and 500000000 ns.
        timespec req{static_cast<time_t>(us / 1000000), static_cast<long>((us % 1000000) * 1000)};
        timespec rem{};
        // On EINTR nanosleep has stored the unslept time in rem, which becomes the next request.
        while (::nanosleep(&req, &rem) == -1 && errno == EINTR)
            req = rem;
    }

    int64_t nowMs() override
    {
        // steady_clock, so deadlines are not moved by changes to the wall clock.
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    udev_device* udevFromDevnum(char type, dev_t devnum) override
    {
        // No udev context is passed.
        return ::udev_device_new_from_devnum(nullptr, type, devnum);
    }
    udev_device* udevParent(udev_device* dev) override { return ::udev_device_get_parent(dev); }
    const char* udevSysattr(udev_device* dev, const char* name) override
    {
        return ::udev_device_get_sysattr_value(dev, name);
    }
    void udevUnref(udev_device* dev) override { ::udev_device_unref(dev); }
};

class CupsPrintQueues final : public UsbPrintQueues {
public:
    std::string findName(const std::string& uri) override { return CupsUtils::findName(uri); }
    bool hasRunningJob(const std::string& queue) override { return CupsUtils::hasRunningJob(queue); }
};

RealUsbSystem& realSystem()
{
    // Never destroyed, like every static object of this file: threads may still use them while the process exits.
    static auto& sys = *new RealUsbSystem();
    return sys;
}

CupsPrintQueues& realQueues()
{
    static auto& queues = *new CupsPrintQueues();
    return queues;
}

// Null means the real instance. Release on install and acquire on get let a thread calling get see
// an instance installed by another thread fully constructed.
std::atomic<UsbSystem*> g_system{nullptr};
std::atomic<UsbPrintQueues*> g_queues{nullptr};

} // namespace

UsbSystem::~UsbSystem() = default;

UsbSystem& UsbSystem::get()
{
    UsbSystem* sys = g_system.load(std::memory_order_acquire);
    return sys ? *sys : realSystem();
}

UsbSystem* UsbSystem::install(UsbSystem* sys)
{
    UsbSystem* previous = g_system.exchange(sys, std::memory_order_acq_rel);
    // Answering the real instance rather than null keeps the answer non-null for a caller that
    // passes it back to install.
    return previous ? previous : &realSystem();
}

namespace {

// True when any '/'-separated component is exactly "..". "/dev/../etc/x" is true; "/dev/lp..0" and
// "/dev/..lp" are false.
bool hasParentComponent(const std::string& path)
{
    std::size_t start = 0;
    // The test uses <=, so a trailing component is checked too: for "a/..", end becomes
    // path.size() and ".." is compared.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

int openDeviceNode(const std::string& path, int flags, std::string& refusal)
{
    // Cleared first, so refusal is empty on success and on a plain open failure.
    refusal.clear();
    if (hasParentComponent(path)) {
        refusal = "refused, the path has a \"..\" component";
        // ENOENT makes a refused path look like a missing node to callers.
        errno = ENOENT;
        return -1;
    }
    UsbSystem& sys = UsbSystem::get();
    // Non-blocking until checked: a FIFO must not hold the open.
    const int fd = sys.open(path.c_str(), (flags & ~(O_CREAT | O_TRUNC | O_APPEND)) | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct ::stat st {};
    // fstat looks at the file actually opened, which is the target when the path is a link.
    if (sys.fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        refusal = "refused, not a character device";
    } else {
        // Once the node is known to be a character device, O_NONBLOCK is cleared to restore
        // blocking I/O.
        const int current = sys.fcntl(fd, F_GETFL, 0);
        if (current == -1 || sys.fcntl(fd, F_SETFL, current & ~O_NONBLOCK) == -1)
            refusal = "refused, its descriptor cannot be made blocking";
    }
    if (refusal.empty())
        return fd;
    // Closed before errno is set, so the value close leaves in errno does not replace ENOENT.
    sys.close(fd);
    errno = ENOENT;
    return -1;
}

UsbPrintQueues::~UsbPrintQueues() = default;

UsbPrintQueues& UsbPrintQueues::get()
{
    UsbPrintQueues* queues = g_queues.load(std::memory_order_acquire);
    // Falls back to the CUPS-backed instance when none is installed.
    return queues ? *queues : realQueues();
}

UsbPrintQueues* UsbPrintQueues::install(UsbPrintQueues* queues)
{
    UsbPrintQueues* previous = g_queues.exchange(queues, std::memory_order_acq_rel);
    return previous ? previous : &realQueues();
}

} // namespace tavrel
