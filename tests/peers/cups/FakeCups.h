// The fake CUPS client libraries (fake_libcups.c) and their fixture files.
// A test process chooses its variant once, before its first CUPS call:
//
//     tavtest::cups::useFakeCups("full", dir.file("dests"));
//     tavtest::cups::writeFixture(dir.file("dests"), {tavtest::cups::makerQueue("Q1", ...)});
//
// The fake reads the fixture again whenever it changed, so a test may rewrite
// it between calls.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tavtest::cups {

/// The environment variable naming the fake's fixture file.
constexpr const char* kFixtureVariable = "TAVTEST_FAKE_CUPS_FIXTURE";

/// One destination of a fixture.
struct FakeQueue {
    std::string name;
    std::vector<std::pair<std::string, std::string>> options;
    /// Listed by cupsGetDests but unknown to cupsGetNamedDest (removed in between).
    bool gone = false;
    /// The queue's PPD file, which cupsGetPPD copies; none when empty.
    std::string ppd = {};

    FakeQueue& option(const std::string& key, const std::string& value)
    {
        options.emplace_back(key, value);
        return *this;
    }
};

/// A queue with "printer-make-and-model", "device-uri", "printer-state" and
/// "printer-state-reasons".
FakeQueue makerQueue(const std::string& name, const std::string& makeAndModel, const std::string& uri,
                     const std::string& state = "3", const std::string& reasons = "none");

/// How the settings functions of the fake misbehave.
struct FakeKnobs {
    bool noTempFile = false;  ///< cupsTempFile2 makes no file
    bool failedWrites = false; ///< cupsFilePrintf and cupsFileClose fail
    int requestStatus = 0;    ///< cupsLastError after a request (0x0401: forbidden)
    std::string requestStatusText; ///< cupsLastErrorString after a failed request
};

bool writeFixture(const std::string& path, const std::vector<FakeQueue>& queues, const FakeKnobs& knobs = {});

/// The folder of a variant: "full", "soonly", "lack-cupsGetOption",
/// "lack-cupsSetDests", "lack-ppdClose" or "none".
std::string fakeCupsFolder(const std::string& variant);

/// Has the CUPS binding of this process load `variant`, reading `fixture`.
void useFakeCups(const std::string& variant, const std::string& fixture);

/// Destinations the fake handed out and that were not freed yet.
int fakeLiveDests();
/// Calls of one CUPS function so far (-1 for a name the fake does not know).
int fakeCalls(const char* function);
/// Calls of every CUPS function so far.
int fakeAllCalls();
/// Objects the fake handed out and that were not released yet: "ppd"
/// (ppdOpenFile), "file" (cupsTempFile2), "ipp" (requests, responses).
int fakeLive(const char* what);
/// What the fake recorded: "request" ("op 0x4003" and "resource /admin"
/// lines), "attributes" ("<group> 0x<tag> <name>=<value>" lines), "options"
/// (the encoded "<name>=<value>" lines), "ppd" (the file sent), "saved"
/// (cupsSetDests: "dest <name>" and "option <name>=<value>" lines) and "files"
/// (every file it made, a path a line).
std::string fakeRecord(const char* what);
/// Empties every record.
void clearFakeRecords();

} // namespace tavtest::cups
