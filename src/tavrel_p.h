// The frame every exported function runs in, and the private helpers it is
// built from.
//
// An exported function checks its pointer and size arguments itself (-6, no
// log line), then hands everything else to one Frame:
//
//     extern "C" int tavrel_reserve(tavrel_t* ctx, int session, int waitMs)
//     {
//         if (!ctx)
//             return TAVREL_RC_EPARAMS;
//         return TAVREL_FRAME(ctx)
//             .arg("session", session)
//             .arg("waitMs", waitMs)
//             .exit(tavrel::ExitForm::Result)
//             .run([&](tavrel::Connection& c) { return c.reservePrinter(session, waitMs, false); });
//     }
//
// The frame writes the entry line (the function's name, "(ctx=..., name=value,
// ...)"), presets the result to -60, makes sure the connection is open (or
// not, per `connect`), calls the body, applies the zero-length rule, writes
// the exit line in the chosen form, and turns any exception into the failure
// result. Nothing is formatted when the log level filters the lines.
//
// The print and scan functions log first and check their pointers after the
// entry line (`require`); their frame makes sure a session exists (`connect`),
// answers the function's own no-session result (`preset`) and hands the
// session (a `tavrel::ScanSession&` or a `tavrel::PrintSession&`) to the body:
//
//     return TAVREL_FRAME(ctx)
//         .arg("path", path)
//         .connect(tavrel::Connect::ScanSession)
//         .preset(TAVREL_RC_EUNDEFINED)
//         .require(path != nullptr)
//         .run([&](tavrel::ScanSession& s) { return s.saveImage(kind, path) ? 0 : -1; });
//
// A function whose result is no return code runs its body with `runValue`
// (a text, a truth value) or `runVoid` (no result): no exit line, and the
// given fallback where `run` answers the preset.
//
// Argument values are written as the logging stream writes them: text for
// `const char*` (use `tavrel::ptr(p)` for buffers, which must be written as
// addresses), addresses for other pointers, numbers in decimal, enumerations
// as their numbers, `tavrel::hidden` as "<hidden>".
#pragma once

#include "logging/LogSite.h"
#include "tavrel/tavrel_device.h"
#include "tavrel/tavrel_io.h"
#include "tavrel/tavrel_rc.h"
#include "tavrel/tavrel_settings.h"

#include <cstddef>
#include <cstring>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

TAVREL_BEGIN_DECLS

/* Private helpers (exported, not part of the public headers). The context
 * handle is passed as an untyped pointer. */
TAVREL_API bool _tavrel_is_connected(void* ctx);
TAVREL_API bool _tavrel_maybe_connected(void* ctx);
TAVREL_API bool _tavrel_ensure_connected(void* ctx);
TAVREL_API bool _tavrel_ensure_print_session(void* ctx);
TAVREL_API bool _tavrel_ensure_scan_session(void* ctx);
TAVREL_API void _tavrel_print_sync_setting(void* ctx, tavsettings_key_e key);
TAVREL_API int _tavrel_rw_card_by_name(const char* name);
TAVREL_API void _tavrel_disable_tavprn_logs(void);
TAVREL_API int _tavrel_internal_read(void* ctx, char* buf, size_t bufSize, int timeout);
TAVREL_API int _tavrel_internal_write(void* ctx, const char* data, size_t size, int timeout);
TAVREL_API void* _TavSettings_Create_From_Model(tavrel_model_e model);
TAVREL_API bool _TavSettings_ApplyRibbonRules(void* settings);
TAVREL_API int _tavrel_statuscpy(void* ctx, tavrel_status_s* status);

TAVREL_END_DECLS

