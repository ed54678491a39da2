#include "logging/Log.h"
#include "logging/LogConfigurationLock.h"

#include "src/utils/FileUtils.h"

#include <Poco/ConsoleChannel.h>
#include <Poco/DateTime.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/FileChannel.h>
#include <Poco/FormattingChannel.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>
#include <Poco/NumberParser.h>
#include <Poco/Path.h>
#include <Poco/PatternFormatter.h>
#include <Poco/SplitterChannel.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace tavcore {

namespace {

const char* const kDefaultPattern = "%q>%d/%m-%H:%M:%S:%i>%[logger]> %t (%U:%u)";
const char* const defaultLoggerName = "app";
const char* const defaultLogDirectory = "/tmp/tavrel/";

// Any thread may log while another changes the configuration. Two locks:
// - `mutex` (recursive, also `LogConfigurationLock`) guards the registry and
//   every logger's configuration as one unit: each setter and each reader of
//   the configuration holds it, so that a change (and a change passed on to
//   the other loggers) is never seen half done;
// - `lines` is held while a line goes through the framework (the shared
//   formatter, then the outputs), and by a setter only while it changes what
//   that reads: the formatter's properties and the framework logger's
//   threshold and channel. Taken after `mutex`, never before it.
// The outputs are added to and removed from the splitter under its own lock,
// which it also holds while it writes a line, so a removed output is never
// written to again. Log sites test the threshold without a lock.
//
// A process that forks takes both locks first (and so waits for a line being
// written and a setter at work), so that the child starts with them free:
// every other lock a line or a setter takes (the splitter's, the outputs',
// the framework's) is taken under one of them. The child cannot give back a
// recursive mutex its parent locked (its thread has another id): it gets
// fresh ones.
struct Registry {
    Poco::Mutex mutex;
    std::mutex lines;
    std::map<std::string, std::unique_ptr<Log>> loggers;
};

Registry& registry();

void lockForFork()
{
    registry().mutex.lock();
    registry().lines.lock();
}

void unlockInParent()
{
    registry().lines.unlock();
    registry().mutex.unlock();
}

void renewInChild()
{
    Registry& r = registry();
    new (&r.lines) std::mutex;
    new (&r.mutex) Poco::Mutex;
}

Registry& registry()
{
    // Never destroyed: threads may still log while the process exits.
    static Registry* r = [] {
        auto* created = new Registry;
        ::pthread_atfork(lockForFork, unlockInParent, renewInChild);
        return created;
    }();
    return *r;
}

std::string secureEnv(const char* name)
{
    const char* v = ::secure_getenv(name);
    return v ? std::string(v) : std::string();
}

void toLowerAscii(std::string& s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

// The default folder is shared by every local user: only use it when it is
// ours and is a real folder, never through a link someone else planted.
bool defaultDirectoryIsSafe(const std::string& dir)
{
    std::string path = dir;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "LibTavrel: cannot create log folder %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        std::fprintf(stderr,
                     "LibTavrel: refusing to write logs into %s: not a folder owned by this user and writable by "
                     "it alone\n",
                     path.c_str());
        return false;
    }
    return true;
}

constexpr unsigned int kLogFileMode = 0600;
constexpr unsigned int kLogFolderMode = 0700;

// The log file output. Files it makes are readable by this user only: the
// first one is made before the framework opens it, and so is the one a
// rotation by size starts (the rotation is done here, just before the
// framework would do it, so nothing is written while the file is open to
// others). A file started by another rotation (by time) is closed to others
// right after its first line.
class PrivateFileChannel : public Poco::FileChannel {
public:
    /// False (with a line on the standard error) when the file at `path`
    /// cannot be made or opened without following a link.
    bool prepare(const std::string& path)
    {
        const int fd = tavrel::FileUtils::createFile(path, kLogFileMode, tavrel::FileUtils::Creation::Append);
        if (fd < 0) {
            std::fprintf(stderr, "LibTavrel: refusing to write logs into %s: %s\n", path.c_str(),
                         errno == ELOOP ? "it is a link" : std::strerror(errno));
            return false;
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
            std::lock_guard<std::mutex> lock(_mutex);
            remember(st);
        }
        ::close(fd);
        setProperty(PROP_PATH, path);
        return true;
    }

