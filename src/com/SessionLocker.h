// Holds a printer session for the guard's lifetime, where session management
// is in use and the transport does not hold a session yet. Only the guard that
// reserved releases, so nested guards cost nothing.
#pragma once

namespace tavrel {

class TavConnection;
class TavConnectionIo;

class SessionLocker {
public:
    /// The release at the end takes the transport's own waits.
    static constexpr int kTransportWaits = 0;

    /// Reserves `session` (0 draws a random id) within `waitMs` when needed;
    /// a session reserved here is released within `releaseMs` (above 0), or
    /// within the transport's own waits. A reservation that fails part-way
    /// (memory ran out) is a failed one (-1), whose release frees what the
    /// transport may hold after its session command went out.
    SessionLocker(TavConnectionIo& io, int session, int waitMs, int releaseMs = kTransportWaits);
    /// The same on the connection's transport.
    SessionLocker(TavConnection& connection, int session, int waitMs, int releaseMs = kTransportWaits);
    SessionLocker(const SessionLocker&) = delete;
    SessionLocker& operator=(const SessionLocker&) = delete;
    virtual ~SessionLocker();

    /// Releases now a session reserved here, within `ms` (kTransportWaits:
    /// the transport's own waits): the release's result, 0 when there is
    /// none to release. A failed release may be tried again; once this was
    /// called, the guard's end tries nothing more.
    int release(int ms);

    /// True when session management is not in use, else whether the
    /// transport holds a session (reserved here or by an outer holder);
    /// false after a reservation that failed part-way.
    bool isReserved() const;
    /// 0, or the result of the failed reservation.
    int errorCode() const { return _errorCode; }

private:
    TavConnectionIo& _io;
    int _releaseMs = kTransportWaits;
    bool _reserved = false;
    /// The session reserved here, as the release's line names it.
    int _sessionId = 0;
    bool _releaseTried = false;
    bool _failedPartWay = false;
    int _errorCode = 0;
};

} // namespace tavrel
