// Documents framed from converted options texts, as a job builds them: the
// empty options of each family, then a second options bundle for the same job.
#include "rasterprocessor/workflow/document/DocumentSupervisor.h"
#include "rasterprocessor/workflow/document/KelDocumentSupervisor.h"
#include "support/ConverterRun.h"
#include "support/DocumentFixtures.h"
#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace tavprn::processor::raw;
using namespace tavprn::processor::raw::workflow::document;
using namespace tavprn::type;
using Items = std::vector<std::string>;

namespace {

// Joins the bytes of every entry in the place, in order, and splits them again into the family's
// items, so how the bytes were divided among entries does not change the comparison.
Items commands(const tavtest::ConverterRun& run, PrintingTagsType tag)
{
    std::string bytes;
    for (const auto& entry : run.entries(tag))
        bytes += entry.bytes;
    return tavtest::itemsOf(run.family, bytes);
}

// The second family's supervisor takes no family argument; both are built over the run's options,
// readers, aggregator and rectangles, with the media passed in.
std::unique_ptr<AbstractDocumentSupervisor> documentOf(tavtest::ConverterRun& run, graphic::MediaDefinition& media)
{
    if (run.family == PrinterFamily::Kel)
        return std::make_unique<KelDocumentSupervisor>(&run.options, &run.readers, &run.aggregator, &run.rectangles,
                                                       &media);
    return std::make_unique<DocumentSupervisor>(&run.options, &run.readers, &run.aggregator, &run.rectangles, &media,
                                                run.family);
}

} // namespace

// Empty options give the main family's worked example and the second
// family's bare lines: the converters add nothing to the framing places.
TEST(ConvertedOptions, EmptyOptionsFrameTheBareDocument)
{
    // The first two arguments show up in the head's "Pwres;300;300;0" and "<OPTION Dpi=300x300>"
    // items expected below.
    graphic::MediaDefinition media = tavtest::media(300, 300, 1016, 648);
    tavtest::ConverterRun tav(PrinterFamily::Tav);
    // Stops the test on a nonzero answer, so the place checks never read a conversion that failed.
    ASSERT_EQ(tav.convert({}), 0);
    auto doc = documentOf(tav, media);
    // With empty options the document opens with "<DOC Duplex=0>", the item the second bundle's
    // duplex option must change.
    EXPECT_EQ(commands(tav, DH),
              (Items{"cmd:Psync;1;0", "tag:<HEADER>", "cmd:Psmgr;1", "cmd:Ppws;T", "cmd:Pcla;1", "cmd:Psid;2",
                     "cmd:Ppmode;0", "cmd:Pr;0;t", "cmd:Pwres;300;300;0", "cmd:Psk;10", "cmd:Piqla;a;d",
                     "cmd:Peoic;k;D", "cmd:Psync;2", "tag:</HEADER>", "cmd:Psync;12;1", "tag:<OPTION Dpi=300x300>",
                     "cmd:Psync;13;0", "tag:</OPTION>", "cmd:Psync;3;1", "tag:<DOC Duplex=0>", "cmd:Psync;3;0"}));
    EXPECT_EQ(commands(tav, CH), (Items{"cmd:Psync;5;1", "tag:<CARD>", "cmd:Psync;5;0", "cmd:Ss", "cmd:Mr;s"}));
    EXPECT_EQ(commands(tav, FH), (Items{"cmd:Psync;9;1", "tag:<FACE>", "cmd:Psync;9;0", "cmd:Sr", "cmd:Pc;a;=;10",
                                       "cmd:Pl;a;=;10", "cmd:Pc;k;=;10", "cmd:Pc;o;=;10", "cmd:Pc;l;=;10",
                                       "cmd:Pc;f;=;10", "cmd:Pl;f;=;10"}));
    EXPECT_EQ(commands(tav, FT), (Items{"cmd:Psync;10;1", "tag:</FACE>", "cmd:Psync;10;0"}));
    EXPECT_EQ(commands(tav, CT), (Items{"cmd:Se", "cmd:Psync;6;1", "tag:</CARD>", "cmd:Psync;6;0"}));
    EXPECT_EQ(commands(tav, DT), (Items{"cmd:Psync;4;1", "tag:</DOC>", "cmd:Psync;4;0", "cmd:Pcla;0", "cmd:Psid;0",
                                       "cmd:Psync;11;1", "tag:<END>", "cmd:Psync;11;0"}));

    tavtest::ConverterRun kel(PrinterFamily::Kel);
    ASSERT_EQ(kel.convert({}), 0);
    auto kelDoc = documentOf(kel, media);
    // The second family's framing is made only of plain lines, apart from the "block:pre" entries
    // of the card head and tail.
    EXPECT_EQ(commands(kel, DH), (Items{"line:HEADER_BEGIN", "line:HEADER_END", "line:DOC_BEGIN"}));
    EXPECT_EQ(commands(kel, CH), (Items{"line:CARD_BEGIN", "block:pre"}));
    EXPECT_EQ(commands(kel, FT), (Items{"line:FACE_END"}));
    EXPECT_EQ(commands(kel, CT), (Items{"block:pre", "line:CARD_END"}));
    EXPECT_EQ(commands(kel, DT), (Items{"line:DOC_END"}));
}

// A second options bundle: converted into the emptied places, then the
// framing refilled once from the new options.
TEST(ConvertedOptions, SecondBundleFramesFromTheNewOptions)
{
    // The same steps run for each family, so both supervisors must treat a second bundle alike.
    for (const auto family : {PrinterFamily::Tav, PrinterFamily::Kel}) {
        SCOPED_TRACE(family);
        graphic::MediaDefinition media = tavtest::media(300, 300, 1016, 648);
        tavtest::ConverterRun run(family);
        ASSERT_EQ(run.convert({}), 0);
        auto doc = documentOf(run, media);
        const tavtest::OptionPairs duplex{{"Duplex", "HORIZONTAL"}};
        // Converts the duplex option into the same run whose places the supervisor already filled
        // from the empty bundle.
        ASSERT_EQ(run.convert(duplex), 0);
        // Given the run's own options object, which now holds the second bundle.
        doc->updateOptionsManager(&run.options);
        std::vector<Items> refilled;
        // Collects places 0 to 7 after the refill, before any fresh run is made.
        for (int tag = 0; tag < 8; ++tag)
            refilled.push_back(commands(run, static_cast<PrintingTagsType>(tag)));

        // What a new document of these options holds.
        tavtest::ConverterRun fresh(family);
        ASSERT_EQ(fresh.convert(duplex), 0);
        auto reference = documentOf(fresh, media);
        // Each place must equal a run converted once from the duplex options. An entry left from
        // the empty bundle, or one added twice, makes them differ.
        for (int tag = 0; tag < 8; ++tag)
            EXPECT_EQ(refilled[tag], commands(fresh, static_cast<PrintingTagsType>(tag))) << tag;
        // The place list is indexed by the value of DH.
        const Items head = refilled[DH];
        // The duplex option must reach the head, as "line:DUPLEX" or "<DOC Duplex=1>". This shows
        // the head was built from the new options and not from the earlier "Duplex=0".
        EXPECT_NE(std::find(head.begin(), head.end(),
                            family == PrinterFamily::Kel ? "line:DUPLEX" : "tag:<DOC Duplex=1>"),
                  head.end());
    }
}
