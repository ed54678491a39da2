// The printer-information cache in a private root: round trips of the four
// sections, the file form, hand-edited values, line breaks in texts, ribbon
// sections emptied one at a time, printers opened by URI, and files that
// cannot be written.
#include "src/com/Cache.h"

#include "src/settings/SettingIo/unix/FileKeyValueBuffer.h"
#include "support/PrivateRoot.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace Cache_test {

using namespace tavrel;
using tavtest::readAll;
using tavtest::writeText;

namespace {

const Brand kOst(Brand::OST);

PrinterInfo sampleInfo()
{
    PrinterInfo p;
    p.name = "not kept";
    p.type = TAVREL_TYPE_TAVREL;
    p.mark = static_cast<tavrel_mark_e>(1);
    p.rw2In1Mode = true;
    p.model = static_cast<tavrel_model_e>(35);
    p.modelId = 4000000000u;
    p.firmwareVersion = "F1.2";
    p.serialNumber = "SN1";
    p.printHeadKitNumber = "KN";
    p.zone = "EU";
    p.hasFlip = p.hasWifi = p.hasLaminator2 = p.hasJisMagEnc = p.hasContactLessEnc = p.hasDravinet = true;
    p.hasScanner = true;
    p.insertionCaps = 39;
    p.ejectionCaps = 9;
    p.rejectionCaps = 0x89;
    p.lcdFwVersion = "L1";
    p.lcdGraphVersion = "G1";
    p.scannerFwVersion = "S9";
    return p;
}

CleaningInfo sampleCleaning()
{
    return CleaningInfo{1200, 500, 300, 800, 700, 4, 1, true, 1000, -1500};
}

template <typename T>
T sampleRibbon(int type)
{
    T r;
    r.description = "YMCKO";
    r.zone = "EU";
    r.type = type;
    r.capacity = 300;
    r.remaining = -2;
    r.progress = 40;
    r.productCode = "R1";
    r.batchNumber = 4294967295u;
    r.buildAt = "1970-01-02T00:00:00 GMT";
    r.serialNumber = "RS1";
    r.internalCode = "M3";
    return r;
}

/// The keys of a section file, in file order.
std::vector<std::string> keysOf(const std::string& path)
{
    const std::vector<std::string> lines = tavtest::readLines(path);
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < lines.size(); i += 2)
        keys.push_back(lines[i]);
    return keys;
}

} // namespace

TEST(Cache, SectionsRoundTrip)
{
    tavtest::inPrivateRoot([] {
        Cache cache("P", kOst);
        ASSERT_TRUE(cache.set(sampleInfo()));
        ASSERT_TRUE(cache.set(sampleCleaning()));
        ASSERT_TRUE(cache.set(sampleRibbon<ColorRibbonInfo>(0)));
        ASSERT_TRUE(cache.set(sampleRibbon<RetransferFilmInfo>(2000)));

        // The fields that are not kept stay as the record held them.
        PrinterInfo info;
        ASSERT_TRUE(Cache("P", kOst).get(&info));
        PrinterInfo expected = sampleInfo();
        expected.name.clear();
        expected.type = TAVREL_TYPE_ANY;
        expected.mark = TAVREL_MARK_INVALID;
        expected.rw2In1Mode = false;
        EXPECT_EQ(info, expected);

        CleaningInfo cleaning;
        ASSERT_TRUE(cache.get(&cleaning));
        EXPECT_EQ(cleaning, sampleCleaning());
        ColorRibbonInfo ribbon;
        ASSERT_TRUE(cache.get(&ribbon));
        EXPECT_EQ(ribbon, sampleRibbon<ColorRibbonInfo>(0));
        RetransferFilmInfo film;
        ASSERT_TRUE(cache.get(&film));
        EXPECT_EQ(film, sampleRibbon<RetransferFilmInfo>(2000));

        // One sorted key-value file per section, in the printer's folder.
        const std::vector<std::string> keys = keysOf("/etc/printers/P/PrinterInfos");
        ASSERT_EQ(keys.size(), 25u);
        EXPECT_EQ(keys.front(), "ejectionCaps");
        EXPECT_EQ(keys.back(), "zone");
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        EXPECT_EQ(keysOf("/etc/printers/P/CleaningInfos").size(), 10u);
        EXPECT_EQ(keysOf("/etc/printers/P/RibbonInfos").size(), 11u);
        EXPECT_EQ(keysOf("/etc/printers/P/ClearRibbonInfos").size(), 11u);
        const std::string text = readAll("/etc/printers/P/RibbonInfos");
        EXPECT_NE(text.find("batchNumber\n4294967295\n"), std::string::npos) << text;
        EXPECT_NE(text.find("remaining\n-2\n"), std::string::npos) << text;
        EXPECT_NE(readAll("/etc/printers/P/PrinterInfos").find("hasFlip\n1\nhasJisMagEnc\n1\nhasLaminator\n0\n"),
                  std::string::npos);
    });
}

