// The XML settings import against the size of its document, per byte at 1, 4
// and 16 MB, beside its floor in the same run: reading the same bytes from
// the file. One attribute carries the document (the shape whose import grew
// with the square of its size). Three figures per size:
//   - BM_ImportFile: TavSettings_ImportFile on a model's handle, within the
//     library's limits (4 MiB of text, 3 MiB for one value): the 1 MB
//     document is taken, the 4 MB one parsed and refused for its value, the
//     16 MB one refused by its size before it is read ("taken" says which);
//   - BM_Parse: the import from memory with every limit lifted to 64 MiB,
//     the value going to the options: the parse alone, at every size;
//   - BM_ReadFloor: reading the file.
// Then the two other shapes that grew without bound, at the document cap:
// one element with as many attributes as fit, and as many unknown elements,
// beside the floor for that size. Each import reports the peak memory of one
// file import of its document.
#include "bench/PeakMemory.h"
#include "src/settings/SettingsManager.h"
#include "src/tavrel_p.h"
#include "src/utils/FileUtils.h"
#include "support/PrivateRoot.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"
#include "tavrel/tavrel_settings.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace {

using tavbench::peakKiB;
using tavrel::SettingsManager;

constexpr auto kCornerite = TAVREL_MODEL_TAVREL_JT_CORNERITE;
constexpr std::size_t kMB = 1000 * 1000;
constexpr SettingsManager::ImportLimits kLifted{std::size_t{64} << 20, 16, std::size_t{64} << 20, std::size_t{1} << 30, std::size_t{1} << 30};

/// A document of `bytes` whose one setting element carries nearly all of it.
std::string oneValue(std::size_t bytes, const std::string& name)
{
    const std::string head = "<settings><setting name=\"" + name + "\" value=\"";
    const std::string tail = "\"/></settings>";
    return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

/// A document of about `bytes`: one element with as many attributes as fit.
std::string manyAttributes(std::size_t bytes)
{
    std::string xml = "<settings><setting name=\"Site\" value=\"v\"";
    for (std::size_t i = 0; xml.size() + 32 < bytes; ++i)
        xml += " a" + std::to_string(i) + "=\"\"";
    return xml + "/></settings>";
}

/// A document of about `bytes`: as many unknown elements as fit, each named
/// anew.
std::string manyElements(std::size_t bytes)
{
    std::string xml = "<settings>";
    for (std::size_t i = 0; xml.size() + 32 < bytes; ++i)
        xml += "<e" + std::to_string(i) + "/>";
    return xml + "</settings>";
}

/// The documents, written once into a folder of the run.
struct Documents {
    Documents()
    {
        tavrel_log_set_level(TAVREL_LOG_ERROR);
        for (const std::size_t mb : {1, 4, 16})
            write("value" + std::to_string(mb), oneValue(mb * kMB, "Site"));
        write("attributes", manyAttributes(4 * kMB));
        write("elements", manyElements(4 * kMB));
    }
    void write(const std::string& name, const std::string& text)
    {
        paths[name] = dir.file(name + ".xml");
        tavtest::writeText(paths[name], text);
    }
    std::string read(const std::string& name) const
    {
        std::string text;
        tavrel::FileUtils::readRegularFile(paths.at(name), text, tavrel::FileUtils::kNoSizeCap);
        return text;
    }

    tavtest::TempDir dir;
    std::map<std::string, std::string> paths;
};

Documents& documents()
{
    static Documents* const d = new Documents();
    return *d;
}

/// The peak memory of one file import of each document, measured before
/// any benchmark ran (a child inherits the heap its parent freed).
std::map<std::string, double>& peaks()
{
    static std::map<std::string, double> kib;
    return kib;
}

void measurePeaks()
{
    static tavsettings_t* h = nullptr;
    for (const auto& [name, path] : documents().paths) {
        const std::string& file = path;
        peaks()[name] = peakKiB([] { h = static_cast<tavsettings_t*>(_TavSettings_Create_From_Model(kCornerite)); },
                                [&] { TavSettings_ImportFile(h, file.c_str()); });
    }
}

std::string nameOf(benchmark::State& state)
{
    return "value" + std::to_string(state.range(0));
}

void setBytes(benchmark::State& state, std::size_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_ReadFloor(benchmark::State& state)
{
    const std::string& path = documents().paths.at(state.range(0) > 0 ? nameOf(state) : "attributes");
    std::string text;
    for (auto _ : state) {
        tavrel::FileUtils::readRegularFile(path, text, tavrel::FileUtils::kNoSizeCap);
        benchmark::DoNotOptimize(text.data());
    }
    setBytes(state, text.size());
}

void BM_ImportFile(benchmark::State& state)
{
    const std::string& path = documents().paths.at(nameOf(state));
    tavsettings_t* h = static_cast<tavsettings_t*>(_TavSettings_Create_From_Model(kCornerite));
    bool taken = false;
    for (auto _ : state)
        taken = TavSettings_ImportFile(h, path.c_str());
    TavSettings_Delete(h);
    setBytes(state, static_cast<std::size_t>(state.range(0)) * kMB);
    state.counters["taken"] = taken ? 1 : 0;
    state.counters["peak_kib"] = peaks()[nameOf(state)];
}

void BM_Parse(benchmark::State& state)
{
    const std::string text = documents().read(nameOf(state));
    SettingsManager m;
    m.Initialize(kCornerite);
    bool taken = false;
    for (auto _ : state) {
        std::map<std::string, std::string> options;
        taken = m.Import(text, &options, kLifted);
    }
    setBytes(state, text.size());
    state.counters["taken"] = taken ? 1 : 0;
}

/// An import of a hostile shape within the library's limits.
void importShape(benchmark::State& state, const std::string& name)
{
    const std::string text = documents().read(name);
    SettingsManager m;
    m.Initialize(kCornerite);
    bool taken = false;
    for (auto _ : state) {
        std::map<std::string, std::string> options;
        taken = m.Import(text, &options);
    }
    setBytes(state, text.size());
    state.counters["taken"] = taken ? 1 : 0;
    state.counters["peak_kib"] = peaks()[name];
}

void BM_ImportAttributes(benchmark::State& state)
{
    importShape(state, "attributes");
}

void BM_ImportElements(benchmark::State& state)
{
    importShape(state, "elements");
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    measurePeaks();
    for (const int mb : {1, 4, 16}) {
        const std::string size = "/" + std::to_string(mb) + "MB";
        benchmark::RegisterBenchmark(("BM_ReadFloor" + size).c_str(), BM_ReadFloor)->Arg(mb)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_ImportFile" + size).c_str(), BM_ImportFile)->Arg(mb)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Parse" + size).c_str(), BM_Parse)->Arg(mb)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_ReadFloor/attributes-4MB", BM_ReadFloor)->Arg(0)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ImportAttributes/4MB", BM_ImportAttributes)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ImportElements/4MB", BM_ImportElements)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
