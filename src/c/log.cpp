/*
 * C-callable controls over the library's logging: they direct the log named by the empty string to
 * a file or the console, set its level and priority names and pattern, and pass messages to the
 * library log. Each entry point runs its body through guarded, so no exception crosses the C
 * boundary, and each setter logs its own call at debug.
 */
#include "tavrel/tavrel_log.h"

#include "logging/LogConfigurationLock.h"
#include "logging/LogSite.h"

TAVREL_LOG_SOURCE("../../src/c/log")

namespace {

tavcore::Log* rootLog()
{
    return tavcore::Log::get(std::string());
}

// Maps a C level to a priority, e.g. TAVREL_LOG_WARNING gives 4; an unknown level gives
// `otherwise`: 1 when setting the level, 3 for a message.
int priorityOfLevel(int level, int otherwise)
{
    switch (level) {
    case TAVREL_LOG_TRACE: return 8;
    case TAVREL_LOG_DEBUG: return 7;
    case TAVREL_LOG_INFO: return 6;
    case TAVREL_LOG_WARNING: return 4;
    case TAVREL_LOG_ERROR: return 3;
    default: return otherwise;
    }
}

template <typename F>
void guarded(F&& f) noexcept
{
    try {
        f();
    } catch (...) {
    }
}

} // namespace

extern "C" void tavrel_log_set_path(const char* path)
{
    guarded([&] {
        TAV_LOG_DEBUG << "tavrel_log_set_path(path=" << static_cast<const void*>(path) << ")";
        // File and console switched together, as one change for other threads.
        const tavcore::LogConfigurationLock configuring;
        // A path sends output to the file only; a null path turns the file off and the console on.
        if (path) {
            rootLog()->setFilePath(path);
            rootLog()->setConsoleOutputEnabled(false);
        } else {
            rootLog()->setFileOutputEnabled(false);
            rootLog()->setConsoleOutputEnabled(true);
        }
    });
}

extern "C" void tavrel_log_set_level(int32_t level)
{
    guarded([&] {
        TAV_LOG_DEBUG << "tavrel_log_set_level(level=" << static_cast<int>(level) << ")";
        rootLog()->setLevel(priorityOfLevel(level, 1));
    });
}

extern "C" void tavrel_log_set_console(bool on)
{
    guarded([&] {
        rootLog()->setConsoleOutputEnabled(on);
        TAV_LOG_DEBUG << "tavrel_log_set_console(on=" << on << ")";
    });
}

extern "C" void _tavrel_log(tavrel_log_e level, const std::string& file, unsigned int line, const std::string& text)
{
    guarded([&] {
        tavcore::libLog()->log(priorityOfLevel(level, 3), file.c_str(), static_cast<int>(line), text);
    });
}

extern "C" void _tavrel_log_journalctl_levels(void)
{
    // Priority 7 is named both debug and trace.
    guarded([] { rootLog()->setPriorityNames("1 fatal,2 crit,3 err,4 warn,5 notice,6 info,7 debug,7 trace"); });
}

extern "C" void _tavrel_log_set_pattern(const char* pattern)
{
    // A null pattern leaves the current pattern unchanged.
    if (!pattern)
        return;
    guarded([&] { rootLog()->setPattern(pattern); });
}
