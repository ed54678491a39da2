// The settings functions: names, the catalogue by model and by handle, values
// with and without the rules, colour presets, the export buffer, the option
// records of the file functions, and handles made for a CUPS queue (fake CUPS
// library, private root) and for a simulated printer by URI.
#include "tavrel/tavrel_settings.h"

#include "peers/cups/FakeCups.h"
#include "peers/tav/TavPrinterSimulator.h"
#include "src/settings/AllSettings.h"
#include "src/settings/SettingsManager.h"
#include "src/tavrel_p.h"
#include "support/FakeCupsRoot.h"
#include "support/LogCapture.h"
#include "support/PlantedPaths.h"
#include "support/PrivateRoot.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_io.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Pastes the short name onto the key prefix, so K(Duplex) becomes TAVSETTINGS_KEY_Duplex. This
// keeps the long key lists below readable.
#define K(name) TAVSETTINGS_KEY_##name

// These two models give ApplyColorConfig its supported case (Obrisa) and its unsupported case
// (Cornerite). Cornerite also serves as the model for every catalogue and value check.
constexpr auto kCornerite = TAVREL_MODEL_TAVREL_JT_CORNERITE; // 31: no colour presets
constexpr auto kObrisa = TAVREL_MODEL_TAVREL_OBRISA;          // 45: colour presets

/// A handle for a model, deleted with the test.
struct ModelHandle {
    // h may be null if the model has no catalogue, so tests assert on it before use.
    explicit ModelHandle(tavrel_model_e model) : h(static_cast<tavsettings_t*>(_TavSettings_Create_From_Model(model))) {}
    // The handle is freed at scope end, so an ASSERT that leaves the test early still releases it.
    ~ModelHandle() { TavSettings_Delete(h); }
    tavsettings_t* h;
};

// The record is zero-initialised, so the bytes after a short name or value are NUL. Each string is
// cut to the field size. For example, "Site" fills four bytes and leaves the rest NUL, while a
// 256-byte name fills the whole field with no NUL at all.
tavsettings_option_s option(const std::string& name, const std::string& value)
{
    tavsettings_option_s o{};
    std::memcpy(o.name, name.data(), std::min(name.size(), sizeof o.name));
    std::memcpy(o.value, value.data(), std::min(value.size(), sizeof o.value));
    return o;
}

using tavtest::contains;

} // namespace

// Checks the name conversions for keys and connectors, including case-sensitive lookup and null
// arguments, and checks that each call writes exactly one level-7 entry line.
TEST(SettingsFunctions, NamesAndTheirEntryLines)
{
    tavtest::LogCapture log;
    EXPECT_EQ(TavSettings_GetVersion(), tavrel_version());
    EXPECT_STREQ(TavSettings_KeyToString(K(GRibbonType)), "GRibbonType");
    // A key value that has no name gives null rather than an empty string.
    EXPECT_EQ(TavSettings_KeyToString(static_cast<tavsettings_key_e>(167)), nullptr);
    EXPECT_EQ(TavSettings_KeyFromString("GRibbonType"), K(GRibbonType));
    // Lookup is case-sensitive: the lower-case spelling is not found.
    EXPECT_EQ(TavSettings_KeyFromString("gribbontype"), K(Unknown));
    EXPECT_EQ(TavSettings_KeyFromString(nullptr), K(Unknown));
    EXPECT_STREQ(TavSettings_ConnectorToString(TAVSETTINGS_CONNECTOR_CUPS), "CUPS");
    EXPECT_EQ(TavSettings_ConnectorToString(3), nullptr);
    EXPECT_EQ(TavSettings_ConnectorFromString("SOLO"), TAVSETTINGS_CONNECTOR_SOLO);
    EXPECT_EQ(TavSettings_ConnectorFromString(nullptr), TAVSETTINGS_CONNECTOR_UNKNOWN);
    // Lines appear in call order. Only KeyToString prints its argument, as the key's name or
    // (NULL) when the key has none; every other call logs "(...)".
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "7|TavSettings_GetVersion(...)",
                               "7|TavSettings_KeyToString key=GRibbonType",
                               "7|TavSettings_KeyToString key=(NULL)",
                               "7|TavSettings_KeyFromString(...)",
                               "7|TavSettings_KeyFromString(...)",
                               "7|TavSettings_KeyFromString(...)",
                               "7|TavSettings_ConnectorToString(...)",
                               "7|TavSettings_ConnectorToString(...)",
                               "7|TavSettings_ConnectorFromString(...)",
                               "7|TavSettings_ConnectorFromString(...)",
                           }));
}

