// The settings manager: Pull, Push and Sync of an Obrisa queue (model 45,
// every store but the printer) over the fake CUPS library, with the CUPS
// calls and file saves each operation makes, and over a private CUPS daemon;
// their floor is one look-up of the CUPS destination, in the same run. Then
// the XML export and import of a model's settings (model 31, whose three
// overlay bitmaps make most of the document), beside memcpy of the document
// and Poco's DOM parse of it alone (a tree the import no longer builds), with
// the peak memory of one export and one import. The import against the size
// of its document is bench/settingsxml_bench.cpp.
//
// The queues need a private root (their configuration folders) and the CUPS
// binding is made once per process: each CUPS setting runs in a child of its
// own, reporting into the same output.
#include "bench/ChildRun.h"
#include "bench/PeakMemory.h"
#include "peers/cups/FakeCups.h"
#include "peers/cups/PrivateCupsd.h"
#include "src/com/cups/CupsLib.h"
#include "src/settings/SettingsManager.h"
#include "support/PrivateRoot.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>

#include <benchmark/benchmark.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using tavrel::SettingsManager;

constexpr auto kObrisa = TAVREL_MODEL_TAVREL_OBRISA;
constexpr auto kCornerite = TAVREL_MODEL_TAVREL_JT_CORNERITE;

using tavbench::inChild;
using tavbench::peakKiB;

// ---- queues -------------------------------------------------------------------

