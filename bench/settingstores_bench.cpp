// The settings stores: a printer setting read and written on the simulated
// printer (floor: one bare command exchange on the same connection), a CUPS
// setting read and written on a private CUPS daemon (floor: one look-up of the
// destination) and over the fake CUPS library (with its calls per operation),
// and a 1 MiB single-file setting written and read in a private root (floor:
// memcpy of 1 MiB).
//
// The CUPS binding is made once per process, and the private root is a
// process of its own: the daemon and the single files run in children, each
// reporting into the same output; the printer and the fake run in the main
// process.
#include "bench/ChildRun.h"
#include "logging/Base64Utils.h"
#include "peers/cups/FakeCups.h"
#include "peers/cups/PrivateCupsd.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/TavConnection.h"
#include "src/com/cups/CupsLib.h"
#include "src/com/io/TavConnectionIo.h"
#include "src/settings/AllSettings.h"
#include "src/settings/Setting.h"
#include "src/settings/SettingIo/PrinterSettingStore.h"
#include "src/settings/SettingIo/unix/CupsSettingStore.h"
#include "src/settings/SettingIo/unix/FileSettingStores.h"
#include "support/PrivateRoot.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using tavrel::Setting;

constexpr std::size_t kSoloBytes = 1u << 20;

// Copies the global definition of `key`; an empty `value` leaves the definition's own value in
// place, so this helper cannot produce a setting whose value is the empty text.
Setting settingOf(tavsettings_key_e key, const std::string& value = "")
{
    Setting s = tavrel::AllSettings::GetGlobalSetting(key);
    if (!value.empty())
        s.SetValue(value);
    return s;
}

using tavbench::inChild;

// ---- printer ------------------------------------------------------------------

struct SimulatedPrinter {
    // The log level and the engine's status-block switch are set before the connection is built
    // and opened, so the connection meets that engine state from its first exchange.
    SimulatedPrinter()
    {
        tavrel_log_set_level(TAVREL_LOG_ERROR);
        sim.engine().setStatusBlocks(false);
        connection.reset(tavrel::TavConnection::build(
            tavrel::TavConnectionIo::build(sim.uri("?type=tavrel&modelId=35&disableStatus=1"))));
        connection->open();
    }

    // The simulator keeps every exchange: emptied now and then, off the clock.
    void forget(benchmark::State& state, int64_t done)
    {
        // `done` is the count after the caller's increment, so the engine is emptied on calls 256,
        // 512, 768 and so on; pausing the timer keeps the cost of `clear` out of the measured
        // time.
        if (done % 256 != 0)
            return;
        state.PauseTiming();
        sim.engine().clear();
        state.ResumeTiming();
    }

    // Declared before `connection`, so it is destroyed after it: members go in reverse order, and
    // the connection is torn down while the simulator still exists.
    tavsim::TavPrinterSimulator sim;
    std::unique_ptr<tavrel::TavConnection> connection;
};

void BM_PrinterExchangeFloor(benchmark::State& state)
{
    SimulatedPrinter printer;
    // The reply buffer is 16 bytes and its size is passed on; a result of zero or less counts as a
    // failed exchange and marks the run as an error.
    char reply[16];
    int64_t n = 0;
    for (auto _ : state) {
        if (printer.connection->sendCommand("Rc;y", reply, sizeof reply, 30000) <= 0)
            state.SkipWithError("exchange failed");
        printer.forget(state, ++n);
    }
}

void BM_PrinterRead(benchmark::State& state)
{
    SimulatedPrinter printer;
    // The reader holds the raw pointer only; `printer` owns the connection and outlives the reader
    // within this function.
    tavrel::PrinterSettingReader reader(printer.connection.get());
    // The same Setting object is read into on every iteration, so no setting is built inside the
    // timed loop.
    Setting contrast = settingOf(TAVSETTINGS_KEY_FColorContrast);
    int64_t n = 0;
    for (auto _ : state) {
        if (!reader.Get(&contrast))
            state.SkipWithError("read failed");
        printer.forget(state, ++n);
    }
}

void BM_PrinterWrite(benchmark::State& state)
{
    SimulatedPrinter printer;
    tavrel::PrinterSettingWriter writer(printer.connection.get());
    // The same value "12" is written on every iteration.
    Setting contrast = settingOf(TAVSETTINGS_KEY_FColorContrast, "12");
    int64_t n = 0;
    for (auto _ : state) {
        if (!writer.Set(&contrast))
            state.SkipWithError("write failed");
        printer.forget(state, ++n);
    }
}