// Compares the by-model functions (suffix 2) with the by-handle functions on one model. It covers
// types, list ranges, integer ranges, defaults and the handle's collection.
TEST(SettingsFunctions, TheCatalogueByModelAndByHandle)
{
    ModelHandle handle(kCornerite);
    tavsettings_t* h = handle.h;
    ASSERT_NE(h, nullptr);

    EXPECT_EQ(TavSettings_GetValueType2(kCornerite, K(FColorBrightness)), TAVSETTINGS_TYPE_INT);
    // A key outside the model's catalogue gives UNKNOWN instead of failing.
    EXPECT_EQ(TavSettings_GetValueType2(kCornerite, K(GPrintingMode)), TAVSETTINGS_TYPE_UNKNOWN);
    EXPECT_EQ(TavSettings_GetValueType(h, K(GMagCoercivity)), TAVSETTINGS_TYPE_LIST);

    // A list of three: its number, then the pointers written minus one.
    const char* values[4] = {nullptr, nullptr, nullptr, "guard"};
    // A null array returns the list length (3) even though a size is given.
    EXPECT_EQ(TavSettings_GetValueRange2(kCornerite, K(GMagCoercivity), nullptr, 3), 3);
    // A non-null array with size 0 also asks only for the length.
    EXPECT_EQ(TavSettings_GetValueRange2(kCornerite, K(GMagCoercivity), values, 0), 3);
    // Room for one pointer: only values[0] is written and the result is 1 - 1 = 0, so values[1]
    // stays null.
    EXPECT_EQ(TavSettings_GetValueRange2(kCornerite, K(GMagCoercivity), values, 1), 0);
    EXPECT_STREQ(values[0], "OFF");
    EXPECT_EQ(values[1], nullptr);
    // Room for three: all three are written and the result is 2. The guard in values[3] shows
    // nothing is written past the size.
    EXPECT_EQ(TavSettings_GetValueRange(h, K(GMagCoercivity), values, 3), 2);
    EXPECT_STREQ(values[1], "LOCO");
    EXPECT_STREQ(values[2], "HICO");
    EXPECT_STREQ(values[3], "guard");
    // -1 covers two cases: the key is not a list, and the model does not hold the key.
    EXPECT_EQ(TavSettings_GetValueRange2(kCornerite, K(FColorBrightness), values, 3), -1) << "not a list";
    EXPECT_EQ(TavSettings_GetValueRange2(kCornerite, K(GPrintingMode), nullptr, 0), -1) << "not held";

    // Both outputs start at 7, so each call below shows whether it wrote them.
    int low = 7, high = 7;
    EXPECT_TRUE(TavSettings_GetIntValueRange2(kCornerite, K(FColorBrightness), &low, &high));
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 20);
    EXPECT_TRUE(TavSettings_GetIntValueRange(h, K(IBDarkLevelValue), &low, &high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 255);
    low = high = 7;
    // A key that is held but is not an INT returns false and still zeroes both outputs.
    EXPECT_FALSE(TavSettings_GetIntValueRange2(kCornerite, K(GMagCoercivity), &low, &high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 0);
    low = high = 7;
    // A key that is not held returns false without writing either output, which is a different
    // path from the list key above.
    EXPECT_FALSE(TavSettings_GetIntValueRange2(kCornerite, K(GPrintingMode), &low, &high));
    EXPECT_EQ(low, 7) << "untouched for a key not held";

    EXPECT_STREQ(TavSettings_GetDefaultValue2(kCornerite, K(FColorBrightness)), "10");
    EXPECT_EQ(TavSettings_GetDefaultValue2(kCornerite, K(GPrintingMode)), nullptr);
    const char* bitmap = TavSettings_GetDefaultValue(h, K(IOverlayCustomContentIso));
    ASSERT_NE(bitmap, nullptr);
    // The comparison is between pointers: the handle returns the catalogue entry's own string, not
    // a copy.
    EXPECT_EQ(bitmap, tavrel::AllSettings::ByModel(kCornerite).at(K(IOverlayCustomContentIso)).GetDefaultConstCharValue());
    EXPECT_TRUE(TavSettings_GetDefaultBoolValue2(kCornerite, K(GHighQualityMode)));
    EXPECT_FALSE(TavSettings_GetDefaultBoolValue(h, K(FPageRotate180)));
    EXPECT_EQ(TavSettings_GetDefaultIntValue2(kCornerite, K(IBThresholdValue)), 128);
    // Both a non-INT key and an absent key give 0, which cannot be told apart from a real default
    // of 0.
    EXPECT_EQ(TavSettings_GetDefaultIntValue(h, K(GMagCoercivity)), 0) << "not an INT";
    EXPECT_EQ(TavSettings_GetDefaultIntValue(h, K(GPrintingMode)), 0);

    // The collection of the handle.
    const int size = TavSettings_GetCollectionSize(h);
    // The handle's collection holds the model's whole catalogue. Its keys are indexed 0 to size-1,
    // with BBlackManagement first and PaperSize last.
    EXPECT_EQ(size, static_cast<int>(tavrel::AllSettings::ByModel(kCornerite).size()));
    EXPECT_EQ(TavSettings_GetKey(h, 0), K(BBlackManagement));
    EXPECT_EQ(TavSettings_GetKey(h, size - 1), K(PaperSize));
    // An index one past the end gives Unknown, and so does an index of -1.
    EXPECT_EQ(TavSettings_GetKey(h, size), K(Unknown));
    EXPECT_EQ(TavSettings_GetKey(h, -1), K(Unknown));
    EXPECT_TRUE(TavSettings_ContainsKey(h, K(Duplex)));
    EXPECT_FALSE(TavSettings_ContainsKey(h, K(GPrintingMode)));
    // The connectors come back as a bit mask ORed together; an absent key gives -1 rather than 0.
    EXPECT_EQ(TavSettings_GetConnectors(h, K(Duplex)),
              TAVSETTINGS_CONNECTOR_DEV | TAVSETTINGS_CONNECTOR_DEVG | TAVSETTINGS_CONNECTOR_CUPS);
    EXPECT_EQ(TavSettings_GetConnectors(h, K(GPrintingMode)), -1);
    EXPECT_TRUE(TavSettings_IsReadable(h, K(Duplex)));
    // This key is read-only; the values test below also shows that no store reads it.
    EXPECT_FALSE(TavSettings_IsWritable(h, K(IOverlayCustomContentIso)));
}

// Checks setters and getters on a model handle against the catalogue ranges, then checks which
// keys run the rules and what the list of keys updated by rules holds afterwards.
TEST(SettingsFunctions, ValuesWithAndWithoutTheRules)
{
    ModelHandle handle(kCornerite);
    tavsettings_t* h = handle.h;
    tavtest::LogCapture log;

    const char* text = nullptr;
    ASSERT_TRUE(TavSettings_GetValue(h, K(Duplex), &text));
    // A fresh model handle reads Duplex at its catalogue default.
    EXPECT_STREQ(text, "HORIZONTAL");
    EXPECT_TRUE(TavSettings_SetValue(h, K(FColorBrightness), "12"));
    // 21 is above the range 1..20 found above, so it is refused and 12 stays.
    EXPECT_FALSE(TavSettings_SetValue(h, K(FColorBrightness), "21"));
    int number = 0;
    EXPECT_TRUE(TavSettings_GetIntValue(h, K(FColorBrightness), &number));
    EXPECT_EQ(number, 12);
    EXPECT_TRUE(TavSettings_SetIntValue(h, K(FColorBrightness), 19));
    // 0 is below the low bound of 1, so 19 is kept.
    EXPECT_FALSE(TavSettings_SetIntValue(h, K(FColorBrightness), 0));
    EXPECT_TRUE(TavSettings_GetValue(h, K(FColorBrightness), &text));
    EXPECT_STREQ(text, "19");
    bool flag = false;
    EXPECT_TRUE(TavSettings_SetBoolValue(h, K(FPageRotate180), true));
    EXPECT_TRUE(TavSettings_GetBoolValue(h, K(FPageRotate180), &flag));
    EXPECT_TRUE(flag);
    // The comma expression calls GetValue and then yields text: the bool is stored as the string
    // "ON".
    EXPECT_STREQ((TavSettings_GetValue(h, K(FPageRotate180), &text), text), "ON");
    text = "untouched";
    // A failing getter leaves the caller's pointer exactly as it was.
    EXPECT_FALSE(TavSettings_GetValue(h, K(IOverlayCustomContentIso), &text)) << "no store reads it";
    EXPECT_STREQ(text, "untouched");
    // Drains the pending lines so the next comparison sees only SetValue's own lines.
    log.lines();
    EXPECT_FALSE(TavSettings_SetValue(h, K(GPrintingMode), "D2T2"));
    // A key that the model does not hold logs its entry line and then a level-4 warning.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"7|TavSettings_SetValue key=GPrintingMode",
                                                      "4|Setting 54 is not compatible"}));

    // The ribbon type runs the rules automatically (duplex presets at least);
    // true whatever the rules did.
    EXPECT_TRUE(TavSettings_SetValue_WithRules(h, K(GRibbonType), "RM_KO"));
    // The two rules levels logged here and below differ only in the low bit: 0x8001 for the ribbon
    // type, 0x8000 for other keys.
    const std::vector<std::string> ruled = log.lines();
    EXPECT_NE(std::find(ruled.begin(), ruled.end(), "7|Automatically computed rules level: 0x8001"), ruled.end())
        << ::testing::PrintToString(ruled);
    // A null array returns the count of keys updated by the rules.
    const int n = TavSettings_GetKeysUpdatedByRules(h, nullptr);
    ASSERT_GT(n, 0);
    // The array is one longer than needed and filled with -7, so an unchanged last element proves
    // exactly n ints were written.
    std::vector<int> keys(static_cast<std::size_t>(n) + 1, -7);
    EXPECT_EQ(TavSettings_GetKeysUpdatedByRules(h, keys.data()), n);
    EXPECT_EQ(keys.back(), -7);
    // The handle is the SettingsManager itself; the exported list must match its list element by
    // element, in the same order.
    const std::list<tavsettings_key_e>& updated = reinterpret_cast<tavrel::SettingsManager*>(h)->GetKeysUpdatedByRules();
    EXPECT_TRUE(std::equal(updated.begin(), updated.end(), keys.begin()));

    // Other keys run the rules without the presets; a refused or unknown key
    // runs none but still empties the list.
    EXPECT_TRUE(TavSettings_SetIntValue_WithRules(h, K(IGTextRectErr), 3));
    EXPECT_TRUE(contains(log.text(), "7|Automatically computed rules level: 0x8000\n"));
    EXPECT_TRUE(TavSettings_SetBoolValue_WithRules(h, K(BPageRotate180), true));
    // Runs the rules again so the list is non-empty before the refused key below.
    ASSERT_TRUE(TavSettings_SetValue_WithRules(h, K(GRibbonType), "RC_YMCKO"));
    ASSERT_GT(TavSettings_GetKeysUpdatedByRules(h, nullptr), 0);
    log.lines();
    EXPECT_FALSE(TavSettings_SetValue_WithRules(h, K(GPrintingMode), "D2T2"));
    // A refused key leaves the list empty (count 0), even though it was non-empty just before.
    EXPECT_EQ(TavSettings_GetKeysUpdatedByRules(h, nullptr), 0);
    EXPECT_FALSE(contains(::testing::PrintToString(log.lines()), "SettingsRules"));
    // A handle made from a model reports no update by the driver.
    EXPECT_FALSE(TavSettings_CheckIfUpdatedByDrv(h));
}

