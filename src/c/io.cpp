// Exported functions that open and close a handle and carry raw traffic.
#include "tavrel/tavrel_io.h"

#include "logging/LogSite.h"
#include "src/com/Connection.h"
#include "src/com/Context.h"
#include "src/com/io/ConnectionIo.h"
#include "src/com/io/TavRedact.h"
#include "src/tavrel_p.h"

#include <algorithm>
#include <memory>
#include <string>

TAVREL_LOG_SOURCE("../../src/c/io")

using tavrel::Connect;
using tavrel::Connection;
using tavrel::Context;
using tavrel::ExitForm;
using tavrel::ZeroResult;

namespace {

// Appended to the debug entry lines of tavrel_open_with_mode and tavrel_open, so each logged open
// also carries the library's version string.
constexpr const char* kVersionText = " TAVREL_VERSION_STR=9.4.0.9022";
/// Bytes of a command dumped when trace lines are filtered.
constexpr std::size_t kTruncatedCommandDump = 8;

Context* contextOf(tavrel_t* ctx)
{
    return Context::fromHandle(ctx);
}

/// The transport of a handle's connection, or null.
tavrel::ConnectionIo* transportOf(tavrel_t* ctx)
{
    const Context* c = contextOf(ctx);
    // Yields null for a handle whose context or connection is null. The session-management and
    // HTTP accessors below turn that null into false, or into a no-op.
    return c && c->connection() ? c->connection()->io() : nullptr;
}

/// The family suffix of tavrel_open2 for a type ("" for an unknown type).
const char* familyText(tavrel_type_e type)
{
    // Each of the three known types maps to the family text put after type= in tavrel_open2. Any
    // other value leaves the switch and gets the empty string, which gives a query of type= with
    // no value.
    switch (type) {
    case TAVREL_TYPE_TAVREL: return "tavrel";
    case TAVREL_TYPE_KELVORA: return "kelvora";
    case TAVREL_TYPE_ANY: return "auto";
    }
    return "";
}

} // namespace

extern "C" tavrel_t* tavrel_open_with_mode(const char* name, tavrel_open_mode_e mode)
{
    // Runs under tavrel::guarded with null as its fallback. Null is also the result for a null
    // name and for a failed open.
    return tavrel::guarded(static_cast<tavrel_t*>(nullptr), [&]() -> tavrel_t* {
        TAV_LOG_DEBUG << "tavrel_open_with_mode(name=" << name << ", mode=" << static_cast<int>(mode) << ")"
                      << kVersionText;
        if (!name)
            return nullptr;
        // The unique_ptr owns the context until open succeeds, so a failed open deletes it here.
        // On success the context passes to the returned handle, and tavrel_close later deletes it
        // through contextOf.
        auto context = std::make_unique<Context>();
        if (!context->open(name, mode))
            return nullptr;
        return context.release()->handle();
    });
}

extern "C" tavrel_t* tavrel_open(const char* name)
{
    return tavrel::guarded(static_cast<tavrel_t*>(nullptr), [&] {
        TAV_LOG_DEBUG << "tavrel_open(name=" << name << ")" << kVersionText;
        // Delegates with TAVREL_OPEN_MODE_DEFAULT, so opening by this name writes two debug entry
        // lines: this one and tavrel_open_with_mode's.
        return tavrel_open_with_mode(name, TAVREL_OPEN_MODE_DEFAULT);
    });
}

extern "C" tavrel_t* tavrel_open2(const char* device, tavrel_type_e type)
{
    return tavrel::guarded(static_cast<tavrel_t*>(nullptr), [&]() -> tavrel_t* {
        TAV_LOG_DEBUG << "tavrel_open2(device=" << device << ", type=" << static_cast<int>(type) << ")";
        if (!device)
            return nullptr;
        // Works on a copy so the query can be extended. Example with TAVREL_TYPE_KELVORA: a name
        // that nameIsUri accepts and that has no query gains ?type=kelvora, while one that already
        // has a query gains &type=kelvora. A name containing type= anywhere, or one that nameIsUri
        // rejects, goes on unchanged.
        std::string name = device;
        // A printer (queue) name has no query: its model chooses the family.
        if (name.find("type=") == std::string::npos && Connection::nameIsUri(name))
            name += (name.find('?') == std::string::npos ? "?type=" : "&type=") + std::string(familyText(type));
        // Goes through tavrel_open, so the extended name is always opened in the default mode.
        return tavrel_open(name.c_str());
    });
}

