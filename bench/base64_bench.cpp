// Base64 throughput over a 16 MiB buffer: encode bytes, decode text.
#include "logging/Base64Utils.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Both benchmarks share one payload of pseudo-random bytes, built on first use and kept for the
// process. The decode benchmark encodes it once before its timed loop, so only decoding is
// measured. Each benchmark reports throughput as iterations times kSize bytes.
constexpr std::size_t kSize = 16u << 20;

const std::vector<unsigned char>& payload()
{
    // The fixed seed of 42 gives every run the same bytes, so figures compare across runs.
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> out(kSize);
        std::mt19937 engine(42);
        for (auto& b : out)
            b = static_cast<unsigned char>(engine());
        return out;
    }();
    return bytes;
}

void BM_Base64Encode(benchmark::State& state)
{
    const auto& bytes = payload();
    for (auto _ : state) {
        std::string text = tavcore::Base64Utils::encode(bytes.data(), bytes.size(), false);
        // Keeps the encoded text observable so the call cannot be optimised away.
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

void BM_Base64Decode(benchmark::State& state)
{
    const auto& bytes = payload();
    // Encoded outside the loop so that encoding cost never enters the decode figure.
    const std::string text = tavcore::Base64Utils::encode(bytes.data(), bytes.size(), false);
    for (auto _ : state) {
        std::string decoded = tavcore::Base64Utils::decode(text);
        benchmark::DoNotOptimize(decoded.data());
    }
    // Counted in decoded bytes, like the encoder's input.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

} // namespace

BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
