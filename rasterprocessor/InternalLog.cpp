/*
 * A process-wide log switch kept in one atomic flag, off until enabled; the exported C function
 * tavprn_log_set_enabled calls enable or disable.
 */
#include "rasterprocessor/InternalLog.h"

#include "tavrel/tavrel_prn.h"

#include <atomic>

namespace tavprn {

namespace {

std::atomic<bool>& enabledFlag()
{
    // Built on the first call, so it is ready even when used during static initialisation.
    static std::atomic<bool> enabled{false};
    return enabled;
}

} // namespace

void InternalLog::enable()
{
    enabledFlag() = true;
}

void InternalLog::disable()
{
    enabledFlag() = false;
}

bool InternalLog::isEnabled()
{
    return enabledFlag();
}

} // namespace tavprn

extern "C" void tavprn_log_set_enabled(bool enabled)
{
    if (enabled)
        tavprn::InternalLog::enable();
    else
        tavprn::InternalLog::disable();
}