TEST(Cache, EmptyOrMissingSectionsAnswerFalseAndLeaveTheRecord)
{
    tavtest::inPrivateRoot([] {
        Cache cache("P", kOst);
        PrinterInfo info = sampleInfo();
        EXPECT_FALSE(cache.get(&info));
        EXPECT_EQ(info, sampleInfo());
        EXPECT_FALSE(cache.get(static_cast<CleaningInfo*>(nullptr)));
        EXPECT_FALSE(Cache().get(&info));
        EXPECT_FALSE(Cache().set(info));
    });
}

TEST(Cache, HandEditedValues)
{
    tavtest::inPrivateRoot([] {
        ASSERT_NE(Cache::_getBuffer("P", kOst, Cache::PRINTER_INFO), nullptr); // makes the folder
        ASSERT_TRUE(writeText("/etc/printers/P/PrinterInfos",
                              "hasFlip\ntrue\nhasLcd\n1\nhasLock\n01\ninsertionCaps\n0x10\nejectionCaps\n 12abc\n"
                              "modelId\n-1\nmodel\n99999999999\n"));
        ASSERT_TRUE(writeText("/etc/printers/P/RibbonInfos", "capacity\n300\n"));
        ASSERT_TRUE(writeText("/etc/printers/P/CleaningInfos", "cardCount\n-7\nprintHeadUnderWarranty\n1\n"));

        // The files were written behind the buffers' backs: read them again.
        Cache::_getBuffer("P", kOst, Cache::PRINTER_INFO)->load(true);
        Cache::_getBuffer("P", kOst, Cache::COLOR_RIBBON_INFO)->load(true);
        Cache::_getBuffer("P", kOst, Cache::CLEANING_INFO)->load(true);

        Cache cache("P", kOst);
        PrinterInfo info = sampleInfo();
        ASSERT_TRUE(cache.get(&info));
        EXPECT_FALSE(info.hasFlip);
        EXPECT_TRUE(info.hasLcd);
        EXPECT_FALSE(info.hasLock);
        EXPECT_FALSE(info.hasWifi) << "a missing key reads as false";
        EXPECT_EQ(info.insertionCaps, 0u);
        EXPECT_EQ(info.ejectionCaps, 12u);
        EXPECT_EQ(info.modelId, 4294967295u);
        EXPECT_EQ(static_cast<int>(info.model), static_cast<int>(99999999999LL & 0xFFFFFFFF));
        EXPECT_TRUE(info.firmwareVersion.empty());
        EXPECT_EQ(info.name, "not kept");

        ColorRibbonInfo ribbon;
        ASSERT_TRUE(cache.get(&ribbon));
        EXPECT_EQ(ribbon.type, -1) << "no type key: unknown ribbon";
        EXPECT_EQ(ribbon.capacity, 300);

        CleaningInfo cleaning = sampleCleaning();
        ASSERT_TRUE(cache.get(&cleaning));
        EXPECT_EQ(cleaning, (CleaningInfo{0, -7, 0, 0, 0, 0, 0, true, 0, 0}));
    });
}

// A text holding a line break would shift the lines of the file and plant
// keys of its own; it is stored with blanks in place of CR, LF and NUL.
TEST(Cache, LineBreaksInTextsBecomeBlanks)
{
    tavtest::inPrivateRoot([] {
        Cache cache("P", kOst);
        ColorRibbonInfo ribbon = sampleRibbon<ColorRibbonInfo>(0);
        ribbon.description = std::string("a\nhasFlip\n1\r\n", 13) + std::string(1, '\0') + "z";
        ASSERT_TRUE(cache.set(ribbon));
        ColorRibbonInfo back;
        ASSERT_TRUE(cache.get(&back));
        EXPECT_EQ(back.description, "a hasFlip 1   z");
        EXPECT_EQ(keysOf("/etc/printers/P/RibbonInfos").size(), 11u);
    });
}

