/* Log settings of libtavrel. Environment variables TAVREL_LOG_LEVEL,
 * TAVREL_LOG_FILE, TAVREL_LOG_PATTERN and TAVREL_LOG_CONSOLE, read when the
 * loggers are created, take precedence over these calls.
 *
 * Threads: any thread may log or call these at any time, also while another
 * thread returns from main or calls exit. A process that forks waits for a
 * log line being written or a setting being changed on another thread, so
 * that the child may log and call these. They are not async-signal-safe:
 * never call them from a signal handler. */
#ifndef TAVREL_LOG_H
#define TAVREL_LOG_H

#include "tavrel/tavrel_export.h"

typedef enum tavrel_log_e TAVREL_ENUM_BASE {
    TAVREL_LOG_TRACE = 0,
    TAVREL_LOG_DEBUG = 1,
    TAVREL_LOG_INFO = 2,
    TAVREL_LOG_WARNING = 3,
    TAVREL_LOG_ERROR = 4
} tavrel_log_e;

TAVREL_BEGIN_DECLS

/* Writes the log into `path` (console off); NULL: no file, console on. */
TAVREL_API void tavrel_log_set_path(const char* path);
/* Level as tavrel_log_e; any other value keeps only fatal records. */
TAVREL_API void tavrel_log_set_level(int32_t level);
TAVREL_API void tavrel_log_set_console(bool on);
/* Numeric priority names (journalctl style) in the log lines. */
TAVREL_API void _tavrel_log_journalctl_levels(void);
TAVREL_API void _tavrel_log_set_pattern(const char* pattern);

TAVREL_END_DECLS

#ifdef __cplusplus
#include <string>
/* One record through the library's logger (C++ callers only). */
extern "C" TAVREL_API void _tavrel_log(tavrel_log_e level, const std::string& file, unsigned int line,
                                       const std::string& text);
#endif

#endif