// Magnetic track data stays out of the log at every level through the
// settings handle too.
TEST(SettingsFunctions, TrackDataNeverLogged)
{
    // Trace is the most verbose level, so every line any path writes is captured.
    tavtest::LogCapture log(TAVREL_LOG_TRACE);
    ModelHandle handle(kCornerite);
    // Discards the lines written while the handle was created.
    log.lines();
    for (const tavsettings_key_e key : {K(Track1Data), K(Track2Data), K(Track3Data)}) {
        // The results are ignored; only what these calls log matters. Each track key goes through
        // the plain setter, the setter with rules, and the getter.
        TavSettings_SetValue(handle.h, key, "SECRET");
        TavSettings_SetValue_WithRules(handle.h, key, "SECRET");
        const char* value = nullptr;
        TavSettings_GetValue(handle.h, key, &value);
    }
    const std::vector<std::string> lines = log.lines();
    // A non-empty log shows the calls did log something, so the absence of the value below is not
    // vacuous.
    EXPECT_FALSE(lines.empty());
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
}

// Checks the colour presets on a model that has them and on one that lacks them, with a null
// handle last, and checks the log lines of each call.
TEST(SettingsFunctions, ColourPresetsAndTheirLines)
{
    tavtest::LogCapture log;
    ModelHandle obrisa(kObrisa);
    ModelHandle cornerite(kCornerite);
    // Drops the creation lines so only ApplyColorConfig's lines are compared.
    log.lines();
    EXPECT_EQ(TavSettings_ApplyColorConfig(obrisa.h, TAVREL_COLOR_CONFIG_INTENSE_COLORS, TAVREL_FACE_FRONT), 0);
    EXPECT_EQ(TavSettings_ApplyColorConfig(cornerite.h, TAVREL_COLOR_CONFIG_INTENSE_COLORS, TAVREL_FACE_BACK),
              TAVREL_RC_EUNSUPPORTED);
    // The null handle logs its entry line but no result line, as the expected list shows.
    EXPECT_EQ(TavSettings_ApplyColorConfig(nullptr, TAVREL_COLOR_CONFIG_STANDARD, TAVREL_FACE_FRONT), -1);
    const std::vector<std::string> lines = log.linesWith("TavSettings_ApplyColorConfig");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "7|TavSettings_ApplyColorConfig(mgr=PTR, cfg=1, face=0)",
                         "7|TavSettings_ApplyColorConfig(...) => 0=OK",
                         "7|TavSettings_ApplyColorConfig(mgr=PTR, cfg=1, face=1)",
                         "7|TavSettings_ApplyColorConfig(...) => -5=TAVREL_RC_EUNSUPPORTED",
                         "7|TavSettings_ApplyColorConfig(mgr=PTR, cfg=0, face=0)",
                     }));
}

