// The legacy drivers' command set (driver types 42 and 43), read from the
// aggregators a main-family document supervisor fills, and a whole legacy job.
#include "rasterprocessor/workflow/document/DocumentSupervisor.h"
#include "rasterprocessor/workflow/document/LegacyRibbonMap.h"

#include "support/FaceFixtures.h"
#include "support/JobRun.h"
#include "support/PrnStream.h"
#include "support/RasterFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace {

using tavprn::processor::raw::PrinterFamily;
using tavprn::processor::raw::option::JobOptions;
using tavprn::processor::raw::option::TavGdiOptions;
using tavprn::processor::raw::workflow::document::DocumentSupervisor;
using tavprn::processor::raw::workflow::document::legacyRibbonLetters;
using tavprn::processor::raw::workflow::document::tavGdiOptionsLegacyRibbonMap;
using namespace tavprn::type;
using Keys = TavGdiOptions::Keys;
using Values = std::map<Keys, int>;

/// A document supervisor over hand-set options, its aggregators read back.
struct LegacyDocument {
    // Options are set on this object's own JobOptions, not on the job's. The supervisor is then
    // built over them with the job's readers, aggregator, rects and media.
    LegacyDocument(const Values& doc, const Values& front, const Values& back = {})
        : job(PrinterFamily::Tav, tavtest::media(300, 300, 1016, 648))
    {
        for (const auto& [key, value] : doc)
            options.getDocumentOptions()->setOption(key, value);
        for (const auto& [key, value] : front)
            options.getFrontFaceOptions()->setOption(key, value);
        for (const auto& [key, value] : back)
            options.getBackFaceOptions()->setOption(key, value);
        document = std::make_unique<DocumentSupervisor>(&options, &job.readers, &job.aggregator, &job.rects, &job.media,
                                                        PrinterFamily::Tav);
    }
    /// The entries of a place with ESC and CR shown as "{" and "}", the clock as T.
    std::vector<std::string> shown(PrintingTagsType tag) const
    {
        std::vector<std::string> out;
        for (std::string entry : job.entries(tag)) {
            // ESC becomes '{' and CR becomes '}', so an entry "ESC Sr CR" reads "{Sr}".
            for (char& c : entry)
                c = c == '\x1B' ? '{' : c == '\r' ? '}' : c;
            // The clock digits are replaced with T, so expected lists do not depend on the time.
            out.push_back(std::regex_replace(entry, std::regex("Ppws;[0-9]+"), "Ppws;T"));
        }
        return out;
    }

    // Members are built in this order, and the supervisor is made in the constructor body only
    // after all options are set.
    JobOptions options;
    tavtest::CardJob job;
    std::unique_ptr<DocumentSupervisor> document;
};

TEST(LegacyRibbonMap, HasItsFifteenRows)
{
    const std::vector<std::pair<int, std::string>> rows = {
        {0, "ymcko"}, {1, "ko"},   {3, "ymckos"}, {4, "ymckok"}, {91, "h"},   {100, "k"},   {101, "kbl"}, {102, "kgr"},
        {103, "kr"},  {105, "kw"}, {106, "kgo"},  {107, "ksi"},  {108, "ksc"}, {112, "ka"}, {114, "ksg"}};
    // Matching the size and checking every row proves the map has these fifteen rows and no
    // others.
    ASSERT_EQ(tavGdiOptionsLegacyRibbonMap.size(), rows.size());
    for (const auto& [ribbon, letters] : rows)
        EXPECT_EQ(legacyRibbonLetters(ribbon), letters) << ribbon;
    // Ribbon numbers without a row, including gaps such as 2, 104 and 113, give an empty string.
    for (int ribbon : {-1, 2, 5, 104, 113, 1000})
        EXPECT_TRUE(legacyRibbonLetters(ribbon).empty()) << ribbon;
}

