// Main-family transport: latency and client CPU time of one command over TCP
// against the simulated printer (with and without a printer session around
// it), and the cost of decoding a status frame.
#include "src/com/HardwareStatus.h"
#include "src/com/SessionLocker.h"
#include "src/com/io/TavConnectionIo.h"

#include "peers/tav/TavPrinterSimulator.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// A function-local static, built on first call, so every benchmark in the process shares one
// simulator and one URI.
tavsim::TavPrinterSimulator& simulator()
{
    static tavsim::TavPrinterSimulator sim;
    return sim;
}

// One command as the connection sends it: inside a session guard.
void BM_Command(benchmark::State& state)
{
    // Arg(0) runs with session management off and Arg(1) with it on; the label set after the loop
    // tells the two result rows apart.
    const bool sessions = state.range(0) != 0;
    auto io = tavrel::TavConnectionIo::build(simulator().uri());
    io->ioOpen();
    io->ioSetSessionManagementOn(sessions);
    char reply[128];
    for (auto _ : state) {
        // A new guard each iteration, so every timed command pays for building and destroying its
        // own guard, as the connection sends it.
        const tavrel::SessionLocker guard(*io, 0, 5000);
        const int rc = io->ioSendCommand("Rok", reply, sizeof reply, 5000);
        // Any result but 2 stops the run with an error rather than timing commands that failed.
        if (rc != 2) {
            state.SkipWithError("command failed");
            break;
        }
    }
    state.SetLabel(sessions ? "session management on" : "session management off");
    // The simulator is shared, so its engine is cleared so the next argument's run does not start
    // from what this one left there.
    simulator().engine().clear();
}
BENCHMARK(BM_Command)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// Uses an engine of its own, not the shared simulator, with fixed words and session; only the
// extension count varies (0 or 4 in BM_StatusFrameDecode).
std::string frameWith(int extensions)
{
    tavsim::TavPrinterEngine engine;
    engine.setWord(tavsim::CFG, 0x80402010);
    engine.setWord(tavsim::ERR, 0x00000001);
    engine.setWord(tavsim::EX3, 0xFFFF0000);
    engine.setSession(1234);
    engine.setExtensionCount(extensions);
    return engine.statusBlock();
}

void BM_StatusFrameDecode(benchmark::State& state)
{
    // The frame is built once outside the loop, so only setData is timed; DoNotOptimize on the
    // result and the status keeps the decode from being dropped.
    const std::string frame = frameWith(static_cast<int>(state.range(0)));
    tavrel::TavHwStatus status;
    for (auto _ : state) {
        const bool ok = status.setData(frame.data(), frame.size());
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_StatusFrameDecode)->Arg(0)->Arg(4)->Repetitions(5)->ReportAggregatesOnly(true);

// A whole reply handed over by a raw read: text split, frame decode, cache update.
class DecodeIo : public tavrel::TavConnectionIo {
public:
    // Each override answers without any I/O, so BM_ReplyStatusUpdate times ioSetStatus alone.
    DecodeIo() : TavConnectionIo("bench://printer") {}
    std::string name() override { return "bench"; }
    bool ioOpen() override { return true; }
    bool ioIsOpen() const override { return true; }
    void ioClose() override {}
    int ioSupportedFeatures() override { return 256; }
    int ioGetSynchroMode() const override { return 0; }
};

void BM_ReplyStatusUpdate(benchmark::State& state)
{
    // The text "OK", a NUL ending it, two fixed bytes, then a frame with four extensions, all in
    // one buffer.
    const std::string reply = std::string("OK") + '\0' + "\xfe\xff" + frameWith(4);
    DecodeIo io;
    for (auto _ : state)
        benchmark::DoNotOptimize(io.ioSetStatus(reply.data(), static_cast<long>(reply.size())));
}
BENCHMARK(BM_ReplyStatusUpdate)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_StatusHexDecode(benchmark::State& state)
{
    // The same string and session "1234" are decoded on every iteration, so only setDataHex is
    // timed.
    const std::string hex = "8040201000000000000000000000000100000000000000000FFFF00000000000";
    tavrel::TavHwStatus status;
    for (auto _ : state)
        benchmark::DoNotOptimize(status.setDataHex(hex.c_str(), "1234", false));
}
BENCHMARK(BM_StatusHexDecode)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