    void log(const Poco::Message& msg) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        rotateAheadBySize();
        Poco::FileChannel::log(msg);
        struct stat st {};
        if (::lstat(path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return;
        if (st.st_ino == _ino && st.st_dev == _dev)
            return;
        const int fd = ::open(path().c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat opened {};
        if (fd >= 0 && ::fstat(fd, &opened) == 0 && opened.st_ino == st.st_ino && opened.st_dev == st.st_dev &&
            opened.st_uid == ::geteuid())
            ::fchmod(fd, kLogFileMode);
        if (fd >= 0)
            ::close(fd);
        remember(st);
    }

protected:
    ~PrivateFileChannel() override = default;

private:
    /// The byte count of a rotation by size ("<n>", "<n> K", "<n> M"), 0 for
    /// any other rotation.
    static std::uint64_t sizeLimit(const std::string& rotation)
    {
        std::size_t at = 0;
        std::uint64_t n = 0;
        while (at < rotation.size() && rotation[at] >= '0' && rotation[at] <= '9' && n < (1ull << 40))
            n = n * 10 + static_cast<std::uint64_t>(rotation[at++] - '0');
        if (at == 0)
            return 0;
        while (at < rotation.size() && rotation[at] == ' ')
            ++at;
        const std::string unit = rotation.substr(at);
        return unit.empty() ? n : unit == "K" ? n * 1024 : unit == "M" ? n * 1024 * 1024 : 0;
    }

    // When the file has reached the rotation size: archives it under the
    // framework's timestamp name, makes the new file private and lets the
    // framework reopen it. Left to the framework when the rename fails.
    void rotateAheadBySize()
    {
        const std::uint64_t limit = sizeLimit(getProperty(PROP_ROTATION));
        const std::string file = path();
        struct stat st {};
        if (limit == 0 || ::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            static_cast<std::uint64_t>(st.st_size) < limit)
            return;
        const std::string stamp =
            getProperty(PROP_TIMES) == "utc"
                ? Poco::DateTimeFormatter::format(Poco::DateTime(), "%Y%m%d%H%M%S%i")
                : Poco::DateTimeFormatter::format(Poco::LocalDateTime(), "%Y%m%d%H%M%S%i");
        std::string archive = file + "." + stamp;
        struct stat taken {};
        for (int n = 0; ::lstat(archive.c_str(), &taken) == 0; ++n)
            archive = file + "." + stamp + "." + std::to_string(n);
        close();
        if (::rename(file.c_str(), archive.c_str()) != 0)
            return;
        const int fd = tavrel::FileUtils::createFile(file, kLogFileMode, tavrel::FileUtils::Creation::Append);
        if (fd < 0)
            return;
        if (::fstat(fd, &st) == 0)
            remember(st);
        ::close(fd);
        purge();
    }

    // Under `_mutex`.
    void remember(const struct stat& st)
    {
        _ino = st.st_ino;
        _dev = st.st_dev;
    }

    std::mutex _mutex;
    ino_t _ino = 0;
    dev_t _dev = 0;
};

} // namespace

class LogPrivate {
public:
    // The framework's registry gives up its loggers when the process exits;
    // a reference of our own keeps this one for threads still logging then.
    explicit LogPrivate(const std::string& name) : logger(&Poco::Logger::get(name)) { logger->duplicate(); }

    void initWithEnv(Log* q)
    {
        envLevel = secureEnv("TAVREL_LOG_LEVEL");
        if (!envLevel.empty())
            q->setLevel(Log::parseLogLevel(envLevel));
        envPattern = secureEnv("TAVREL_LOG_PATTERN");
        if (!envPattern.empty())
            q->setPattern(envPattern);
        if (!q->isRoot())
            return;
        envConsole = secureEnv("TAVREL_LOG_CONSOLE");
        if (!envConsole.empty()) {
            toLowerAscii(envConsole);
            q->setConsoleOutputEnabled(envConsole[0] == '1' || envConsole[0] == 't');
        }
        envFile = secureEnv("TAVREL_LOG_FILE");
        if (!envFile.empty())
            q->setFilePath(envFile);
    }

    // Missing folders of the log file are made for this user alone.
    static void makeFileDir(const std::string& path)
    {
        try {
            Poco::Path p(path);
            p.makeAbsolute();
            tavrel::FileUtils::createFolders(p.parent().toString(), kLogFolderMode);
        } catch (...) {
        }
    }

    // A file output over `path`: null when its file cannot be made.
    static Poco::AutoPtr<Poco::FileChannel> openFile(const std::string& path, const std::string& rotation,
                                                     const std::string& purgeCount)
    {
        makeFileDir(path);
        Poco::AutoPtr<PrivateFileChannel> file = new PrivateFileChannel;
        if (!file->prepare(path))
            return nullptr;
        file->setProperty(Poco::FileChannel::PROP_ROTATION, rotation);
        file->setProperty(Poco::FileChannel::PROP_PURGECOUNT, purgeCount);
        file->setProperty(Poco::FileChannel::PROP_ARCHIVE, "timestamp");
        file->setProperty(Poco::FileChannel::PROP_TIMES, "local");
        return file;
    }