namespace tavrel {

class Connection;
class Context;
class PrintSession;
class ScanSession;

/// The exit line of a frame.
enum class ExitForm {
    None,           ///< no exit line
    Result,         ///< 1: name "(...) => " result
    ResultName,     ///< 2: name "(...) => " result " (" code name ")"
    ResultNameOrOk, ///< 3: name "(...) => " result "=" code name, "OK" for 0
    Arrow,          ///< 4: name "(...) -> " result
    ArrowRc,        ///< 5: name "(...) -> rc=" result
    Outputs,        ///< 6: name "(...) " "*out=value"... " => " result
    NameOutputs,    ///< 7: name "() => " code name ", *out=value"...
    Single,         ///< 8: no entry line; one line after the call: name "(args) => " result
    Returned,       ///< name " returned " code name " (" result ")"
    NameCode,       ///< name "(...) => " code name "(" result ")"
};

/// How the frame gets the printer ready before the call.
enum class Connect {
    None,         ///< the body runs as it is (no connection needed)
    Ensure,       ///< `_tavrel_ensure_connected`; when it fails the result stays the preset
    Maybe,        ///< `_tavrel_maybe_connected`; the body runs whatever the outcome
    PrintSession, ///< `_tavrel_ensure_print_session`; when it fails the result stays the preset
    ScanSession,  ///< `_tavrel_ensure_scan_session`; when it fails the result stays the preset
};

/// What a result of 0 becomes (raw reads and commands must never answer 0).
enum class ZeroResult {
    Keep,
    ReadWarning,  ///< warning "<name>(...) -> 0; Forcing value to be TAVREL_RC_EUNDEFINED", -1
    CommandError, ///< error "Invalid return code for <name>. Returning TAVREL_RC_EUNDEFINED instead", -1
};

/// An argument written as an address (buffers, output pointers).
struct AsPointer {
    const void* p;
};
inline AsPointer ptr(const void* p)
{
    return AsPointer{p};
}

/// An argument never written (passwords): "<hidden>".
struct Hidden {};
inline constexpr Hidden hidden{};

namespace frame {

/// Writes one value as the frame writes arguments.
template <typename T>
void write(tavcore::LogStream& s, const T& value)
{
    if constexpr (std::is_same_v<T, AsPointer>) {
        s << value.p;
    } else if constexpr (std::is_same_v<T, Hidden>) {
        s << "<hidden>";
    } else if constexpr (std::is_enum_v<T>) {
        // The public enumerations are C's: int-sized, written as signed numbers.
        if constexpr (sizeof(T) <= sizeof(int))
            s << static_cast<int>(value);
        else
            s << static_cast<long long>(value);
    } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
        s << static_cast<const void*>(nullptr);
    } else {
        s << value;
    }
}

/// An output argument shown by exit forms 6 and 7 (its value after the call).
struct Output {
    const char* name = nullptr;
    const void* pointer = nullptr;
    void (*writeValue)(tavcore::LogStream&, const void*) = nullptr;
};

template <typename T>
void writePointee(tavcore::LogStream& s, const void* p)
{
    if (p)
        write(s, *static_cast<const T*>(p));
    else
        s << 0;
}

} // namespace frame

class Frame {
public:
    /// A frame on a context handle: the entry line starts with "ctx=".
    Frame(const char* source, int line, const char* name, const void* ctx, int priority = 7) noexcept;
    /// A frame without a context handle.
    Frame(const char* source, int line, const char* name, int priority = 7) noexcept;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    /// One more "name=value" of the entry line.
    template <typename T>
    Frame& arg(const char* name, const T& value) noexcept
    {
        if (_logging) {
            try {
                tavcore::LogStream s(tavcore::LogContext{});
                s << (_argCount++ ? ", " : "") << name << "=";
                frame::write(s, value);
                _args += s.text();
            } catch (...) {
            }
        }
        return *this;
    }

    /// An output argument shown by exit forms 6 and 7.
    template <typename T>
    Frame& out(const char* name, const T* pointer) noexcept
    {
        if (_outputCount < kMaxOutputs)
            _outputs[_outputCount++] = frame::Output{name, pointer, &frame::writePointee<T>};
        return *this;
    }

    Frame& exit(ExitForm form) noexcept
    {
        _exit = form;
        return *this;
    }
    Frame& connect(Connect how) noexcept
    {
        _connect = how;
        return *this;
    }
    /// The result before the call (default -60, TAVREL_RC_PRINTER_ENOCOM).
    Frame& preset(int result) noexcept
    {
        _preset = result;
        return *this;
    }
    /// The result when the body throws (default -2, TAVREL_RC_EINTERNAL).
    Frame& failure(int result) noexcept
    {
        _failure = result;
        return *this;
    }
    Frame& zero(ZeroResult rule) noexcept
    {
        _zero = rule;
        return *this;
    }
    /// The context handle of a frame whose entry line does not show it.
    Frame& handle(const void* ctx) noexcept
    {
        _ctx = ctx;
        _hasCtx = true;
        return *this;
    }
    /// An argument check made after the entry line: when one fails, the
    /// printer and the session are left alone and the result is the preset.
    Frame& require(bool valid) noexcept
    {
        _valid = _valid && valid;
        return *this;
    }

    /// Writes the entry line now (otherwise `run` writes it first).
    Frame& enter() noexcept;
    /// Whether the frame's lines pass the log level.
    bool logging() const { return _logging; }
    const char* name() const { return _name; }
    const char* source() const { return _source; }
    int priority() const { return _priority; }

