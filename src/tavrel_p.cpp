/*
 * Implements the Frame that wraps each exported function and the private C helpers that work on a
 * context handle. Frame::run calls enter, then ready, then applyZeroRule, with failed on an
 * exception and leave at the end. The connection helpers build on one another: the print-session
 * helper tries a connection without requiring it, while the scan-session helper and the raw I/O
 * helpers need an open one. Most helpers run inside guarded, so an exception becomes their
 * fallback value instead of crossing the C boundary.
 */
#include "src/tavrel_p.h"

#include "rasterprocessor/log/InternalLog.h"
#include "src/com/Connection.h"
#include "src/com/Context.h"
#include "src/com/HardwareStatus.h"
#include "src/com/TavConnection.h"
#include "src/com/io/TavConnectionIo.h"
#include "src/print/PrintSession.h"
#include "src/print/ScanSession.h"
#include "src/settings/AllSettings.h"
#include "src/settings/SettingsManager.h"
#include "tavrel/tavrel_prn.h"

TAVREL_LOG_SOURCE("../../src/tavrel_p")

namespace tavrel {

constexpr const char* kVersion = "9.4.0.9022";

// Turns the untyped handle into a Context; the callers below treat a null result as having no
// context.
static Context* contextOf(void* ctx)
{
    return Context::fromHandle(ctx);
}

// Whether the priority passes the log level is decided once here, so arg, enter and leave skip all
// formatting for filtered frames. The handle becomes the first "ctx=" argument.
Frame::Frame(const char* source, int line, const char* name, const void* ctx, int priority) noexcept
    : _source(source), _line(line), _name(name), _ctx(ctx), _hasCtx(true), _priority(priority),
      _logging(tavcore::logPasses(priority))
{
    arg("ctx", ctx);
}

// _hasCtx starts false, so context() and the session accessors answer null until handle() supplies
// a handle.
Frame::Frame(const char* source, int line, const char* name, int priority) noexcept
    : _source(source), _line(line), _name(name), _ctx(nullptr), _hasCtx(false), _priority(priority),
      _logging(tavcore::logPasses(priority))
{
}

Frame& Frame::enter() noexcept
{
    // Idempotent because run calls enter again; a caller that called enter earlier still gets only
    // one entry line.
    if (_entered)
        return *this;
    _entered = true;
    // The Single form prints the arguments in its exit line instead, so it writes no entry line.
    if (_logging && _exit != ExitForm::Single) {
        // Logging failures are swallowed because the frame's methods are noexcept.
        try {
            tavcore::LogMessage("LibTavrel", _priority, _source, _line).log() << _name << "(" << _args << ")";
        } catch (...) {
        }
    }
    return *this;
}

// Maps the chosen Connect mode to its helper; run calls this only when the mode is not None.
bool Frame::ready() noexcept
{
    void* ctx = const_cast<void*>(_ctx);
    switch (_connect) {
    case Connect::None: return true;
    case Connect::Ensure: return _tavrel_ensure_connected(ctx);
    // Maybe ignores whether the open succeeded. A non-null handle lets the body run even if the
    // printer stayed closed.
    case Connect::Maybe:
        _tavrel_maybe_connected(ctx);
        return ctx != nullptr;
    case Connect::PrintSession: return _tavrel_ensure_print_session(ctx);
    case Connect::ScanSession: return _tavrel_ensure_scan_session(ctx);
    }
    // Reached only for a value outside the enumeration, which counts as not ready.
    return false;
}

Context* Frame::context() const noexcept
{
    return _hasCtx ? Context::fromHandle(const_cast<void*>(_ctx)) : nullptr;
}

Connection* Frame::connection() const noexcept
{
    const Context* c = context();
    return c ? c->connection() : nullptr;
}

ScanSession* Frame::scanSession() const noexcept
{
    const Context* c = context();
    return c ? c->scanSession() : nullptr;
}

PrintSession* Frame::printSession() const noexcept
{
    const Context* c = context();
    return c ? c->printSession() : nullptr;
}

// Only a result of exactly 0 is rewritten. For example, with ReadWarning, 0 logs the warning and
// becomes TAVREL_RC_EUNDEFINED, while 5 or -3 pass through unchanged.
int Frame::applyZeroRule(int result) noexcept
{
    if (result != 0 || _zero == ZeroResult::Keep)
        return result;
    try {
        if (_zero == ZeroResult::ReadWarning)
            TAV_LOG_WARN << _name << "(...) -> 0; Forcing value to be TAVREL_RC_EUNDEFINED";
        else
            TAV_LOG_ERROR << "Invalid return code for " << _name << ". Returning TAVREL_RC_EUNDEFINED instead";
    } catch (...) {
    }
    return TAVREL_RC_EUNDEFINED;
}

// run answers the returned _failure value (default TAVREL_RC_EINTERNAL), while runValue discards
// it and uses its fallback. A null what drops the ": reason" suffix.
int Frame::failed(const char* what) noexcept
{
    try {
        TAV_LOG_ERROR << _name << ": unexpected exception" << (what ? ": " : "") << (what ? what : "");
    } catch (...) {
    }
    return _failure;
}

void Frame::leave(int result) noexcept
{
    // Writes nothing when the level filters the frame or when no exit form was chosen.
    if (!_logging || _exit == ExitForm::None)
        return;
    try {
        auto s = tavcore::LogMessage("LibTavrel", _priority, _source, _line).log();
        s << _name;
        switch (_exit) {
        case ExitForm::None: break;
        case ExitForm::Result: s << "(...) => " << result; break;
        case ExitForm::ResultName: s << "(...) => " << result << " (" << tavrel_get_error_name(result) << ")"; break;
        case ExitForm::ResultNameOrOk:
            // For example, result 0 logs "name(...) => 0=OK", while -60 logs "=" followed by the
            // code's name.
            s << "(...) => " << result << "=" << (result == 0 ? "OK" : tavrel_get_error_name(result));
            break;
        case ExitForm::Arrow: s << "(...) -> " << result; break;
        case ExitForm::ArrowRc: s << "(...) -> rc=" << result; break;
        case ExitForm::Outputs:
            s << "(...) ";
            // Outputs are read after the body has run, so the values the body stored are shown. A
            // null output pointer prints as 0.
            for (int i = 0; i < _outputCount; ++i) {
                s << (i ? ", *" : "*") << _outputs[i].name << "=";
                _outputs[i].writeValue(s, _outputs[i].pointer);
            }
            s << " => " << result;
            break;
        case ExitForm::NameOutputs:
            s << "() => " << tavrel_get_error_name(result);
            for (int i = 0; i < _outputCount; ++i) {
                s << ", *" << _outputs[i].name << "=";
                _outputs[i].writeValue(s, _outputs[i].pointer);
            }
            break;
        // The arguments gathered by arg() appear here because enter skipped the entry line for
        // this form.
        case ExitForm::Single: s << "(" << _args << ") => " << result; break;
        case ExitForm::Returned: s << " returned " << tavrel_get_error_name(result) << " (" << result << ")"; break;
        case ExitForm::NameCode: s << "(...) => " << tavrel_get_error_name(result) << "(" << result << ")"; break;
        }
    } catch (...) {
    }
}

} // namespace tavrel

