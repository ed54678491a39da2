/*
 * Loads the CUPS client library at run time through Poco::SharedLibrary and binds each function
 * named in the X-macro list below to the member pointer of the same name. get() builds the single
 * instance under a fork-aware mutex. The constructor tries the versioned library file first and
 * then the bare one, and resolves symbols only after a load succeeds. The name table, the binding
 * and isBound all expand the same list, so a given position refers to the same function in all
 * three. The option readers and the two destination holders test every pointer they call through.
 */
#include "src/com/cups/CupsLib.h"

#include "logging/LogSite.h"

#include <Poco/Exception.h>

#include <pthread.h>

#include <mutex>
#include <new>

TAVREL_LOG_SOURCE("../../src/com/cups/CupsLib")

// The bound functions in look-up order.
#define TAVREL_CUPS_FUNCTIONS(X)                                                                                       \
    X(cupsDoFileRequest)                                                                                               \
    X(cupsEncodeOptions)                                                                                               \
    X(cupsFileClose)                                                                                                   \
    X(cupsFilePrintf)                                                                                                  \
    X(cupsFreeDests)                                                                                                   \
    X(cupsFreeJobs)                                                                                                    \
    X(cupsGetDest)                                                                                                     \
    X(cupsGetDests)                                                                                                    \
    X(cupsGetIntegerOption)                                                                                            \
    X(cupsGetJobs2)                                                                                                    \
    X(cupsGetNamedDest)                                                                                                \
    X(cupsGetOption)                                                                                                   \
    X(cupsGetPPD)                                                                                                      \
    X(cupsLastError)                                                                                                   \
    X(cupsLastErrorString)                                                                                             \
    X(cupsRemoveOption)                                                                                                \
    X(cupsSetDests)                                                                                                    \
    X(cupsTempFile2)                                                                                                   \
    X(cupsUser)                                                                                                        \
    X(httpAssembleURIf)                                                                                                \
    X(ippAddString)                                                                                                    \
    X(ippDelete)                                                                                                       \
    X(ippNewRequest)                                                                                                   \
    X(ippPort)                                                                                                         \
    X(ppdOpenFile)                                                                                                     \
    X(ppdFindOption)                                                                                                   \
    X(ppdClose)

