// Firmware update: building the download command of a 32 MiB image, sending
// it to the simulated printer (which checks its size and exclusive-or byte),
// and the CPU time an update spends while another session holds the printer.
// Logging stays below trace level (trace dumps every byte written).
#include "src/com/TavConnection.h"
#include "src/com/TavFirmware.h"
#include "src/com/io/TavConnectionIo.h"

#include "peers/tav/FirmwareScript.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "tavrel/tavrel_log.h"
#include "tavrel/tavrel_rc.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>

namespace {

constexpr std::size_t kImageSize = 32u << 20;

const std::string& image()
{
    static const std::string bytes = tavsim::images::printer(3, 2, 1, kImageSize);
    return bytes;
}

void quietLog()
{
    static const bool done = [] {
        tavrel_log_set_path("/dev/null");
        tavrel_log_set_level(TAVREL_LOG_DEBUG);
        return true;
    }();
    (void)done;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The image read and its download command built (header, copy, exclusive-or).
void BM_BuildDownloadCommand(benchmark::State& state)
{
    quietLog();
    const auto* data = reinterpret_cast<const unsigned char*>(image().data());
    for (auto _ : state) {
        const tavrel::TavFirmware firmware(data, image().size());
        benchmark::DoNotOptimize(firmware.dfCommand().data());
        if (firmware.dfCommand().size() != image().size() + 16) {
            state.SkipWithError("unexpected command size");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageSize));
}
BENCHMARK(BM_BuildDownloadCommand)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// The download written to the simulated printer over TCP as the update
// writes it, and the printer's reply read (the printer has checked it then).
void BM_SendDownload(benchmark::State& state)
{
    quietLog();
    tavsim::TavPrinterSimulator sim;
    tavsim::FirmwareScript::Options options;
    options.neverStarts = true; // answer the download, no restart
    tavsim::FirmwareScript script(sim, options);
    std::unique_ptr<tavrel::TavConnection> connection(
        tavrel::TavConnection::build(tavrel::TavConnectionIo::build(sim.uri("?type=tavrel"))));
    connection->open();
    const tavrel::TavFirmware firmware(reinterpret_cast<const unsigned char*>(image().data()), image().size());
    const auto* command = reinterpret_cast<const char*>(firmware.dfCommand().data());
    const std::size_t size = firmware.dfCommand().size();
    tavrel::TavConnectionIo* io = connection->tavIo();

    for (auto _ : state) {
        const int written = io->ioWriteExt(command, size, true, true, 60000);
        const int read = io->ioReadStatus(60000);
        if (written != static_cast<int>(size) || read < 0) {
            state.SkipWithError("download failed");
            break;
        }
        state.PauseTiming();
        sim.engine().clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    const auto downloads = script.downloads();
    if (downloads.empty() || !downloads.back().xorOk)
        state.SkipWithError("the printer refused the download");
}
BENCHMARK(BM_SendDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

// An update while another session holds the printer for the whole deadline:
// the caller's CPU time against the wall time (pauses between attempts).
void BM_UpdateWhileForeignSession(benchmark::State& state)
{
    quietLog();
    const int deadlineMs = static_cast<int>(state.range(0));
    tavsim::TavPrinterSimulator sim;
    tavsim::FirmwareScript::Options options;
    options.foreignSession = 4242;
    tavsim::FirmwareScript script(sim, options);
    std::unique_ptr<tavrel::TavConnection> connection(
        tavrel::TavConnection::build(tavrel::TavConnectionIo::build(sim.uri("?type=tavrel"))));
    connection->open();
    const std::string small = tavsim::images::printer(3, 2, 1, 64 * 1024);

    double cpuMs = 0;
    for (auto _ : state) {
        const double start = threadCpuMs();
        const int rc = connection->firmwareUpdate(small.data(), small.size(), deadlineMs);
        cpuMs += threadCpuMs() - start;
        if (rc != TAVREL_RC_SESSION_EBUSY) {
            state.SkipWithError("expected the foreign session to keep the printer");
            break;
        }
    }
    state.counters["caller_cpu_ms"] = benchmark::Counter(cpuMs / static_cast<double>(state.iterations()));
    state.counters["caller_cpu_pct"] =
        benchmark::Counter(100.0 * cpuMs / (static_cast<double>(state.iterations()) * deadlineMs));
    state.counters["exchanges"] = benchmark::Counter(static_cast<double>(sim.engine().count()) /
                                                     static_cast<double>(state.iterations()));
}
BENCHMARK(BM_UpdateWhileForeignSession)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(2);

} // namespace

BENCHMARK_MAIN();
