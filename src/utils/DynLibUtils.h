// Loading shared libraries and their symbols without exceptions.
#pragma once

#include <Poco/SharedLibrary.h>

#include <string>

namespace tavrel {

class DynLibUtils {
public:
    DynLibUtils() = delete;

    /// ".so".
    static std::string getLibSuffix();
    /// Loads `path` into `lib` unless it is already loaded; false (logged) on failure.
    static bool loadLib(Poco::SharedLibrary& lib, const std::string& path);
    /// Unloads `lib` when it is loaded.
    static void unloadLib(Poco::SharedLibrary& lib);
    /// Address of the symbol `name`; null when `lib` is not loaded or has no
    /// such symbol (the latter logged).
    static void* loadSymbol(Poco::SharedLibrary& lib, const std::string& name);
};

} // namespace tavrel