extern "C" int tavrel_get_open_mode(tavrel_t* ctx, tavrel_open_mode_e* mode)
{
    if (!ctx || !mode)
        return TAVREL_RC_EPARAMS;
    *mode = TAVREL_OPEN_MODE_DEFAULT;
    // The output is preset to TAVREL_OPEN_MODE_DEFAULT before the frame runs, so the caller reads
    // that value whenever getOpenMode does not overwrite it. The frame logs it as an output on
    // exit.
    return TAVREL_FRAME(ctx)
        .arg("mode", tavrel::ptr(mode))
        .out("mode", mode)
        .exit(ExitForm::Outputs)
        .connect(Connect::None)
        .run([&](Connection& c) { return c.getOpenMode(mode); });
}

extern "C" void tavrel_close(tavrel_t* ctx)
{
    tavrel::guarded([&] {
        TAV_LOG_DEBUG << "tavrel_close(ctx=" << ctx << ")";
        // Deletes the context that tavrel_open_with_mode released into the handle. After this call
        // the handle points at freed memory and must not be passed to any other function.
        delete contextOf(ctx);
    });
}

extern "C" int tavrel_get_timeout(tavrel_t* ctx)
{
    if (!ctx)
        return TAVREL_RC_EPARAMS;
    // Not wrapped in guarded and writes no log line, unlike the setter. The null check must come
    // first because the context's time-out is read directly.
    return contextOf(ctx)->timeout();
}

extern "C" void tavrel_set_timeout(tavrel_t* ctx, int ms)
{
    tavrel::guarded([&] {
        TAV_LOG_DEBUG << "tavrel_set_timeout(ctx=" << ctx << ", ms=" << ms << ")";
        // A null handle makes this a logged no-op. The time-out is handed to setTimeout without a
        // range check.
        if (ctx)
            contextOf(ctx)->setTimeout(ms);
    });
}

extern "C" int tavrel_readt(tavrel_t* ctx, char* data, size_t maxSize, int timeout)
{
    // Rejects a null handle, a null buffer or a zero-size buffer before any frame line is written.
    if (!ctx || !data || maxSize == 0)
        return TAVREL_RC_EPARAMS;
    // ZeroResult::ReadWarning makes a zero result from Connection::read go through the frame's
    // read-warning case.
    return TAVREL_FRAME(ctx)
        .arg("data", tavrel::ptr(data))
        .arg("maxSize", maxSize)
        .arg("timeout", timeout)
        .exit(ExitForm::Arrow)
        .zero(ZeroResult::ReadWarning)
        .run([&](Connection& c) { return c.read(data, maxSize, timeout); });
}

extern "C" int tavrel_read(tavrel_t* ctx, char* data, size_t maxSize)
{
    if (!ctx)
        return TAVREL_RC_EPARAMS;
    // Uses the handle's stored time-out. The null-handle check must come first because contextOf's
    // result is dereferenced; the buffer checks are left to tavrel_readt.
    return tavrel_readt(ctx, data, maxSize, contextOf(ctx)->timeout());
}

extern "C" int tavrel_writet(tavrel_t* ctx, const char* data, size_t size, int timeout)
{
    if (!ctx || !data || size == 0)
        return TAVREL_RC_EPARAMS;
    tavrel::Frame frame = TAVREL_FRAME(ctx);
    // The entry line is written explicitly here so that it comes before the data dump below.
    frame.arg("data", tavrel::ptr(data)).arg("size", size).arg("timeout", timeout).exit(ExitForm::Arrow).enter();
    // The payload is dumped only when level-8 messages pass, and in its own guarded call, after
    // which frame.run performs the write.
    if (tavcore::logPasses(8)) {
        tavrel::guarded([&] {
            tavrel::redact::dump(tavcore::LogMessage("LibTavrel", 8, kLogSource, __LINE__), "tavrel_writet: data=", data,
                                 size);
        });
    }
    return frame.run([&](Connection& c) { return c.write(data, size, timeout); });
}

extern "C" int tavrel_write(tavrel_t* ctx, const char* data, size_t size)
{
    if (!ctx)
        return TAVREL_RC_EPARAMS;
    return tavrel_writet(ctx, data, size, contextOf(ctx)->timeout());
}

extern "C" int tavrel_commandt(tavrel_t* ctx, const char* cmd, size_t cmdSize, char* reply, size_t replyMaxSize,
                               int timeout)
{
    if (!ctx || !cmd || !reply || cmdSize == 0 || replyMaxSize == 0)
        return TAVREL_RC_EPARAMS;
    tavrel::Frame frame = TAVREL_FRAME(ctx);
    frame.arg("cmd", tavrel::ptr(cmd))
        .arg("cmdSize", cmdSize)
        .arg("reply", tavrel::ptr(reply))
        .arg("replyMaxSize", replyMaxSize)
        .arg("timeout", timeout)
        .exit(ExitForm::Result)
        .zero(ZeroResult::CommandError)
        .enter();
    // When the frame logs, the command is dumped at level 7. Below log level 8 only the first
    // kTruncatedCommandDump bytes are shown: a 20-byte command dumps 8 bytes, while a 5-byte one
    // dumps all 5.
    if (frame.logging()) {
        tavrel::guarded([&] {
            const tavcore::LogMessage at("LibTavrel", 7, kLogSource, __LINE__);
            // The log fetched with an empty name decides, by its level, between the truncated dump
            // and the full dump.
            if (tavcore::Log::get(std::string())->level() < 8)
                tavrel::redact::dump(at, "tavrel_commandt: (truncated) cmd=", cmd,
                                     std::min(cmdSize, kTruncatedCommandDump));
            else
                tavrel::redact::dump(at, "tavrel_commandt: cmd=", cmd, cmdSize);
        });
    }
    // A zero return from sendCommand falls under the ZeroResult::CommandError case set above.
    return frame.run([&](Connection& c) { return c.sendCommand(cmd, cmdSize, reply, replyMaxSize, timeout); });
}

