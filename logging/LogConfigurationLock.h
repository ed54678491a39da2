// Holding the loggers' configuration across several changes.
#pragma once

namespace tavcore {

/// Holds every logger's configuration for changes that other threads must
/// see as one; each configuration call of `Log` takes it too (it is
/// recursive). Lines are written meanwhile.
class LogConfigurationLock {
public:
    LogConfigurationLock();
    ~LogConfigurationLock();
    LogConfigurationLock(const LogConfigurationLock&) = delete;
    LogConfigurationLock& operator=(const LogConfigurationLock&) = delete;
};

} // namespace tavcore
