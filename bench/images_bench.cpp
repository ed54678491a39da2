// Images and panel data coming in, each figure beside its floor measured in
// the same run (bench/RasterFloors.h: counter `floor`, same unit, and
// `ratio`, figure over floor in time):
//   - a 24-bit bitmap parsed into a device's raster (rows packed), from a
//     bundle's rows in memory and from a BMP file, at 1016 x 648 (main
//     family) and 2048 x 1300 (second family), in bytes/s of the pixel
//     bytes, against a memcpy of them; the file also against a plain read of
//     it (counters `read_floor`, `read_ratio`);
//   - nearest-neighbour resizing to 1016 x 648 from 1000 x 640 at 24 bits
//     and from 508 x 324 at 1 bit, per target pixel, against a memcpy of the
//     target bytes;
//   - a second-family black block (2048 x 1300 bytes) read back and packed to
//     1 bit, in bytes/s of the block's data, against a memcpy of them;
//   - setRaster on a main-family grey device (parse, then the grey chain),
//     per pixel, against a memcpy of the raster's bytes.
#include "bench/RasterFloors.h"
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/graphic/Resizer.h"
#include "rasterprocessor/input/BmpParsers.h"
#include "rasterprocessor/input/DbParsers.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/workflow/MonoDeviceSupervisor.h"
#include "src/utils/FileUtils.h"
#include "support/BitmapFiles.h"
#include "support/PanelDataFiles.h"
#include "support/RasterFixtures.h"
#include "support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tavprn::processor::raw;
using datamanager::Data;
using datamanager::GDMemoryManager;
using graphic::MediaDefinition;
using graphic::resizer::Resizer;
using tavbench::Clock;

struct Card {
    uint32_t width;
    uint32_t height;
    PrinterFamily::PrinterFamilyName family;
    MediaDefinition md;
};

Card card(int index)
{
    if (index == 0)
        return {1016, 648, PrinterFamily::Tav, tavtest::media(300, 300, 1016, 648)};
    return {2048, 1300, PrinterFamily::Kel, tavtest::media(600, 600, 1024, 650)};
}