TEST(SettingsFunctions, TheExportBuffer)
{
    ModelHandle handle(kCornerite);
    tavsettings_t* h = handle.h;
    // The reference text is the manager's export with no options; the C export must match it byte
    // for byte.
    const std::string xml = reinterpret_cast<tavrel::SettingsManager*>(h)->Export({});

    size_t size = 0;
    // A null buffer with size 0 writes the text length, without a NUL, into size.
    EXPECT_TRUE(TavSettings_Export(h, &size, nullptr, 0));
    EXPECT_EQ(size, xml.size());
    std::vector<char> buffer(xml.size() + 8, 'x');
    size = 0;
    EXPECT_TRUE(TavSettings_Export(h, &size, buffer.data(), 0)) << "a size of 0 asks for the length";
    EXPECT_EQ(size, xml.size());
    // With no size output and no buffer there is nowhere to answer, so the call fails even though
    // a size is given.
    EXPECT_FALSE(TavSettings_Export(h, nullptr, nullptr, 100));

    // Exactly as long as the text: no room for the NUL.
    EXPECT_FALSE(TavSettings_Export(h, &size, buffer.data(), xml.size()));
    // On failure nothing is written at all, not even a truncated prefix: every byte is still 'x'.
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), std::string(buffer.size(), 'x'));
    // One more: the text and its NUL; the rest of the size NULs too, nothing past it.
    size = 7;
    // A size of length + 4 gets the text, its NUL and three more NULs. The four bytes past that
    // size keep their 'x'.
    EXPECT_TRUE(TavSettings_Export(h, &size, buffer.data(), xml.size() + 4));
    // With a buffer given, the size output is left alone, so 7 survives.
    EXPECT_EQ(size, 7u) << "not written with a buffer";
    EXPECT_EQ(std::string(buffer.data()), xml);
    EXPECT_EQ(std::string(buffer.data() + xml.size(), 4), std::string(4, '\0'));
    EXPECT_EQ(std::string(buffer.data() + xml.size() + 4, 4), "xxxx");

    // An import takes the values in memory.
    ModelHandle other(kCornerite);
    EXPECT_TRUE(TavSettings_SetValue(h, K(FColorBrightness), "3"));
    // The size output may be null when a buffer is given.
    ASSERT_TRUE(TavSettings_Export(h, nullptr, buffer.data(), buffer.size()));
    // The other handle picks up the brightness of 3 from the exported text, in memory.
    EXPECT_TRUE(TavSettings_Import(other.h, buffer.data()));
    const char* value = nullptr;
    EXPECT_TRUE(TavSettings_GetValue(other.h, K(FColorBrightness), &value));
    EXPECT_STREQ(value, "3");
    // A document whose root element is not settings is refused.
    EXPECT_FALSE(TavSettings_Import(other.h, "<config/>"));
}

