// A 600-dpi card image handed to the simulated local service as one
// "PRINT.SetBitmap" request of a print session (the image's Base64 text, the
// JSON request, the socket and the service reading it whole), in bytes/s of
// the image, beside a plain Base64 encoding of the same bytes measured in the
// same run (bench/RasterFloors.h: counters `floor` and `ratio`):
//   - a 24-bit BMP file of 2032 x 1296, sent as it is;
//   - a raw 8-bit bitmap of 2032 x 1296, sent as a BMP file;
// and the session's own part of it, the image's "base64:" text alone, against
// the same floor.
#include "RasterFloors.h"
#include "logging/Base64Utils.h"
#include "peers/service/JsonRpcPeer.h"
#include "src/print/PrintExecutionData.h"
#include "src/print/TavSrvPrintSession.h"
#include "src/utils/Timeout.h"
#include "support/BitmapFiles.h"
#include "support/ServiceContext.h"
#include "support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using tavrel::Face;
using tavrel::Panel;

constexpr uint32_t kWidth = 2032;
constexpr uint32_t kHeight = 1296;

std::string image600dpi(bool raw)
{
    return raw ? tavtest::rawBitmap(kWidth, kHeight, 8, tavtest::bmpRows(kWidth, kHeight, 8, 1))
               : tavtest::bmpFile(kWidth, kHeight, 24, tavtest::bmpRows(kWidth, kHeight, 24, 1));
}

/// Plain Base64 of the image's bytes.
double base64Floor(const std::string& image)
{
    return tavbench::floorSeconds([&] {
        std::string text =
            tavcore::Base64Utils::encode(reinterpret_cast<const unsigned char*>(image.data()), image.size());
        benchmark::DoNotOptimize(text.data());
    });
}

void BM_ServiceSetBitmap600dpi(benchmark::State& state)
{
    const std::string image = image600dpi(state.range(0) == 1);

    tavtest::TempDir dir;
    tavtest::JsonRpcPeer peer(dir.path());
    peer.acceptPrintJobs("job-1");
    peer.setParseRequests(false);
    const auto context = tavtest::serviceContext(peer.path(), "queue-1", TAVREL_MODEL_TAVREL_NORVANE_2);
    tavrel::TavSrvPrintSession session(*context->tavConnection());
    session.settings().setForcedSetting("GRibbonType", "RC_YMCKO");
    session.setImage(Face::Front, image.data(), image.size(), Panel::MainImage);
    const auto job = session.executionData();
    if (job->lastError(tavrel::PrintExecutionData::PreparationResult) != 0) {
        state.SkipWithError("job not prepared");
        return;
    }
    job->_setImage(Face::Front, Panel::MainImage, tavrel::ImageBytes(image.begin(), image.end()));

    const auto start = tavbench::Clock::now();
    for (auto _ : state) {
        if (session._sendImage(*job, "job-1", Face::Front, Panel::MainImage, tavrel::Timeout(60000)) != 0) {
            state.SkipWithError("request failed");
            break;
        }
    }
    const double seconds = std::chrono::duration<double>(tavbench::Clock::now() - start).count();
    tavbench::rate(state, seconds, base64Floor(image), static_cast<double>(image.size()));
}
BENCHMARK(BM_ServiceSetBitmap600dpi)->Arg(0)->Arg(1)->ArgName("raw8")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImageText600dpi(benchmark::State& state)
{
    const std::string image = image600dpi(state.range(0) == 1);
    const tavrel::ImageBytes bytes(image.begin(), image.end());
    const auto start = tavbench::Clock::now();
    for (auto _ : state) {
        std::string text = tavrel::TavSrvPrintSession::_toBase64Data(bytes);
        benchmark::DoNotOptimize(text.data());
    }
    const double seconds = std::chrono::duration<double>(tavbench::Clock::now() - start).count();
    tavbench::rate(state, seconds, base64Floor(image), static_cast<double>(image.size()));
}
BENCHMARK(BM_ImageText600dpi)->Arg(0)->Arg(1)->ArgName("raw8")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
