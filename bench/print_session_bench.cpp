// The main-family print session sending a duplex 600-dpi colour card to the
// simulated printer over TCP, with session management off (no reservation
// poll) and the card claimed and released in the printer's replies to the
// head and the tail.
//
// - TavPrintExec: printExec's wall time less the raster processor's own time
//   (the synchronisation drops the prepared job, so every print makes it
//   afresh). What remains is the session's work (locks, status, batch, job
//   preparation) and the transport carrying the PRN. Rate: PRN bytes over
//   that time.
// - TavPrnSend: the same PRN, made once, sent as printExec sends it (head,
//   claim wait, tail, release wait), without locks or synchronisation.
// Fixed sleeps (the claim waits poll every 250 ms and read the cached status
// first, the transport's own short waits) are taken out of both figures: the
// benchmark's thread counts the time it spends in nanosleep (slept_ms).
// - Floor: the same bytes in bare loopback exchanges (the head, then the
//   tail, each with its NUL) to the same simulated printer by a plain client,
//   the best of a few runs in the same run; ratio = figure time / floor
//   time. drain_ms: the same exchanges to a server that only drains them.
#include "bench/Model600.h"
#include "bench/RasterFloors.h"
#include "bench/TimedProcessor.h"
#include "peers/common/LoopbackServer.h"
#include "peers/tav/PrintScript.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/TavConnection.h"
#include "src/com/io/TavConnectionIo.h"
#include "src/print/PrintExecutionData.h"
#include "src/print/TavPrintSession.h"
#include "support/BitmapFiles.h"
#include "support/LoopbackClient.h"
#include "tavrel/tavrel_log.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

/// Time the benchmark's thread spent sleeping while `countSleeps` was set.
thread_local bool countSleeps = false;
double sleptSeconds = 0;

extern "C" int nanosleep(const timespec* request, timespec* remaining)
{
    using Real = int (*)(const timespec*, timespec*);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "nanosleep"));
    if (!countSleeps)
        return real(request, remaining);
    const auto start = std::chrono::steady_clock::now();
    const int rc = real(request, remaining);
    sleptSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return rc;
}

namespace {

/// Counts the sleeps of the calling thread for its lifetime.
struct SleepCount {
    SleepCount()
    {
        sleptSeconds = 0;
        countSleeps = true;
    }
    ~SleepCount() { countSleeps = false; }
};

class TimedSession : public tavrel::TavPrintSession {
public:
    using TavPrintSession::_processPrn;
    using TavPrintSession::TavPrintSession;
    tavprn::processor::IJobProcessor* getJobProcessor() const override
    {
        return new tavbench::TimedProcessor(TavPrintSession::getJobProcessor());
    }
};

/// Takes loopback connections, drains each to its end and answers "OK".
class DrainServer {
public:
    DrainServer()
        : _server("drain", 0, [](int fd) {
              std::vector<char> buf(1 << 16);
              while (::recv(fd, buf.data(), buf.size(), 0) > 0) {
              }
              ::send(fd, "OK", 2, MSG_NOSIGNAL);
              ::close(fd);
          })
    {
        _server.up();
    }
    uint16_t port() const { return _server.port(); }

private:
    tavtest::LoopbackServer _server;
};

/// The simulated printer, a connection to it and a session holding a duplex
/// 600-dpi card. The printer claims the card in its reply to the head and
/// lets it go in its reply to the tail; it keeps no job (a print hook of its
/// own in place of PrintScript, which keeps every job's bytes).
struct Bench {
    Bench()
        : connection(tavrel::TavConnection::build(tavrel::TavConnectionIo::build(
              sim.uri("?type=tavrel&modelId=" + std::to_string(static_cast<int>(model600())))))),
          session(*connection)
    {
        tavrel_log_set_level(TAVREL_LOG_ERROR);
        sim.engine().setPrintHook([this](tavsim::TavPrinterEngine& e, const tavsim::PrintData& data) {
            for (const std::string& cmd : data.commands) {
                if (cmd == "Pcla;1" || cmd == "Pcla;0")
                    e.setBit(tavsim::INF, tavsim::PrintScript::kClaimBit, cmd == "Pcla;1");
                claims += cmd == "Pcla;1";
            }
            return 0;
        });
        opened = connection->open();
        connection->tavIo()->ioSetSessionManagementOn(false);
        static const std::string card = tavtest::bmpFile(2024, 1288, 24, tavtest::bmpRows(2024, 1288, 24, 3));
        session.setImage(tavrel::Face::Front, card.data(), card.size(), tavrel::Panel::MainImage);
        session.setImage(tavrel::Face::Back, card.data(), card.size(), tavrel::Panel::MainImage);
        session.settings().setForcedSetting("GRibbonType", "RC_YMCKO");
    }

