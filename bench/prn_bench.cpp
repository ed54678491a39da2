// PRN containers on a 20 MB job: both item readers over a whole synthetic
// PRN, the raster processor's writes into the in-memory container in 64 KiB
// pieces, and the claim-release search with the command near the end and
// absent. Floors in the same run: memcpy of the same 20 MB (into fresh or
// reused pages, as the writes), and a backward byte scan (memrchr) over them.
//
// Arg 0 of the readers: panels as blocks of 600 KiB (the shape of a real
// job); 1: blocks of 256 bytes (many small items, the reader's own cost).
#include "MallocPages.h"
#include "src/print/PrnFile.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kJob = 20u << 20;
constexpr std::size_t kPiece = 64u << 10;

std::string panelBytes(std::size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng() & 0xFF);
    return bytes;
}

/// Commands, tags and binary blocks of `block` bytes up to 20 MB.
std::string tavJob(std::size_t block)
{
    const std::string panel = panelBytes(block, 7);
    std::string job;
    job.reserve(kJob + block + 64);
    while (job.size() < kJob) {
        job += "\x1bPsync;7;1\r<PANEL>";
        job += "<BINARY Size=" + std::to_string(block) + ">";
        job += panel;
        job += "</BINARY>\x1bPcla;1\r";
    }
    return job;
}

/// Checkpoint lines and blocks (with the panel prefix) up to 20 MB.
std::string kelJob(std::size_t block)
{
    const std::string panel = "Db1," + panelBytes(block - 4, 11);
    std::string job;
    job.reserve(kJob + block + 64);
    while (job.size() < kJob) {
        job += "D,PANEL_BEGIN\n";
        job += "B," + std::to_string(block) + ",";
        job += panel;
        job += "\n";
    }
    return job;
}

template <typename Prn>
void load(Prn& prn, std::string& bytes)
{
    unsigned int written = 0;
    prn.Write(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()), &written);
}

template <typename Prn>
void readAll(benchmark::State& state, std::string bytes)
{
    Prn prn;
    load(prn, bytes);
    std::size_t items = 0;
    for (auto _ : state) {
        prn.rewind();
        char* text = nullptr;
        char* data = nullptr;
        unsigned long length = 0;
        items = 0;
        while (prn.parse(&text, &data, &length))
            ++items;
        benchmark::DoNotOptimize(length);
    }
    if (prn.readPosition() != prn.size())
        state.SkipWithError("the job was not read to its end");
    state.counters["items"] = static_cast<double>(items);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

std::size_t blockOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? 600u << 10 : 256u;
}

void BM_TavParse20MB(benchmark::State& state)
{
    readAll<tavrel::TavPrnFile>(state, tavJob(blockOf(state)));
}
BENCHMARK(BM_TavParse20MB)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_KelParse20MB(benchmark::State& state)
{
    readAll<tavrel::KelPrnFile>(state, kelJob(blockOf(state)));
}
BENCHMARK(BM_KelParse20MB)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A fresh container per job, as each prepared job has its own.
void BM_Write20MBIn64KiB(benchmark::State& state)
{
    tavbench::pages(state);
    std::string bytes = panelBytes(kPiece, 3);
    auto* piece = reinterpret_cast<unsigned char*>(bytes.data());
    const auto job = [&] {
        tavrel::TavPrnFile prn;
        unsigned int written = 0;
        for (std::size_t done = 0; done < kJob; done += kPiece)
            if (prn.Write(piece, static_cast<unsigned>(kPiece), &written) != 0)
                state.SkipWithError("write failed");
        benchmark::DoNotOptimize(prn.constData());
    };
    if (state.range(0) != 0)
        job(); // the heap keeps these pages for the runs
    for (auto _ : state)
        job();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kJob));
}
BENCHMARK(BM_Write20MBIn64KiB)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same 20 MB copied once into a buffer allocated per run.
void BM_Floor_Memcpy20MB(benchmark::State& state)
{
    tavbench::pages(state);
    const std::string source = panelBytes(kJob, 5);
    const auto copy = [&] {
        std::unique_ptr<char[]> target(new char[kJob]);
        std::memcpy(target.get(), source.data(), kJob);
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    };
    if (state.range(0) != 0)
        copy();
    for (auto _ : state)
        copy();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kJob));
}
BENCHMARK(BM_Floor_Memcpy20MB)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Arg 0: the command 100 bytes before the end; 1: no command in the job.
void BM_IndexOfPcla0(benchmark::State& state)
{
    std::string bytes = tavJob(600u << 10);
    if (state.range(0) == 0)
        bytes.replace(bytes.size() - 100, 8, "\x1bPcla;0\r");
    tavrel::TavPrnFile prn;
    load(prn, bytes);
    const int expected = state.range(0) == 0 ? static_cast<int>(bytes.size()) - 100 : -1;
    for (auto _ : state)
        if (prn.indexOfPcla0() != expected)
            state.SkipWithError("wrong position");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            (state.range(0) == 0 ? 100 : static_cast<int64_t>(bytes.size())));
}
BENCHMARK(BM_IndexOfPcla0)->Arg(0)->Arg(1);

// The floor of the absent case: one backward scan for a byte over the job.
void BM_Floor_Memrchr20MB(benchmark::State& state)
{
    const std::string bytes(kJob, 'x');
    for (auto _ : state) {
        const void* at = ::memrchr(bytes.data(), '\x1b', bytes.size());
        benchmark::DoNotOptimize(at);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kJob));
}
BENCHMARK(BM_Floor_Memrchr20MB);

} // namespace

BENCHMARK_MAIN();