namespace tavrel {

namespace {

// Held while the CUPS library is loaded (file-system calls, log lines), so a
// fork does not wait for it: a child gets a fresh one, and finds the binding
// made or not (a load a thread of the parent had under way is the parent's).
std::mutex creationLock;

// The child-side fork handler builds a fresh mutex in place over the old one, so a child never
// inherits a lock held by another parent thread. The static initialiser registers that handler
// once, on the first call; its result is not otherwise used.
std::mutex& creationMutex()
{
    static const bool forkSafe =
        ::pthread_atfork(nullptr, nullptr, [] { new (&creationLock) std::mutex; }) == 0;
    (void)forkSafe;
    return creationLock;
}

// An empty folder means library files are found through the dynamic loader's own search, as
// tryLoadLibrary shows.
std::string& libraryFolder()
{
    // Never destroyed: threads may still use it while the process exits.
    static auto& folder = *new std::string();
    return folder;
}

// The single binding, set once by get() and never deleted.
CupsLib* instance = nullptr;

#define TAVREL_CUPS_NAME(f) #f,
// Holds one string per list entry, in list order. The static_assert below makes the build fail
// when the list length and kFunctionCount disagree.
constexpr const char* kFunctionNames[] = {TAVREL_CUPS_FUNCTIONS(TAVREL_CUPS_NAME)};
#undef TAVREL_CUPS_NAME
static_assert(sizeof(kFunctionNames) / sizeof(kFunctionNames[0]) == CupsLib::kFunctionCount);

} // namespace

CupsLib* CupsLib::get()
{
    // Every call takes the lock, so a thread racing the first construction waits until the load
    // and look-ups finish instead of seeing a half-bound instance.
    std::lock_guard<std::mutex> lock(creationMutex());
    // Created once and never unloaded: CUPS may still be in use by other
    // threads while the process ends.
    if (!instance)
        instance = new CupsLib();
    return instance;
}

void CupsLib::setLibraryFolderForTests(const std::string& folder)
{
    // Shares the creation lock, so a folder change cannot interleave with the construction that
    // reads it.
    std::lock_guard<std::mutex> lock(creationMutex());
    libraryFolder() = folder;
}

CupsLib::CupsLib()
{
    // When neither file loads, resolve() is skipped: _loaded stays false and every pointer stays
    // null.
    if (!tryLoadLibrary("libcups.so.2") && !tryLoadLibrary("libcups.so"))
        return;
    resolve();
}

CupsLib::~CupsLib() = default;

bool CupsLib::isAvailable() const
{
    return _loaded;
}

bool CupsLib::tryLoadLibrary(const char* file)
{
    if (!file)
        return false;
    const std::string& folder = libraryFolder();
    // With folder "/opt/x" and file "libcups.so.2" the path is "/opt/x/libcups.so.2"; with an
    // empty folder the bare name goes to the loader's search.
    const std::string path = folder.empty() ? std::string(file) : folder + "/" + file;
    try {
        load(path);
        // Set only after load() returns, so a throwing load leaves the binding marked unavailable.
        _loaded = true;
        TAV_LOG_DEBUG << "Loaded cups lib '" << file << "'";
        return true;
    } catch (const Poco::Exception& e) {
        TAV_LOG_DEBUG << "Failed to load cups lib '" << file << "': " << e.displayText();
    } catch (const std::exception& e) {
        TAV_LOG_DEBUG << "Failed to load cups lib '" << file << "': " << e.what();
    }
    return false;
}

void CupsLib::resolve()
{
    // The first missing name ends the look-ups: it and every later pointer
    // stay null.
    try {
// Each symbol is cast to the member's own declared type, so the pointer types follow the CUPS
// prototypes. A missing name makes getSymbol throw, which ends the sequence.
#define TAVREL_CUPS_BIND(f) f = reinterpret_cast<decltype(f)>(getSymbol(#f));
        TAVREL_CUPS_FUNCTIONS(TAVREL_CUPS_BIND)
#undef TAVREL_CUPS_BIND
    } catch (const Poco::Exception& e) {
        TAV_LOG_DEBUG << "Load cups function error: " << e.displayText();
    } catch (const std::exception& e) {
        TAV_LOG_DEBUG << "Load cups function error: " << e.what();
    }
}

bool CupsLib::isBound(int index) const
{
    int i = 0;
// Expands into one if statement per entry, checked against a rising counter. Index 2 reaches the
// third entry, cupsFileClose, and reports whether that pointer is non-null.
#define TAVREL_CUPS_BOUND(f)                                                                                           \
    if (i++ == index)                                                                                                  \
        return f != nullptr;
    TAVREL_CUPS_FUNCTIONS(TAVREL_CUPS_BOUND)
#undef TAVREL_CUPS_BOUND
    return false;
}

const char* CupsLib::functionName(int index)
{
    // Out-of-range input such as -1 or 27 gives "" rather than reading past the table.
    if (index < 0 || index >= kFunctionCount)
        return "";
    return kFunctionNames[index];
}

bool CupsLib::getOption(const cups_dest_t* dest, const char* name, std::string* value) const
{
    // Cleared first, so every false return leaves "" behind.
    if (value)
        value->clear();
    if (!dest || !name || !cupsGetOption)
        return false;
    const char* text = cupsGetOption(name, dest->num_options, dest->options);
    // A null result from cupsGetOption means the option is absent. An option present with an empty
    // value still returns true with "".
    if (!text)
        return false;
    if (value)
        *value = text;
    return true;
}

std::string CupsLib::option(const cups_dest_t* dest, const char* name) const
{
    std::string value;
    // Drops the found flag, so absent and empty-valued options both yield "".
    getOption(dest, name, &value);
    return value;
}

CupsDestHolder::CupsDestHolder(const std::string& name)
{
    const CupsLib* lib = CupsLib::get();
    // Nothing is fetched that could not be freed.
    if (!lib->cupsGetNamedDest || !lib->cupsFreeDests)
        return;
    // Uses the default server connection and no instance name.
    _dest = lib->cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
}

CupsDestHolder::~CupsDestHolder()
{
    if (_dest)
        CupsLib::get()->cupsFreeDests(1, _dest);
}

CupsDestsHolder::CupsDestsHolder()
{
    const CupsLib* lib = CupsLib::get();
    if (!lib->cupsGetDests || !lib->cupsFreeDests)
        return;
    cups_dest_t* dests = nullptr;
    const int size = lib->cupsGetDests(&dests);
    _dests = dests;
    // With no array, or a count that is zero or negative, the size is 0, so loops bounded by
    // getSize() do nothing.
    _size = (dests && size > 0) ? size : 0;
}

CupsDestsHolder::~CupsDestsHolder()
{
    if (_dests)
        CupsLib::get()->cupsFreeDests(_size, _dests);
}

} // namespace tavrel