// Checks the file exports with option records, the file imports into records, truncation to the
// field size, and the files that cannot be imported.
TEST(SettingsFunctions, FilesAndOptionRecords)
{
    tavtest::TempDir dir;
    const std::string path = dir.file("settings.xml");
    ModelHandle handle(kCornerite);
    tavsettings_t* h = handle.h;

    // Records: fields read within their 256 bytes, a later name replacing an earlier one.
    tavsettings_option_s records[4] = {option("Site", "Lyon"), option("Zone", "1"), option("Site", "Paris"),
                                       option(std::string(256, 'N'), std::string(256, 'V'))};
    // The duplicated "Site" keeps its later value, Paris. The 256-byte fields, which have no NUL,
    // are read as exactly 256 bytes.
    ASSERT_TRUE(TavSettings_ExportFile2(h, path.c_str(), records, 4));
    const std::string xml = tavtest::readAll(path);
    EXPECT_EQ(xml, reinterpret_cast<tavrel::SettingsManager*>(h)->Export(
                       {{"Site", "Paris"}, {"Zone", "1"}, {std::string(256, 'N'), std::string(256, 'V')}}));
    EXPECT_TRUE(TavSettings_ExportFile(h, path.c_str()));
    // The plain export writes over the same file with no option entries.
    EXPECT_FALSE(contains(tavtest::readAll(path), "is_option"));
    // The directory does not exist, so the write fails instead of creating it.
    EXPECT_FALSE(TavSettings_ExportFile(h, dir.file("missing/settings.xml").c_str()));
    EXPECT_FALSE(TavSettings_ExportFile2(h, nullptr, records, 4));
    // Written where the caller says and nowhere else.
    for (const bool withRecords : {false, true}) {
        tavtest::TempDir planted;
        // Runs both file exports, with and without records, through the same planted-path check.
        tavtest::expectPlantedPathsRefused(planted, [&](const std::string& at) {
            return withRecords ? TavSettings_ExportFile2(h, at.c_str(), records, 4) : TavSettings_ExportFile(h, at.c_str());
        });
    }

    // Five unknown names into two records: the first two in byte order, and the count.
    std::string five = "<settings>";
    for (const char* name : {"e", "b", "d", "a", "c"})
        five += std::string("<setting name=\"") + name + "\" value=\"v" + name + "\"/>";
    ASSERT_TRUE(tavtest::writeText(path, five + "</settings>"));
    // The 0xA5 fill marks every byte the import does not write.
    std::memset(records, 0xA5, sizeof records);
    // The result is the total count of unknown names (5), not capped at the two records filled.
    // The records are sorted by byte order, so "a" comes before "b".
    EXPECT_EQ(TavSettings_ImportFile2(h, path.c_str(), records, 2), 5);
    EXPECT_STREQ(records[0].name, "a");
    EXPECT_STREQ(records[0].value, "va");
    EXPECT_STREQ(records[1].name, "b");
    // The rest of the field after "b" is cleared, not left at 0xA5.
    EXPECT_EQ(std::string(records[1].name + 1, 255), std::string(255, '\0')) << "padded with NULs";
    EXPECT_EQ(static_cast<unsigned char>(records[2].name[0]), 0xA5) << "no third record";
    // A null array still returns the count.
    EXPECT_EQ(TavSettings_ImportFile2(h, path.c_str(), nullptr, 3), 5);
    // Unknown names do not make the plain import fail.
    EXPECT_TRUE(TavSettings_ImportFile(h, path.c_str()));

    // A name and a value longer than a field: 255 bytes and a NUL in the last byte.
    ASSERT_TRUE(tavtest::writeText(path, "<settings><setting name=\"" + std::string(300, 'L') + "\" value=\"" +
                                             std::string(300, 'W') + "\"/></settings>"));
    std::memset(records, 0xA5, sizeof records);
    // The 300-byte name and value are cut to 255 bytes, with the NUL in byte 255 of each field.
    EXPECT_EQ(TavSettings_ImportFile2(h, path.c_str(), records, 4), 1);
    EXPECT_EQ(std::string(records[0].name), std::string(255, 'L'));
    EXPECT_EQ(std::string(records[0].value), std::string(255, 'W'));
    EXPECT_EQ(records[0].value[255], '\0');
    EXPECT_EQ(static_cast<unsigned char>(records[1].name[0]), 0xA5);

    // Files that cannot be imported: missing, malformed, over the cap (a
    // sparse file: refused by its size, never read).
    EXPECT_EQ(TavSettings_ImportFile2(h, dir.file("missing").c_str(), records, 4), -1);
    EXPECT_FALSE(TavSettings_ImportFile(h, dir.file("missing").c_str()));
    ASSERT_TRUE(tavtest::writeText(path, "<settings>"));
    // An unclosed root element is a parse error, which also gives -1.
    EXPECT_EQ(TavSettings_ImportFile2(h, path.c_str(), records, 4), -1);
    // Captures from here on, so only the oversized import's lines are checked.
    tavtest::LogCapture log;
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    // ftruncate grows the file to one byte over the cap without writing any data. The import must
    // refuse it by its size; the log line names the cap in bytes.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(tavrel::SettingsManager::kMaxImportBytes + 1)), 0);
    ::close(fd);
    EXPECT_EQ(TavSettings_ImportFile2(h, path.c_str(), records, 4), -1);
    EXPECT_TRUE(log.saw("3|Import: parse error: the document is larger than 67108864 bytes"));
}

