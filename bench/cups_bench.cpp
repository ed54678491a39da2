// Listing the printers declared as CUPS queues (tavrel_get_devices): the
// library's cost per queue over the fake CUPS library, and the whole cost
// over a private CUPS daemon (root only), for 1, 50 and 500 queues.
//
// The binding to CUPS is made once per process, so each daemon runs in a
// child process of its own; the fake runs in the main process.
#include "peers/cups/FakeCups.h"
#include "peers/cups/PrivateCupsd.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_devices.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kQueueCounts[] = {1, 50, 500};

std::string queueName(int i)
{
    return "Q" + std::to_string(i);
}

// Models without a brand: no configuration folder is made anywhere.
std::string makeAndModel(int i)
{
    return i % 2 ? "Tavrel Norvane CUPS driver 5.2.1" : "Tavrel Pelmar CUPS driver 5.2.1";
}

std::string uriOf(int i)
{
    return i % 2 ? "socket://127.0.0.1:" + std::to_string(10000 + i) : "usb://Tavrel/Pelmar?serial=" + std::to_string(i);
}

void getDevices(benchmark::State& state, int queues)
{
    for (auto _ : state) {
        tavrel_device_s* devices = nullptr;
        const int count = tavrel_get_devices(&devices, 0);
        if (count != queues) {
            state.SkipWithError(("listed " + std::to_string(count) + " queues").c_str());
            break;
        }
        benchmark::DoNotOptimize(devices);
        tavrel_free_devices(devices);
    }
    state.counters["us_per_queue"] = benchmark::Counter(
        static_cast<double>(queues) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// Runs the daemon benchmark for `queues` in a child; its output joins ours.
void runCupsdChild(int queues)
{
    std::fflush(stdout);
    const pid_t pid = tavtest::forkChild(); // from a process without other threads
    if (pid != 0) {
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
        return;
    }
    std::vector<tavtest::cups::SeedQueue> seeded;
    for (int i = 0; i < queues; ++i)
        seeded.push_back({queueName(i), uriOf(i), makeAndModel(i)});
    tavtest::cups::PrivateCupsd cupsd(seeded);
    if (!cupsd.started()) {
        std::fprintf(stderr, "cups_bench: no private CUPS daemon: %s\n", cupsd.error().c_str());
        std::fflush(stderr);
        ::_exit(0);
    }
    cupsd.exportServer();
    benchmark::RegisterBenchmark(("BM_GetDevices/cupsd/" + std::to_string(queues)).c_str(),
                                 [queues](benchmark::State& s) { getDevices(s, queues); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    std::fflush(stdout);
    ::_exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // The private daemons first, each in a process of its own (root only).
    if (::geteuid() == 0) {
        for (const int queues : kQueueCounts)
            runCupsdChild(queues);
    } else {
        std::fprintf(stderr, "cups_bench: not root, skipping the private CUPS daemon\n");
    }

    // The fake CUPS library: one fixture per queue count, switched between runs.
    tavtest::TempDir dir;
    tavtest::cups::useFakeCups("full", dir.file("dests"));
    for (const int queues : kQueueCounts) {
        const std::string fixture = dir.file("dests-" + std::to_string(queues));
        std::vector<tavtest::cups::FakeQueue> list;
        for (int i = 0; i < queues; ++i)
            list.push_back(tavtest::cups::makerQueue(queueName(i), makeAndModel(i), uriOf(i)));
        tavtest::cups::writeFixture(fixture, list);
        benchmark::RegisterBenchmark(("BM_GetDevices/fake/" + std::to_string(queues)).c_str(),
                                     [queues, fixture](benchmark::State& s) {
                                         ::setenv(tavtest::cups::kFixtureVariable, fixture.c_str(), 1);
                                         getDevices(s, queues);
                                     })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
