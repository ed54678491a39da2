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
    try {
        const int rc = _io.ioReservePrinter(static_cast<unsigned short>(session), waitMs, false);
        if (rc > 0) {
            _reserved = true;
            _sessionId = _io.ioCurrentSession();
            TAV_LOG_DEBUG << "SessionLocker/" << _io.name() << ": " << "Reserved sessionId=" << _io.ioCurrentSession();
            return;
        }
        _errorCode = rc;
        TAV_LOG_DEBUG << "SessionLocker/" << _io.name() << ": " << "Session reservation failed. rc=" << rc;
    } catch (...) {
        // Failed part-way (memory ran out), perhaps after the session command
        // went out: the reservation fails, and whatever the transport holds
        // or keeps to release is released as after a reservation, at the
        // guard's end.
        _reserved = true;
        _failedPartWay = true;
        _errorCode = TAVREL_RC_EUNDEFINED;
        try {
            TAV_LOG_ERROR << "SessionLocker/" << _io.name() << ": the session reservation failed part-way";
        } catch (...) {
        }
    }
}

SessionLocker::~SessionLocker()
{
    if (_releaseTried)
        return;
    // Nothing is thrown out of a destructor: a release that runs out of
    // memory leaves the session to expire.
    try {
        release(_releaseMs);
    } catch (...) {
    }
}

int SessionLocker::release(int ms)
{
    _releaseTried = true;
    if (!_reserved)
        return 0;
    const int rc = ms > 0 ? _io.ioReleasePrinterWithin(false, ms) : _io.ioReleasePrinter(false);
    TAV_LOG_DEBUG << "SessionLocker/" << _io.name() << ": " << "Session release. sessionId=" << _sessionId
                  << ", rc=" << rc;
    if (rc >= 0)
        _reserved = false;
    return rc;
}

bool SessionLocker::isReserved() const
{
    return !_failedPartWay && (!_io.ioUseSessionManagement() || _io.ioIsReserved());
}

} // namespace tavrel
