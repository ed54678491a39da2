#include "src/com/SessionLocker.h"

#include "logging/LogSite.h"
#include "src/com/io/TavConnectionIo.h"

TAVREL_LOG_SOURCE("../../src/com/SessionLocker");

namespace tavrel {

SessionLocker::SessionLocker(TavConnectionIo& io, int session, int waitMs, int releaseMs)
    : _io(io), _releaseMs(releaseMs)
{
    if (!_io.ioUseSessionManagement() || _io.ioIsReserved())
        return;
    const int rc = _io.ioReservePrinter(static_cast<unsigned short>(session), waitMs, false);
    if (rc > 0) {
        _reserved = true;
        TAV_LOG_DEBUG << "SessionLocker/" << _io.name() << ": " << "Reserved sessionId=" << _io.ioCurrentSession();
        return;
    }
    _errorCode = rc;
    TAV_LOG_DEBUG << "SessionLocker/" << _io.name() << ": " << "Session reservation failed. rc=" << rc;
}

SessionLocker::~SessionLocker()
{
    if (!_reserved)
        return;
    const uint16_t session = _io.ioCurrentSession();
    const int rc = _releaseMs > 0 ? _io.ioReleasePrinterWithin(false, _releaseMs) : _io.ioReleasePrinter(false);
    TAV_LOG_DEBUG << "SessionLocker/" << _io.name() << ": " << "Session release. sessionId=" << session
                  << ", rc=" << rc;
}

bool SessionLocker::isReserved() const
{
    return !_io.ioUseSessionManagement() || _io.ioIsReserved();
}

} // namespace tavrel