TEST(LegacyDriver, CardHeadByOptions)
{
    const int colour = TavGdiOptions::ColorPrinting, mono = TavGdiOptions::MonochromePrinting;
    // The same values go on the front in every case. Each one shows up in the expected commands: 1
    // in "Pc;a", 2 in "Pl;a", 3 in "Pc;k", 4 in "Pc;o"; in rewrite cases 5 in "Pl;k" and "Pc;k", 6
    // in "Ps;k", 7 in "Pc;e".
    const Values parameters = {{TavGdiOptions::ColorContrast, 1},          {TavGdiOptions::ColorBrightness, 2},
                               {TavGdiOptions::MonochromeContrast, 3},     {TavGdiOptions::OverlayContrast, 4},
                               {TavGdiOptions::RwPrintingTemperature, 5}, {TavGdiOptions::RwPrintingSpeed, 6},
                               {TavGdiOptions::RwErasingTemperature, 7}};
    const auto with = [&](Values extra) {
        Values all = parameters;
        all.insert(extra.begin(), extra.end());
        return all;
    };
    // Every legacy card head ends with "Mr;s", the clock and "Ss".
    const std::vector<std::string> tail = {"{Mr;s}", "{Ppws;T}", "{Ss}"};
    const auto head = [&](std::vector<std::string> first) {
        first.insert(first.end(), tail.begin(), tail.end());
        return first;
    };
    // Each case gives document, front and back options and the expected card head. The other
    // places are checked the same way for every case.
    const struct Case {
        const char* name;
        Values doc;
        Values front;
        Values back;
        std::vector<std::string> ch;
    } cases[] = {
        {"Vostral, colour",
         {{TavGdiOptions::DriverType, 43}, {TavGdiOptions::CardPreloading, 'p'}},
         with({{TavGdiOptions::ColorMode, colour}}),
         {},
         head({"{Pr;ymcko}", "{Ppeo;p}", "{Pl;a;=;2}", "{Pc;a;=;1}", "{Pc;k;=;3}", "{Pc;o;=;4}", "{Pdt;QU}"})},
        {"SolvenRw, ribbon without a row, colour only on the back",
         {{TavGdiOptions::DriverType, 42}, {TavGdiOptions::RibbonType, 1000}},
         with({{TavGdiOptions::ColorMode, mono}}),
         {{TavGdiOptions::ColorMode, colour}},
         head({"{Pl;a;=;2}", "{Pc;a;=;1}", "{Pc;k;=;3}", "{Pc;o;=;4}", "{Pdt;TR}"})},
        {"monochrome both faces, KO ribbon, magnetic settings",
         {{TavGdiOptions::DriverType, 42},
          {TavGdiOptions::RibbonType, 1},
          {TavGdiOptions::MagCoercivity, 'h'},
          {TavGdiOptions::MagTrack1Encoding, 1},
          {TavGdiOptions::MagTrack3Encoding, 3}},
         with({{TavGdiOptions::ColorMode, mono}}),
         {{TavGdiOptions::ColorMode, mono}},
         head({"{Pr;ko}", "{Pc;k;=;3}", "{Pmc;h}", "{Pmt;1;1}", "{Pmt;3;3}", "{Pdt;TR}"})},
        {"rewrite with trays and no overlay",
         {{TavGdiOptions::DriverType, 43},
          {TavGdiOptions::PrintingMode, 30},
          {TavGdiOptions::RwCard, 32},
          {TavGdiOptions::InputTray, 'F'},
          {TavGdiOptions::OutputTray, 'D'},
          {TavGdiOptions::CardPreloading, 'd'}},
         with({{TavGdiOptions::ColorMode, colour}}),
         {},
         head({"{Prw;mblack}", "{Pmi;F}", "{Pme;D}", "{Ppeo;d}", "{Pl;k;=;5}", "{Pc;k;=;5}", "{Ps;k;=;6}",
               "{Pc;e;=;7}", "{Wcb;o}", "{Pdt;QU}"})},
        {"rewrite with an overlay, no tray",
         {{TavGdiOptions::DriverType, 42}, {TavGdiOptions::PrintingMode, 30}, {TavGdiOptions::RwCard, 34}},
         with({{TavGdiOptions::OverlayManagement, 21}}),
         {},
         head({"{Prw;custom}", "{Pl;k;=;5}", "{Pc;k;=;5}", "{Ps;k;=;6}", "{Pc;e;=;7}", "{Pdt;TR}"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LegacyDocument legacy(c.doc, c.front, c.back);
        ASSERT_TRUE(legacy.document->isLegacyDriver());
        // Driver 43 ends the head with "Pdt;QU" and driver 42 with "Pdt;TR". A ribbon without a
        // row (1000) sends no "Pr". The colour commands appear when colour is set on either face.
        // The rewrite cases send no ribbon, and "Wcb;o" appears only when no overlay management is
        // set.
        EXPECT_EQ(legacy.shown(CH), c.ch);
        EXPECT_EQ(legacy.shown(CT), std::vector<std::string>{"{Se}"});
        // In legacy mode the document head is empty. Each tail other than the card's is a bare ESC
        // CR.
        EXPECT_TRUE(legacy.shown(DH).empty());
        EXPECT_EQ(legacy.shown(DT), std::vector<std::string>{"{}"});
        EXPECT_EQ(legacy.shown(FH), std::vector<std::string>{"{Sr}"});
        EXPECT_EQ(legacy.shown(FT), std::vector<std::string>{"{}"});
        EXPECT_EQ(legacy.shown(BH), std::vector<std::string>{"{Sv}"});
        EXPECT_EQ(legacy.shown(BT), std::vector<std::string>{"{}"});
    }
}

TEST(LegacyDriver, FaceHeadsSitAtTheirOwnPriorities)
{
    // An entry between the two head priorities follows "Sr" but precedes "Sv".
    LegacyDocument legacy({{TavGdiOptions::DriverType, 43}}, {});
    // Both entries use priority 17000. "Sr" and "Sv" end up on opposite sides of them, so the two
    // face heads carry different priorities.
    ASSERT_TRUE(legacy.job.add(FH, "F", 17000));
    ASSERT_TRUE(legacy.job.add(BH, "B", 17000));
    EXPECT_EQ(legacy.shown(FH), (std::vector<std::string>{"F", "{Sr}"}));
    EXPECT_EQ(legacy.shown(BH), (std::vector<std::string>{"{Sv}", "B"}));
}

TEST(LegacyDriver, WholeJobEndsWithItsShortTail)
{
    // A legacy job is reached only through a forced driver type.
    tavtest::JobInput in;
    // The options are given as strings, with a forced legacy driver and a duplex card.
    in.options = {{"DriverType", "VOSTRAL"}, {"Duplex", "HORIZONTAL"}};
    in.front = tavtest::colorFace(1016, 648, 1);
    in.back = tavtest::colorFace(1016, 648, 2);
    const tavtest::JobOutput out = tavtest::runJob(PrinterFamily::Tav, in);
    ASSERT_EQ(out.options, 0);
    // runJob returns 0 for the options and 0 for each of the two faces.
    EXPECT_EQ(out.faces, (std::vector<int>{0, 0}));
    // Panels go out as bare "Db" commands: read the card head up to the first one.
    tavtest::PrnReadOptions head;
    // Reading stops at the first byte outside the command syntax, which is the first bare "Db"
    // panel.
    head.stopAtForeignByte = true;
    std::vector<std::string> commands = tavtest::readTavPrn(out.prn, head).commands();
    // At most eleven commands are kept: the ten of the card head plus the front select "Sr".
    commands.resize(std::min<std::size_t>(commands.size(), 11));
    for (std::string& command : commands)
        command = std::regex_replace(command, std::regex("Ppws;[0-9]+"), "Ppws;T");
    EXPECT_EQ(commands, (std::vector<std::string>{"Pr;ymcko", "Ppeo;p", "Pl;a;=;10", "Pc;a;=;10", "Pc;k;=;10",
                                                  "Pc;o;=;10", "Pdt;QU", "Mr;s", "Ppws;T", "Ss", "Sr"}));
    // One card, its back face, then the card tail and the document tail ESC CR.
    EXPECT_NE(out.prn.find("\x1B" "Sv\r"), std::string::npos);
    // The stream must end with the card tail "Se" and then the document tail's bare ESC CR.
    const std::string end = "\x1B" "Se\r\x1B\r";
    ASSERT_GE(out.prn.size(), end.size());
    EXPECT_EQ(out.prn.substr(out.prn.size() - end.size()), end);
}

} // namespace
