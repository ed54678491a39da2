// Writing a print job to a printer on USB, through the scripted device:
// the transport's own cost per byte and the polls each packet needs.
#include "peers/usb/FakeUsbSystem.h"
#include "src/com/io/TavUsbConnectionIo.h"

#include <benchmark/benchmark.h>

#include <sys/sysmacros.h>

#include <vector>

namespace {

constexpr size_t kJobSize = 32u << 20;

// range(0): polls each request stays in progress before it ends.
void BM_UsbWrite32MiB(benchmark::State& state)
{
    tavtest::usb::FakeUsbSystem sys;
    tavtest::usb::ScopedUsbSystem scoped(&sys);
    tavtest::usb::FakePrintQueues queues;
    sys.addPrinter("/dev/usb/lp0", makedev(180, 0), "Tavrel", "Norvane", "2a6e", "0b00", "A1B2", "3", "12");
    sys.recordWrites = false;
    sys.defaultRequest.pollsInProgress = static_cast<int>(state.range(0));

    tavrel::TavUsbConnectionIo io("usb:///dev/usb/lp0");
    io.ioOpen();
    io.ioSetSessionManagementOn(false);
    const std::vector<char> job(kJobSize, '\x5a');

    const int pollsBefore = sys.polls;
    const int submissionsBefore = sys.submissions;
    for (auto _ : state) {
        const int rc = io.ioWrite(job.data(), job.size(), 600000);
        if (rc != static_cast<int>(kJobSize)) {
            state.SkipWithError("short write");
            break;
        }
    }
    // Requests: the job's 256 KiB packets and the NUL that ends each job.
    const double requests = sys.submissions - submissionsBefore;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kJobSize));
    state.counters["packets_per_job"] = state.iterations() ? requests / state.iterations() - 1 : 0;
    state.counters["polls_per_packet"] = requests > 0 ? (sys.polls - pollsBefore) / requests : 0;
}
BENCHMARK(BM_UsbWrite32MiB)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
