// Local-service requests against the simulated service on a Unix socket: the
// round trip of a small request, and a printer command of 10 MiB sent as a
// "base64:" payload (one connection per request, as always).
#include "logging/Base64Utils.h"
#include "peers/service/JsonRpcPeer.h"
#include "src/com/TavService.h"
#include "support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

struct Service {
    tavtest::TempDir dir;
    tavtest::JsonRpcPeer peer{dir.path()};
    tavrel::TavService client;
    Service()
    {
        peer.answer("CMD.SendCommand", tavtest::PeerAnswer::text("OK"));
        peer.setParseRequests(false);
        client.setUrl(peer.path());
    }
};

void BM_SmallRequest(benchmark::State& state)
{
    Service s;
    std::string reply;
    for (auto _ : state) {
        if (s.client.sendRequest(&reply, "ECHO.Echo", false, "s", "data", "Are you running ?") != 0) {
            state.SkipWithError("request failed");
            break;
        }
        benchmark::DoNotOptimize(reply);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SmallRequest)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SendCommand10MiB(benchmark::State& state)
{
    Service s;
    const std::size_t size = 10u * 1024u * 1024u;
    std::vector<unsigned char> command(size);
    for (std::size_t i = 0; i < size; ++i)
        command[i] = static_cast<unsigned char>(i * 131u + 7u);
    std::string reply;
    for (auto _ : state) {
        // As the service transport does it: encode, then one request.
        const std::string payload = "base64:" + tavcore::Base64Utils::encode(command.data(), command.size());
        if (s.client.sendRequest(60000, &reply, "CMD.SendCommand", true, "ssdd", "device", "queue", "command",
                                 payload.c_str(), "timeout", 60000, "session", 0) != 0) {
            state.SkipWithError("request failed");
            break;
        }
        benchmark::DoNotOptimize(reply);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_SendCommand10MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
