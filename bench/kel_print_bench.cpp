// A second-family print job sent to the simulated printer over loopback TCP:
// a duplex colour card at 600 dpi (2024 x 1288 pixels a face), its PRN made
// once and cached, then printed by the second family's print session.
//
// - BareExchanges (floor, first): the PRN's blocks, each sent to the same
//   simulated printer by a plain loopback client (connect, send, half-close,
//   read the answer to its end).
// - PrintExec: the whole print (reservation, error-management switch, every
//   block with its answer, the checkpoint waits, release). The waits' fixed
//   sleeps (100 ms a ready poll, 250 ms a printing poll) and the status polls
//   themselves (counted at the printer, each costed at a status read timed in
//   the same run) are taken out: net_ms, and the PRN's bytes over it in MB/s;
//   ratio = net over the floor.
// - WalkBlocksOnly: the session's walk over the same blocks alone (no
//   reservation, switch or checkpoint); ratio over the floor.
#include "peers/kel/KelPrinterSimulator.h"
#include "src/com/Connection.h"
#include "src/com/KelConnection.h"
#include "src/print/KelPrintSession.h"
#include "src/print/PrintExecutionData.h"
#include "src/print/PrnFile.h"
#include "src/utils/Timeout.h"
#include "support/BitmapFiles.h"
#include "support/LoopbackClient.h"
#include "tavrel/tavrel_log.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

struct Job {
    kelsim::KelPrinterSimulator sim;
    std::unique_ptr<tavrel::KelConnection> connection{dynamic_cast<tavrel::KelConnection*>(
        tavrel::Connection::build(sim.uri("?type=kelvora"), TAVREL_OPEN_MODE_DEFAULT))};
    tavrel::KelPrintSession session{*connection};
    std::vector<std::string> blocks; ///< the PRN's command blocks, in order
    std::size_t bytes = 0;           ///< their total size

    Job()
    {
        tavrel_log_set_level(TAVREL_LOG_ERROR);
        connection->open();
        sim.setRecordedPayload(0);
        sim.setResetBehaviour(-1, true);
        static const std::string card = tavtest::bmpFile(2024, 1288, 24, tavtest::bmpRows(2024, 1288, 24, 3));
        session.settings().setForcedSetting("GRibbonType", "RC_YMCKO");
        session.settings().setForcedSetting("Duplex", "HORIZONTAL");
        session.setImage(tavrel::Face::Front, card.data(), card.size(), tavrel::Panel::MainImage);
        session.setImage(tavrel::Face::Back, card.data(), card.size(), tavrel::Panel::MainImage);
        tavrel::KelPrnFile copy;
        if (session.printTo(copy) != 0)
            return;
        char* text = nullptr;
        char* data = nullptr;
        unsigned long length = 0;
        while (copy.parse(&text, &data, &length)) {
            if (data) {
                blocks.emplace_back(data, length);
                bytes += length;
            }
        }
        // One pass of each kind first: both are timed warm.
        for (const std::string& b : blocks)
            tavtest::roundTrip(sim.port(), b);
        session.printExec(60000);
    }

    /// Seconds of one status read of the whole block.
    double statusReadSeconds()
    {
        constexpr int kReads = 20;
        KelStatusInfo2 info{};
        const auto start = Clock::now();
        for (int i = 0; i < kReads; ++i)
            connection->getPrinterStatusInfo2(&info, sizeof info, nullptr);
        return seconds(start) / kReads;
    }
};

Job& job()
{
    static Job j;
    return j;
}

double floorSeconds = 0;

void BareExchanges(benchmark::State& state)
{
    Job& j = job();
    if (j.blocks.empty()) {
        state.SkipWithError("no PRN");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        j.sim.clearRequests();
        const auto start = Clock::now();
        for (const std::string& b : j.blocks) {
            if (tavtest::roundTrip(j.sim.port(), b).size() != 6) {
                state.SkipWithError("no answer");
                return;
            }
        }
        total += seconds(start);
    }
    floorSeconds = total / static_cast<double>(state.iterations());
    state.counters["net_ms"] = floorSeconds * 1e3;
    state.counters["MB/s"] = static_cast<double>(j.bytes) / floorSeconds / 1e6;
}
BENCHMARK(BareExchanges)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true);

void PrintExec(benchmark::State& state)
{
    Job& j = job();
    if (j.blocks.empty()) {
        state.SkipWithError("no PRN");
        return;
    }
    j.sim.setStatusScript({0, 0, -1, -1});
    const double pollCost = j.statusReadSeconds();
    double wall = 0, waits = 0;
    for (auto _ : state) {
        j.sim.clearRequests();
        const auto start = Clock::now();
        const int rc = j.session.printExec(60000);
        wall += seconds(start);
        if (rc != 0) {
            state.SkipWithError("print failed");
            break;
        }
        for (const kelsim::Request& r : j.sim.requests()) {
            if (r.code == 'T')
                waits += pollCost + (r.length == 1 ? tavrel::KelPrintSession::kReadyPollMs
                                                   : tavrel::KelPrintSession::kPrintingPollMs) /
                                        1e3;
        }
    }
    const double n = static_cast<double>(state.iterations());
    const double net = (wall - waits) / n;
    state.counters["wall_ms"] = wall / n * 1e3;
    state.counters["waits_ms"] = waits / n * 1e3;
    state.counters["net_ms"] = net * 1e3;
    state.counters["MB/s"] = static_cast<double>(j.bytes) / net / 1e6;
    state.counters["prn_MB"] = static_cast<double>(j.bytes) / 1e6;
    if (floorSeconds > 0)
        state.counters["ratio"] = net / floorSeconds;
}
BENCHMARK(PrintExec)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true);

/// The walk alone over the same blocks (no reservation, no error-management
/// switch, no checkpoint): what the session adds to each exchange.
void WalkBlocksOnly(benchmark::State& state)
{
    Job& j = job();
    tavrel::KelPrnFile prn;
    for (const std::string& b : j.blocks) {
        const std::string item = "B," + std::to_string(b.size()) + "," + b + "\n";
        unsigned written = 0;
        prn.Write(reinterpret_cast<unsigned char*>(const_cast<char*>(item.data())), static_cast<unsigned>(item.size()),
                  &written);
    }
    double total = 0;
    for (auto _ : state) {
        j.sim.clearRequests();
        prn.rewind();
        const auto start = Clock::now();
        if (j.session._processPrn(prn, tavrel::Timeout(60000)) != 0) {
            state.SkipWithError("walk failed");
            return;
        }
        total += seconds(start);
    }
    const double net = total / static_cast<double>(state.iterations());
    state.counters["net_ms"] = net * 1e3;
    state.counters["MB/s"] = static_cast<double>(j.bytes) / net / 1e6;
    if (floorSeconds > 0)
        state.counters["ratio"] = net / floorSeconds;
}
BENCHMARK(WalkBlocksOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