extern "C" int tavrel_command(tavrel_t* ctx, const char* cmd, size_t cmdSize, char* reply, size_t replyMaxSize)
{
    if (!ctx)
        return TAVREL_RC_EPARAMS;
    // Uses the handle's stored time-out. The null check guards the contextOf dereference, and the
    // other argument checks are left to tavrel_commandt.
    return tavrel_commandt(ctx, cmd, cmdSize, reply, replyMaxSize, contextOf(ctx)->timeout());
}

extern "C" int tavrel_reserve(tavrel_t* ctx, int session, int waitMs)
{
    if (!ctx)
        return TAVREL_RC_EPARAMS;
    // session is cut to unsigned short before reservePrinter, so 70000 arrives as 4464 and -1 as
    // 65535.
    return TAVREL_FRAME(ctx)
        .arg("session", session)
        .arg("waitMs", waitMs)
        .exit(ExitForm::Result)
        .run([&](Connection& c) { return c.reservePrinter(static_cast<unsigned short>(session), waitMs, false); });
}

extern "C" int tavrel_release(tavrel_t* ctx)
{
    if (!ctx)
        return TAVREL_RC_EPARAMS;
    return TAVREL_FRAME(ctx).exit(ExitForm::Single).run([](Connection& c) { return c.releasePrinter(false); });
}

extern "C" int tavrel_reset(tavrel_t* ctx, int timeout, char* timeouted)
{
    if (!ctx)
        return TAVREL_RC_EPARAMS;
    return TAVREL_FRAME(ctx)
        .arg("timeout", timeout)
        .arg("timeouted", tavrel::ptr(timeouted))
        .run([&](Connection& c) {
            // resetPrinter reports success as true. On failure, a timeouted flag that is given and
            // equal to 1 makes the result TAVREL_RC_ETIMEOUT; otherwise it is
            // TAVREL_RC_EUNDEFINED. A null timeouted can therefore only yield EUNDEFINED.
            if (c.resetPrinter(false, timeout, timeouted))
                return TAVREL_RC_OK;
            return timeouted && *timeouted == 1 ? TAVREL_RC_ETIMEOUT : TAVREL_RC_EUNDEFINED;
        });
}

extern "C" int tavrel_get_error_management(tavrel_t* ctx, tavrel_error_management_e* em)
{
    if (!ctx || !em)
        return TAVREL_RC_EPARAMS;
    tavrel::Frame frame = TAVREL_FRAME(ctx);
    // The entry is logged first. The output is then preset to -1, so a query that does not write
    // it leaves -1 for the caller. The body takes the Context in order to pass the handle's
    // time-out along.
    frame.arg("em", tavrel::ptr(em)).out("em", em).exit(ExitForm::Outputs).enter();
    *em = static_cast<tavrel_error_management_e>(-1);
    return frame.run([&](Context& c) { return c.connection()->getErrorManagement(em, c.timeout()); });
}

extern "C" int tavrel_set_error_management(tavrel_t* ctx, tavrel_error_management_e em)
{
    if (!ctx)
        return TAVREL_RC_EPARAMS;
    // Takes the Context rather than the Connection so it can hand the handle's time-out to
    // setErrorManagement.
    return TAVREL_FRAME(ctx).arg("em", em).exit(ExitForm::Result).run([&](Context& c) {
        return c.connection()->setErrorManagement(em, c.timeout());
    });
}

extern "C" int tavrel_clear_mechanical_errors(tavrel_t* ctx)
{
    if (!ctx)
        return TAVREL_RC_EPARAMS;
    // The boolean from clearPrinterErrors becomes TAVREL_RC_OK or TAVREL_RC_EUNDEFINED.
    return TAVREL_FRAME(ctx).run(
        [](Connection& c) { return c.clearPrinterErrors() ? TAVREL_RC_OK : TAVREL_RC_EUNDEFINED; });
}

