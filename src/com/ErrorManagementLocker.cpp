/*
 * Guards a Connection's error-management mode. The constructor reads the mode and, only when it is
 * TAVREL_EM_PRINTER, switches to TAVREL_EM_APPLICATION. restore() or the destructor switch back in
 * that case alone, and do so at most once successfully.
 */
#include "src/com/ErrorManagementLocker.h"

#include "logging/LogSite.h"
#include "src/com/Connection.h"
#include "src/utils/Timeout.h"
#include "tavrel/tavrel_rc.h"

#include <algorithm>
#include <cstring>

TAVREL_LOG_SOURCE("../../src/com/ErrorManagementLocker");

namespace tavrel {

ErrorManagementLocker::ErrorManagementLocker(Connection& connection, int timeoutMs, int restoreMs)
    : _connection(connection), _restoreMs(restoreMs)
{
    // One deadline covers both the read and the switch, so the switch gets only what the read
    // left; std::max keeps every call at 1 ms or more.
    const Timeout deadline(timeoutMs);
    // Printers may report modes the enumeration does not list, and the value
    // is preset to -1: the storage is handled as a plain int.
    tavrel_error_management_e value;
    static_assert(sizeof value == sizeof _readValue);
    std::memcpy(&value, &_readValue, sizeof value);
    const int readRc = _connection.getErrorManagement(&value, std::max(1, deadline.remainingMs()));
    std::memcpy(&_readValue, &value, sizeof value);
    if (readRc != 0) {
        _errorCode = readRc;
        TAV_LOG_ERROR << "ErrorManagementLocker: Error getting EM";
        return;
    }
    if (_readValue != TAVREL_EM_PRINTER)
        return;
    const int setRc = _connection.setErrorManagement(TAVREL_EM_APPLICATION, std::max(1, deadline.remainingMs()));
    if (setRc != 0) {
        // _readValue stays TAVREL_EM_PRINTER after a failed switch, so restore still tries to set
        // the printer's mode.
        _errorCode = setRc;
        TAV_LOG_ERROR << "ErrorManagementLocker: Error setting EM, rc=" << setRc << ":" << tavrel_get_error_name(setRc);
    }
}

ErrorManagementLocker::~ErrorManagementLocker()
{
    if (!_restoreTried)
        restore(_restoreMs);
}

int ErrorManagementLocker::restore(int ms)
{
    // Marked first, so even a call with nothing to give back stops the destructor from trying.
    _restoreTried = true;
    if (_readValue != TAVREL_EM_PRINTER || _restored)
        return 0;
    const int rc = _connection.setErrorManagement(TAVREL_EM_PRINTER, ms);
    // Only a negative result counts as failure; zero or a positive result marks the guard
    // restored, so later calls do nothing.
    if (rc < 0) {
        TAV_LOG_ERROR << "~ErrorManagementLocker(): Error restoring EM to TAVREL_EM_PRINTER rc=" << rc << ":"
                      << tavrel_get_error_name(rc);
        return rc;
    }
    _restored = true;
    return 0;
}

} // namespace tavrel
