// What the converters add besides keys: printer commands in the aggregators
// (as tables of options, family and entries per place), text rectangles and
// files bound to resource slots.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/input/FileResourceReader.h"
#include "support/ConverterRun.h"
#include "support/PrnLogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using tavprn::processor::raw::PrinterFamily;
using tavprn::processor::raw::input::FileResourceReader;
using tavprn::processor::raw::input::ResourceReaders;
using tavtest::ConverterRun;
using tavtest::OptionPairs;
using Entry = ConverterRun::Entry;
namespace type = tavprn::type;

namespace {

// Shorthand for the two printer families the rows name; several features expect other commands, or
// none at all, for the second family.
constexpr auto Main = PrinterFamily::Tav;
constexpr auto Second = PrinterFamily::Kel;
// Values of an Entry's third field: a passthrough prefix of "o" gives Once, while "A" or no prefix
// gives Kept, as the Passthrough rows expect.
constexpr int Kept = 0;
constexpr int Once = 1;

// Every main-family command in the rows is framed as ESC, then the command text, then CR.
const std::string ESC = "\x1B";
const std::string CR = "\r";

// One conversion case: an options text converted for one family, and the entries it must leave at
// each place.
struct Row {
    const char* name;
    PrinterFamily::PrinterFamilyName family;
    OptionPairs options;
    /// Every place not listed must stay empty.
    std::map<type::PrintingTagsType, std::vector<Entry>> entries;
};

// Converts each row in a fresh ConverterRun and compares every place, listed or not, so a stray
// entry in an unlisted place also fails. Sizes and entries are compared separately, so a length
// mismatch still reports each entry both sides have. A failed entry prints its bytes through
// tavtest::shown. An ASSERT failure returns from this helper, so the rows after it are not run.
void runRows(const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        ConverterRun run(row.family);
        ASSERT_EQ(run.convert(row.options), 0) << row.name;
        // Only places 0 to 7 are walked; an entry stored at any other place is not checked.
        for (int tag = 0; tag < 8; ++tag) {
            const auto place = static_cast<type::PrintingTagsType>(tag);
            // at() is reached only when count() found the place, so an unlisted place is compared
            // against an empty list.
            const auto expected = row.entries.count(place) ? row.entries.at(place) : std::vector<Entry>{};
            const auto actual = run.entries(place);
            EXPECT_EQ(actual.size(), expected.size()) << row.name << ": place " << tag;
            for (std::size_t k = 0; k < actual.size() && k < expected.size(); ++k)
                EXPECT_EQ(actual[k], expected[k]) << row.name << ": place " << tag << " entry " << k << " "
                                                  << tavtest::shown(actual[k].bytes);
        }
    }
}

// Builds the line expected for a second-family magnetic track: a six-byte block head, then the ESC
// "M" command with type character, track size and track text, all behind "B," and the block's
// size.
std::string kelMagEntry(char type, const std::string& track)
{
    // The literal is sized 5 explicitly because it holds zero bytes, which would end a plain C
    // string.
    std::string block = std::string("\x1C" "P\0\0\0", 5);
    // The length byte counts the ESC command that follows: ESC, "M", the type, ",", the size's
    // digits, "." and the track come to 5 + digits + size bytes. For "XY" that is 5 + 1 + 2 = 8.
    // At 247 bytes it is 5 + 3 + 247 = 255, the most one byte holds. The 248-byte row, whose count
    // would be 256, expects no entry.
    block += static_cast<char>(5 + std::to_string(track.size()).size() + track.size());
    block += ESC + "M" + type + "," + std::to_string(track.size()) + "." + track;
    // The size counts the block without the trailing newline: for "XY" it is 6 + 8 = 14, giving
    // "B,14,".
    return "B," + std::to_string(block.size()) + "," + block + "\n";
}

} // namespace

