// Whole cards from face bitmaps: a card supervisor made as the document
// supervisor makes one per card, its faces processed and the card flushed
// into a recording sink, for both printer families, simplex and duplex.
//   - main family: 1016 x 648 colour faces at 300 dpi with black over the
//     whole face and a full overlay (YMC, K and O panels, framed);
//   - second family: 2048 x 1300 colour faces (a 1024 x 650 card at 600 dpi)
//     with black over the whole face (pre-transfer, y, m, c and k blocks).
// Counters: `time_per_item` seconds per card, `bytes_per_card` what reached
// the sink, `floor` a memcpy of those bytes measured in the same run, and
// `ratio` figure / floor.
#include "bench/RasterFloors.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/workflow/card/CardSupervisor.h"
#include "support/BitmapFiles.h"
#include "support/FaceFixtures.h"
#include "support/RasterFixtures.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace tavprn::processor::raw;
using Keys = option::TavGdiOptions;
using tavbench::Clock;

struct CardRun {
    bool kel;
    bool duplex;
};

void runCards(benchmark::State& state, CardRun run)
{
    tavprn::log::InternalLog::disable();
    const uint32_t width = run.kel ? 2048 : 1016;
    const uint32_t height = run.kel ? 1300 : 648;
    const uint32_t dpi = run.kel ? 600 : 300;
    const uint32_t cardWidth = run.kel ? 1024 : 1016;
    const uint32_t cardHeight = run.kel ? 650 : 648;
    tavtest::CardJob job(run.kel ? PrinterFamily::Kel : PrinterFamily::Tav,
                         tavtest::media(dpi, dpi, cardWidth, cardHeight));
    for (option::GDataOptions* face : {&job.front, &job.back}) {
        face->setOption(Keys::ResolutionX, static_cast<int>(dpi));
        face->setOption(Keys::ResolutionY, static_cast<int>(dpi));
        face->setOption(Keys::CardWidth, static_cast<int>(cardWidth));
        face->setOption(Keys::CardHeight, static_cast<int>(cardHeight));
        face->setOption(Keys::BlackManagement, Keys::AllBlackPoint);
        if (!run.kel)
            face->setOption(Keys::OverlayManagement, Keys::Full);
    }
    if (run.duplex)
        job.card.setOption(Keys::DuplexMode, Keys::Duplex);
    const auto line = [&](const char* text) { return run.kel ? std::string("D,") + text + "\n" : "\x1B" + std::string(text) + "\r"; };
    job.add(tavprn::type::CH, line("CardHead"), 100);
    job.add(tavprn::type::CT, line("CardTail"), 100);
    for (auto place : {tavprn::type::FH, tavprn::type::FT, tavprn::type::BH, tavprn::type::BT})
        job.add(place, line("Face"), 100);

    std::string rows = tavtest::bmpRows(width, height, 24, 5);
    tavtest::RecordingWriter sink;
    const auto card = [&] {
        std::unique_ptr<workflow::card::AbstractCardSupervisor> c;
        if (run.kel)
            c = std::make_unique<workflow::card::KelCardSupervisor>(&job.card, &job.front, &job.back, &job.aggregator,
                                                                    &job.readers, &job.rects, &job.media);
        else
            c = std::make_unique<workflow::card::CardSupervisor>(&job.card, &job.front, &job.back, &job.aggregator,
                                                                 &job.readers, &job.rects, &job.media,
                                                                 PrinterFamily::Tav);
        int answer = 0;
        for (unsigned face = 0; face < (run.duplex ? 2u : 1u); ++face)
            answer = c->newFace(&sink, nullptr, reinterpret_cast<unsigned char*>(rows.data()),
                                static_cast<unsigned>(rows.size()), width, height, 24, false, face);
        return answer;
    };

    // One card to learn its size and check it.
    if (card() != 2) {
        state.SkipWithError("the card was not sent");
        return;
    }
    const std::size_t bytes = sink.bytes().size();
    const auto stream = run.kel ? tavtest::readKelPrn(sink.bytes()) : tavtest::readTavPrn(sink.bytes());
    if (!stream.ok()) {
        state.SkipWithError(stream.error.c_str());
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        sink.clear();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(card());
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    tavbench::perItem(state, seconds, tavbench::memcpyFloor(bytes), 1);
    state.counters["bytes_per_card"] = benchmark::Counter(static_cast<double>(bytes));
}

void BM_MainSimplex(benchmark::State& state) { runCards(state, {false, false}); }
void BM_MainDuplex(benchmark::State& state) { runCards(state, {false, true}); }
void BM_KelSimplex(benchmark::State& state) { runCards(state, {true, false}); }
void BM_KelDuplex(benchmark::State& state) { runCards(state, {true, true}); }

BENCHMARK(BM_MainSimplex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MainDuplex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KelSimplex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KelDuplex)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
