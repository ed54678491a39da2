// The run-time binding to the CUPS client library. The library is never
// linked: it is loaded on first use and every CUPS function used is looked up
// by name and called through the pointer of the same name. A system without
// CUPS still runs everything that does not need it.
//
// Pointers are null when the library could not be loaded, or when it lacks
// that function or one looked up before it: every caller tests the pointers
// it calls through.
#pragma once

// Only the types come from the CUPS headers; nothing here links against CUPS.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/cups.h>
#include <cups/file.h>
#include <cups/ppd.h>
#pragma GCC diagnostic pop

#include <Poco/SharedLibrary.h>

#include <string>

namespace tavrel {

class CupsLib : public Poco::SharedLibrary {
public:
    /// Number of bound functions.
    static constexpr int kFunctionCount = 27;

    /// The process-wide binding, created on the first call (under its own
    /// mutex) and kept until the process ends.
    static CupsLib* get();

    CupsLib(const CupsLib&) = delete;
    CupsLib& operator=(const CupsLib&) = delete;
    ~CupsLib() override;

    /// True when a CUPS library file was loaded, whatever the look-ups gave.
    bool isAvailable() const;

    /// Loads one library file by name (the system's library search).
    bool tryLoadLibrary(const char* file);

    /// The value of a destination's option; false (and "" in `*value`) when
    /// the destination lacks it or the look-up function is missing.
    bool getOption(const cups_dest_t* dest, const char* name, std::string* value) const;
    /// The value of a destination's option, "" when it has none.
    std::string option(const cups_dest_t* dest, const char* name) const;

    /// Whether the function at position `index` (0 to 26, the look-up order)
    /// was found.
    bool isBound(int index) const;
    /// The CUPS name of the function at position `index`.
    static const char* functionName(int index);

    /// Test seam: library files are loaded from `folder` instead of through
    /// the system's search (an empty text restores the search). Only
    /// effective before the first get().
    static void setLibraryFolderForTests(const std::string& folder);

// The pointer types are those of the CUPS prototypes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    decltype(&::cupsDoFileRequest) cupsDoFileRequest = nullptr;
    decltype(&::cupsEncodeOptions) cupsEncodeOptions = nullptr;
    decltype(&::cupsFileClose) cupsFileClose = nullptr;
    decltype(&::cupsFilePrintf) cupsFilePrintf = nullptr;
    decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
    decltype(&::cupsFreeJobs) cupsFreeJobs = nullptr;
    decltype(&::cupsGetDest) cupsGetDest = nullptr;
    decltype(&::cupsGetDests) cupsGetDests = nullptr;
    decltype(&::cupsGetIntegerOption) cupsGetIntegerOption = nullptr;
    decltype(&::cupsGetJobs2) cupsGetJobs2 = nullptr;
    decltype(&::cupsGetNamedDest) cupsGetNamedDest = nullptr;
    decltype(&::cupsGetOption) cupsGetOption = nullptr;
    decltype(&::cupsGetPPD) cupsGetPPD = nullptr;
    decltype(&::cupsLastError) cupsLastError = nullptr;
    decltype(&::cupsLastErrorString) cupsLastErrorString = nullptr;
    decltype(&::cupsRemoveOption) cupsRemoveOption = nullptr;
    decltype(&::cupsSetDests) cupsSetDests = nullptr;
    decltype(&::cupsTempFile2) cupsTempFile2 = nullptr;
    decltype(&::cupsUser) cupsUser = nullptr;
    decltype(&::httpAssembleURIf) httpAssembleURIf = nullptr;
    decltype(&::ippAddString) ippAddString = nullptr;
    decltype(&::ippDelete) ippDelete = nullptr;
    decltype(&::ippNewRequest) ippNewRequest = nullptr;
    decltype(&::ippPort) ippPort = nullptr;
    decltype(&::ppdOpenFile) ppdOpenFile = nullptr;
    decltype(&::ppdFindOption) ppdFindOption = nullptr;
    decltype(&::ppdClose) ppdClose = nullptr;
#pragma GCC diagnostic pop

private:
    CupsLib();
    void resolve();

    bool _loaded = false;
};

/// Owns one destination looked up by name; null when CUPS does not know it.
class CupsDestHolder {
public:
    explicit CupsDestHolder(const std::string& name);
    ~CupsDestHolder();
    CupsDestHolder(const CupsDestHolder&) = delete;
    CupsDestHolder& operator=(const CupsDestHolder&) = delete;

    cups_dest_s* getDest() const { return _dest; }

private:
    cups_dest_s* _dest = nullptr;
};

/// Owns the array of every destination; empty without CUPS.
class CupsDestsHolder {
public:
    CupsDestsHolder();
    ~CupsDestsHolder();
    CupsDestsHolder(const CupsDestsHolder&) = delete;
    CupsDestsHolder& operator=(const CupsDestsHolder&) = delete;

    cups_dest_s* getDests() const { return _dests; }
    int getSize() const { return _size; }

private:
    cups_dest_s* _dests = nullptr;
    int _size = 0;
};

} // namespace tavrel