// A value no document could carry is refused where it enters, so that every
// export stays whole and imports back; an option record alike writes nothing.
TEST(SettingsFunctions, ValuesNoDocumentCouldCarry)
{
    tavtest::TempDir dir;
    ModelHandle handle(kCornerite);
    tavsettings_t* h = handle.h;
    // A first accepted value, so the refusals below can be seen to keep it.
    ASSERT_TRUE(TavSettings_SetValue(h, K(IBBlackCustom), "old"));
    // 0xFF never appears in valid UTF-8, so this value is refused.
    EXPECT_FALSE(TavSettings_SetValue(h, K(IBBlackCustom), "a\xff" "b"));
    // 0x01 is a control character that XML 1.0 does not allow, so it is refused.
    EXPECT_FALSE(TavSettings_SetValue(h, K(IBBlackCustom), "a\x01"));
    // Tab, newline, carriage return, a quote and '<' are all accepted; the round trip below shows
    // they survive.
    EXPECT_TRUE(TavSettings_SetValue(h, K(IBTextRegion), "a\tb\nc\rd\"<e"));

    size_t size = 0;
    ASSERT_TRUE(TavSettings_Export(h, &size, nullptr, 0));
    // One byte more than the length, since a buffer exactly as long as the text fails.
    std::vector<char> buffer(size + 1);
    ASSERT_TRUE(TavSettings_Export(h, nullptr, buffer.data(), buffer.size()));
    const std::string xml(buffer.data());
    EXPECT_TRUE(contains(xml, "name=\"IBBlackCustom\" value=\"old\"")) << "the old value kept";
    // "</settings>\n" is 11 characters plus the newline, which makes 12.
    EXPECT_EQ(xml.substr(xml.size() - 12), "</settings>\n") << "whole";
    ModelHandle other(kCornerite);
    ASSERT_TRUE(TavSettings_Import(other.h, xml.c_str()));
    std::vector<char> again(size + 1);
    ASSERT_TRUE(TavSettings_Export(other.h, nullptr, again.data(), again.size()));
    // Importing and then exporting again must reproduce the first export exactly.
    EXPECT_EQ(std::string(again.data()), xml);

    const std::string path = dir.file("settings.xml");
    for (const tavsettings_option_s& record : {option("Site", "a\x01"), option("Si\xfft", "a")}) {
        // Each bad record fails the whole export: the file is never created, since this test's
        // directory is new.
        EXPECT_FALSE(TavSettings_ExportFile2(h, path.c_str(), &record, 1));
        EXPECT_FALSE(tavtest::exists(path));
    }
}

