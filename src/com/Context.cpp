/*
 * Holds one handle's connection and sessions. A connection is taken at most once until close, and
 * sessions are rebuilt on demand from whichever connection is held.
 */
#include "src/com/Context.h"

#include "src/com/Connection.h"
#include "src/com/KelConnection.h"
#include "src/com/TavConnection.h"
#include "src/print/PrintSession.h"
#include "src/print/ScanSession.h"

namespace tavrel {

Context::Context() = default;

// Sessions go before the connection they were built from; the members' own destruction then finds
// these pointers empty.
Context::~Context()
{
    _printSession.reset();
    _scanSession.reset();
    _connection.reset();
}

bool Context::open(const std::string& name, tavrel_open_mode_e mode)
{
    // Checked before build, so nothing is built or probed while a connection is already held.
    if (_connection)
        return false;
    return _open(Connection::build(name, mode));
}

bool Context::_open(Connection* connection)
{
    if (_connection) {
        // The context keeps its connection; the offered one is not taken.
        delete connection;
        return false;
    }
    _connection.reset(connection);
    // A null offer leaves the context without a connection and reports false.
    return connection != nullptr;
}

void Context::close()
{
    _connection.reset();
}

TavConnection* Context::tavConnection() const
{
    // The type is checked before dynamic_cast; a mismatched object yields null.
    return _connection && _connection->type() == 1 ? dynamic_cast<TavConnection*>(_connection.get()) : nullptr;
}

KelConnection* Context::kelConnection() const
{
    return _connection && _connection->type() == 2 ? dynamic_cast<KelConnection*>(_connection.get()) : nullptr;
}

void Context::clearPrintSession()
{
    _printSession.reset();
}

PrintSession* Context::renewPrintSession()
{
    // The old session is deleted before the new one is built, so two never coexist; with no
    // connection the result is null.
    clearPrintSession();
    if (_connection)
        _printSession.reset(PrintSession::build(*_connection));
    return _printSession.get();
}

ScanSession* Context::renewScanSession()
{
    _scanSession.reset();
    if (_connection)
        _scanSession.reset(ScanSession::build(_connection.get()));
    return _scanSession.get();
}

} // namespace tavrel
