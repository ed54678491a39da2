// The raster processor's groundwork, each figure beside its floor measured in
// the same run:
//   - a 2.8 MB card through the card writer into an in-memory PRN (MB/s)
//     against one memcpy of the card;
//   - a 2048 x 1300 x 24 bitmap bundle coded and cloned (MB/s of pixels)
//     against one memcpy of the pixels;
//   - isConstantBuffer and a getByte sweep of a 1,975,104-byte plane (time per
//     byte) against memcmp with zeros and a plain byte loop;
//   - a log line with the log off (time per call) against one atomic load.
//
// The card and the bundle are measured twice: on fresh pages (the C library
// gives the freed blocks back to the system, so every iteration pays the first
// touch of each page, as the first card of a process does) and on reused
// pages (freed blocks kept, as for the following cards of a long job).
#include "rasterprocessor/bundle/Bundle.h"
#include "rasterprocessor/datamanager/GDMemoryManager.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/output/BufferedOutputWriter.h"
#include "src/print/PrnFile.h"
#include "MallocPages.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using tavprn::processor::raw::datamanager::GDMemoryManager;
using tavprn::processor::raw::output::BufferedOutputWriter;
using Encoder = tavprn::bundle::BufferBundleEncoder;

std::vector<unsigned char> randomBytes(std::size_t n)
{
    std::vector<unsigned char> bytes(n);
    std::mt19937 engine(42);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(engine());
    return bytes;
}

// ---- The card writer ----

// A card as the card supervisor writes it: 64 commands of 40 bytes around
// four panel blocks of 700,000 bytes.
constexpr std::size_t kCommand = 40;
constexpr std::size_t kCommands = 64;
constexpr std::size_t kPanel = 700000;
constexpr std::size_t kPanels = 4;
constexpr std::size_t kCard = kCommands * kCommand + kPanels * kPanel;

const std::vector<unsigned char>& cardBytes()
{
    static const std::vector<unsigned char> bytes = randomBytes(kCard);
    return bytes;
}

using tavbench::pages;

void BM_CardThroughWriterIntoPrnFile(benchmark::State& state)
{
    tavprn::log::InternalLog::disable();
    pages(state);
    const auto& bytes = cardBytes();
    for (auto _ : state) {
        tavrel::TavPrnFile prn;
        BufferedOutputWriter writer(static_cast<unsigned>(kCard));
        writer.setWriter(&prn);
        auto* at = const_cast<unsigned char*>(bytes.data());
        for (std::size_t i = 0; i < kCommands / 2; ++i, at += kCommand)
            writer.write(nullptr, at, kCommand);
        for (std::size_t i = 0; i < kPanels; ++i, at += kPanel)
            writer.write(nullptr, at, kPanel);
        for (std::size_t i = 0; i < kCommands / 2; ++i, at += kCommand)
            writer.write(nullptr, at, kCommand);
        if (writer.flush(nullptr) != 0 || prn.size() != kCard)
            state.SkipWithError("card not written");
        benchmark::DoNotOptimize(prn.constData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kCard));
}
BENCHMARK(BM_CardThroughWriterIntoPrnFile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Floor_MemcpyCard(benchmark::State& state)
{
    const auto& bytes = cardBytes();
    std::vector<unsigned char> target(kCard);
    for (auto _ : state) {
        std::memcpy(target.data(), bytes.data(), kCard);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kCard));
}
BENCHMARK(BM_Floor_MemcpyCard)->Unit(benchmark::kMicrosecond);

// ---- The bitmap bundle ----

constexpr unsigned kBitmapWidth = 2048;
constexpr unsigned kBitmapHeight = 1300;
constexpr std::size_t kBitmapBytes = std::size_t(kBitmapWidth) * kBitmapHeight * 3;

const std::vector<unsigned char>& bitmapBytes()
{
    static const std::vector<unsigned char> bytes = randomBytes(kBitmapBytes);
    return bytes;
}