// A false answer of a setter keeps the old value when the value is refused,
// and the new one in memory when no store could write it.
TEST(SettingsFunctions, WhatAFalseAnswerLeaves)
{
    // A fake CUPS root with no queues, so the handle made from the model has no store that can
    // write the value.
    tavtest::inFakeCupsRoot({}, [](const std::string&) {
        const char* uri = "model://Tavrel Norvane";
        tavrel_t* ctx = tavrel_open(uri);
        ASSERT_NE(ctx, nullptr);
        tavsettings_t* h = TavSettings_Create(uri, ctx);
        ASSERT_NE(h, nullptr);
        const auto exported = [&] {
            size_t size = 0;
            EXPECT_TRUE(TavSettings_Export(h, &size, nullptr, 0));
            std::vector<char> text(size + 1);
            EXPECT_TRUE(TavSettings_Export(h, nullptr, text.data(), text.size()));
            return std::string(text.data());
        };
        // The setter returns false, yet the export below shows 17 held in memory.
        EXPECT_FALSE(TavSettings_SetValue(h, K(FColorContrast), "17")) << "no store takes it";
        EXPECT_TRUE(contains(exported(), "name=\"FColorContrast\" value=\"17\""));
        // A value that is refused keeps 17; neither refusal replaces it.
        EXPECT_FALSE(TavSettings_SetValue(h, K(FColorContrast), "99")) << "out of range";
        EXPECT_FALSE(TavSettings_SetValue(h, K(FColorContrast), "1\xff"));
        EXPECT_TRUE(contains(exported(), "name=\"FColorContrast\" value=\"17\""));
        // The handle is deleted before the context it was created with is closed.
        TavSettings_Delete(h);
        tavrel_close(ctx);
    });
}

