// The library's log sites: every record goes through the "LibTavrel" logger.
//
// A source file names itself once:
//     TAVREL_LOG_SOURCE("../../src/Utils");
// and then writes records as single statements:
//     TAV_LOG_DEBUG << "tavrel_open(name=" << name << ")";
// The text is only built when the logger's level lets the record through.
#pragma once

#include "logging/LogMessage.h"

namespace tavcore {

/// The logger every log site of the library uses ("LibTavrel").
Log* libLog();

inline bool logPasses(int priority)
{
    return libLog()->level() >= priority;
}

} // namespace tavcore

#define TAVREL_LOG_SOURCE(path)                                                                                        \
    namespace {                                                                                                        \
    [[maybe_unused]] constexpr const char* kLogSource = path;                                                          \
    }

// A one-pass loop rather than if/else, so a log statement is safe as the
// unbraced body of an if or else.
#define TAV_LOG_AT(prio)                                                                                               \
    for (bool tavLogOnce_ = ::tavcore::logPasses(prio); tavLogOnce_; tavLogOnce_ = false)                              \
    ::tavcore::LogMessage("LibTavrel", (prio), kLogSource, __LINE__).log()

#define TAV_LOG_ERROR TAV_LOG_AT(3)
#define TAV_LOG_WARN TAV_LOG_AT(4)
#define TAV_LOG_INFO TAV_LOG_AT(6)
#define TAV_LOG_DEBUG TAV_LOG_AT(7)
#define TAV_LOG_TRACE TAV_LOG_AT(8)
