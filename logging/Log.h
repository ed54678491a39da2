// Named loggers of the library over Poco's logging framework.
#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/Message.h>

#include <cstddef>
#include <string>

namespace Poco {
class FileChannel;
}

namespace tavcore {

class LogPrivate;

/// One named logger. The root logger (empty name) owns the outputs and the
/// formatting stage; every other logger shares them. Names starting with '/'
/// are independent roots with their own outputs.
class Log {
public:
    static Log* get(const std::string& name);

    explicit Log(const std::string& name);
    virtual ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    Log* root();
    const std::string& name() const;
    bool isRoot() const;

    int level() const;
    void setLevel(int priority);
    bool isEnabled() const;
    void setEnabled(bool enabled);

    std::string pattern() const;
    void setPattern(const std::string& pattern);
    std::string priorityNames() const;
    void setPriorityNames(const std::string& names);

    bool isConsoleOutputEnabled() const;
    void setConsoleOutputEnabled(bool on);
    bool isDebugViewEnabled() const;
    void setDebugViewEnabled(bool on);

    bool isFileOutputEnabled() const;
    Poco::AutoPtr<Poco::FileChannel> fileOutput() const;
    std::string filePath() const;
    void setFilePath(const std::string& path);
    void setFileOutputEnabled(bool on);
    void setCustomLogConfiguration(std::string purgeCount);

    void log(int priority, const char* file, int line, const std::string& text);
    void dump(int priority, const char* file, int line, const char* label, const void* data,
              std::size_t length);

    /// Level text of TAVREL_LOG_LEVEL turned into a priority (1..8).
    static int parseLogLevel(std::string text);

private:
    friend class LogPrivate;
    LogPrivate* d;
};

} // namespace tavcore
