// Switches the printer's error management from the printer's own handling
// (TAVREL_EM_PRINTER) to the application's for the guard's lifetime, and
// restores the printer's handling when the guard ends.
#pragma once

namespace tavrel {

class Connection;

class ErrorManagementLocker {
public:
    /// How long the restore at the end waits unless told otherwise.
    static constexpr int kRestoreMs = 30000;

    /// Reads the mode and, when the printer handles errors itself, switches
    /// to mode 2, within `timeoutMs` (0 means 30000). The restore at the end
    /// waits at most `restoreMs`.
    ErrorManagementLocker(Connection& connection, int timeoutMs, int restoreMs = kRestoreMs);
    ErrorManagementLocker(const ErrorManagementLocker&) = delete;
    ErrorManagementLocker& operator=(const ErrorManagementLocker&) = delete;
    virtual ~ErrorManagementLocker();

    /// Gives the printer its own handling back now, within `ms`, when the
    /// guard found it so: 0 (also when there is nothing to give back), or the
    /// failure. A failed restore may be tried again; once this was called,
    /// the guard's end tries nothing more.
    int restore(int ms);

    bool isLocked() const { return _errorCode == 0; }
    /// 0, or the result of the failed read or switch.
    int errorCode() const { return _errorCode; }

private:
    Connection& _connection;
    int _restoreMs = kRestoreMs;
    int _readValue = -1;
    int _errorCode = 0;
    bool _restoreTried = false;
    bool _restored = false;
};

} // namespace tavrel
