// Hostile information cache files (hand-edited, cut or damaged section files)
// in a private root: reading any of them gives a record that writes back and
// reads again unchanged, apart from the blanks that stand for line breaks and
// NUL bytes in texts.
#include "src/com/Cache.h"

#include "src/settings/SettingIo/unix/FileKeyValueBuffer.h"
#include "support/HostileInput.h"
#include "support/PrivateRoot.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace tavrel;

namespace {

constexpr int kInputs = 300;
const Brand kOst(Brand::OST);
int gRead = 0; // sections that read into a record

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string blanked(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\0')
            c = ' ';
    return text;
}

/// The section files as the cache writes them, and some hand-edited ones.
template <typename T>
std::vector<std::string> sectionSamples(const char* section, const T& record)
{
    Cache cache("P", kOst);
    EXPECT_TRUE(cache.set(record));
    return {
        tavtest::readAll(std::string("/etc/printers/P/") + section),
        "hasFlip\ntrue\nhasLcd\n1\nhasLock\n01\ninsertionCaps\n0x10\nejectionCaps\n 12abc\nmodelId\n-1\n"
        "model\n99999999999\n",
        "capacity\n300\ntype\n-2147483649\n",
        "cardCount\n-7\nprintHeadUnderWarranty\n1\n",
    };
}

/// Reads `bytes` as the section file of `T`, then writes the record back and
/// reads it again: the same record, texts with blanks for line breaks.
template <typename T, typename Blank>
void checkSection(const char* section, const std::string& bytes, Blank blank)
{
    writeBytes(std::string("/etc/printers/P/") + section, bytes);
    FileKeyValueBuffer* buffer = Cache::_getBuffer("P", kOst, section);
    ASSERT_NE(buffer, nullptr);
    ASSERT_TRUE(buffer->load(true)); // written behind the buffer's back
    Cache cache("P", kOst);
    T first;
    if (!cache.get(&first)) {
        ASSERT_EQ(buffer->size(), 0u) << "a section with keys was refused";
        return;
    }
    ++gRead;
    ASSERT_TRUE(cache.set(first));
    ASSERT_TRUE(buffer->load(true));
    T again;
    ASSERT_TRUE(cache.get(&again));
    blank(first);
    ASSERT_TRUE(again == first);
}

} // namespace

TEST(CacheHostile, DamagedPrinterSectionsReadIntoRecordsThatRoundTrip)
{
    tavtest::inPrivateRoot([] {
        PrinterInfo sample;
        sample.model = static_cast<tavrel_model_e>(35);
        sample.modelId = 4000000000u;
        sample.firmwareVersion = "F1.2";
        sample.serialNumber = "SN1";
        sample.hasFlip = sample.hasLcd = true;
        sample.insertionCaps = 39;
        sample.lcdFwVersion = "L1";
        const auto samples = sectionSamples(Cache::PRINTER_INFO, sample);
        tavtest::forEachHostileInput(samples, kInputs, [](const std::string& input) {
            checkSection<PrinterInfo>(Cache::PRINTER_INFO, input, [](PrinterInfo& i) {
                for (std::string* s : {&i.firmwareVersion, &i.serialNumber, &i.printHeadKitNumber, &i.zone,
                                       &i.lcdFwVersion, &i.lcdGraphVersion, &i.scannerFwVersion})
                    *s = blanked(*s);
            });
        });
        EXPECT_GT(gRead, kInputs / 2);
    });
}

TEST(CacheHostile, DamagedCleaningAndRibbonSectionsReadIntoRecordsThatRoundTrip)
{
    tavtest::inPrivateRoot([] {
        const auto cleaning = sectionSamples(Cache::CLEANING_INFO, CleaningInfo{1200, 500, 300, 800, 700, 4, 1, true,
                                                                                 1000, -1500});
        tavtest::forEachHostileInput(cleaning, kInputs, [](const std::string& input) {
            checkSection<CleaningInfo>(Cache::CLEANING_INFO, input, [](CleaningInfo&) {});
        });

        ColorRibbonInfo ribbon;
        ribbon.description = "YMCKO";
        ribbon.type = 3;
        ribbon.capacity = 300;
        ribbon.remaining = -2;
        ribbon.batchNumber = 4294967295u;
        ribbon.buildAt = "1970-01-02T00:00:00 GMT";
        const auto ribbons = sectionSamples(Cache::COLOR_RIBBON_INFO, ribbon);
        tavtest::forEachHostileInput(ribbons, kInputs, [](const std::string& input) {
            checkSection<ColorRibbonInfo>(Cache::COLOR_RIBBON_INFO, input, [](RibbonInfo& r) {
                for (std::string* s : {&r.description, &r.zone, &r.productCode, &r.buildAt, &r.serialNumber,
                                       &r.internalCode})
                    *s = blanked(*s);
            });
        });
        EXPECT_GT(gRead, kInputs);
    });
}