    Poco::PatternFormatter* formatter() const
    {
        return static_cast<Poco::PatternFormatter*>(formatting->getFormatter().get());
    }

    void setFormatterProperty(const std::string& name, const std::string& value)
    {
        const std::lock_guard<std::mutex> writing(registry().lines);
        formatter()->setProperty(name, value);
    }

    void setThreshold(int priority)
    {
        const std::lock_guard<std::mutex> writing(registry().lines);
        logger->setLevel(priority);
        threshold.store(priority, std::memory_order_relaxed);
    }

    // Under `lines`.
    void attach()
    {
        if (logger->getChannel().get() != formatting.get())
            logger->setChannel(formatting);
    }

    Poco::Logger* logger;
    // The framework logger's threshold, for log sites to test without a lock.
    std::atomic<int> threshold{0};
    Poco::AutoPtr<Poco::SplitterChannel> splitter;
    Poco::AutoPtr<Poco::FormattingChannel> formatting;
    Poco::AutoPtr<Poco::Channel> debugView;
    Poco::AutoPtr<Poco::FileChannel> file;
    std::string filePath;
    Poco::AutoPtr<Poco::ConsoleChannel> console;
    std::string envConsole;
    std::string envFile;
    std::string envLevel;
    std::string envPattern;
};

Log* Log::get(const std::string& name)
{
    Registry& r = registry();
    Poco::Mutex::ScopedLock lock(r.mutex);
    auto it = r.loggers.find(name);
    if (it == r.loggers.end()) {
        // Constructing a non-root logger re-enters get("") under the same lock.
        auto log = std::make_unique<Log>(name);
        it = r.loggers.emplace(name, std::move(log)).first;
    }
    return it->second.get();
}

Log::Log(const std::string& name) : d(new LogPrivate(name))
{
    const LogConfigurationLock configuring;
    int threshold = d->logger->getLevel();
    if (isRoot()) {
        d->splitter = new Poco::SplitterChannel;
        d->formatting = new Poco::FormattingChannel;
        Poco::AutoPtr<Poco::PatternFormatter> formatter = new Poco::PatternFormatter(kDefaultPattern);
        formatter->setProperty(Poco::PatternFormatter::PROP_TIMES, "local");
        d->formatting->setFormatter(formatter);
        d->formatting->setChannel(d->splitter);
    } else {
        Log* rootLog = root();
        d->splitter = rootLog->d->splitter;
        d->formatting = rootLog->d->formatting;
        threshold = rootLog->level();
    }
    d->setThreshold(threshold);
    {
        const std::lock_guard<std::mutex> writing(registry().lines);
        d->attach();
    }
    d->initWithEnv(this);
}

Log::~Log()
{
    delete d;
}

LogConfigurationLock::LogConfigurationLock()
{
    registry().mutex.lock();
}

LogConfigurationLock::~LogConfigurationLock()
{
    registry().mutex.unlock();
}

Log* Log::root()
{
    return isRoot() ? this : get(std::string());
}

const std::string& Log::name() const
{
    return d->logger->name();
}

bool Log::isRoot() const
{
    const std::string& n = name();
    return n.empty() || n[0] == '/';
}

int Log::level() const
{
    return d->threshold.load(std::memory_order_relaxed);
}

template <typename F>
static void forEachChild(F&& f)
{
    Registry& r = registry();
    Poco::Mutex::ScopedLock lock(r.mutex);
    for (auto& [name, log] : r.loggers)
        if (!log->isRoot())
            f(log.get());
}

void Log::setLevel(int priority)
{
    const LogConfigurationLock configuring;
    if (!d->envLevel.empty())
        priority = parseLogLevel(d->envLevel);
    d->setThreshold(priority);
    if (name().empty())
        forEachChild([priority](Log* l) { l->setLevel(priority); });
}

bool Log::isEnabled() const
{
    return level() == Poco::Message::PRIO_DEBUG;
}

void Log::setEnabled(bool enabled)
{
    setLevel(enabled ? Poco::Message::PRIO_DEBUG : Poco::Message::PRIO_FATAL);
}

std::string Log::pattern() const
{
    const LogConfigurationLock configuring;
    return d->formatter()->getProperty(Poco::PatternFormatter::PROP_PATTERN);
}

void Log::setPattern(const std::string& pattern)
{
    const LogConfigurationLock configuring;
    const std::string& p = d->envPattern.empty() ? pattern : d->envPattern;
    d->setFormatterProperty(Poco::PatternFormatter::PROP_PATTERN, p);
    if (name().empty())
        forEachChild([&p](Log* l) { l->setPattern(p); });
}

std::string Log::priorityNames() const
{
    const LogConfigurationLock configuring;
    return d->formatter()->getProperty(Poco::PatternFormatter::PROP_PRIORITY_NAMES);
}

void Log::setPriorityNames(const std::string& names)
{
    const LogConfigurationLock configuring;
    d->setFormatterProperty(Poco::PatternFormatter::PROP_PRIORITY_NAMES, names);
    if (name().empty())
        forEachChild([&names](Log* l) { l->setPriorityNames(names); });
}

bool Log::isConsoleOutputEnabled() const
{
    const LogConfigurationLock configuring;
    return !d->console.isNull();
}

void Log::setConsoleOutputEnabled(bool on)
{
    const LogConfigurationLock configuring;
    if (!d->envConsole.empty())
        on = d->envConsole[0] == '1' || d->envConsole[0] == 't';
    if (on) {
        if (d->console.isNull()) {
            d->console = new Poco::ConsoleChannel(std::cerr);
            d->splitter->addChannel(d->console);
        }
    } else if (!d->console.isNull()) {
        d->splitter->removeChannel(d->console);
        d->console = nullptr;
    }
}

bool Log::isDebugViewEnabled() const
{
    return false;
}

void Log::setDebugViewEnabled(bool)
{
}

bool Log::isFileOutputEnabled() const
{
    const LogConfigurationLock configuring;
    return !d->file.isNull();
}

Poco::AutoPtr<Poco::FileChannel> Log::fileOutput() const
{
    const LogConfigurationLock configuring;
    return d->file;
}

std::string Log::filePath() const
{
    const LogConfigurationLock configuring;
    if (!d->filePath.empty())
        return d->filePath;
    std::string n;
    for (char c : name())
        if (c != '/')
            n += c;
    if (n.empty())
        n = defaultLoggerName;
    return std::string(defaultLogDirectory) + "/" + n + ".log";
}

void Log::setFilePath(const std::string& path)
{
    const LogConfigurationLock configuring;
    d->filePath = d->envFile.empty() ? path : d->envFile;
    setFileOutputEnabled(!d->filePath.empty());
}

void Log::setFileOutputEnabled(bool on)
{
    const LogConfigurationLock configuring;
    if (!d->file.isNull()) {
        d->splitter->removeChannel(d->file);
        d->file = nullptr;
    }
    if (!on)
        return;
    if (d->filePath.empty() && !defaultDirectoryIsSafe(defaultLogDirectory))
        return;
    d->file = LogPrivate::openFile(filePath(), "30M", "10");
    if (!d->file.isNull())
        d->splitter->addChannel(d->file);
}

void Log::setCustomLogConfiguration(std::string purgeCount)
{
    const LogConfigurationLock configuring;
    if (!d->file.isNull()) {
        d->splitter->removeChannel(d->file);
        d->file = nullptr;
    }
    try {
        if (d->filePath.empty() && !defaultDirectoryIsSafe(defaultLogDirectory))
            return;
        d->file = LogPrivate::openFile(filePath(), "daily", purgeCount);
        if (!d->file.isNull())
            d->splitter->addChannel(d->file);
    } catch (const Poco::Exception&) {
    }
}

void Log::log(int priority, const char* file, int line, const std::string& text)
{
    if (level() < priority)
        return;
    const char* base = file ? std::strrchr(file, '/') : nullptr;
    base = base ? base + 1 : (file ? file : "");
    Poco::Message msg(name(), text, static_cast<Poco::Message::Priority>(priority), base, line);
    msg.set("logger", name());
    try {
        const std::lock_guard<std::mutex> writing(registry().lines);
        d->attach();
        d->logger->log(msg);
    } catch (...) {
        // A log statement never fails its caller (unwritable file and the like).
    }
}

void Log::dump(int priority, const char* file, int line, const char* label, const void* data, std::size_t length)
{
    if (level() < priority)
        return;
    std::string text = label ? label : "";
    Poco::Logger::formatDump(text, data, length);
    log(priority, file, line, text);
}

int Log::parseLogLevel(std::string text)
{
    toLowerAscii(text);
    if (!text.empty()) {
        switch (text[0]) {
        case 'd': return Poco::Message::PRIO_DEBUG;
        case 'e': return Poco::Message::PRIO_ERROR;
        case 'i': return Poco::Message::PRIO_INFORMATION;
        case 't': return Poco::Message::PRIO_TRACE;
        case 'w': return Poco::Message::PRIO_WARNING;
        default: break;
        }
    }
    int value = 0;
    if (Poco::NumberParser::tryParse(text, value, ',') && value >= 1 && value <= 8)
        return value;
    return Poco::Message::PRIO_FATAL;
}

} // namespace tavcore