void BM_BmpParseBundle(benchmark::State& state)
{
    tavprn::log::InternalLog::disable();
    Card c = card(static_cast<int>(state.range(0)));
    const std::string rows = tavtest::bmpRows(c.width, c.height, 24, 1);
    GDMemoryManager m;
    const auto start = Clock::now();
    for (auto _ : state) {
        auto p = tavtest::bitmapParser(c.family, &m);
        if (!p->parse(reinterpret_cast<const unsigned char*>(rows.data()), static_cast<unsigned>(rows.size()), c.width,
                      c.height, Data::Color24, nullptr, &c.md))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(m.getBuffer(0));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    tavbench::rate(state, seconds, tavbench::memcpyFloor(rows.size()), static_cast<double>(rows.size()));
}
BENCHMARK(BM_BmpParseBundle)->Arg(0)->Arg(1)->ArgName("card")->Unit(benchmark::kMillisecond);

void BM_BmpParseFile(benchmark::State& state)
{
    tavprn::log::InternalLog::disable();
    Card c = card(static_cast<int>(state.range(0)));
    const std::string rows = tavtest::bmpRows(c.width, c.height, 24, 2);
    const std::string bytes = tavtest::bmpFile(static_cast<int32_t>(c.width), static_cast<int32_t>(c.height), 24, rows);
    tavtest::TempDir dir;
    const std::string path = dir.file("face.bmp");
    tavrel::FileUtils::writeFile(path, bytes);
    GDMemoryManager m;
    const auto start = Clock::now();
    for (auto _ : state) {
        auto p = tavtest::bitmapParser(c.family, &m);
        if (!p->parse(path.c_str(), nullptr, &c.md))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(m.getBuffer(0));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    tavbench::rate(state, seconds, tavbench::memcpyFloor(rows.size()), static_cast<double>(rows.size()));
    std::vector<char> buffer(bytes.size());
    const double read = tavbench::floorSeconds([&] {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t got = 0;
        for (ssize_t n; got < buffer.size() && (n = ::read(fd, buffer.data() + got, buffer.size() - got)) > 0;)
            got += static_cast<std::size_t>(n);
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
    });
    const double figure = seconds / static_cast<double>(state.iterations());
    state.counters["read_floor"] = benchmark::Counter(static_cast<double>(rows.size()) / read, benchmark::Counter::kDefaults,
                                                      benchmark::Counter::kIs1024);
    state.counters["read_ratio"] = benchmark::Counter(figure / read);
}
BENCHMARK(BM_BmpParseFile)->Arg(0)->Arg(1)->ArgName("card")->Unit(benchmark::kMillisecond);

void resize(benchmark::State& state, uint32_t width, uint32_t height, Data::DataType type, unsigned bits)
{
    tavprn::log::InternalLog::disable();
    const std::string source = tavtest::bmpRows(width, height, bits, 3);
    unsigned size = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        uint8_t* out = nullptr;
        if (!Resizer::resize(Resizer::NearestNeighbour, reinterpret_cast<const uint8_t*>(source.data()),
                             static_cast<int>(width), static_cast<int>(height), type, &out, 1016, 648, &size,
                             source.size()))
            state.SkipWithError("resize failed");
        benchmark::DoNotOptimize(out);
        tavprn::alloc::Allocator::dealloc(out);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    tavbench::perItem(state, seconds, tavbench::memcpyFloor(size), 1016.0 * 648);
}

void BM_Resize24(benchmark::State& state)
{
    resize(state, 1000, 640, Data::Color24, 24);
}
BENCHMARK(BM_Resize24)->Unit(benchmark::kMicrosecond);

void BM_Resize1(benchmark::State& state)
{
    resize(state, 508, 324, Data::Mono1, 1);
}
BENCHMARK(BM_Resize1)->Unit(benchmark::kMicrosecond);

void BM_KelBlackBlockReadBack(benchmark::State& state)
{
    tavprn::log::InternalLog::disable();
    const std::string data = tavtest::seededBytes(2048 * 1300, 4);
    const std::string file = tavtest::kelPreTransfer() + tavtest::kelBlock('k', data) + tavtest::kelFaceEnd;
    GDMemoryManager black;
    MediaDefinition md;
    const auto start = Clock::now();
    for (auto _ : state) {
        input::KelCR80DBParser p(nullptr, &black, nullptr, nullptr);
        if (!p.parseBuffer(reinterpret_cast<const unsigned char*>(file.data()), file.size(), nullptr, &md))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(black.getBuffer(0));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    tavbench::rate(state, seconds, tavbench::memcpyFloor(data.size()), static_cast<double>(data.size()));
}
BENCHMARK(BM_KelBlackBlockReadBack)->Unit(benchmark::kMillisecond);

void BM_SetRasterGrey(benchmark::State& state)
{
    tavprn::log::InternalLog::disable();
    MediaDefinition md = tavtest::media(300, 300, 1016, 648);
    const std::string rows = tavtest::bmpRows(1016, 648, 24, 5);
    workflow::MonoDeviceSupervisor grey(Data::ColorOneInk, &md, PrinterFamily::Tav, nullptr, nullptr, nullptr);
    const auto start = Clock::now();
    for (auto _ : state) {
        if (!grey.setRaster(reinterpret_cast<const unsigned char*>(rows.data()), static_cast<unsigned>(rows.size()), 1016, 648))
            state.SkipWithError("setRaster failed");
        benchmark::DoNotOptimize(grey.getMemoryManager()->getBuffer(0));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    tavbench::perItem(state, seconds, tavbench::memcpyFloor(rows.size()), 1016.0 * 648);
}
BENCHMARK(BM_SetRasterGrey)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