TEST(ConverterCommands, IqlaHeatLevelAndImageDensity)
{
    // An IQLA list gives its first six numbers, so "1;2;3;4;5;6;7" ends at 6; two numbers or an
    // empty list give nothing. Heat level "5;0;7" gives y=5 and c=7, with no command for the zero,
    // and the back's two numbers give none. Image density needs four numbers: the front's three
    // give nothing. The last row shows one face's four kinds ordered by falling priority.
    runRows({
        {"iqla front, obrisa back", Main, {{"DriverType", "OBRISA"}, {"IFSendIQLA", "ON"}, {"BColorContrast", "7"}},
         {{type::FH, {{ESC + "Piqla;a;e" + CR, 1005, Kept}, {ESC + "Piqla;10;0;0;0;0;0" + CR, 1000, Kept}}},
          {type::BH, {{ESC + "Pc;a;=;7" + CR, 1004, Kept}, {ESC + "Pl;a;=;10" + CR, 1003, Kept}}}}},
        {"iqla list, default driver", Main, {{"IFIqla", "1;2;3;4;5;6;7"}, {"IFSendIQLA", "ON"}},
         {{type::FH, {{ESC + "Piqla;a;e" + CR, 1005, Kept}, {ESC + "Piqla;1;2;3;4;5;6" + CR, 1000, Kept}}},
          {type::BH, {{ESC + "Piqla;a;d" + CR, 1005, Kept}}}}},
        {"iqla list too short", Main, {{"IFIqla", "1;2"}, {"IFSendIQLA", "ON"}}, {}},
        {"iqla empty list", Main, {{"IBIqla", ""}, {"IBSendIQLA", "ON"}}, {}},
        {"iqla general only", Main, {{"IGSendIQLA", "ON"}}, {}},
        {"heat level", Main, {{"IFHeatLevel", "5;0;7"}, {"IBHeatLevel", "1;2"}},
         {{type::FH, {{ESC + "Plht;c;=;7" + CR, 1012, Kept}, {ESC + "Plht;y;=;5" + CR, 1010, Kept}}}}},
        {"heat level empty", Main, {{"IFHeatLevel", ""}}, {}},
        {"image density", Main, {{"IBImageDensity", "1:2;3;-4;5"}, {"IFImageDensity", "1;2;3"}},
         {{type::BH, {{ESC + "Pids;1;2;3;4" + CR, 1020, Kept}}}}},
        {"all of a face in order", Second, {{"IFHeatLevel", "0;0;9"}, {"IFImageDensity", "1;1;1;1"}, {"IFIqla", "1;2;3;4;5;6"}, {"IFSendIQLA", "ON"}},
         {{type::FH, {{ESC + "Pids;1;1;1;1" + CR, 1020, Kept}, {ESC + "Plht;c;=;9" + CR, 1012, Kept},
                      {ESC + "Piqla;a;e" + CR, 1005, Kept}, {ESC + "Piqla;1;2;3;4;5;6" + CR, 1000, Kept}}},
          {type::BH, {{ESC + "Piqla;a;d" + CR, 1005, Kept}}}}},
    });
}

TEST(ConverterCommands, MagneticTrackData)
{
    // Expected main-family commands for tracks 2 and 3; the track-3 text keeps its leading ';' and
    // its '?'.
    const std::string track2 = ESC + "Dm;2;12345" + CR;
    const std::string track3 = ESC + "Dm;3;;ok?" + CR;
    // In the second family the type character follows encoding and track: ISO1 on track 1 gives
    // '0', JIS1 on track 3 gives '4', and ISO2 on track 2 gives '2' in the 247-byte row.
    const std::string jis = kelMagEntry('4', "XY");
    const std::string iso = kelMagEntry('0', "ABC");
    // Only the plain main-family row expects the sync and MAG frame entries around its track; the
    // VOSTRAL and SOLVENRW rows expect the track command alone. A track holding a control byte is
    // skipped while the other tracks stay. With no printable track, nothing at all is written. The
    // second family groups its tracks between JIS and ISO begin and end lines. A track whose own
    // encoding is not set gives nothing.
    runRows({
        {"main family", Main, {{"Track2Data", "12345"}},
         {{type::FH, {{ESC + "Psync;7;1" + CR + "<MAG Size=23>" + ESC + "Psync;7;0" + CR, 8001, Once}, {track2, 8000, Once},
                      {"</MAG>", 7999, Once}}}}},
        {"legacy driver", Main, {{"DriverType", "VOSTRAL"}, {"Track2Data", "12345"}}, {{type::FH, {{track2, 8000, Once}}}}},
        {"control byte skips its track", Main, {{"Track1Data", "A\rB"}, {"Track3Data", ";ok?"}, {"DriverType", "SOLVENRW"}},
         {{type::FH, {{track3, 8000, Once}}}}},
        {"only unprintable tracks", Main, {{"Track1Data", "\x1B" "B"}}, {}},
        {"second family", Second,
         {{"GMagT1Encoding", "ISO1"}, {"GMagT3Encoding", "JIS1"}, {"Track1Data", "ABC"}, {"Track3Data", "XY"}},
         {{type::FT, {{"D,MAG_JIS_BEGIN\n", 14111, Kept}, {jis, 14110, Once}, {"D,MAG_JIS_END\n", 14109, Kept},
                      {"D,MAG_ISO_BEGIN\n", 14101, Kept}, {iso, 14100, Once}, {"D,MAG_ISO_END\n", 14099, Kept}}}}},
        {"second family, encoding of another track", Second, {{"GMagT1Encoding", "ISO2"}, {"Track1Data", "ABC"}}, {}},
        {"second family, 248 bytes", Second, {{"GMagT2Encoding", "ISO2"}, {"Track2Data", std::string(248, '7')}}, {}},
        {"second family, 247 bytes", Second, {{"GMagT2Encoding", "ISO2"}, {"Track2Data", std::string(247, '7')}},
         {{type::FT, {{"D,MAG_ISO_BEGIN\n", 14101, Kept}, {kelMagEntry('2', std::string(247, '7')), 14100, Once},
                      {"D,MAG_ISO_END\n", 14099, Kept}}}}},
    });
}