using tavrel::Context;
using tavrel::contextOf;

extern "C" const char* tavrel_version(void)
{
    return tavrel::kVersion;
}

// Only reports the state: true requires a context, a connection and an open one, and nothing is
// opened.
extern "C" bool _tavrel_is_connected(void* ctx)
{
    return tavrel::guarded(false, [&] {
        const Context* c = contextOf(ctx);
        return c && c->connection() && c->connection()->isOpen();
    });
}

// True whenever a context exists, whether or not open succeeds.
extern "C" bool _tavrel_maybe_connected(void* ctx)
{
    return tavrel::guarded(false, [&] {
        const Context* c = contextOf(ctx);
        if (!c)
            return false;
        if (tavrel::Connection* connection = c->connection(); connection && !connection->isOpen())
            connection->open(); // a printer that cannot be opened is still worth a try by the caller
        return true;
    });
}

// Opens only when the connection is not already open. A missing context or connection answers
// false.
extern "C" bool _tavrel_ensure_connected(void* ctx)
{
    return tavrel::guarded(false, [&] {
        const Context* c = contextOf(ctx);
        tavrel::Connection* connection = c ? c->connection() : nullptr;
        if (!connection)
            return false;
        return connection->isOpen() || connection->open();
    });
}

// The connection attempt may fail without affecting the result. An existing print session is
// reused, otherwise a new one is made, and the result is false only when both are null.
extern "C" bool _tavrel_ensure_print_session(void* ctx)
{
    return tavrel::guarded(false, [&] {
        Context* c = contextOf(ctx);
        if (!c)
            return false;
        _tavrel_maybe_connected(ctx);
        return c->printSession() != nullptr || c->renewPrintSession() != nullptr;
    });
}

// Unlike print sessions, a scan session needs an open connection. contextOf below cannot be null
// because the check has just succeeded.
extern "C" bool _tavrel_ensure_scan_session(void* ctx)
{
    return tavrel::guarded(false, [&] {
        if (!_tavrel_ensure_connected(ctx))
            return false;
        Context* c = contextOf(ctx);
        return c->scanSession() != nullptr || c->renewScanSession() != nullptr;
    });
}