TEST(Cache, ClearEmptiesOneRibbonSection)
{
    tavtest::inPrivateRoot([] {
        Cache cache("P", kOst);
        ASSERT_TRUE(cache.set(sampleRibbon<ColorRibbonInfo>(0)));
        ASSERT_TRUE(cache.set(sampleRibbon<RetransferFilmInfo>(2000)));
        ASSERT_TRUE(cache.clear<ColorRibbonInfo>());
        ColorRibbonInfo ribbon;
        EXPECT_FALSE(cache.get(&ribbon));
        EXPECT_EQ(readAll("/etc/printers/P/RibbonInfos"), "");
        RetransferFilmInfo film;
        ASSERT_TRUE(cache.get(&film));
        EXPECT_EQ(film.type, 2000);
        ASSERT_TRUE(cache.clear<RetransferFilmInfo>());
        EXPECT_FALSE(cache.get(&film));
        EXPECT_FALSE(Cache()._clear(Cache::CLEANING_INFO));
    });
}

TEST(Cache, PrintersOpenedByUriHaveNone)
{
    tavtest::inPrivateRoot([] {
        for (const char* uri : {"usb://Tavrel/Norvane?serial=1", "socket://127.0.0.1:9100"}) {
            Cache cache(uri, kOst);
            PrinterInfo info;
            EXPECT_FALSE(cache.set(sampleInfo())) << uri;
            EXPECT_FALSE(cache.get(&info)) << uri;
            EXPECT_FALSE(cache.set(sampleCleaning())) << uri;
            EXPECT_FALSE(cache.clear<ColorRibbonInfo>()) << uri;
            EXPECT_EQ(Cache::_getBuffer(uri, kOst, Cache::PRINTER_INFO), nullptr);
        }
        EXPECT_TRUE(std::filesystem::is_empty("/etc/printers"));
    });
}

TEST(Cache, FilesThatCannotBeWritten)
{
    tavtest::PrivateRootOptions options;
    options.etcPrintersBytes = 16 * 1024;
    tavtest::inPrivateRoot(
        [] {
            Cache cache("P", kOst);
            ASSERT_TRUE(cache.set(sampleCleaning()));

            // Full: the save fails and the file keeps its former content.
            ASSERT_TRUE(tavtest::fillFileSystem("/etc/printers"));
            CleaningInfo changed = sampleCleaning();
            changed.cardCount = 1;
            ColorRibbonInfo ribbon = sampleRibbon<ColorRibbonInfo>(0);
            ribbon.description.assign(8192, 'x');
            EXPECT_FALSE(cache.set(ribbon));
            EXPECT_EQ(keysOf("/etc/printers/P/CleaningInfos").size(), 10u);
            ASSERT_EQ(0, ::unlink("/etc/printers/.filler"));

            // Read-only: no write, the former copy still reads.
            ASSERT_TRUE(tavtest::makeReadOnly("/etc/printers"));
            EXPECT_FALSE(cache.set(changed));
            ASSERT_TRUE(Cache::_getBuffer("P", kOst, Cache::CLEANING_INFO)->load(true));
            CleaningInfo back;
            ASSERT_TRUE(cache.get(&back));
            EXPECT_EQ(back, sampleCleaning());
            EXPECT_FALSE(Cache("Other", kOst).set(changed)) << "no folder can be made";
        },
        options);
}

// A record no reader could take back is not saved: the file keeps the
// former one.
TEST(Cache, ARecordPastTheReadersCapIsNotSaved)
{
    tavtest::inPrivateRoot([] {
        Cache cache("P", kOst);
        ASSERT_TRUE(cache.set(sampleRibbon<ColorRibbonInfo>(0)));
        const std::string before = readAll("/etc/printers/P/RibbonInfos");
        ColorRibbonInfo huge = sampleRibbon<ColorRibbonInfo>(1);
        huge.description.assign(FileKeyValueBuffer::kMaxFileBytes, 'd');
        EXPECT_FALSE(cache.set(huge));
        EXPECT_EQ(readAll("/etc/printers/P/RibbonInfos"), before);
        ColorRibbonInfo back;
        ASSERT_TRUE(cache.get(&back));
        EXPECT_EQ(back.type, 0);
    });
}

TEST(Cache, PlantedLinkIsRefused)
{
    tavtest::inPrivateRoot([] {
        Cache cache("P", kOst);
        ASSERT_TRUE(cache.set(sampleCleaning()));
        ASSERT_TRUE(writeText("/etc/printers/victim", "cardCount\n5\n"));
        ASSERT_TRUE(tavtest::plantSymlink("/etc/printers/victim", "/etc/printers/P/RibbonInfos"));
        EXPECT_FALSE(cache.set(sampleRibbon<ColorRibbonInfo>(0)));
        ColorRibbonInfo ribbon;
        EXPECT_FALSE(cache.get(&ribbon));
        EXPECT_EQ(readAll("/etc/printers/victim"), "cardCount\n5\n");
    });
}

} // namespace Cache_test