extern "C" bool tavrel_get_session_management(tavrel_t* ctx)
{
    // No frame is used here. A null handle or a missing transport reads as false.
    return tavrel::guarded(false, [&] {
        const tavrel::ConnectionIo* io = transportOf(ctx);
        return io && io->ioIsSessionManagementOn();
    });
}

extern "C" void tavrel_set_session_management(tavrel_t* ctx, bool on)
{
    tavrel::guarded([&] {
        TAV_LOG_DEBUG << "tavrel_set_session_management(ctx=" << ctx << ", on=" << on << ")";
        // Without a transport the setting is dropped, and only the debug line remains.
        if (tavrel::ConnectionIo* io = transportOf(ctx))
            io->ioSetSessionManagementOn(on);
    });
}

extern "C" int tavrel_login(tavrel_t* ctx, const char* username, const char* password)
{
    if (!ctx)
        return TAVREL_RC_EPARAMS;
    // The password reaches the frame only as tavrel::hidden, so its text is never logged; the
    // username is logged as given.
    return TAVREL_FRAME(ctx)
        .arg("username", username)
        .arg("passsword", tavrel::hidden)
        .exit(ExitForm::Result)
        .run([&](Connection& c) { return c.login(username, password); });
}

extern "C" int tavrel_logout(tavrel_t* ctx)
{
    if (!ctx)
        return TAVREL_RC_EPARAMS;
    return TAVREL_FRAME(ctx).run([](Connection& c) { return c.logout(); });
}

extern "C" bool tavrel_http_get_allow_unsafe(tavrel_t* ctx)
{
    // Same shape as the session-management getter: false without a transport.
    return tavrel::guarded(false, [&] {
        const tavrel::ConnectionIo* io = transportOf(ctx);
        return io && io->ioGetAllowUnsafe();
    });
}

extern "C" void tavrel_http_set_allow_unsafe(tavrel_t* ctx, bool allow)
{
    tavrel::guarded([&] {
        TAV_LOG_DEBUG << "tavrel_http_set_allow_unsafe(ctx=" << ctx << ", allow=" << allow << ")";
        // Ignored when there is no transport.
        if (tavrel::ConnectionIo* io = transportOf(ctx))
            io->ioSetAllowUnsafe(allow);
    });
}

extern "C" bool tavrel_http_get_allow_unchecked_cert(tavrel_t* ctx)
{
    return tavrel::guarded(false, [&] {
        const tavrel::ConnectionIo* io = transportOf(ctx);
        return io && io->ioGetAllowUncheckedCert();
    });
}

extern "C" void tavrel_http_set_allow_unchecked_cert(tavrel_t* ctx, bool allow)
{
    tavrel::guarded([&] {
        TAV_LOG_DEBUG << "tavrel_http_set_allow_unchecked_cert(ctx=" << ctx << ", allow=" << allow << ")";
        if (tavrel::ConnectionIo* io = transportOf(ctx))
            io->ioSetAllowUncheckedCert(allow);
    });
}

extern "C" int tavrel_firmware_updatet(tavrel_t* ctx, const char* path, int timeout)
{
    tavrel::Frame frame = TAVREL_FRAME(ctx);
    // The entry line is written before the parameter check, so a call with a null handle or path
    // is still logged. Connect::Maybe is asked of the frame here and in tavrel_firmware_updatebt.
    frame.arg("path", path).arg("timeout", timeout).exit(ExitForm::Arrow).connect(Connect::Maybe).enter();
    if (!ctx || !path)
        return TAVREL_RC_EPARAMS;
    // The path is copied into a std::string for the string overload of firmwareUpdate.
    return frame.run([&](Connection& c) { return c.firmwareUpdate(std::string(path), timeout); });
}

extern "C" int tavrel_firmware_update(tavrel_t* ctx, const char* path)
{
    // Passes 0 as the time-out, not the handle's stored time-out as tavrel_read and tavrel_write
    // do.
    return tavrel_firmware_updatet(ctx, path, 0);
}

extern "C" int tavrel_firmware_updatebt(tavrel_t* ctx, const char* data, size_t size, int timeout)
{
    tavrel::Frame frame = TAVREL_FRAME(ctx);
    frame.arg("data", tavrel::ptr(data))
        .arg("size", size)
        .arg("timeout", timeout)
        .exit(ExitForm::Arrow)
        .connect(Connect::Maybe)
        .enter();
    // A null buffer is accepted only with size 0, which goes on to firmwareUpdate with a size of
    // 0.
    if (!ctx || (!data && size > 0))
        return TAVREL_RC_EPARAMS;
    return frame.run([&](Connection& c) { return c.firmwareUpdate(data, size, timeout); });
}

extern "C" int tavrel_firmware_updateb(tavrel_t* ctx, const char* data, size_t size)
{
    // Like tavrel_firmware_update, this passes 0 rather than the handle's time-out.
    return tavrel_firmware_updatebt(ctx, data, size, 0);
}