    /// Rate, floor and ratio from `seconds` spent on the iterations' sends of
    /// the session's job.
    void report(benchmark::State& state, double seconds, double slept)
    {
        const tavrel::PrnFile& file = *session.executionData()->prn();
        const std::string prn(reinterpret_cast<const char*>(file.constData()), file.size());
        const int release = file.indexOfPcla0();
        if (claims < state.iterations() || release <= 0) {
            state.SkipWithError("no claimed job reached the printer");
            return;
        }
        // The head and the tail as the transport writes them: each ended by
        // a NUL, each one exchange.
        const std::string head = prn.substr(0, static_cast<std::size_t>(release)) + '\0';
        const std::string tail = prn.substr(static_cast<std::size_t>(release)) + '\0';
        const double floor = tavbench::floorSeconds([&] {
            sim.engine().clear();
            benchmark::DoNotOptimize(tavtest::roundTrip(sim.port(), head));
            benchmark::DoNotOptimize(tavtest::roundTrip(sim.port(), tail));
        });
        DrainServer drain;
        const double loopback = tavbench::floorSeconds([&] {
            benchmark::DoNotOptimize(tavtest::roundTrip(drain.port(), head));
            benchmark::DoNotOptimize(tavtest::roundTrip(drain.port(), tail));
        });
        tavbench::rate(state, seconds, floor, static_cast<double>(prn.size()));
        state.counters["prn_bytes"] = benchmark::Counter(static_cast<double>(prn.size()));
        state.counters["figure_ms"] = seconds / static_cast<double>(state.iterations()) * 1e3;
        state.counters["floor_ms"] = floor * 1e3;
        state.counters["drain_ms"] = loopback * 1e3;
        state.counters["slept_ms"] = slept / static_cast<double>(state.iterations()) * 1e3;
    }

    tavsim::TavPrinterSimulator sim;
    std::unique_ptr<tavrel::TavConnection> connection;
    TimedSession session;
    bool opened = false;
    int64_t claims = 0;
};

/// Times `send` at every iteration, less the raster processor's time and
/// the thread's sleeps, then reports against the floor.
template <typename Send>
void timeSends(benchmark::State& state, Bench& b, Send send)
{
    double seconds = 0, slept = 0;
    for (auto _ : state) {
        tavbench::processorSeconds = 0;
        b.sim.engine().clear();
        const SleepCount sleeps;
        const auto start = tavbench::Clock::now();
        const int rc = send();
        const double figure = std::chrono::duration<double>(tavbench::Clock::now() - start).count() -
                              tavbench::processorSeconds - sleptSeconds;
        slept += sleptSeconds;
        state.SetIterationTime(figure);
        seconds += figure;
        if (rc != 0) {
            state.SkipWithError("the job failed");
            return;
        }
    }
    b.report(state, seconds, slept);
}

void TavPrintExec(benchmark::State& state)
{
    Bench b;
    timeSends(state, b, [&] { return b.opened ? b.session.printExec(30000) : -1; });
}
BENCHMARK(TavPrintExec)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void TavPrnSend(benchmark::State& state)
{
    Bench b;
    const std::shared_ptr<tavrel::PrintExecutionData> job = b.session.executionData();
    if (!b.opened || job->prn()->isEmpty()) {
        state.SkipWithError("no PRN");
        return;
    }
    timeSends(state, b, [&] { return b.session._processPrn(*job->prn(), 30000); });
}
BENCHMARK(TavPrnSend)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

BENCHMARK_MAIN();
