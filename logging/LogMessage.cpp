/*
 * Builds log records and hands each to the Log named by its component. A LogStream collects text
 * from each << into a string and sends it to its logger when destroyed. LogMessage fixes the
 * logger, priority and source position once, then either opens such a stream or formats its
 * arguments through Poco::format. Numbers and pointers are printed through snprintf into fixed
 * buffers, and libLog gives the library's own logger.
 */
#include "logging/LogMessage.h"

#include <Poco/Format.h>

#include <cctype>
#include <cstdio>

namespace tavcore {

namespace {

// Appends what snprintf writes into a 64-byte buffer; when the text would be longer, n is its full
// length, so only the 63 characters that fit are kept.
template <typename... A>
void appendf(std::string& out, const char* fmt, A... a)
{
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, fmt, a...);
    if (n > 0)
        out.append(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
}

} // namespace

LogStream::LogStream(const LogContext& context) : _context(context) {}

LogStream::~LogStream()
{
    if (!_context.logger)
        return;
    // The record stops at the first NUL byte, so text streamed with an embedded NUL is cut there.
    const std::size_t nul = _text.find('\0');
    // An exception leaving a destructor would end the process, so any failure of the logger is
    // dropped.
    try {
        _context.logger->log(_context.priority, _context.file, _context.line,
                             nul == std::string::npos ? _text : _text.substr(0, nul));
    } catch (...) {
    }
}

LogStream& LogStream::operator<<(bool v)
{
    _text += v ? "true" : "false";
    return *this;
}

LogStream& LogStream::operator<<(char v)
{
    // Non-printable characters, control bytes included, are shown as '.'.
    _text += std::isprint(static_cast<unsigned char>(v)) ? v : '.';
    return *this;
}

LogStream& LogStream::operator<<(short v)
{
    appendf(_text, "%d", static_cast<int>(v));
    return *this;
}

LogStream& LogStream::operator<<(unsigned short v)
{
    appendf(_text, "%d", static_cast<int>(v));
    return *this;
}

LogStream& LogStream::operator<<(int v)
{
    appendf(_text, "%d", v);
    return *this;
}

LogStream& LogStream::operator<<(unsigned int v)
{
    appendf(_text, "%u", v);
    return *this;
}

LogStream& LogStream::operator<<(long v)
{
    appendf(_text, "%ld", v);
    return *this;
}

LogStream& LogStream::operator<<(unsigned long v)
{
    appendf(_text, "%lu", v);
    return *this;
}

LogStream& LogStream::operator<<(float v)
{
    return *this << static_cast<double>(v);
}

LogStream& LogStream::operator<<(double v)
{
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, "%f", v);
    if (n > 0)
        _text.append(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
    return *this;
}

LogStream& LogStream::operator<<(const char* v)
{
    _text += v ? v : "(NULL)";
    return *this;
}

LogStream& LogStream::operator<<(const std::string& v)
{
    _text += v;
    return *this;
}

LogStream& LogStream::operator<<(const std::string* v)
{
    if (v)
        _text += *v;
    else
        _text += "(NULL)";
    return *this;
}

LogStream& LogStream::operator<<(const void* v)
{
    // Printed as 0x followed by 16 upper-case hex digits, zero padded.
    appendf(_text, "0x%016lX", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(v)));
    return *this;
}

LogMessage::LogMessage(const char* component, int prio, const char* sourceFile, int sourceLine)
{
    // A null component selects the root logger, whose name is empty.
    logger = Log::get(component ? component : "");
    priority = static_cast<Poco::Message::Priority>(prio);
    file = sourceFile;
    line = sourceLine;
}

LogStream LogMessage::log() const
{
    return LogStream(*this);
}

void LogMessage::dump(const char* label, const void* data, std::size_t length) const
{
    logger->dump(priority, file, line, label, data, length);
}

std::string LogMessage::_format(const char* format, const std::vector<Arg>& args)
{
    std::string result;
    try {
        Poco::format(result, format ? format : "", args);
    } catch (...) {
        // When Poco::format throws, the record is the format text as it stands.
        result = format ? format : "";
    }
    return result;
}

} // namespace tavcore

namespace tavcore {

Log* libLog()
{
    // Loggers live until exit, so the pointer stays valid once created.
    static Log* const log = Log::get("LibTavrel");
    return log;
}

} // namespace tavcore
