/*
 * Wraps an owned TavConnectionIo in the main-family connection and gives the other parts of the
 * class the transport, typed through tavIo(). Mark and model come from the transport, or invalid
 * values when there is none. The destructor gives back a printer session the transport still
 * holds. The connection-taking SessionLocker constructor forwards to the transport-taking one
 * through tavIo().
 */
#include "src/com/TavConnection.h"

#include "logging/LogSite.h"
#include "src/com/HardwareStatus.h"
#include "src/com/SessionLocker.h"
#include "src/com/io/TavConnectionIo.h"

TAVREL_LOG_SOURCE("../../src/com/TavConnection")

namespace tavrel {

// A null transport yields null, so no connection ever exists without a transport.
TavConnection* TavConnection::build(std::unique_ptr<TavConnectionIo> io)
{
    if (!io)
        return nullptr;
    return new TavConnection(std::move(io));
}

TavConnection::TavConnection(std::unique_ptr<TavConnectionIo> io)
    : Connection(std::move(io)), _loggedMajor(MAJOR_OFF), _loggedMinor(MINOR_PRINTER_STATUS_DISABLED)
{
}

TavConnection::~TavConnection()
{
    try {
        TavConnectionIo* transport = tavIo();
        // Releases only where session management is on and a session is held; no exception leaves
        // the destructor.
        if (transport && transport->ioUseSessionManagement() && transport->ioIsReserved())
            transport->ioReleasePrinter(false);
    } catch (...) {
        // Giving the session back is a courtesy to the printer; nothing to report.
    }
}

TavConnectionIo* TavConnection::tavIo() const
{
    // The downcast holds because the constructor only ever receives a TavConnectionIo.
    return static_cast<TavConnectionIo*>(io());
}

int TavConnection::type() const
{
    return 1;
}

tavrel_mark_e TavConnection::mark()
{
    TavConnectionIo* transport = tavIo();
    // A connection without a transport reports the invalid mark rather than failing.
    return transport ? transport->mark() : TAVREL_MARK_INVALID;
}

tavrel_model_e TavConnection::model()
{
    TavConnectionIo* transport = tavIo();
    return transport ? transport->model() : TAVREL_MODEL_INVALID;
}

std::unique_ptr<HardwareStatus> TavConnection::allocStatusPtr()
{
    return std::make_unique<TavHwStatus>();
}

// The magnetic stripe is in TavConnection_mag.cpp, the firmware update in
// TavConnection_firmware.cpp.

SessionLocker::SessionLocker(TavConnection& connection, int session, int waitMs, int releaseMs)
    : SessionLocker(*connection.tavIo(), session, waitMs, releaseMs)
{
}

} // namespace tavrel