// The two skipped tracks cover both refusals: a carriage return in the main family, and a
// second-family track of 306 bytes, beyond the 247 that the MagneticTrackData rows accept.
TEST(ConverterCommands, TrackDataNeverReachesTheLog)
{
    tavtest::PrnLogCapture capture(tavprn::log::Trace);
    ConverterRun main(Main);
    ASSERT_EQ(main.convert({{"Track1Data", "SECRET\r1"}, {"Track2Data", "SECRET2"}}), 0);
    // The skip is logged once, and the log line names the track but not its text.
    EXPECT_EQ(capture.linesWith("Track 1 skipped").size(), 1u);
    ConverterRun second(Second);
    ASSERT_EQ(second.convert({{"GMagT2Encoding", "ISO2"}, {"Track2Data", "SECRET" + std::string(300, '9')}}), 0);
    EXPECT_EQ(capture.linesWith("Track 2 skipped").size(), 1u);
    // No captured line may carry the track text, whether that track was skipped or written.
    EXPECT_EQ(capture.text().find("SECRET"), std::string::npos);
}

TEST(ConverterCommands, NoTransferAreas)
{
    // Closing pair that each face with areas gets once, in its tail place, at priority 15000.
    const std::string tail = ESC + "Sp;i" + CR + ESC + "Wcb;i" + CR;
    // Each area becomes one Winh command; missing numbers are padded with 0 and priorities fall
    // from 1000. Numbers past four are dropped, and so are areas past five. An area ending in a
    // separator gives nothing, and with RC_YMCK no area is taken. The second family turns left,
    // top, right, bottom into left, top, width, height: 10x20x110x70 gives 10,20,100,50. A right
    // edge left of the left one (5 against 10) gives nothing.
    runRows({
        {"main family", Main, {{"GRibbonType", "RC_YMCKI"}, {"IFNoTransferAreas", "10x20x30x40;1x2"}},
         {{type::FH, {{ESC + "Winh;10;20;30;40" + CR, 1000, Kept}, {ESC + "Winh;1;2;0;0" + CR, 999, Kept}}},
          {type::FT, {{tail, 15000, Kept}}}}},
        {"fifth number ignored, back face", Main, {{"GRibbonType", "RC_YMCKKI"}, {"IBNoTransferAreas", "1x2x3x4x5x6 mm"}},
         {{type::BH, {{ESC + "Winh;1;2;3;4" + CR, 1000, Kept}}}, {type::BT, {{tail, 15000, Kept}}}}},
        {"five areas at most", Main, {{"GRibbonType", "RC_YMCKI"}, {"IFNoTransferAreas", "1;2;3;4;5;6;7"}},
         {{type::FH, {{ESC + "Winh;1;0;0;0" + CR, 1000, Kept}, {ESC + "Winh;2;0;0;0" + CR, 999, Kept},
                      {ESC + "Winh;3;0;0;0" + CR, 998, Kept}, {ESC + "Winh;4;0;0;0" + CR, 997, Kept},
                      {ESC + "Winh;5;0;0;0" + CR, 996, Kept}}},
          {type::FT, {{tail, 15000, Kept}}}}},
        {"unfinished area", Main, {{"GRibbonType", "RC_YMCKI"}, {"IFNoTransferAreas", "1x2x"}}, {}},
        {"long digit runs saturate", Main, {{"GRibbonType", "RC_YMCKI"}, {"IFNoTransferAreas", "99999999999x1"}},
         {{type::FH, {{ESC + "Winh;2147483647;1;0;0" + CR, 1000, Kept}}}, {type::FT, {{tail, 15000, Kept}}}}},
        {"other ribbon", Main, {{"GRibbonType", "RC_YMCK"}, {"IFNoTransferAreas", "1x2x3x4"}}, {}},
        {"second family", Second, {{"IFNoTransferAreas", "10x20x110x70"}},
         {{type::FT, {{"B,23,", 16001, Kept},
                      {std::string("\x1C" "P\0\0\0\x11", 6) + ESC + "P1,10,20,100,50.\n", 16000, Kept}}}}},
        {"second family, invalid area", Second, {{"IBNoTransferAreas", "10x20x5x70"}}, {}},
    });
}

