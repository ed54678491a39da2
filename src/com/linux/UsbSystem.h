// The system services under the USB transport and the USB device look-up.
//
// Every file, ioctl, asynchronous I/O, sleep, clock and libudev call of
// UsbConnection, UsbUtils and the device-node look-up goes through
// UsbSystem, and every print-queue query of the transport through
// UsbPrintQueues, so that a scripted device can stand in for the kernel and
// a double for CUPS. The installed instances are process-wide; the real ones
// call libc, libudev and CupsUtils.
#pragma once

#include <aio.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

struct udev_device;

namespace tavrel {

class UsbSystem {
public:
    virtual ~UsbSystem();

    // Files and ioctls, with libc's conventions: -1 and errno on failure.
    virtual int stat(const char* path, struct ::stat* st) = 0;
    virtual int fstat(int fd, struct ::stat* st) = 0;
    virtual int open(const char* path, int flags) = 0;
    virtual int close(int fd) = 0;
    /// Only F_GETFL and F_SETFL are used.
    virtual int fcntl(int fd, int cmd, int arg) = 0;
    /// Only LPGETSTATUS (int*) and USBDEVFS_RESET (no argument) are used.
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;

    // POSIX asynchronous I/O, with its conventions.
    virtual int aioRead(struct aiocb* cb) = 0;
    virtual int aioWrite(struct aiocb* cb) = 0;
    virtual int aioError(const struct aiocb* cb) = 0;
    virtual ssize_t aioReturn(struct aiocb* cb) = 0;
    virtual int aioCancel(int fd, struct aiocb* cb) = 0;

    /// Sleeps `us` microseconds; an interrupted sleep resumes for the rest.
    virtual void sleepUs(int64_t us) = 0;
    /// Milliseconds on a monotonic clock.
    virtual int64_t nowMs() = 0;

    // libudev, without a udev context object.
    virtual udev_device* udevFromDevnum(char type, dev_t devnum) = 0;
    /// The parent belongs to its child: it is never released on its own.
    virtual udev_device* udevParent(udev_device* dev) = 0;
    virtual const char* udevSysattr(udev_device* dev, const char* name) = 0;
    virtual void udevUnref(udev_device* dev) = 0;

    /// The installed instance (the real system unless a test installed another).
    static UsbSystem& get();
    /// Installs `sys` (null puts the real system back); answers the previous one.
    static UsbSystem* install(UsbSystem* sys);
};

/// Opens the device node of a printer at `path` with `flags` (O_RDONLY,
/// O_WRONLY or O_RDWR, and O_SYNC) for both printer families. The node is
/// never created, never becomes the controlling terminal, is closed on exec,
/// and the open never blocks on what is not a device. A path with a ".."
/// component is refused unopened; anything that is not a character device
/// (a regular file, a folder, a FIFO, ...) is closed untouched. Links to a
/// device node are followed. The descriptor, or -1 with errno set: a refused
/// path leaves ENOENT (as a missing node does) and its reason in `refusal`,
/// which is empty otherwise.
int openDeviceNode(const std::string& path, int flags, std::string& refusal);

/// The print-queue questions the USB transport asks.
class UsbPrintQueues {
public:
    virtual ~UsbPrintQueues();

    /// Name of the queue whose device URI is `uri`; "" when none.
    virtual std::string findName(const std::string& uri) = 0;
    /// Whether the named queue is processing a job.
    virtual bool hasRunningJob(const std::string& queue) = 0;

    static UsbPrintQueues& get();
    static UsbPrintQueues* install(UsbPrintQueues* queues);
};

/// Deadline on UsbSystem's clock, for the waits that follow a time-out
/// (cancelling a request, waiting for a reset device).
class UsbSysDeadline {
public:
    explicit UsbSysDeadline(int ms) : _start(UsbSystem::get().nowMs()), _ms(ms) {}
    int64_t elapsedMs() const { return UsbSystem::get().nowMs() - _start; }
    int64_t remainingMs() const { return _ms - elapsedMs(); }

private:
    int64_t _start;
    int64_t _ms;
};

} // namespace tavrel
