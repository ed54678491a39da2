// The XML settings import against the size and the shape of its document,
// beside its floor in the same run: reading the same bytes from the file.
// Each import reports the peak memory of one file import of its document
// (peak_kib) and whether it was taken.
//
// One attribute carrying the document (the shape whose import grew with the
// square of its size), at 1, 4, 16 and 64 MB:
//   - BM_ImportFile: TavSettings_ImportFile on a model's handle, within the
//     library's limits (64 MiB of text, 3 MiB for one value): the 1 MB
//     document is taken, the larger ones parsed and refused for their value;
//   - BM_Parse: the import from memory with every limit lifted, the value
//     going to the options: the parse alone, at every size.
// Real documents: an export of a handle whose every content (colour
// profiles, overlays...) holds the largest file its store keeps, in Base64,
// imported as it is and declared windows-1252 (read through Poco's text
// encodings); and that export itself.
// The hostile shapes at the document cap (64 MiB): one element with as many
// attributes as fit, as many unknown elements as fit, elements nested as deep
// as fit, a document type declaring one entity as large as fits and two
// levels of ten references to it for a value; each also in UTF-16 without a
// byte order mark (the text opening with a blank), which the parser reads as
// UTF-16; and the worst the element and attribute limits let through: one
// element with as many attributes as the limit takes, as many unknown
// elements as it takes.
#include "bench/PeakMemory.h"
#include "src/settings/SettingIo/unix/FileSettingStores.h"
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

constexpr auto kModel = TAVREL_MODEL_TAVREL_OBRISA;
constexpr std::size_t kMB = 1000 * 1000;
constexpr std::size_t kCap = SettingsManager::kMaxImportBytes;
constexpr SettingsManager::ImportLimits kLifted{std::size_t{1} << 30, 16, std::size_t{1} << 30, std::size_t{1} << 30,
                                                std::size_t{1} << 30};
constexpr tavsettings_key_e kContents[] = {
    TAVSETTINGS_KEY_IBColorProfileContent,      TAVSETTINGS_KEY_IBOverlayDefaultContent,
    TAVSETTINGS_KEY_IBOverlaySecondDefaultContent, TAVSETTINGS_KEY_IBRwCustomBitmap,
    TAVSETTINGS_KEY_IBUvContent,                TAVSETTINGS_KEY_IFColorProfileContent,
    TAVSETTINGS_KEY_IFOverlayDefaultContent,    TAVSETTINGS_KEY_IFOverlaySecondDefaultContent,
    TAVSETTINGS_KEY_IFRwCustomBitmap,           TAVSETTINGS_KEY_IFUvContent,
    TAVSETTINGS_KEY_IGColorProfileContent,      TAVSETTINGS_KEY_IOverlayCustomContentAfnor,
    TAVSETTINGS_KEY_IOverlayCustomContentIso,   TAVSETTINGS_KEY_IOverlayCustomContentMag,
};