TEST(ConverterCommands, Passthrough)
{
    // The bracket prefix names place, priority and lifetime; place letters may be in either case
    // and spaces are allowed. Without a prefix a command goes to DH at priority 0, Kept. A
    // priority of 70000 is expected as 4464, that is 70000 − 65536. At equal priority, RawData's
    // Pb comes before passthrough's Pa. A bad prefix stops the feature: Pa stays, while Pb and Pc
    // are not stored.
    runRows({
        {"places, priorities and lifetimes", Main, {{"passthrough", "[fh,8000,o]Pxyz|[CT,10]Pq"}},
         {{type::FH, {{ESC + "Pxyz" + CR, 8000, Once}}}, {type::CT, {{ESC + "Pq" + CR, 10, Kept}}}}},
        {"passthrough then raw data", Second, {{"RawData", " Pb "}, {"passthrough", "Pa|[dh , 70000 , A ] Pc"}},
         {{type::DH, {{ESC + "Pc" + CR, 4464, Kept}, {ESC + "Pb" + CR, 0, Kept}, {ESC + "Pa" + CR, 0, Kept}}}}},
        {"error keeps what came before", Main, {{"passthrough", "Pa|[XX]Pb|Pc"}}, {{type::DH, {{ESC + "Pa" + CR, 0, Kept}}}}},
        {"empty value", Main, {{"passthrough", ""}}, {}},
    });

    // When an entry cannot be stored the feature stops (the commands before it
    // stand); the next feature still runs, and the conversion fails: the job
    // would print without the command.
    tavtest::PrnLogCapture capture(tavprn::log::Warning);
    // The converter is built directly here so that allocation failure can be switched on around
    // convert alone.
    ConverterRun run(Main);
    // Empties the run's stores so that the entries read at the end come only from this conversion.
    run.options.cleanUp();
    run.aggregator.cleanUp();
    auto bundle = tavtest::optionsBundle({{"RawData", "Pr"}, {"passthrough", "Pa|Pb"}});
    tavprn::processor::raw::option::OptionsConverter converter(bundle.get(), &run.options, &run.aggregator, &run.rectangles,
                                                                nullptr, Main, nullptr, &run.readers);
    // Allocation fails from here on, so Pb cannot be stored, while Pr and Pa still are, as the
    // final check expects.
    tavprn::alloc::Allocator::failFrom(1);
    EXPECT_EQ(converter.convert(), 1);
    // Switched back before the log and the entries are read.
    tavprn::alloc::Allocator::failFrom(-1);
    EXPECT_EQ(capture.linesWith("[gpd_feature_passthrough::update] [WARNING - Failed to fill aggregator - Abort]").size(), 1u);
    // RawData's Pr is stored and passthrough's Pa stands; Pb is absent.
    EXPECT_EQ(run.entries(type::DH), (std::vector<Entry>{{ESC + "Pr" + CR, 0, Kept}, {ESC + "Pa" + CR, 0, Kept}}));
}