/// Files replaced in the queue's configuration folder (every save renames a
/// new file over the old one).
class SaveCount {
public:
    explicit SaveCount(const std::string& folder) : _fd(::inotify_init1(IN_NONBLOCK))
    {
        if (_fd >= 0)
            ::inotify_add_watch(_fd, folder.c_str(), IN_MOVED_TO);
    }
    ~SaveCount()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    /// Saves since the last call.
    int take()
    {
        int n = 0;
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t got; _fd >= 0 && (got = ::read(_fd, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + got; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                ++n;
        return n;
    }

private:
    int _fd;
};

/// A manager for Q1 holding the queue's values, whose single files exist, so
/// that every store answers.
struct QueueManager {
    QueueManager()
    {
        ok = m.Initialize("Q1", nullptr) && m.WriteSetting(TAVSETTINGS_KEY_PrinterIsManaged, "1") &&
             m.WriteSetting(TAVSETTINGS_KEY_srvAddress, "127.0.0.1:9") && m.Pull() && m.Push();
        saves = std::make_unique<SaveCount>("/etc/printers/Q1");
    }
    SettingsManager m;
    std::unique_ptr<SaveCount> saves;
    bool ok = false;
};

void cupsLookUpFloor(benchmark::State& state)
{
    for (auto _ : state) {
        tavrel::CupsDestHolder holder("Q1");
        if (holder.getDest() == nullptr)
            state.SkipWithError("no destination");
    }
}

/// One manager operation per iteration; over the fake, its CUPS calls and
/// file saves per operation as counters.
void managerOperation(benchmark::State& state, bool (SettingsManager::*operation)(), bool fake)
{
    QueueManager q;
    if (!q.ok) {
        state.SkipWithError("no manager for Q1");
        return;
    }
    const char* const counted[] = {"cupsGetNamedDest", "cupsGetPPD", "cupsDoFileRequest"};
    std::map<std::string, int> before;
    for (const char* f : counted)
        before[f] = fake ? tavtest::cups::fakeCalls(f) : 0;
    int saves = 0;
    for (auto _ : state) {
        if (!(q.m.*operation)()) {
            state.SkipWithError("the operation failed");
            break;
        }
        state.PauseTiming();
        saves += q.saves->take();
        state.ResumeTiming();
    }
    const auto perOperation = [&](int n) {
        return benchmark::Counter(static_cast<double>(n), benchmark::Counter::kAvgIterations);
    };
    state.counters["settings"] = static_cast<double>(q.m.GetCollectionSize());
    state.counters["saves"] = perOperation(saves);
    if (fake) {
        state.counters["dests"] = perOperation(tavtest::cups::fakeCalls(counted[0]) - before[counted[0]]);
        state.counters["ppds"] = perOperation(tavtest::cups::fakeCalls(counted[1]) - before[counted[1]]);
        state.counters["requests"] = perOperation(tavtest::cups::fakeCalls(counted[2]) - before[counted[2]]);
    }
}

void registerQueueBenchmarks(const std::string& suffix, bool fake, int writeIterations)
{
    const benchmark::TimeUnit unit = fake ? benchmark::kMicrosecond : benchmark::kMillisecond;
    benchmark::RegisterBenchmark(("BM_CupsLookUpFloor/" + suffix).c_str(), cupsLookUpFloor)->Unit(unit)->UseRealTime();
    struct Operation {
        const char* name;
        bool (SettingsManager::*run)();
        int iterations;
    };
    for (const Operation& o : {Operation{"BM_ManagerPull/", &SettingsManager::Pull, 0},
                               Operation{"BM_ManagerPush/", &SettingsManager::Push, writeIterations},
                               Operation{"BM_ManagerSync/", &SettingsManager::Sync, writeIterations}}) {
        auto* b = benchmark::RegisterBenchmark((o.name + suffix).c_str(),
                                               [o, fake](benchmark::State& s) { managerOperation(s, o.run, fake); })
                      ->Unit(unit)
                      ->UseRealTime();
        if (o.iterations > 0)
            b->Iterations(o.iterations);
    }
}

void runFakeChild()
{
    inChild([] {
        tavtest::TempDir dir;
        const int rc = tavtest::runInPrivateRoot([&] {
            tavrel_log_set_level(TAVREL_LOG_ERROR);
            tavtest::cups::FakeQueue q1 =
                tavtest::cups::makerQueue("Q1", "Obrisa CUPS 1.0", "socket://127.0.0.1:9");
            q1.ppd = dir.file("obrisa.ppd");
            tavtest::writeText(q1.ppd, tavtest::cups::PrivateCupsd::ppdText(
                                           "Obrisa CUPS 1.0", tavtest::cups::modelPpdOptions(kObrisa)));
            tavtest::cups::writeFixture(dir.file("dests"), {q1});
            ::setenv("TMPDIR", dir.path().c_str(), 1);
            tavtest::cups::useFakeCups("full", dir.file("dests"));
            registerQueueBenchmarks("fake", true, 0);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::ClearRegisteredBenchmarks();
            std::fflush(stdout);
        });
        if (rc != 0)
            std::fprintf(stderr, "settingsmanager_bench: no private root (status %d)\n", rc);
    });
}

void runCupsdChild()
{
    inChild([] {
        const int rc = tavtest::runInPrivateRoot([] {
            tavtest::cups::PrivateCupsd cupsd;
            if (!cupsd.started()) {
                std::fprintf(stderr, "settingsmanager_bench: no private CUPS daemon: %s\n", cupsd.error().c_str());
                return;
            }
            cupsd.exportServer();
            cupsd.exportTempFolder();
            if (!cupsd.addQueue("Q1", "socket://127.0.0.1:9", "Obrisa CUPS 1.0",
                                tavtest::cups::modelPpdOptions(kObrisa)))
                return;
            tavrel_log_set_level(TAVREL_LOG_ERROR);
            registerQueueBenchmarks("cupsd", false, 3);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::ClearRegisteredBenchmarks();
            std::fflush(stdout);
        });
        if (rc != 0)
            std::fprintf(stderr, "settingsmanager_bench: no private root or daemon (status %d)\n", rc);
    });
}

// ---- XML ----------------------------------------------------------------------

double gExportPeakKiB = -1;
double gImportPeakKiB = -1;
double gParsePeakKiB = -1;

void measurePeaks()
{
    static SettingsManager* m = nullptr;
    static std::string xml;
    const auto prepare = [] {
        m = new SettingsManager();
        m->Initialize(kCornerite);
    };
    gExportPeakKiB = peakKiB(prepare, [] { xml = m->Export({}); });
    gImportPeakKiB = peakKiB(
        [&] {
            prepare();
            xml = m->Export({});
        },
        [] { m->Import(xml, nullptr); });
    gParsePeakKiB = peakKiB(
        [&] {
            prepare();
            xml = m->Export({});
        },
        [] {
            Poco::XML::DOMParser parser;
            Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(xml);
        });
}

struct Model31 {
    Model31()
    {
        tavrel_log_set_level(TAVREL_LOG_ERROR);
        m.Initialize(kCornerite);
        xml = m.Export({});
    }
    SettingsManager m;
    std::string xml;
};

void setDocument(benchmark::State& state, const std::string& xml, double peak)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
    state.counters["doc_kib"] = static_cast<double>(xml.size()) / 1024.0;
    if (peak >= 0)
        state.counters["peak_kib"] = peak;
}

void BM_MemcpyDocumentFloor(benchmark::State& state)
{
    Model31 model;
    std::string copy(model.xml.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), model.xml.data(), model.xml.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    setDocument(state, model.xml, -1);
}

void BM_Export(benchmark::State& state)
{
    Model31 model;
    for (auto _ : state) {
        std::string xml = model.m.Export({});
        benchmark::DoNotOptimize(xml.data());
    }
    setDocument(state, model.xml, gExportPeakKiB);
}

void BM_PocoParseFloor(benchmark::State& state)
{
    Model31 model;
    for (auto _ : state) {
        Poco::XML::DOMParser parser;
        Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(model.xml);
        benchmark::DoNotOptimize(document.get());
    }
    setDocument(state, model.xml, gParsePeakKiB);
}

void BM_Import(benchmark::State& state)
{
    Model31 model;
    for (auto _ : state)
        if (!model.m.Import(model.xml, nullptr))
            state.SkipWithError("import failed");
    setDocument(state, model.xml, gImportPeakKiB);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    measurePeaks();
    // The children first: none may inherit a CUPS binding.
    if (::geteuid() == 0) {
        runFakeChild();
        runCupsdChild();
    } else {
        std::fprintf(stderr, "settingsmanager_bench: not root, skipping the queues\n");
    }
    benchmark::RegisterBenchmark("BM_MemcpyDocumentFloor", BM_MemcpyDocumentFloor)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_Export/31", BM_Export)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PocoParseFloor/31", BM_PocoParseFloor)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Import/31", BM_Import)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
