// The raster processor's own log, apart from the library's logging module.
//
// Lines are wide-character texts: a nine-character level prefix, "[TAVPRN] ",
// the caller's printf-style text (wide format: %ls for a wchar_t text, %s or
// %hs for an ASCII char text; a char text that does not convert cuts the line
// there) and CR LF, cut at 2024 characters. They are written as
// UTF-8 to "/var/spool/cups/tmp/tavprn.log" when that file exists (never
// created; taken only as a regular file of root or of the process's user,
// reached without following a link), else to standard error. Whether it
// exists is looked at when the first line reads the switch and again at every
// job's options conversion, so a file made or removed while the process runs
// counts from the next job on.
//
// Rules for every log site of the raster processor:
//   - object creation and destruction ("[Object LifeLine]", "[MEM]") at trace
//     level, calls at debug level, refusals at warning or error level;
//   - a filtered or switched-off line costs a few relaxed atomic loads: the
//     arguments are neither formatted nor converted (keep expensive argument
//     expressions behind `isLogged`);
//   - arguments follow wide printf rules: pass a pointer as `addr(p)` for %lx,
//     never a std::string or any other class object.
//
// Switches are process-wide atomics (several jobs may run in one process):
// the level (initially debug), on/off (initially off: the first line that
// passes the level reads the switch from the key OSTDRVK of
// "/etc/printers/driver.conf", unless `enable` or `disable` came first) and
// the console switch, which is stored and read by no output path.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace tavprn::log {

enum LogType : int {
    Trace = 0,
    Debug = 1,
    Info = 2,
    Warning = 3,
    Error = 4,
};

/// The level prefixes, nine characters each, indexed by `LogType`.
extern const wchar_t* const logTypeMap[5];

/// A pointer as the number a %lx conversion takes.
inline unsigned long addr(const void* p)
{
    return reinterpret_cast<unsigned long>(p);
}

class InternalLog {
public:
    InternalLog() = delete;

    /// The configuration file and its key.
    static constexpr const char* DEBUG_REG_KEY = "/etc/printers/driver.conf";
    static constexpr const char* DEBUG_PCS_KEY_NAME = "OSTDRVK";
    /// The spool folder of the log file and the debug copies.
    static constexpr const char* logOutputDir = "/var/spool/cups/tmp/";
    static constexpr const char* logFileName = "tavprn.log";
    static constexpr char systemPathSeparator = '/';
    /// Longest line in wide characters, CR LF included.
    static constexpr std::size_t kLineChars = 2024;
    /// Largest configuration file read.
    static constexpr std::size_t kConfigurationCap = 1u << 20;
    /// The debug value a present log file gives (`getDebugValue`).
    static constexpr int kLogFileDebugValue = 512;

    /// Switch the log on or off for good: the configuration file no longer decides.
    static void enable();
    static void disable();
    static bool isEnabled();
    static void console(bool on);
    static bool isConsole();
    static void setLogLevel(LogType level);
    static LogType getLogLevel();
    /// Whether the log file was found the last time it was looked for.
    static bool isFileOutput();
    /// Looks for the log file again and sends the next lines there when it
    /// exists, else to standard error; answers whether it exists. Each line
    /// still checks the file before appending to it.
    static bool lookForLogFile();

    /// Whether a line of `level` would be written now (without deciding the
    /// switch from the configuration when that has not happened yet: then true
    /// for a level that passes).
    static bool isLogged(LogType level)
    {
        return level >= logLevel.load(std::memory_order_relaxed) &&
               (isEnable.load(std::memory_order_relaxed) || firstCall.load(std::memory_order_relaxed));
    }

    /// Writes one line (see the file's opening comment). A null format writes nothing.
    template <typename... Args>
    static void print(LogType level, const wchar_t* format, Args... args)
    {
        if (isLogged(level))
            printLine(level, format, args...);
    }

    /// The debug value of `key` in the configuration file (0 when the file or
    /// the key is missing), or 512 whenever the log file exists; also decides
    /// whether lines go to the log file.
    static int getDebugValue(const char* key);
    /// The configuration file's own value of `key`, read only from a regular
    /// file of root that no one else may write (reached without following a
    /// link); 0 otherwise. The log file plays no part.
    static int getConfiguredValue(const char* key);
    /// The value of `key` in a configuration text: lines (LF) with every blank
    /// removed, empty lines skipped; reading stops at the first line that is
    /// not `key`=digits; the last positive value that fits an int wins; 0 when none.
    static int parseDebugValue(const std::string& text, const char* key);

    /// The full path of the log file.
    static std::string logFilePath();

private:
    static void printLine(LogType level, const wchar_t* format, ...) noexcept;

    static std::atomic<int> logLevel;
    static std::atomic<bool> isEnable;
    static std::atomic<bool> firstCall;
    static std::atomic<bool> isConsoleOn;
    static std::atomic<bool> fileOutput;
};

/// "[RAWPROCESSOR] [C::C] [Object LifeLine] [+C (address)]" for a creation,
/// "[RAWPROCESSOR] [C::~C] [Object LifeLine] [-C (address)]" for a destruction,
/// at trace level.
void lifeLine(const wchar_t* className, const void* object, bool created);

} // namespace tavprn::log