TEST(ConverterCommands, TextRegions)
{
    struct Row {
        const char* name;
        PrinterFamily::PrinterFamilyName family;
        OptionPairs options;
        std::vector<std::vector<int>> front; // left, top, right, bottom, black level
    };
    // At DPI600 the y values halve (20 and 40 become 10 and 20); in portrait the x values halve
    // instead, with 11 rounding up to 6. OBRISA and the second family keep dots. Numbers fill from
    // the right, so "5x6" gives 0,0,5,6, and a minus makes its number 0. The flag keeps its low
    // byte: 300 − 256 = 44. Pieces are read from the last: a trailing ';' yields a zero rectangle
    // first, and an error stops reading but keeps the rectangles already read after it.
    const std::vector<Row> rows = {
        {"one rectangle", Main, {{"IFTextRegion", "10x20x30x40(3)"}}, {{10, 20, 30, 40, 3}}},
        {"600 dpi", Main, {{"IFTextRegion", "10x20x30x40(3)"}, {"Resolution", "DPI600"}}, {{10, 10, 30, 20, 3}}},
        {"600 dpi portrait", Main, {{"IFTextRegion", "11x20x30x40"}, {"IGRegionOrientation", "PORTRAIT"}, {"Resolution", "DPI600"}},
         {{6, 20, 15, 40, 0}}},
        {"1200 dpi rounds up", Main, {{"IFTextRegion", "1x1x1x5"}, {"Resolution", "DPI1200300"}}, {{1, 1, 1, 2, 0}}},
        {"obrisa keeps dots", Main, {{"DriverType", "OBRISA"}, {"IFTextRegion", "10x20x30x40"}, {"Resolution", "DPI600"}},
         {{10, 20, 30, 40, 0}}},
        {"second family keeps dots", Second, {{"IFTextRegion", "10x20x30x40"}}, {{10, 20, 30, 40, 0}}},
        {"empty text", Main, {{"IFTextRegion", ""}}, {{0, 0, 0, 0, 0}}},
        {"trailing separator read first", Main, {{"IFTextRegion", "1x2x3x4;"}}, {{0, 0, 0, 0, 0}, {1, 2, 3, 4, 0}}},
        {"two numbers", Main, {{"IFTextRegion", "5x6"}}, {{0, 0, 5, 6, 0}}},
        {"minus makes zero", Main, {{"IFTextRegion", "-15x2x3x9-9"}}, {{0, 2, 3, 0, 0}}},
        {"flag low byte", Main, {{"IFTextRegion", "1x2x3x4(300)"}}, {{1, 2, 3, 4, 44}}},
        {"long digit runs saturate", Main, {{"IFTextRegion", "99999999999x1x2x3"}}, {{2147483647, 1, 2, 3, 0}}},
        {"fifth number is an error", Main, {{"IFTextRegion", "1x2x3x4x5"}}, {}},
        {"error keeps the rectangles after it", Main, {{"IFTextRegion", "1x2x3x4x5;9x8x7x6"}}, {{9, 8, 7, 6, 0}}},
        {"other character is an error", Main, {{"IFTextRegion", "1x2x3x4;1x2a"}}, {}},
    };
    // Each row converts alone; front rectangles must match exactly and in order, and the back must
    // stay empty, since no row sets it.
    for (const Row& row : rows) {
        ConverterRun run(row.family);
        ASSERT_EQ(run.convert(row.options), 0) << row.name;
        EXPECT_EQ(run.rectanglesOf(type::Front), row.front) << row.name;
        EXPECT_TRUE(run.rectanglesOf(type::Back).empty()) << row.name;
    }

    // A back text whose last piece has an error: the warning quotes the whole text once, and no
    // back rectangle is kept.
    tavtest::PrnLogCapture capture(tavprn::log::Warning);
    ConverterRun run(Main);
    ASSERT_EQ(run.convert({{"IBTextRegion", "1x2;3?4"}}), 0);
    EXPECT_EQ(capture.linesWith("[OptionsConverter::updateTextRegionOptions] [WARNING - Parsing error (1x2;3?4)]").size(), 1u);
    EXPECT_EQ(run.rectanglesOf(type::Back), (std::vector<std::vector<int>>{}));
}

