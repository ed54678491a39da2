/*
 * Writes fixture files for the fake CUPS libraries, points this process's CUPS binding at one fake
 * variant, and reads the fake's counters and records back. writeFixture turns queues and knobs
 * into "dest", "option", "gone", "ppd" and "knob" lines in a sibling ".new" file, then renames it
 * over the fixture. Each query helper looks up a function exported by the library the binding
 * loaded and calls it; when the lookup throws or finds nothing, it returns -1 or an empty string
 * instead.
 */
#include "peers/cups/FakeCups.h"

#include "src/com/cups/CupsLib.h"

#include <cstdlib>
#include <fstream>

namespace tavtest::cups {

FakeQueue makerQueue(const std::string& name, const std::string& makeAndModel, const std::string& uri,
                     const std::string& state, const std::string& reasons)
{
    FakeQueue q;
    q.name = name;
    q.option("printer-make-and-model", makeAndModel)
        .option("device-uri", uri)
        .option("printer-state", state)
        .option("printer-state-reasons", reasons);
    return q;
}

bool writeFixture(const std::string& path, const std::vector<FakeQueue>& queues, const FakeKnobs& knobs)
{
    // The partial file sits in the same folder as the fixture, so rename replaces the fixture in
    // one step.
    const std::string partial = path + ".new";
    {
        std::ofstream out(partial, std::ios::trunc);
        for (const FakeQueue& q : queues) {
            out << "dest " << q.name << "\n";
            for (const auto& [key, value] : q.options)
                out << "option " << key << "=" << value << "\n";
            // "gone" and "ppd" follow the options of their dest line, so they apply to the queue
            // named last.
            if (q.gone)
                out << "gone\n";
            if (!q.ppd.empty())
                out << "ppd " << q.ppd << "\n";
        }
        if (knobs.noTempFile)
            out << "knob notemp\n";
        if (knobs.failedWrites)
            out << "knob writefail\n";
        // A zero status writes no status knob line at all.
        if (knobs.requestStatus != 0)
            out << "knob status " << knobs.requestStatus << " " << knobs.requestStatusText << "\n";
        // Checked before the stream closes; on a failed write the rename is skipped and the
        // previous fixture stays in place.
        if (!out)
            return false;
    }
    // Replaced whole: a reader never sees half a fixture.
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

std::string fakeCupsFolder(const std::string& variant)
{
    return std::string(TAVREL_BINARY_DIR) + "/fakecups/" + variant;
}

void useFakeCups(const std::string& variant, const std::string& fixture)
{
    ::setenv(kFixtureVariable, fixture.c_str(), 1);
    tavrel::CupsLib::setLibraryFolderForTests(fakeCupsFolder(variant));
}


namespace {

// A function of the fake, looked up in the library the binding loaded.
template <typename F>
F* fakeFunction(const char* name)
{
    // getSymbol may throw for a name the loaded library lacks; that case becomes a null pointer,
    // which each caller turns into -1 or an empty string.
    try {
        return reinterpret_cast<F*>(tavrel::CupsLib::get()->getSymbol(name));
    } catch (...) {
        return nullptr;
    }
}

} // namespace

int fakeCalls(const char* function)
{
    auto* fn = fakeFunction<int(const char*)>("fakeCupsCalls");
    return fn ? fn(function) : -1;
}

int fakeAllCalls()
{
    auto* fn = fakeFunction<int()>("fakeCupsAllCalls");
    return fn ? fn() : -1;
}

int fakeLive(const char* what)
{
    auto* fn = fakeFunction<int(const char*)>("fakeCupsLive");
    return fn ? fn(what) : -1;
}

int fakeLiveDests()
{
    auto* fn = fakeFunction<int()>("fakeCupsLiveDests");
    return fn ? fn() : -1;
}

std::string fakeRecord(const char* what)
{
    auto* fn = fakeFunction<const char*(const char*)>("fakeCupsRecord");
    return fn ? std::string(fn(what)) : std::string();
}

void clearFakeRecords()
{
    // "clear" goes through the same record entry point; the text it returns is thrown away.
    fakeRecord("clear");
}

} // namespace tavtest::cups
