/*
 * Static helpers wrap Poco::SharedLibrary so loading, unloading and symbol lookup never throw:
 * exceptions from load or getSymbol become a logged reason string, and callers see only false or
 * null.
 */
#include "src/utils/DynLibUtils.h"

#include "logging/LogSite.h"

#include <Poco/Exception.h>

#include <exception>

TAVREL_LOG_SOURCE("../../src/utils/DynLibUtils")

namespace tavrel {

std::string DynLibUtils::getLibSuffix()
{
    return ".so";
}

bool DynLibUtils::loadLib(Poco::SharedLibrary& lib, const std::string& path)
{
    std::string reason;
    try {
        // Loading an already loaded library reports success without calling load again.
        if (lib.isLoaded())
            return true;
        lib.load(path);
        return true;
    } catch (const Poco::Exception& e) {
        reason = e.displayText();
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
        reason = "unknown error";
    }
    TAV_LOG_ERROR << "DynLibUtils::loadLib " << "Failed to load library " << path << ": " << reason;
    return false;
}

void DynLibUtils::unloadLib(Poco::SharedLibrary& lib)
{
    // Exceptions from unload are swallowed, so this may be called in any state.
    try {
        if (lib.isLoaded())
            lib.unload();
    } catch (...) {
        // Unloading has no failure to report.
    }
}

void* DynLibUtils::loadSymbol(Poco::SharedLibrary& lib, const std::string& name)
{
    std::string reason;
    try {
        // An unloaded library gives null without logging; only failed lookups are logged.
        if (!lib.isLoaded())
            return nullptr;
        return lib.getSymbol(name);
    } catch (const Poco::Exception& e) {
        reason = e.displayText();
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
        reason = "unknown error";
    }
    TAV_LOG_ERROR << "DynLibUtils::loadSymbol " << "Failed to load library symbol " << name << ": " << reason;
    return nullptr;
}

} // namespace tavrel
