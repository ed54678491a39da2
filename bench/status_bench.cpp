// Status handling per status: decoding a status block, the text form both
// ways, the exported flag test, evaluating the printer state, and the
// key-value reply parser.
#include "src/com/DeviceState.h"
#include "src/com/HardwareStatus.h"
#include "src/com/TavReplies.h"
#include "tavrel/tavrel_status.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace {

std::string frame()
{
    std::string f;
    auto be32 = [&f](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            f += static_cast<char>((v >> shift) & 0xFF);
    };
    f += static_cast<char>(16);
    be32(0x80000100);
    be32(0x00400000);
    be32(0x00080000);
    be32(0);
    f += static_cast<char>(2);
    f += '\0';
    f += '\2';
    for (int k = 0; k < 4; ++k) {
        f += static_cast<char>(4);
        be32(0x01000001u << k);
    }
    return f;
}

void BM_StatusDecode(benchmark::State& state)
{
    const std::string data = frame();
    tavrel::TavHwStatus status;
    for (auto _ : state) {
        benchmark::DoNotOptimize(status.setData(data.data(), data.size()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StatusDecode);

void BM_StatusToString(benchmark::State& state)
{
    tavrel::TavHwStatus status;
    const std::string data = frame();
    status.setData(data.data(), data.size());
    tavrel_status_s record{};
    status.copyTo(&record);
    char buffer[80];
    for (auto _ : state)
        benchmark::DoNotOptimize(tavrel_status_to_string(&record, buffer, sizeof buffer));
}
BENCHMARK(BM_StatusToString);

void BM_StatusFromString(benchmark::State& state)
{
    const std::string text = "80000100004000000008000000000000010000010200000204000004080000080:2";
    tavrel_status_s record{};
    for (auto _ : state)
        benchmark::DoNotOptimize(tavrel_status_from_string(text.c_str(), &record));
}
BENCHMARK(BM_StatusFromString);

void BM_StatusIsOnEx(benchmark::State& state)
{
    tavrel_status_s record{};
    record.ex3 = 0x01000000;
    for (auto _ : state)
        benchmark::DoNotOptimize(tavrel_status_is_on_ex3(&record, TAVREL_EX3_FLAG_24));
}
BENCHMARK(BM_StatusIsOnEx);

// One state read's evaluation as the transport does it: build the device
// state, give it the read's result and the status. Argument: 0 a ready
// printer (every rule asked), 1 a printer error (found early).
void BM_StateEvaluation(benchmark::State& state)
{
    tavrel::TavHwStatus status;
    if (state.range(0) == 1)
        status.set(static_cast<tavrel_flag_e>(181), true);
    for (auto _ : state) {
        tavrel::TavDeviceState device;
        device.setIoStatus(0);
        device.setHwStatus(status);
        benchmark::DoNotOptimize(device.minorState());
    }
    state.SetLabel(state.range(0) == 1 ? "feeder error" : "ready");
}
BENCHMARK(BM_StateEvaluation)->Arg(0)->Arg(1);

// The parser on a typical information reply and on the longest lines a reply
// can hold (2047 bytes).
void BM_KeyValueReply(benchmark::State& state)
{
    const char* labels[] = {"5 lines", "2047 bytes, no separator", "2047 bytes, one long value"};
    const std::string replies[] = {"Serial: A1B2C3\nFirmware: F4.1.2\nModel: Norvane\nPrinted: 12345\nHead: 9876\n",
                                   std::string(2047, 'k'), "k " + std::string(2045, 'v')};
    const std::string& reply = replies[state.range(0)];
    for (auto _ : state) {
        std::map<std::string, std::string> values;
        benchmark::DoNotOptimize(tavrel::tavreply::parseKeyValueReply(reply.c_str(), &values));
    }
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_KeyValueReply)->DenseRange(0, 2);

} // namespace

BENCHMARK_MAIN();
