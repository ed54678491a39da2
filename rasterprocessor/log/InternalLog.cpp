/*
 * Implements the internal log's switches and its line output. A line first passes the level
 * filter. Unless enable or disable ran earlier, the first passing line sets the on/off switch from
 * the configuration key through getDebugValue, which also calls lookForLogFile to choose the log
 * file or standard error. printLine builds a format from prefix, tag, the caller's text and CR LF,
 * formats it into a fixed wide buffer and hands it to writeLine. writeLine converts it to UTF-8
 * and appends it to the log file or falls back to standard error.
 */
#include "rasterprocessor/log/InternalLog.h"

#include "src/utils/FileUtils.h"
#include "tavrel/tavrel_prn.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace tavprn::log {

// Each prefix is exactly nine wide characters; printLine copies nine from whichever entry the
// level picks, so an entry must keep that width.
const wchar_t* const logTypeMap[5] = {L"TRACE:   ", L"DEBUG:   ", L"INFO:    ", L"WARNING: ", L"ERROR:   "};

std::atomic<int> InternalLog::logLevel{Debug};
std::atomic<bool> InternalLog::isEnable{false};
std::atomic<bool> InternalLog::firstCall{true};
std::atomic<bool> InternalLog::isConsoleOn{false};
std::atomic<bool> InternalLog::fileOutput{false};

namespace {

constexpr wchar_t kTag[] = L"[TAVPRN] ";

// Appends the UTF-8 form of `c` (a code point outside Unicode becomes '?').
char* putUtf8(char* out, wchar_t wc)
{
    // Widening through unsigned long turns a negative wchar_t, where wchar_t is signed, into a
    // huge number, which falls to '?' together with surrogates (0xD800 to 0xDFFF) and values from
    // 0x110000 up.
    const auto c = static_cast<unsigned long>(wc);
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000 && (c < 0xD800 || c > 0xDFFF)) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c >= 0x10000 && c < 0x110000) {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = '?';
    }
    return out;
}

void writeLine(const wchar_t* line, std::size_t length, bool toFile) noexcept
{
    // Four bytes per wide character is the longest form putUtf8 writes, so a full line of
    // kLineChars characters always fits.
    char bytes[InternalLog::kLineChars * 4];
    char* end = bytes;
    for (std::size_t i = 0; i < length; ++i)
        end = putUtf8(end, line[i]);
    const auto size = static_cast<std::size_t>(end - bytes);
    if (toFile) {
        int fd = -1;
        try {
            // The file is opened again for every line and only appended to when it already exists;
            // an exception while building the path leaves fd at -1.
            fd = tavrel::FileUtils::openDebugFile(InternalLog::logFilePath(), tavrel::FileUtils::DebugOpen::AppendExisting);
        } catch (...) { // out of memory for the path: standard error
        }
        if (fd >= 0) {
            const bool written = tavrel::FileUtils::writeAll(fd, bytes, size);
            ::close(fd);
            if (written)
                return;
        }
    }
    // Reached when file output is off, the open failed or not every byte was written; the whole
    // line then goes to standard error, even if part of it reached the file.
    tavrel::FileUtils::writeAll(STDERR_FILENO, bytes, size);
}

int readConfiguration(const char* key, bool trustedOnly) noexcept
try {
    if (key == nullptr)
        return 0;
    std::string text;
    struct stat st {};
    if (!tavrel::FileUtils::readRegularFile(InternalLog::DEBUG_REG_KEY, text, InternalLog::kConfigurationCap, false,
                                            &st))
        return 0;
    // The trusted reading accepts the file only when root owns it and neither group nor others may
    // write it.
    if (trustedOnly && (st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0))
        return 0;
    return InternalLog::parseDebugValue(text, key);
} catch (...) { // out of memory: as if there were no configuration
    return 0;
}

} // namespace

void InternalLog::enable()
{
    isEnable = true;
    firstCall = false;
}

void InternalLog::disable()
{
    isEnable = false;
    firstCall = false;
}

bool InternalLog::isEnabled()
{
    return isEnable;
}

void InternalLog::console(bool on)
{
    isConsoleOn = on;
}

bool InternalLog::isConsole()
{
    return isConsoleOn;
}

void InternalLog::setLogLevel(LogType level)
{
    logLevel = level;
}

LogType InternalLog::getLogLevel()
{
    return static_cast<LogType>(logLevel.load());
}

bool InternalLog::isFileOutput()
{
    return fileOutput;
}

std::string InternalLog::logFilePath()
{
    return std::string(logOutputDir) + logFileName;
}