// ---- CUPS ---------------------------------------------------------------------

// FGammaFactor from the PPD (no option: the read goes to the PPD), FGamma
// written alternately ON and OFF.
void cupsRead(benchmark::State& state, const std::string& queue)
{
    // Built once, outside the loop, so the reader's construction is not timed; only `Get` is.
    tavrel::CupsSettingReader reader(queue);
    Setting factor = settingOf(TAVSETTINGS_KEY_FGammaFactor);
    for (auto _ : state)
        if (!reader.Get(&factor))
            state.SkipWithError("read failed");
}

void cupsWrite(benchmark::State& state, const std::string& queue)
{
    // As with the reader, the writer is constructed once, off the clock.
    tavrel::CupsSettingWriter writer(queue);
    Setting gamma = settingOf(TAVSETTINGS_KEY_FGamma);
    bool on = false;
    for (auto _ : state) {
        // `on` is flipped before use: the first iteration writes "ON", the second "OFF", and so
        // on, so consecutive writes always differ.
        gamma.SetValue((on = !on) ? "ON" : "OFF");
        if (!writer.Set(&gamma))
            state.SkipWithError("write failed");
    }
}

void cupsLookUpFloor(benchmark::State& state, const std::string& queue)
{
    for (auto _ : state) {
        // The holder is built inside the loop, so each iteration pays for a full destination
        // look-up; a null destination marks the run as an error.
        tavrel::CupsDestHolder holder(queue);
        if (holder.getDest() == nullptr)
            state.SkipWithError("no destination");
    }
}

// The fake's calls per operation, as a counter.
void countedCalls(benchmark::State& state, void (*body)(benchmark::State&, const std::string&))
{
    // The difference in the fake's call total across the whole run, divided by the iteration count
    // (kAvgIterations), gives calls per operation. "Q1" is the queue name the fixture in main
    // declares.
    const int before = tavtest::cups::fakeAllCalls();
    body(state, "Q1");
    state.counters["cups_calls"] = benchmark::Counter(static_cast<double>(tavtest::cups::fakeAllCalls() - before),
                                                      benchmark::Counter::kAvgIterations);
}

