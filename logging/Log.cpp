#include "logging/Log.h"

#include <Poco/ConsoleChannel.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/FileChannel.h>
#include <Poco/FormattingChannel.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>
#include <Poco/NumberParser.h>
#include <Poco/Path.h>
#include <Poco/PatternFormatter.h>
#include <Poco/SplitterChannel.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>

namespace tavcore {

namespace {

const char* const kDefaultPattern = "%q>%d/%m-%H:%M:%S:%i>%[logger]> %t (%U:%u)";
const std::string defaultLoggerName = "app";
const std::string defaultLogDirectory = "/tmp/tavrel/";

struct Registry {
    Poco::Mutex mutex; // recursive
    std::map<std::string, std::unique_ptr<Log>> loggers;
};

Registry& registry()
{
    static Registry* r = new Registry; // outlives every static that may still log at exit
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
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        std::fprintf(stderr, "LibTavrel: refusing to write logs into %s: not a folder owned by this user\n",
                     path.c_str());
        return false;
    }
    return true;
}

} // namespace

class LogPrivate {
public:
    explicit LogPrivate(const std::string& name) : logger(&Poco::Logger::get(name)) {}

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

    static void makeFileDir(const std::string& path)
    {
        try {
            Poco::Path p(path);
            p.makeAbsolute();
            Poco::File parent(p.parent());
            if (!parent.exists())
                parent.createDirectories();
        } catch (...) {
        }
    }

    Poco::PatternFormatter* formatter() const
    {
        return static_cast<Poco::PatternFormatter*>(formatting->getFormatter().get());
    }

    Poco::Logger* logger;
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
    if (isRoot()) {
        d->splitter = new Poco::SplitterChannel;
        d->formatting = new Poco::FormattingChannel;
        Poco::AutoPtr<Poco::PatternFormatter> formatter = new Poco::PatternFormatter(kDefaultPattern);
        formatter->setProperty(Poco::PatternFormatter::PROP_TIMES, "local");
        d->formatting->setFormatter(formatter);
        d->formatting->setChannel(d->splitter);
    } else {
        Log* r = root();
        d->splitter = r->d->splitter;
        d->formatting = r->d->formatting;
        d->logger->setLevel(r->level());
    }
    d->logger->setChannel(d->formatting);
    d->initWithEnv(this);
}

Log::~Log()
{
    delete d;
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
    return d->logger->getLevel();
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
    if (!d->envLevel.empty())
        priority = parseLogLevel(d->envLevel);
    d->logger->setLevel(priority);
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
    return d->formatter()->getProperty(Poco::PatternFormatter::PROP_PATTERN);
}

void Log::setPattern(const std::string& pattern)
{
    const std::string& p = d->envPattern.empty() ? pattern : d->envPattern;
    d->formatter()->setProperty(Poco::PatternFormatter::PROP_PATTERN, p);
    if (name().empty())
        forEachChild([&p](Log* l) { l->setPattern(p); });
}

std::string Log::priorityNames() const
{
    return d->formatter()->getProperty(Poco::PatternFormatter::PROP_PRIORITY_NAMES);
}

void Log::setPriorityNames(const std::string& names)
{
    d->formatter()->setProperty(Poco::PatternFormatter::PROP_PRIORITY_NAMES, names);
    if (name().empty())
        forEachChild([&names](Log* l) { l->setPriorityNames(names); });
}

bool Log::isConsoleOutputEnabled() const
{
    return !d->console.isNull();
}

void Log::setConsoleOutputEnabled(bool on)
{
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
    return !d->file.isNull();
}

Poco::AutoPtr<Poco::FileChannel> Log::fileOutput() const
{
    return d->file;
}

std::string Log::filePath() const
{
    if (!d->filePath.empty())
        return d->filePath;
    std::string n;
    for (char c : name())
        if (c != '/')
            n += c;
    if (n.empty())
        n = defaultLoggerName;
    return defaultLogDirectory + "/" + n + ".log";
}

void Log::setFilePath(const std::string& path)
{
    d->filePath = d->envFile.empty() ? path : d->envFile;
    setFileOutputEnabled(!d->filePath.empty());
}

void Log::setFileOutputEnabled(bool on)
{
    if (!d->file.isNull()) {
        d->splitter->removeChannel(d->file);
        d->file = nullptr;
    }
    if (!on)
        return;
    if (d->filePath.empty() && !defaultDirectoryIsSafe(defaultLogDirectory))
        return;
    const std::string path = filePath();
    LogPrivate::makeFileDir(path);
    d->file = new Poco::FileChannel;
    d->file->setProperty(Poco::FileChannel::PROP_PATH, path);
    d->file->setProperty(Poco::FileChannel::PROP_ROTATION, "30M");
    d->file->setProperty(Poco::FileChannel::PROP_PURGECOUNT, "10");
    d->file->setProperty(Poco::FileChannel::PROP_ARCHIVE, "timestamp");
    d->file->setProperty(Poco::FileChannel::PROP_TIMES, "local");
    d->splitter->addChannel(d->file);
}

void Log::setCustomLogConfiguration(std::string purgeCount)
{
    if (!d->file.isNull()) {
        d->splitter->removeChannel(d->file);
        d->file = nullptr;
    }
    try {
        if (d->filePath.empty() && !defaultDirectoryIsSafe(defaultLogDirectory))
            return;
        const std::string path = filePath();
        LogPrivate::makeFileDir(path);
        d->file = new Poco::FileChannel;
        d->file->setProperty(Poco::FileChannel::PROP_PATH, path);
        d->file->setProperty(Poco::FileChannel::PROP_ROTATION, "daily");
        d->file->setProperty(Poco::FileChannel::PROP_PURGECOUNT, purgeCount);
        d->file->setProperty(Poco::FileChannel::PROP_ARCHIVE, "timestamp");
        d->file->setProperty(Poco::FileChannel::PROP_TIMES, "local");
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
    if (d->logger->getChannel().get() != d->formatting.get())
        d->logger->setChannel(d->formatting);
    try {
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