void InternalLog::printLine(LogType level, const wchar_t* format, ...) noexcept
{
    if (level < logLevel.load(std::memory_order_relaxed))
        return;
    // The exchange lets exactly one call read the configuration; enable and disable clear
    // firstCall, so this never overrides them.
    if (firstCall.exchange(false))
        isEnable = getDebugValue(DEBUG_PCS_KEY_NAME) != 0;
    if (!isEnable || format == nullptr)
        return;

    // The whole format is built first (prefix, tag, the caller's text, CR LF),
    // so that a cut line still ends the way every line does. A caller's text
    // longer than a line is cut too: it could not show anyway.
    const wchar_t* prefix = level >= Trace && level <= Error ? logTypeMap[level] : L"?????:   ";
    // Nine prefix characters plus the tag without its NUL make 18; the 3 held back are CR, LF and
    // the NUL, so the built format never exceeds kLineChars.
    constexpr std::size_t kFixedChars = 9 + (sizeof kTag / sizeof(wchar_t) - 1);
    const std::size_t formatChars = std::min(std::wcslen(format), kLineChars - kFixedChars - 3);
    wchar_t full[kLineChars];
    std::wmemcpy(full, prefix, 9);
    std::wmemcpy(full + 9, kTag, kFixedChars - 9);
    std::wmemcpy(full + kFixedChars, format, formatChars);
    // Three characters: CR, LF and the terminating NUL.
    std::wmemcpy(full + kFixedChars + formatChars, L"\r\n", 3);

    wchar_t line[kLineChars];
    line[0] = L'\0';
    va_list args;
    va_start(args, format);
    // The built text is itself the format string, so the caller's conversions still apply, while
    // prefix and tag hold none.
    const int written = std::vswprintf(line, kLineChars, full, args);
    va_end(args);
    // A line too long (or a text that does not convert) is cut where the
    // formatting stopped and still ends with CR LF.
    line[kLineChars - 1] = L'\0';
    std::size_t length = std::wcslen(line);
    // vswprintf answers negative when the output did not fit or a conversion failed, and CR LF may
    // then be lost; the text is cut to make room for it. Example: 2023 characters cut to 2021,
    // then CR LF brings it back to 2023.
    if (written < 0 || static_cast<std::size_t>(written) != length) {
        if (length > kLineChars - 3)
            length = kLineChars - 3;
        line[length++] = L'\r';
        line[length++] = L'\n';
    }
    writeLine(line, length, fileOutput.load());
}

// Example: "OSTDRVK = 12\n\nOSTDRVK=7\nFOO=1\nOSTDRVK=9" gives 7: blanks go, the empty line is
// skipped, 7 replaces 12, and "FOO=1" stops reading before 9.
int InternalLog::parseDebugValue(const std::string& text, const char* key)
{
    if (key == nullptr)
        return 0;
    int value = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line;
        for (std::size_t i = start; i < end; ++i)
            if (!std::isspace(static_cast<unsigned char>(text[i])))
                line += text[i];
        start = end + 1;
        if (line.empty())
            continue;
        const std::size_t equals = line.find('=');
        // The text before '=' must equal key exactly; any other key, a missing '=' or nothing
        // after it ends the scan with the value found so far.
        if (equals == std::string::npos || line.compare(0, equals, key) != 0 || equals + 1 == line.size())
            break;
        long long number = 0;
        bool digits = true;
        // Once number passes INT_MAX it stops growing, so long long cannot overflow, while the
        // remaining characters are still checked as digits.
        for (std::size_t i = equals + 1; i < line.size() && digits; ++i) {
            if (line[i] < '0' || line[i] > '9')
                digits = false;
            else if (number <= INT_MAX)
                number = number * 10 + (line[i] - '0');
        }
        // A non-digit ends the scan; a value of 0 is parsed, but since only positive numbers are
        // stored it leaves the earlier value in place.
        if (!digits)
            break;
        // A value beyond an int is ignored; the next line is still read.
        if (number > 0 && number <= INT_MAX)
            value = static_cast<int>(number);
    }
    return value;
}

bool InternalLog::lookForLogFile()
{
    char path[64];
    // lstat tests the path itself, so a symbolic link there counts as present without being
    // followed.
    std::snprintf(path, sizeof path, "%s%s", logOutputDir, logFileName);
    struct stat st {};
    const bool logFile = ::lstat(path, &st) == 0;
    // This decides the output of every later line, not only the caller's.
    fileOutput = logFile;
    return logFile;
}

int InternalLog::getDebugValue(const char* key)
{
    const int value = readConfiguration(key, false);
    // The configuration is still read when the log file exists, but its value is then replaced by
    // kLogFileDebugValue, which printLine takes as non-zero, so the log switches on.
    return lookForLogFile() ? kLogFileDebugValue : value;
}

int InternalLog::getConfiguredValue(const char* key)
{
    return readConfiguration(key, true);
}

void lifeLine(const wchar_t* className, const void* object, bool created)
{
    // For className L"Foo" on creation this prints "[RAWPROCESSOR] [Foo::Foo] [Object LifeLine]
    // [+Foo (hex address)]"; the sign is passed as wint_t because %lc takes a wint_t through
    // varargs.
    InternalLog::print(Trace, L"[RAWPROCESSOR] [%ls::%ls%ls] [Object LifeLine] [%lc%ls (%lx)]", className,
                       created ? L"" : L"~", className, static_cast<wint_t>(created ? L'+' : L'-'), className,
                       addr(object));
}

} // namespace tavprn::log

extern "C" void tavprn_log_set_enabled(bool enabled)
{
    if (enabled)
        tavprn::log::InternalLog::enable();
    else
        tavprn::log::InternalLog::disable();
}

extern "C" void tavprn_log_set_console(bool console)
{
    tavprn::log::InternalLog::console(console);
}

extern "C" void tavprn_log_set_level(int level)
{
    tavprn::log::InternalLog::setLogLevel(static_cast<tavprn::log::LogType>(level));
}