void runCupsdChild()
{
    // Everything here runs inside `inChild`. If the daemon does not start, the reason is printed
    // and nothing is registered; if the queue cannot be added, the lambda returns silently.
    inChild([] {
        tavtest::cups::PrivateCupsd cupsd;
        if (!cupsd.started()) {
            std::fprintf(stderr, "settingstores_bench: no private CUPS daemon: %s\n", cupsd.error().c_str());
            return;
        }
        cupsd.exportServer();
        cupsd.exportTempFolder();
        // Same model text and PPD options as the fixture PPD written in main, so the daemon and
        // the fake describe the same queue.
        if (!cupsd.addQueue("Q1", "socket://127.0.0.1:9", "Tavrel Norvane CUPS 1.0", tavtest::cups::driverPpdOptions()))
            return;
        tavrel_log_set_level(TAVREL_LOG_ERROR);
        benchmark::RegisterBenchmark("BM_CupsLookUpFloor/cupsd", [](benchmark::State& s) { cupsLookUpFloor(s, "Q1"); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_CupsRead/cupsd", [](benchmark::State& s) { cupsRead(s, "Q1"); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        // Writes are fixed at 40 iterations instead of the library's own choice of count.
        benchmark::RegisterBenchmark("BM_CupsWrite/cupsd", [](benchmark::State& s) { cupsWrite(s, "Q1"); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(40);
        benchmark::RunSpecifiedBenchmarks();
        // Registrations are cleared once they have run, so no registration made in this lambda
        // remains afterwards.
        benchmark::ClearRegisteredBenchmarks();
    });
}

// ---- single files -------------------------------------------------------------

void BM_Memcpy1MiB(benchmark::State& state)
{
    std::vector<char> from(kSoloBytes, 'x');
    std::vector<char> to(kSoloBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kSoloBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    // Credits kSoloBytes per iteration so that the memcpy throughput reads in the same units as
    // the single-file set and get.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSoloBytes));
}

void soloSet(benchmark::State& state, const Setting& overlay)
{
    // Same name and brand arguments as soloGet.
    tavrel::SoloFileSettingWriter writer("P", tavrel::Brand(tavrel::Brand::OST));
    Setting s = overlay;
    for (auto _ : state)
        if (!writer.Set(&s))
            state.SkipWithError("write failed");
    // Credits 1 MiB per write, not the length of the Base64 text actually held in the setting.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSoloBytes));
}

void soloGet(benchmark::State& state, const Setting& overlay)
{
    tavrel::SoloFileSettingWriter writer("P", tavrel::Brand(tavrel::Brand::OST));
    tavrel::SoloFileSettingReader reader("P", tavrel::Brand(tavrel::Brand::OST));
    Setting s = overlay;
    // One write before the loop so that the reader has something stored; its result is not
    // checked.
    writer.Set(&s);
    for (auto _ : state)
        if (!reader.Get(&s))
            state.SkipWithError("read failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSoloBytes));
}

void runSoloChild()
{
    inChild([] {
        // runInPrivateRoot returns a status, and a nonzero one is reported after it returns.
        const int rc = tavtest::runInPrivateRoot([] {
            tavrel_log_set_level(TAVREL_LOG_ERROR);
            std::string bytes(kSoloBytes, '\0');
            // The fixed seed 7 gives the same 1,048,576 bytes on every run; each char takes the
            // low byte of one generator output.
            std::mt19937 rng(7);
            for (char& c : bytes)
                c = static_cast<char>(rng());
            const Setting overlay = settingOf(
                TAVSETTINGS_KEY_IFOverlayDefaultContent,
                tavcore::Base64Utils::encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), false));
            benchmark::RegisterBenchmark("BM_Memcpy1MiB", BM_Memcpy1MiB);
            // `overlay` is captured by reference; this is valid because the benchmarks run and are
            // cleared before this lambda's scope ends.
            benchmark::RegisterBenchmark("BM_SoloSet1MiB", [&](benchmark::State& s) { soloSet(s, overlay); })
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark("BM_SoloGet1MiB", [&](benchmark::State& s) { soloGet(s, overlay); })
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
            benchmark::RunSpecifiedBenchmarks();
            benchmark::ClearRegisteredBenchmarks();
            // Flushes buffered report lines before the child's work ends, so they reach the shared
            // output.
            std::fflush(stdout);
        });
        if (rc != 0)
            std::fprintf(stderr, "settingstores_bench: no private root (status %d)\n", rc);
    });
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Any argument the library did not consume ends the program with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // The children first: none may inherit a CUPS binding made here.
    if (::geteuid() == 0) {
        // Both children run only when the effective user is root; otherwise only the in-process
        // benchmarks run.
        runCupsdChild();
        runSoloChild();
    } else {
        std::fprintf(stderr, "settingstores_bench: not root, skipping the CUPS daemon and the single files\n");
    }

    // The printer and the fake CUPS library, in this process.
    struct Registered {
        const char* name;
        void (*run)(benchmark::State&);
    };
    // Registered only after both children have returned, so neither child's run includes these.
    for (const Registered& r : {Registered{"BM_PrinterExchangeFloor", BM_PrinterExchangeFloor},
                                Registered{"BM_PrinterRead", BM_PrinterRead},
                                Registered{"BM_PrinterWrite", BM_PrinterWrite}})
        benchmark::RegisterBenchmark(r.name, r.run)->Unit(benchmark::kMicrosecond)->UseRealTime();
    // The temporary folder lives until main returns and holds the PPD and the dests fixture the
    // fake reads during every fake benchmark.
    tavtest::TempDir dir;
    const std::string ppd = dir.file("driver.ppd");
    tavtest::writeText(ppd, tavtest::cups::PrivateCupsd::ppdText("Tavrel Norvane CUPS 1.0",
                                                                 tavtest::cups::driverPpdOptions()));
    tavtest::cups::FakeQueue q1 = tavtest::cups::makerQueue("Q1", "Tavrel Norvane CUPS 1.0", "socket://10.0.0.5:9100");
    // Points the fake queue at the PPD just written, which the read of FGammaFactor goes to.
    q1.ppd = ppd;
    tavtest::cups::writeFixture(dir.file("dests"), {q1});
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    // The fake library is selected before any fake benchmark is registered or run.
    tavtest::cups::useFakeCups("full", dir.file("dests"));
    benchmark::RegisterBenchmark("BM_CupsLookUpFloor/fake", [](benchmark::State& s) { countedCalls(s, cupsLookUpFloor); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_CupsRead/fake", [](benchmark::State& s) { countedCalls(s, cupsRead); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_CupsWrite/fake", [](benchmark::State& s) { countedCalls(s, cupsWrite); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    // Shutdown only after the last run.
    benchmark::Shutdown();
    return 0;
}