TEST(ConverterCommands, FilesBoundToResourceSlots)
{
    struct Row {
        const char* name;
        PrinterFamily::PrinterFamilyName family;
        OptionPairs options;
        std::map<int, std::string> slots; // every other slot stays empty
    };
    // Only a face whose management names a bitmap binds its path: with FBlackManagement BMPBLACK
    // the front's /f lands in slot 2, and the back's /b in none. A CUSTOM general profile fills
    // slots 6 and 7, while a front CUSTOM profile fills slot 6 alone with the front path. Silver
    // binds nothing in the main family, and profiles bind nothing in the second.
    const std::vector<Row> rows = {
        {"black", Main, {{"FBlackManagement", "BMPBLACK"}, {"IBBlackCustom", "/b"}, {"IFBlackCustom", "/f"}}, {{2, "/f"}}},
        {"overlay", Main, {{"BOverlayManagement", "BMPVARNISH"}, {"FOverlayManagement", "FULLVARNISH"}, {"IBOverlayCustom", "/o"},
                           {"IFOverlayCustom", "/p"}}, {{1, "/o"}}},
        {"rewrite", Main, {{"FRwManagement", "BMPREWRITE"}, {"GPrintingMode", "RW_2IN1"}, {"IFOverlayCustom", "/o"}, {"IFRwCustom", "/rw"},
                           {"FOverlaySecondManagement", "BMPVARNISH"}, {"IFOverlaySecondCustom", "/s"}}, {{4, "/rw"}}},
        {"second overlay", Main, {{"BOverlaySecondManagement", "BMPVARNISH"}, {"IBOverlaySecondCustom", "/s"}}, {{9, "/s"}}},
        {"uv main", Main, {{"FUvManagement", "BMPUV"}, {"IFUvCustom", "/uv"}}, {{12, "/uv"}}},
        {"uv second family", Second, {{"BUvManagement", "BMPUV"}, {"IBUvCustom", "/uv"}}, {{1, "/uv"}}},
        {"silver", Second, {{"FSilverManagement", "BMPSILVER"}, {"IFSilverCustom", "/ag"}}, {{10, "/ag"}}},
        {"silver main family", Main, {{"FSilverManagement", "BMPSILVER"}, {"IFSilverCustom", "/ag"}}, {}},
        {"general profile", Main, {{"GColorProfileMode", "CUSTOM"}, {"IGColorProfileCustom", "/g.icc"}}, {{6, "/g.icc"}, {7, "/g.icc"}}},
        {"front profile", Main, {{"GColorProfileMode", "CUSTOM"}, {"IFColorProfileCustom", "/f.icc"}, {"IFColorProfileMode", "CUSTOM"},
                                 {"IGColorProfileCustom", "/g.icc"}}, {{6, "/f.icc"}}},
        {"profile not custom", Main, {{"GColorProfileMode", "DRIVERPROFILE"}, {"IGColorProfileCustom", "/g.icc"}}, {}},
        {"profile second family", Second, {{"GColorProfileMode", "CUSTOM"}, {"IGColorProfileCustom", "/g.icc"}}, {}},
    };
    // Every slot below kSlots is checked, so a reader left in an unlisted slot fails the row.
    for (const Row& row : rows) {
        ConverterRun run(row.family);
        ASSERT_EQ(run.convert(row.options), 0) << row.name;
        for (int slot = 0; slot < ResourceReaders::kSlots; ++slot) {
            // The cast is taken before knowing whether the slot is listed. An unlisted slot is
            // checked on the raw pointer; a listed one must hold a FileResourceReader.
            auto* reader = dynamic_cast<FileResourceReader*>(run.readers.get(static_cast<ResourceReaders::ResourceType>(slot)));
            if (!row.slots.count(slot)) {
                EXPECT_EQ(run.readers.get(static_cast<ResourceReaders::ResourceType>(slot)), nullptr) << row.name << " slot " << slot;
                continue;
            }
            ASSERT_NE(reader, nullptr) << row.name << " slot " << slot;
            EXPECT_STREQ(reader->path(), row.slots.at(slot).c_str()) << row.name;
            // Only slots 6 and 7, the colour-profile slots in these rows, expect decodes() to be
            // false.
            EXPECT_EQ(reader->decodes(), slot != 6 && slot != 7) << row.name;
            // The reader carries the family of the run that bound it.
            EXPECT_EQ(reader->family(), row.family) << row.name;
        }
    }

    // Paths are read from the options text only.
    std::string defaults = "FBlackManagement\nBMPBLACK\nIFBlackCustom\n/d\n";
    // The defaults text holds a feature name and its value on alternate lines.
    ConverterRun run(Main);
    ASSERT_EQ(run.convert({}, &defaults), 0);
    EXPECT_EQ(run.readers.get(ResourceReaders::BlackFront), nullptr);
}