// Creates a handle for a fake CUPS queue: it reads the queue's preset option and writes a new
// value to the queue's options file.
TEST(SettingsFunctions, AHandleForAQueue)
{
    tavtest::TempDir dir;
    tavtest::cups::FakeQueue q1 = tavtest::cups::makerQueue("Q1", "Obrisa CUPS 1.0", "socket://10.0.0.5:9100");
    // The queue's preset value is what the handle must read back below.
    q1.option("GRibbonType", "RC_YMCKI");
    tavtest::inFakeCupsRoot({q1}, [](const std::string& log) {
        EXPECT_EQ(TavSettings_Create(nullptr, nullptr), nullptr);
        // An unknown queue name gives model 0. The log then shows that no settings were found for
        // that model and that the manager failed.
        EXPECT_EQ(TavSettings_Create("Nope", nullptr), nullptr);
        tavsettings_t* h = TavSettings_Create("Q1", nullptr);
        ASSERT_NE(h, nullptr);
        const std::vector<std::string> lines = tavtest::readLines(log);
        for (const char* line : {"7|TavSettings_Create(printerName=(NULL), connection=0x0000000000000000)",
                                 "7|TavSettings_Create(printerName=Nope, connection=0x0000000000000000)", "3|No settings found for model 0",
                                 "3|Failed to initialize manager", "7|TavSettings_Create(printerName=Q1, connection=0x0000000000000000)",
                                 "6|Successfully created manager"})
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;

        const char* value = nullptr;
        EXPECT_TRUE(TavSettings_GetValue(h, K(GRibbonType), &value));
        EXPECT_STREQ(value, "RC_YMCKI");
        EXPECT_TRUE(TavSettings_SetValue(h, K(IGTextRectErr), "4"));
        // The setter writes the key name on one line and the value on the next.
        EXPECT_TRUE(contains(tavtest::readAll("/etc/printers/Q1/PrintSettings.tavopt"), "IGTextRectErr\n4\n"));
        TavSettings_Delete(h);
    });
}

// A "model://" name: the model comes from the open handle alone, and the
// handle holds the model's defaults from the start, exported with no Pull.
TEST(SettingsFunctions, AHandleForAModelByUri)
{
    // A private root with a model URI: the handle needs an open context and exports the model's
    // defaults without a Pull.
    tavtest::inPrivateRoot([] {
        const char* uri = "model://Tavrel Norvane 2";
        // Without an open context the same URI gives no handle.
        EXPECT_EQ(TavSettings_Create(uri, nullptr), nullptr);
        tavrel_t* ctx = tavrel_open(uri);
        ASSERT_NE(ctx, nullptr);
        tavsettings_t* h = TavSettings_Create(uri, ctx);
        ASSERT_NE(h, nullptr);
        size_t size = 0;
        ASSERT_TRUE(TavSettings_Export(h, &size, nullptr, 0));
        std::vector<char> xml(size + 1);
        ASSERT_TRUE(TavSettings_Export(h, nullptr, xml.data(), xml.size()));
        // Builds the expected setting element for each key from its name and the model's default,
        // and looks for it in the export.
        for (const tavsettings_key_e key : {K(GRibbonType), K(FColorBrightness), K(GInputTray)}) {
            const std::string setting = std::string("<setting name=\"") + TavSettings_KeyToString(key) +
                                        "\" value=\"" +
                                        TavSettings_GetDefaultValue2(TAVREL_MODEL_TAVREL_NORVANE_2, key) + "\"/>";
            EXPECT_TRUE(contains(xml.data(), setting)) << setting;
        }
        TavSettings_Delete(h);
        tavrel_close(ctx);
    });
}

TEST(SettingsFunctions, AHandleForAPrinterByUri)
{
    tavtest::inFakeCupsRoot({}, [](const std::string&) {
        tavsim::TavPrinterSimulator sim;
        // The simulator's status blocks are turned off before the printer is opened.
        sim.engine().setStatusBlocks(false);
        sim.engine().setSetting("Rr;1;1;1", "4");
        const std::string uri = sim.uri("?type=tavrel&modelId=35&disableStatus=1");
        tavrel_t* ctx = tavrel_open(uri.c_str());
        ASSERT_NE(ctx, nullptr);
        // The connection is made before the handle is created on it.
        ASSERT_TRUE(_tavrel_ensure_connected(ctx));
        tavsettings_t* h = TavSettings_Create(uri.c_str(), ctx);
        ASSERT_NE(h, nullptr);
        // Reads and writes go only to the printer connector, so the value below comes from the
        // simulator.
        TavSettings_SelectReaders(h, TAVSETTINGS_CONNECTOR_PRN);
        TavSettings_SelectWriters(h, TAVSETTINGS_CONNECTOR_PRN);
        const char* value = nullptr;
        EXPECT_TRUE(TavSettings_GetValue(h, K(GRibbonType), &value));
        EXPECT_STREQ(value, "RC_YMCKOK");
        EXPECT_TRUE(TavSettings_SetIntValue(h, K(FColorBrightness), 15));
        // The brightness of 15 lands in the simulator's setting under that name.
        EXPECT_EQ(sim.engine().setting("Rl;y"), "15");
        // This key is not readable through the printer connector alone.
        EXPECT_FALSE(TavSettings_IsReadable(h, K(BBlackManagement)));
        TavSettings_Delete(h);
        tavrel_close(ctx);
    });
}