// Does nothing, silently, when the printer cannot be connected or no print session exists.
extern "C" void _tavrel_print_sync_setting(void* ctx, tavsettings_key_e key)
{
    tavrel::guarded([&] {
        if (!_tavrel_ensure_connected(ctx))
            return;
        tavrel::PrintSession* session = contextOf(ctx)->printSession();
        if (!session)
            return;
        session->invalidate();
        tavrel::PrintSettings& settings = session->printSettings();
        // Settings never initialised are initialised before the tray is read
        // back: their first initialisation starts from scratch, so if it came
        // later (at the next use of the settings) it would wipe the value read.
        if (!settings.isInitialised())
            settings.init_auto();
        settings.sync(key);
    });
}

// Answers the matching GRwCard as a number, or -1 for a null or unrecognised name.
extern "C" int _tavrel_rw_card_by_name(const char* name)
{
    return tavrel::guarded(-1, [&] {
        if (!name)
            return -1;
        tavrel::GRwCard kind = tavrel::GRwCard_MBLACK;
        return tavrel::AllSettings::fromString(name, &kind) ? static_cast<int>(kind) : -1;
    });
}

// Not guarded, unlike its neighbours.
extern "C" void _tavrel_disable_tavprn_logs(void)
{
    tavprn_log_set_enabled(false);
}

// Answers -1 when there is no open connection or the context has no TavConnection, otherwise
// whatever ioInternalRead returns.
extern "C" int _tavrel_internal_read(void* ctx, char* buf, size_t bufSize, int timeout)
{
    return tavrel::guarded(-1, [&] {
        // The buffer is cast to const void* so the stream writes its address instead of reading it
        // as text.
        TAV_LOG_TRACE << "_tavrel_internal_read(ctx=" << ctx << ", buf=" << static_cast<const void*>(buf)
                      << ", buf_size=" << bufSize << ", timeout=" << timeout << ")";
        if (!_tavrel_ensure_connected(ctx))
            return -1;
        tavrel::TavConnection* connection = contextOf(ctx)->tavConnection();
        if (!connection)
            return -1;
        return connection->tavIo()->ioInternalRead(buf, bufSize, timeout);
    });
}

extern "C" int _tavrel_internal_write(void* ctx, const char* data, size_t size, int timeout)
{
    return tavrel::guarded(-1, [&] {
        TAV_LOG_TRACE << "_tavrel_internal_write(ctx=" << ctx << ", data=" << static_cast<const void*>(data)
                      << ", size=" << size << ", timeout=" << timeout << ")";
        if (!_tavrel_ensure_connected(ctx))
            return -1;
        tavrel::TavConnection* connection = contextOf(ctx)->tavConnection();
        if (!connection)
            return -1;
        return connection->tavIo()->ioInternalWrite(data, size, timeout);
    });
}

// The SettingsManager is allocated with new, and only the untyped pointer is handed back. An
// exception yields nullptr.
extern "C" void* _TavSettings_Create_From_Model(tavrel_model_e model)
{
    return tavrel::guarded(static_cast<void*>(nullptr), [&]() -> void* {
        TAV_LOG_DEBUG << "_TavSettings_Create_From_Model" << "(model=" << tavrel_get_model_name(model) << ")";
        auto* manager = new tavrel::SettingsManager();
        manager->Initialize(model);
        return manager;
    });
}

extern "C" bool _TavSettings_ApplyRibbonRules(void* settings)
{
    return tavrel::guarded(false, [&] {
        TAV_LOG_DEBUG << "_TavSettings_ApplyRibbonRules" << "(...)";
        // A null handle answers false without touching any manager.
        if (!settings)
            return false;
        return static_cast<tavrel::SettingsManager*>(settings)->ApplyRules(3);
    });
}

// Reads the connection's cached status without opening or querying the printer. The copy result is
// answered even when status is null, in which case nothing is copied.
extern "C" int _tavrel_statuscpy(void* ctx, tavrel_status_s* status)
{
    return tavrel::guarded(-1, [&] {
        TAV_LOG_TRACE << "_tavrel_statuscpy(ctx=" << ctx << ", status=" << status << ")";
        const Context* c = contextOf(ctx);
        tavrel::TavConnection* connection = c ? c->tavConnection() : nullptr;
        if (!connection)
            return -1;
        tavrel::TavHwStatus cached;
        const int result = connection->tavIo()->ioCopyCachedStatus(&cached);
        if (status)
            cached.copyTo(status);
        TAV_LOG_TRACE << "_tavrel_statuscpy(...) -> " << result;
        return result;
    });
}
