// The object behind an exported context handle (tavrel_t): the printer
// connection, the current print and scan sessions, and the handle's default
// time-out. While a handle is open, the raster processor keeps its large
// buffers from one job to the next; the last handle's close gives them back.
#pragma once

#include "rasterprocessor/alloc/Allocator.h"
#include "tavrel/tavrel_io.h"

#include <memory>
#include <string>

namespace tavrel {

class Connection;
class TavConnection;
class KelConnection;
class PrintSession;
class ScanSession;

class Context {
public:
    static constexpr int kDefaultTimeoutMs = 30000;

    Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    /// Deletes the print session, the scan session, then the connection.
    virtual ~Context();

    /// Builds the connection for a printer name or URI; false when one is
    /// already held (nothing is built) or none can be built.
    bool open(const std::string& name, tavrel_open_mode_e mode);
    /// Takes the given connection unless one is already held; true when it was
    /// taken (false for null).
    bool _open(Connection* connection);
    void close();

    Connection* connection() const { return _connection.get(); }
    /// The connection when it is of the main family, else null.
    TavConnection* tavConnection() const;
    /// The connection when it is of the second family, else null.
    KelConnection* kelConnection() const;

    PrintSession* printSession() const { return _printSession.get(); }
    void clearPrintSession();
    /// Replaces the print session with a new one for the connection (may be null).
    PrintSession* renewPrintSession();
    ScanSession* scanSession() const { return _scanSession.get(); }
    /// Replaces the scan session with a new one for the connection (may be null).
    ScanSession* renewScanSession();

    int timeout() const { return _timeout; }
    void setTimeout(int ms) { _timeout = ms; }

    static Context* fromHandle(void* handle) { return static_cast<Context*>(handle); }
    static Context* fromHandle(tavrel_t* handle) { return reinterpret_cast<Context*>(handle); }
    tavrel_t* handle() { return reinterpret_cast<tavrel_t*>(this); }

private:
    tavprn::alloc::KeptBlocks _keptBlocks; ///< the first member: the last one gone
    std::unique_ptr<Connection> _connection;
    std::unique_ptr<PrintSession> _printSession;
    std::unique_ptr<ScanSession> _scanSession;
    int _timeout = kDefaultTimeoutMs;
};

} // namespace tavrel