    /// Runs the frame around `body` and answers the function's result. The
    /// body takes a `tavrel::Connection&`, a `tavrel::Context&`, the
    /// context's `tavrel::ScanSession&` or `tavrel::PrintSession&`, or nothing.
    template <typename F>
    int run(F&& body) noexcept
    {
        enter();
        int result = _preset;
        try {
            if (_valid && (_connect == Connect::None || ready())) {
                invoke(body, result);
                result = applyZeroRule(result);
            }
        } catch (const std::exception& e) {
            result = failed(e.what());
        } catch (...) {
            result = failed(nullptr);
        }
        leave(result);
        return result;
    }

    /// The same for a function whose result is no return code: answers the
    /// body's value, or `fallback` when the arguments, the connection or the
    /// session are missing or the body throws; no exit line.
    template <typename R, typename F>
    R runValue(R fallback, F&& body) noexcept
    {
        enter();
        R result = fallback;
        try {
            if (_valid && (_connect == Connect::None || ready()))
                invoke(body, result);
        } catch (const std::exception& e) {
            failed(e.what());
            result = fallback;
        } catch (...) {
            failed(nullptr);
            result = fallback;
        }
        return result;
    }

    /// The same for a function without result.
    template <typename F>
    void runVoid(F&& body) noexcept
    {
        runValue(0, body);
    }

private:
    static constexpr int kMaxOutputs = 2;

    /// Calls the body with what it takes (nothing when that is missing) and
    /// stores its value, when it has one, in `result`.
    template <typename F, typename R>
    void invoke(F& body, R& result)
    {
        if constexpr (std::is_invocable_v<F&, Connection&>) {
            if (Connection* c = connection())
                store(result, body, *c);
        } else if constexpr (std::is_invocable_v<F&, ScanSession&>) {
            if (ScanSession* s = scanSession())
                store(result, body, *s);
        } else if constexpr (std::is_invocable_v<F&, PrintSession&>) {
            if (PrintSession* s = printSession())
                store(result, body, *s);
        } else if constexpr (std::is_invocable_v<F&, Context&>) {
            if (Context* c = context())
                store(result, body, *c);
        } else if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            body();
        } else {
            result = body();
        }
    }
    template <typename R, typename F, typename A>
    static void store(R& result, F& body, A& argument)
    {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, A&>>)
            body(argument);
        else
            result = static_cast<R>(body(argument));
    }

    bool ready() noexcept;
    Context* context() const noexcept;
    Connection* connection() const noexcept;
    ScanSession* scanSession() const noexcept;
    PrintSession* printSession() const noexcept;
    int applyZeroRule(int result) noexcept;
    int failed(const char* what) noexcept;
    void leave(int result) noexcept;

    const char* _source;
    int _line;
    const char* _name;
    const void* _ctx;
    bool _hasCtx;
    int _priority;
    bool _logging;
    bool _entered = false;
    bool _valid = true;
    int _argCount = 0;
    std::string _args;
    ExitForm _exit = ExitForm::None;
    Connect _connect = Connect::Ensure;
    ZeroResult _zero = ZeroResult::Keep;
    int _preset = TAVREL_RC_PRINTER_ENOCOM;
    int _failure = TAVREL_RC_EINTERNAL;
    frame::Output _outputs[kMaxOutputs];
    int _outputCount = 0;
};

/// Runs `body` and answers its result, or `fallback` when it throws: for the
/// exported functions that have no frame of their own (getters, setters).
template <typename R, typename F>
R guarded(R fallback, F&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

/// The same for a body without result.
template <typename F>
void guarded(F&& body) noexcept
{
    try {
        body();
    } catch (...) {
    }
}

/// Copies at most N - 1 bytes of `text` into a fixed-size field of an
/// exported structure and terminates it.
template <std::size_t N>
void copyText(char (&field)[N], const std::string& text)
{
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

/// The same for a C string; null copies as "".
template <std::size_t N>
void copyText(char (&field)[N], const char* text)
{
    copyText(field, std::string(text ? text : ""));
}

} // namespace tavrel

/// A frame named after the enclosing exported function, logging at debug
/// level from this source file; pass the context handle when there is one.
#define TAVREL_FRAME(...) ::tavrel::Frame(kLogSource, __LINE__, __func__ __VA_OPT__(, ) __VA_ARGS__)
/// The same at trace level.
#define TAVREL_FRAME_TRACE(ctx) ::tavrel::Frame(kLogSource, __LINE__, __func__, ctx, 8)