void BM_BitmapBundleCodedAndCloned(benchmark::State& state)
{
    tavprn::log::InternalLog::disable();
    pages(state);
    auto* pixels = const_cast<unsigned char*>(bitmapBytes().data());
    for (auto _ : state) {
        Encoder encoder(false);
        if (!encoder.digest(Encoder::ColorBitmap, pixels, kBitmapBytes, kBitmapWidth, kBitmapHeight, 24))
            state.SkipWithError("not coded");
        tavprn::bundle::Bundle bundle(encoder.getBuffer(), encoder.getLength(), tavprn::bundle::Bundle::Owned);
        std::unique_ptr<tavprn::bundle::Bundle> copy(bundle.clone());
        benchmark::DoNotOptimize(copy->getBuffer());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBitmapBytes));
}
BENCHMARK(BM_BitmapBundleCodedAndCloned)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Floor_MemcpyBitmap(benchmark::State& state)
{
    const auto& bytes = bitmapBytes();
    std::vector<unsigned char> target(kBitmapBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), bytes.data(), kBitmapBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBitmapBytes));
}
BENCHMARK(BM_Floor_MemcpyBitmap)->Unit(benchmark::kMicrosecond);

// ---- The plane ----

constexpr unsigned kPlane = 1975104; // a main-family 24-bit face

// Time per byte, reported as the inverse of a byte rate.
void perByte(benchmark::State& state)
{
    state.counters["time_per_byte"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPlane,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_IsConstantBuffer(benchmark::State& state)
{
    tavprn::log::InternalLog::disable();
    GDMemoryManager plane;
    plane.allocate(kPlane, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(plane.isConstantBuffer(0, kPlane, 0));
    perByte(state);
}
BENCHMARK(BM_IsConstantBuffer)->Unit(benchmark::kMicrosecond);

void BM_Floor_MemcmpZeros(benchmark::State& state)
{
    const std::vector<unsigned char> plane(kPlane, 0);
    const std::vector<unsigned char> zeros(kPlane, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(std::memcmp(plane.data(), zeros.data(), kPlane));
    perByte(state);
}
BENCHMARK(BM_Floor_MemcmpZeros)->Unit(benchmark::kMicrosecond);

void BM_GetByteSweep(benchmark::State& state)
{
    tavprn::log::InternalLog::disable();
    GDMemoryManager plane;
    plane.allocate(kPlane, 0);
    const auto bytes = randomBytes(kPlane);
    std::memcpy(plane.getBuffer(0), bytes.data(), kPlane);
    for (auto _ : state) {
        unsigned sum = 0;
        for (unsigned i = 0; i < kPlane; ++i)
            sum += plane.getByte(i);
        benchmark::DoNotOptimize(sum);
    }
    perByte(state);
}
BENCHMARK(BM_GetByteSweep)->Unit(benchmark::kMicrosecond);

void BM_Floor_ByteLoop(benchmark::State& state)
{
    const auto bytes = randomBytes(kPlane);
    for (auto _ : state) {
        unsigned sum = 0;
        const unsigned char* p = bytes.data();
        benchmark::DoNotOptimize(p);
        for (unsigned i = 0; i < kPlane; ++i)
            sum += p[i];
        benchmark::DoNotOptimize(sum);
    }
    perByte(state);
}
BENCHMARK(BM_Floor_ByteLoop)->Unit(benchmark::kMicrosecond);

// ---- The log switched off ----

void BM_PrintWithLogOff(benchmark::State& state)
{
    tavprn::log::InternalLog::disable();
    int i = 0;
    for (auto _ : state) {
        tavprn::log::InternalLog::print(tavprn::log::Debug, L"[RAWPROCESSOR] [GDataOptions::getOption] [ptr:%lx key:%lu]",
                                        tavprn::log::addr(&i), static_cast<unsigned long>(i));
        ++i;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PrintWithLogOff);

void BM_Floor_AtomicLoad(benchmark::State& state)
{
    static std::atomic<bool> flag{false};
    int i = 0;
    for (auto _ : state) {
        if (flag.load(std::memory_order_relaxed))
            ++i;
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(i);
}
BENCHMARK(BM_Floor_AtomicLoad);

} // namespace

BENCHMARK_MAIN();