/// A document of `bytes` whose one setting element carries nearly all of it.
std::string oneValue(std::size_t bytes, const std::string& name)
{
    const std::string head = "<settings><setting name=\"" + name + "\" value=\"";
    const std::string tail = "\"/></settings>";
    return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

/// A document of about `bytes` (or `count` attributes): one element with as
/// many attributes as fit.
std::string manyAttributes(std::size_t bytes, std::size_t count)
{
    std::string xml = "<settings><setting name=\"Site\" value=\"v\"";
    for (std::size_t i = 0; xml.size() + 32 < bytes && i < count; ++i)
        xml += " a" + std::to_string(i) + "=\"\"";
    return xml + "/></settings>";
}

/// A document of about `bytes` (or `count` elements): as many unknown
/// elements as fit, each named anew.
std::string manyElements(std::size_t bytes, std::size_t count)
{
    std::string xml = "<settings>";
    for (std::size_t i = 0; xml.size() + 32 < bytes && i < count; ++i)
        xml += "<e" + std::to_string(i) + "/>";
    return xml + "</settings>";
}

/// A document of about `bytes`: elements nested as deep as fit.
std::string nested(std::size_t bytes)
{
    const std::size_t depth = (bytes - 32) / 7;
    std::string xml = "<settings>";
    for (std::size_t i = 0; i < depth; ++i)
        xml += "<a>";
    for (std::size_t i = 0; i < depth; ++i)
        xml += "</a>";
    return xml + "</settings>";
}

/// A document of about `bytes`: a document type declaring an entity as large
/// as fits, then ten references to it, ten to those, for a value.
std::string entities(std::size_t bytes)
{
    const std::string tail = "\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
                             "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><settings><setting name=\"IBBlackCustom\" "
                             "value=\"&c;\"/></settings>";
    const std::string head = "<!DOCTYPE settings [<!ENTITY a \"";
    return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

/// The ASCII text in UTF-16, little-endian, without a byte order mark.
std::string utf16(const std::string& ascii)
{
    std::string wide(2 * ascii.size(), '\0');
    for (std::size_t i = 0; i < ascii.size(); ++i)
        wide[2 * i] = ascii[i];
    return wide;
}

/// A manager of the model whose every content holds the largest file the
/// single-file store keeps, in Base64.
SettingsManager& fullManager()
{
    static SettingsManager* const m = [] {
        auto* full = new SettingsManager();
        full->Initialize(kModel);
        const std::string content = tavtest::base64Text(tavrel::SoloFileSettingReader::kMaxFileBytes);
        for (const tavsettings_key_e key : kContents)
            if (tavrel::Setting* setting = full->GetSetting(key))
                setting->SetValue(content);
        return full;
    }();
    return *m;
}

/// The documents, written once into a folder of the run.
struct Documents {
    Documents()
    {
        tavrel_log_set_level(TAVREL_LOG_ERROR);
        for (const std::size_t mb : {1, 4, 16, 64})
            write("value" + std::to_string(mb), oneValue(mb * kMB, "Site"));
        const std::string exported = fullManager().Export({});
        write("contents", exported);
        std::string declared = exported;
        declared.replace(0, std::string("<?xml version=\"1.0\"?>").size(),
                         "<?xml version=\"1.0\" encoding=\"windows-1252\"?>");
        write("contents-cp1252", declared);
        write("attributes", manyAttributes(kCap, kCap));
        write("elements", manyElements(kCap, kCap));
        write("nested", nested(kCap));
        write("entities", entities(kCap));
        write("attributes-utf16", utf16(" " + manyAttributes(kCap / 2 - 1, kCap)));
        write("elements-utf16", utf16(" " + manyElements(kCap / 2 - 1, kCap)));
        write("nested-utf16", utf16(" " + nested(kCap / 2 - 1)));
        write("entities-utf16", utf16(" " + entities(kCap / 2 - 1)));
        write("attributes-at-limit", manyAttributes(kCap, SettingsManager::kMaxImportAttributes - 3));
        write("elements-at-limit", manyElements(kCap, SettingsManager::kMaxImportElements - 2));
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
        peaks()[name] = peakKiB([] { h = static_cast<tavsettings_t*>(_TavSettings_Create_From_Model(kModel)); },
                                [&] { TavSettings_ImportFile(h, file.c_str()); });
    }
}

void setBytes(benchmark::State& state, std::size_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_ReadFloor(benchmark::State& state, const std::string& name)
{
    const std::string& path = documents().paths.at(name);
    std::string text;
    for (auto _ : state) {
        tavrel::FileUtils::readRegularFile(path, text, tavrel::FileUtils::kNoSizeCap);
        benchmark::DoNotOptimize(text.data());
    }
    setBytes(state, text.size());
}

void BM_ImportFile(benchmark::State& state, const std::string& name)
{
    const std::string& path = documents().paths.at(name);
    tavsettings_t* h = static_cast<tavsettings_t*>(_TavSettings_Create_From_Model(kModel));
    bool taken = false;
    for (auto _ : state)
        taken = TavSettings_ImportFile(h, path.c_str());
    TavSettings_Delete(h);
    setBytes(state, documents().read(name).size());
    state.counters["taken"] = taken ? 1 : 0;
    state.counters["peak_kib"] = peaks()[name];
}

void BM_Parse(benchmark::State& state, const std::string& name)
{
    const std::string text = documents().read(name);
    SettingsManager m;
    m.Initialize(kModel);
    bool taken = false;
    for (auto _ : state) {
        std::map<std::string, std::string> options;
        taken = m.Import(text, &options, kLifted);
    }
    setBytes(state, text.size());
    state.counters["taken"] = taken ? 1 : 0;
}

/// The export of the full manager, beside writing its bytes.
void BM_Export(benchmark::State& state)
{
    std::string xml;
    for (auto _ : state)
        fullManager().Export({}, xml);
    setBytes(state, xml.size());
}

void BM_WriteFloor(benchmark::State& state)
{
    const std::string xml = fullManager().Export({});
    const std::string path = documents().dir.file("written.xml");
    for (auto _ : state)
        tavrel::FileUtils::writeFile(path, xml);
    setBytes(state, xml.size());
}

void add(const std::string& name, void (*bench)(benchmark::State&, const std::string&), const std::string& document)
{
    benchmark::RegisterBenchmark((name + "/" + document).c_str(), bench, document)->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    measurePeaks();
    for (const char* size : {"value1", "value4", "value16", "value64"}) {
        add("BM_ReadFloor", BM_ReadFloor, size);
        add("BM_ImportFile", BM_ImportFile, size);
        add("BM_Parse", BM_Parse, size);
    }
    for (const char* real : {"contents", "contents-cp1252"}) {
        add("BM_ReadFloor", BM_ReadFloor, real);
        add("BM_ImportFile", BM_ImportFile, real);
    }
    benchmark::RegisterBenchmark("BM_Export/contents", BM_Export)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_WriteFloor/contents", BM_WriteFloor)->Unit(benchmark::kMillisecond);
    for (const char* shape : {"attributes", "elements", "nested", "entities", "attributes-utf16", "elements-utf16",
                              "nested-utf16", "entities-utf16", "attributes-at-limit", "elements-at-limit"}) {
        add("BM_ReadFloor", BM_ReadFloor, shape);
        add("BM_ImportFile", BM_ImportFile, shape);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
