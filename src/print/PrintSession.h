// The print job an application builds on an open context before it prints.
#pragma once

#include "src/print/PrintSettings.h"

#include <memory>

namespace tavrel {

class Connection;

/// The prepared job of a print session (its content comes with the job
/// processing).
class PrintExecutionData {
public:
    virtual ~PrintExecutionData();
};

class AutomaticPrintSession {
public:
    explicit AutomaticPrintSession(Connection& connection);
    AutomaticPrintSession(const AutomaticPrintSession&) = delete;
    AutomaticPrintSession& operator=(const AutomaticPrintSession&) = delete;
    ~AutomaticPrintSession();

    /// Drops the cached prepared job; the next print prepares it again.
    void invalidate();
    /// The prepared job, made when none is cached.
    std::shared_ptr<PrintExecutionData> executionData();

    /// The job's settings, invalidating the prepared job and initialising the
    /// settings first when needed.
    PrintSettings& settings();
    /// The job's settings as they are.
    PrintSettings& printSettings() { return _settings; }

protected:
    Connection& _connection;
    PrintSettings _settings;
    std::shared_ptr<PrintExecutionData> _executionData;
};

class PrintSession : public AutomaticPrintSession {
public:
    /// Makes the print session of a connection, or null.
    using Builder = PrintSession* (*)(Connection& connection);

    explicit PrintSession(Connection& connection);
    virtual ~PrintSession();

    virtual int printTestCard(int type) = 0;
    virtual int printExec(int timeoutMs) = 0;

    /// The family of the session's connection.
    int type() const;
    bool isSilent() const { return _silent; }
    void setIsSilent(bool silent) { _silent = silent; }

    /// A new print session for the connection's family, owned by the caller;
    /// null when the family has none.
    static PrintSession* build(Connection& connection);
    /// Replaces the factory (null restores the library's own); answers the
    /// previous one. For tests that need a session of their own making.
    static Builder setBuilder(Builder builder);

private:
    bool _silent = false;
};

} // namespace tavrel
