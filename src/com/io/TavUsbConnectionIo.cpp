#include "src/com/io/TavUsbConnectionIo.h"

#include "logging/LogSite.h"
#include "src/com/linux/UsbSystem.h"
#include "src/utils/Timeout.h"

TAVREL_LOG_SOURCE("../../src/com/io/TavUsbConnectionIo")

namespace tavrel {

namespace {

constexpr int64_t kZeroReadPauseUs = 10 * 1000;

// What is left of a deadline as a time-out argument; a deadline that has
// just run out must not turn into the 30000 ms that 0 stands for.
int leftMs(const Timeout& deadline)
{
    const int remaining = deadline.remainingMs();
    return remaining == 0 ? -1 : remaining;
}

} // namespace

TavUsbConnectionIo::TavUsbConnectionIo(const std::string& uri)
    : TavConnectionIo(uri), d(new TavUsbConnectionIoPrivate)
{
    TAV_LOG_DEBUG << "new TavUsbConnectionIo(" << uri << ")";
}

TavUsbConnectionIo::~TavUsbConnectionIo()
{
    delete d;
}

std::string TavUsbConnectionIo::name()
{
    return uri();
}

int TavUsbConnectionIo::linkType() const
{
    return 2;
}

bool TavUsbConnectionIo::ioOpen()
{
    return d->usbOpen(uri(), 0, 1);
}

bool TavUsbConnectionIo::ioIsOpen() const
{
    return d->usbIsOpen();
}

void TavUsbConnectionIo::ioClose()
{
    d->usbClose();
}

int TavUsbConnectionIo::ioSupportedFeatures()
{
    return 256;
}

int TavUsbConnectionIo::ioReadStatus(int ms)
{
    const Timeout deadline(ms);
    int rc = TavConnectionIo::ioReadStatus(leftMs(deadline));
    if (rc >= 0)
        rc = TavConnectionIo::ioReadStatus(leftMs(deadline));
    if (rc < 0) {
        TAV_LOG_WARN << "Failed to read status, rc=" << rc;
    }
    return rc;
}

bool TavUsbConnectionIo::ioIsUsb() const
{
    return true;
}

int TavUsbConnectionIo::ioGetSynchroMode() const
{
    return ioIsObrisa() ? 1 : 2;
}

int TavUsbConnectionIo::ioInternalRead(char* buf, std::size_t size, int ms)
{
    const Timeout deadline(ms);
    if (deadline.remainingMs() <= 0)
        return TAVREL_RC_ETIMEOUT;
    int rc = d->usbRead(buf, size, deadline.remainingMs());
    while (rc == 0) {
        TAV_LOG_DEBUG << "unexpected read of 0 bytes, retrying";
        if (deadline.remainingMs() <= 0)
            break;
        UsbSystem::get().sleepUs(kZeroReadPauseUs);
        const int left = deadline.remainingMs();
        if (left <= 0)
            break;
        rc = d->usbRead(buf, size, left);
    }
    // Nothing arrived before the deadline: a time-out, which leaves the
    // status cache and the status-reading switch as they are.
    if (rc == 0)
        rc = TAVREL_RC_ETIMEOUT;
    ioSetStatus(buf, rc);
    return rc;
}

int TavUsbConnectionIo::ioInternalWrite(const char* data, std::size_t size, int ms)
{
    return d->usbWrite(data, size, ms);
}

} // namespace tavrel
