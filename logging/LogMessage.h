// Log records: a record's address, streamed records and formatted records.
#pragma once

#include "logging/Log.h"

#include <Poco/Any.h>

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace tavcore {

// Where a record goes: the logger, its priority, and the source file and line passed on to
// Log::log. A null logger makes a LogStream emit nothing.
struct LogContext {
    Log* logger = nullptr;
    Poco::Message::Priority priority = Poco::Message::PRIO_INFORMATION;
    const char* file = "";
    int line = 0;
};

/// A record built statement by statement; emitted when destroyed.
class LogStream {
public:
    explicit LogStream(const LogContext& context);
    // Sends the collected text when the stream goes away; for the temporary that LogMessage::log()
    // returns, that is the end of the statement.
    virtual ~LogStream();
    LogStream(const LogStream&) = delete;
    LogStream& operator=(const LogStream&) = delete;

    LogStream& operator<<(bool v);
    LogStream& operator<<(char v);
    LogStream& operator<<(short v);
    LogStream& operator<<(unsigned short v);
    LogStream& operator<<(int v);
    LogStream& operator<<(unsigned int v);
    LogStream& operator<<(long v);
    LogStream& operator<<(unsigned long v);
    // Written through the long and unsigned long overloads.
    LogStream& operator<<(long long v) { return *this << static_cast<long>(v); }
    LogStream& operator<<(unsigned long long v) { return *this << static_cast<unsigned long>(v); }
    LogStream& operator<<(float v);
    LogStream& operator<<(double v);
    LogStream& operator<<(const char* v);
    LogStream& operator<<(const std::string& v);
    LogStream& operator<<(const std::string* v);
    LogStream& operator<<(const void* v);
    LogStream& operator<<(void* v) { return *this << static_cast<const void*>(v); }
    LogStream& operator<<(char* v) { return *this << static_cast<const char*>(v); }
    // Any other object pointer is written as an address.
    template <typename T>
        requires(!std::is_same_v<std::remove_cv_t<T>, char> && !std::is_same_v<std::remove_cv_t<T>, std::string> &&
                 !std::is_void_v<T>)
    LogStream& operator<<(T* v)
    {
        // Pointers to char, std::string and void are excluded so that their own overloads above
        // handle them, strings as text and not as addresses.
        return *this << static_cast<const void*>(v);
    }

    const std::string& text() const { return _text; }

private:
    // Copied from the LogContext it is given, so the stream does not depend on the LogMessage that
    // created it.
    LogContext _context;
    std::string _text;
};

class LogMessage : public LogContext {
public:
    using Arg = Poco::Any;

    LogMessage(const char* component, int priority, const char* file, int line);

    LogStream log() const;

    // Each argument is turned into a Poco::Any in order, then the format and the captured values
    // go to _format and the result goes to the logger in one call.
    template <typename... Args>
    void log(const char* format, Args&&... args) const
    {
        std::vector<Arg> captured;
        captured.reserve(sizeof...(args));
        (captured.push_back(capture(std::forward<Args>(args))), ...);
        logger->log(priority, file, line, _format(format, captured));
    }

    void dump(const char* label, const void* data, std::size_t length) const;

    static std::string _format(const char* format, const std::vector<Arg>& args);

private:
    // C strings are stored as std::string, a null one as "(NULL)", so the Any holds text rather
    // than a pointer.
    static Arg capture(const char* v) { return std::string(v ? v : "(NULL)"); }
    static Arg capture(char* v) { return capture(static_cast<const char*>(v)); }
    static Arg capture(const std::string& v) { return v; }
    // Any other value is stored by copy in the Any.
    template <typename T>
    static Arg capture(const T& v)
    {
        return v;
    }
};

} // namespace tavcore
