// The main family's document, card and face commands: the worked example of
// an empty-options job byte for byte (in the aggregators and in the stream),
// each command under its options, priorities against other entries, entries
// left out when memory runs out, and whole simplex and duplex documents.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/workflow/document/DocumentSupervisor.h"
#include "support/BitmapFiles.h"
#include "support/DocumentFixtures.h"
#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tavprn::processor::raw;
using namespace tavprn::processor::raw::workflow::document;
using namespace tavprn::type;
using option::TavGdiOptions;
using tavtest::DocJob;
using tavtest::esc;
using Items = std::vector<std::string>;

namespace {

// Width and height of the test raster in pixels; the media fixture, bmpRows and every newFace call
// use the same pair so that they agree.
constexpr unsigned kW = 32;
constexpr unsigned kH = 16;

// Every test reads the aggregator right after this call, so building the supervisor is what fills
// each place's entries from the options already set on the job.
std::unique_ptr<DocumentSupervisor> mainDocument(DocJob& job)
{
    return std::make_unique<DocumentSupervisor>(&job.options, &job.readers, &job.aggregator, &job.rects, &job.media,
                                                PrinterFamily::Tav);
}

/// The options of the worked example: spooler session, driver 39, monochrome
/// speed 10, 300 dpi, face levels 10, preloading 'D'; everything else 0.
void exampleOptions(DocJob& job)
{
    // With the spooler session on, the document head gains "Psid;2" and the document tail gains
    // "Psid;0". The "no spooler session" case shows the tail with "Pcla;0" and no Psid.
    job.doc().setOption(TavGdiOptions::SendSpoolerSession, 1);
    // D2T2 shows up in the head as "Ppmode;0" and "Pr;0;t". The rewrite cases further down give
    // "Ppmode;1" and no ribbon command.
    job.doc().setOption(TavGdiOptions::PrintingMode, TavGdiOptions::D2T2);
    // The preloading letter comes back as the last field of "Peoic;k;D".
    job.doc().setOption(TavGdiOptions::CardPreloading, 'D');
    job.doc().setOption(TavGdiOptions::DriverType, TavGdiOptions::DriverDefault);
    // Monochrome speed 10 becomes "Psk;10" in the head.
    job.doc().setOption(TavGdiOptions::MonochromeSpeed, 10);
    // Both faces get identical settings, so the back head can be checked as the front head with
    // only its select command swapped.
    for (auto* face : {&job.front(), &job.back()}) {
        // These resolutions give "Pwres;300;300;0" and the tag "<OPTION Dpi=300x300>". The "every
        // head option" case sets only the front face to 600x300 and gets "Dpi=600x300", so the
        // front face drives both.
        face->setOption(TavGdiOptions::ResolutionX, 300);
        face->setOption(TavGdiOptions::ResolutionY, 300);
        // The loop walks every key from ColorContrast to UvBrightness as one contiguous range.
        // Each key gets 10, which yields the seven "=;10" commands in the face head.
        for (int key = TavGdiOptions::ColorContrast; key <= TavGdiOptions::UvBrightness; ++key)
            face->setOption(static_cast<TavGdiOptions::Keys>(key), 10);
    }
}

/// The clock written in the header block, or -1.
long headerClock(const std::string& header)
{
    // The mark is ESC followed by "Ppws;". atol reads the digits that follow and stops at the CR
    // that closes the command.
    const std::string mark = "\x1BPpws;";
    const std::size_t at = header.find(mark);
    // The function returns -1 when the mark is absent. If digits are missing after the mark, atol
    // gives 0, and the range checks below catch that case as well.
    return at == std::string::npos ? -1 : std::atol(header.c_str() + at + mark.size());
}

} // namespace

TEST(MainDocument, WorkedExampleEntryForEntry)
{
    DocJob job(PrinterFamily::Tav, tavtest::media(300, 300, kW, kH));
    exampleOptions(job);
    // The two time() readings bracket construction, so the header clock must fall between them
    // even if the second ticks over in between.
    const long before = static_cast<long>(std::time(nullptr));
    auto doc = mainDocument(job);
    const long after = static_cast<long>(std::time(nullptr));

    const Items head = job.entries(DH);
    ASSERT_FALSE(head.empty());
    // The clock sits in the first head entry, which bundles sync 1;0, the HEADER tag, "Psmgr;1"
    // and "Ppws;<t>".
    const long t = headerClock(head[0]);
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
    const std::string T = std::to_string(t);
    // Expected head of twelve entries: the bundled opening, one entry per head command, and the
    // HEADER close. It ends with the OPTION frame and the DOC opening, which carries the duplex
    // flag.
    EXPECT_EQ(head, (Items{"\x1BPsync;1;0\r<HEADER>\x1BPsmgr;1\r\x1BPpws;" + T + "\r", esc("Pcla;1"), esc("Psid;2"),
                           esc("Ppmode;0"), esc("Pr;0;t"), esc("Pwres;300;300;0"), esc("Psk;10"), esc("Piqla;a;d"),
                           esc("Peoic;k;D"), "\x1BPsync;2\r</HEADER>",
                           "\x1BPsync;12;1\r<OPTION Dpi=300x300>\x1BPsync;13;0\r</OPTION>",
                           "\x1BPsync;3;1\r<DOC Duplex=0>\x1BPsync;3;0\r"}));
    // The card head is the CARD frame followed by "Ss" and "Mr;s".
    EXPECT_EQ(job.entries(CH), (Items{"\x1BPsync;5;1\r<CARD>\x1BPsync;5;0\r", esc("Ss"), esc("Mr;s")}));
    // Index 1 holds the face select command ("Sr" for the front). The seven colour and overlay
    // lines follow it.
    const Items faceHead{"\x1BPsync;9;1\r<FACE>\x1BPsync;9;0\r",
                         esc("Sr"),
                         esc("Pc;a;=;10"),
                         esc("Pl;a;=;10"),
                         esc("Pc;k;=;10"),
                         esc("Pc;o;=;10"),
                         esc("Pc;l;=;10"),
                         esc("Pc;f;=;10"),
                         esc("Pl;f;=;10")};
    EXPECT_EQ(job.entries(FH), faceHead);
    // A plain face tail has only the sync 10 pair around the FACE close, split over two entries.
    const Items faceTail{esc("Psync;10;1"), "</FACE>\x1BPsync;10;0\r"};
    EXPECT_EQ(job.entries(FT), faceTail);
    EXPECT_EQ(job.entries(CT), (Items{esc("Se"), "\x1BPsync;6;1\r</CARD>\x1BPsync;6;0\r"}));
    // The document tail closes DOC, sends "Pcla;0" and "Psid;0" (because of the spooler session)
    // and ends with the END frame: four entries.
    EXPECT_EQ(job.entries(DT), (Items{"\x1BPsync;4;1\r</DOC>\x1BPsync;4;0\r", esc("Pcla;0"), esc("Psid;0"),
                                      "\x1BPsync;11;1\r<END>\x1BPsync;11;0\r"}));
    // The back face: the same with "Sv".
    Items backHead = faceHead;
    // Only the select command differs, since the back face got the same options.
    backHead[1] = esc("Sv");
    EXPECT_EQ(job.entries(BH), backHead);
    EXPECT_EQ(job.entries(BT), faceTail);
    EXPECT_FALSE(doc->isLegacyDriver());
}

TEST(MainDocument, WorkedExampleInTheStream)
{
    DocJob job(PrinterFamily::Tav, tavtest::media(300, 300, kW, kH));
    exampleOptions(job);
    auto doc = mainDocument(job);
    // The card written by newFace must begin with the document, card and front heads in that
    // order. The document tail is held back until endDoc.
    const std::string head = job.joined(DH) + job.joined(CH) + job.joined(FH);
    const std::string tail = job.joined(FT) + job.joined(CT);
    const std::string end = job.joined(DT);

    // The 24-bit rows have the same kW by kH size as the media, so the face is accepted as is.
    std::string rows = tavtest::bmpRows(kW, kH, 24, 1);
    tavtest::RecordingWriter sink;
    // newFace returns 0 here. In a simplex job the card is complete after one face, so it is
    // written at once.
    EXPECT_EQ(doc->newFace(&sink, nullptr, reinterpret_cast<unsigned char*>(rows.data()),
                           static_cast<unsigned>(rows.size()), kW, kH, 24, false),
              0);
    // The whole card goes out in one write to the sink.
    ASSERT_EQ(sink.pieces().size(), 1u);
    const std::string card = sink.bytes();
    // The card must be longer than its frame, which leaves room for panel data between head and
    // tail.
    ASSERT_GT(card.size(), head.size() + tail.size());
    EXPECT_EQ(card.substr(0, head.size()), head);
    EXPECT_EQ(card.substr(card.size() - tail.size()), tail);
    // Between them, the front panels only.
    const tavtest::PrnStream s = tavtest::readTavPrn(card);
    ASSERT_TRUE(s.ok()) << s.error;
    // Exactly one binary item lies between head and tail, so no back face panels were written.
    EXPECT_EQ(s.of(tavtest::PrnItem::Kind::Binary).size(), 1u);

    // endDoc returns 1 and writes the joined document tail as a second, separate piece.
    EXPECT_EQ(doc->endDoc(&sink), 1);
    ASSERT_EQ(sink.pieces().size(), 2u);
    EXPECT_EQ(sink.pieces()[1], end);
}

// Each command under its options: the items of one place after the fills.
TEST(MainDocument, CommandsFollowTheirOptions)
{
    using Set = std::function<void(DocJob&)>;
    // Each case names itself for SCOPED_TRACE, sets options before construction, picks the place
    // to read, and lists that place's items as "cmd:" and "tag:" strings.
    struct Case {
        const char* name;
        Set set;
        PrintingTagsType tag;
        Items expected;
    };
    // This tail has no "Psid;0" because these cases leave the spooler session off. "Pcla;0" stays.
    const Items docTail{"cmd:Psync;4;1", "tag:</DOC>", "cmd:Psync;4;0", "cmd:Pcla;0", "cmd:Psync;11;1", "tag:<END>",
                        "cmd:Psync;11;0"};
    const Items cardTail{"cmd:Psync;6;1", "tag:</CARD>", "cmd:Psync;6;0"};
    const Items faceOpen{"cmd:Psync;9;1", "tag:<FACE>", "cmd:Psync;9;0"};
    // The helper appends b to a copy of a, building an expected list from a shared frame and the
    // case's own commands.
    const auto with = [](Items a, const Items& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"no spooler session: Pcla alone", [](DocJob&) {}, DT, docTail},
        {"every head option, in priority order",
         [](DocJob& j) {
             auto& d = j.doc();
             d.setOption(TavGdiOptions::SendSpoolerSession, 1);
             d.setOption(TavGdiOptions::PrintStatusDisableMode, 1);
             // Ribbon 4 shows in "Pr;4;t" and as the third field of "Pwres;600;300;4".
             d.setOption(TavGdiOptions::RibbonType, 4);
             // The tray and feeder letters come out as "Pcim;1", "Pcem;2", "Pcrm;3", "Pkc;m;4" and
             // "Pkc;p;5". The expected list has "Pkc;p;5" before "Pkc;m;4", so output follows
             // priority, not the order the options were set.
             d.setOption(TavGdiOptions::InputTray, '1');
             d.setOption(TavGdiOptions::OutputTray, '2');
             d.setOption(TavGdiOptions::RejectBox, '3');
             d.setOption(TavGdiOptions::FeederConfiguration, '4');
             d.setOption(TavGdiOptions::FeederPosition, '5');
             d.setOption(TavGdiOptions::CardPreloading, 'K');
             // Driver 41 adds "Pct;<n>" from CardThickness10Mil. The "driver 41 without thick
             // cards" case shows "Pct;0".
             d.setOption(TavGdiOptions::DriverType, TavGdiOptions::DriverPelmar);
             j.card().setOption(TavGdiOptions::CardThickness10Mil, 1);
             d.setOption(TavGdiOptions::MagCoercivity, 'h');
             d.setOption(TavGdiOptions::MagTrack1Encoding, 1);
             d.setOption(TavGdiOptions::MagTrack2Encoding, 2);
             d.setOption(TavGdiOptions::MagTrack3Encoding, 3);
             d.setOption(TavGdiOptions::SendIqla, 1);
             // Setting k - IqlaBY + 1 gives the first key 1 and the last key 6, which produces
             // "Piqla;1;2;3;4;5;6". With SendIqla on, the head also switches from "Piqla;a;d" to
             // "Piqla;a;e".
             for (int k = TavGdiOptions::IqlaBY; k <= TavGdiOptions::IqlaCC; ++k)
                 d.setOption(static_cast<TavGdiOptions::Keys>(k), k - TavGdiOptions::IqlaBY + 1);
             d.setOption(TavGdiOptions::MonochromeSpeed, 7);
             j.front().setOption(TavGdiOptions::ResolutionX, 600);
             j.front().setOption(TavGdiOptions::ResolutionY, 300);
             // The duplex mode on the card options is what sets "<DOC Duplex=1>".
             j.card().setOption(TavGdiOptions::DuplexMode, TavGdiOptions::Duplex);
         },
         DH,
         {"cmd:Psync;1;0", "tag:<HEADER>", "cmd:Psmgr;1", "cmd:Ppws;T", "cmd:Pps;0;n", "cmd:Pcla;1", "cmd:Psid;2",
          "cmd:Ppmode;0", "cmd:Pr;4;t", "cmd:Pwres;600;300;4", "cmd:Psk;7", "cmd:Piqla;a;e", "cmd:Piqla;1;2;3;4;5;6",
          "cmd:Pmc;h", "cmd:Pmt;1;1", "cmd:Pmt;2;2", "cmd:Pmt;3;3", "cmd:Pct;1", "cmd:Peoic;k;K", "cmd:Pkc;p;5",
          "cmd:Pkc;m;4", "cmd:Pcim;1", "cmd:Pcem;2", "cmd:Pcrm;3", "cmd:Psync;2", "tag:</HEADER>", "cmd:Psync;12;1",
          "tag:<OPTION Dpi=600x300>", "cmd:Psync;13;0", "tag:</OPTION>", "cmd:Psync;3;1", "tag:<DOC Duplex=1>",
          "cmd:Psync;3;0"}},
        {"rewrite without a card kind: no ribbon",
         [](DocJob& j) { j.doc().setOption(TavGdiOptions::PrintingMode, TavGdiOptions::Rw2In1); }, DH,
         {"cmd:Psync;1;0", "tag:<HEADER>", "cmd:Psmgr;1", "cmd:Ppws;T", "cmd:Pcla;1", "cmd:Ppmode;1",
          "cmd:Pwres;0;0;0", "cmd:Psk;0", "cmd:Piqla;a;d", "cmd:Peoic;k;\x01", "cmd:Psync;2", "tag:</HEADER>",
          "cmd:Psync;12;1", "tag:<OPTION Dpi=0x0>", "cmd:Psync;13;0", "tag:</OPTION>", "cmd:Psync;3;1",
          "tag:<DOC Duplex=0>", "cmd:Psync;3;0"}},
        {"rewrite card kind 33",
         [](DocJob& j) {
             // Compared with the previous case, "Prw;rblack" appears and "Psk;0" is gone. Neither
             // rewrite case has a "Pr" ribbon command.
             j.doc().setOption(TavGdiOptions::PrintingMode, TavGdiOptions::Rw2In1);
             j.doc().setOption(TavGdiOptions::RwCard, TavGdiOptions::RBlack);
             j.doc().setOption(TavGdiOptions::DriverType, TavGdiOptions::DriverObrisa);
         },
         DH,
         {"cmd:Psync;1;0", "tag:<HEADER>", "cmd:Psmgr;1", "cmd:Ppws;T", "cmd:Pcla;1", "cmd:Ppmode;1",
          "cmd:Prw;rblack", "cmd:Pwres;0;0;0", "cmd:Piqla;a;d", "cmd:Peoic;k;\x01", "cmd:Psync;2", "tag:</HEADER>",
          "cmd:Psync;12;1", "tag:<OPTION Dpi=0x0>", "cmd:Psync;13;0", "tag:</OPTION>", "cmd:Psync;3;1",
          "tag:<DOC Duplex=0>", "cmd:Psync;3;0"}},
        {"rewrite faces",
         [](DocJob& j) {
             j.doc().setOption(TavGdiOptions::PrintingMode, TavGdiOptions::Rw2In1);
             // Each rewrite face value goes to its own command: printing temperature to "Pc;k",
             // printing speed to "Ps;k", erasing temperature to "Pc;e", erasing speed to "Ps;o".
             j.front().setOption(TavGdiOptions::RwPrintingTemperature, 1);
             j.front().setOption(TavGdiOptions::RwPrintingSpeed, 2);
             j.front().setOption(TavGdiOptions::RwErasingTemperature, 3);
             j.front().setOption(TavGdiOptions::RwErasingSpeed, 4);
         },
         FH, with(faceOpen, {"cmd:Sr", "cmd:Pc;k;=;1", "cmd:Ps;k;=;2", "cmd:Pc;e;=;3", "cmd:Ps;o;=;4"})},
        {"an IQLA request on a face only: no IQLA command",
         [](DocJob& j) { j.front().setOption(TavGdiOptions::SendIqla, 1); }, DH,
         {"cmd:Psync;1;0", "tag:<HEADER>", "cmd:Psmgr;1", "cmd:Ppws;T", "cmd:Pcla;1", "cmd:Ppmode;0", "cmd:Pr;0;t",
          "cmd:Pwres;0;0;0", "cmd:Psk;0", "cmd:Peoic;k;\x01", "cmd:Psync;2", "tag:</HEADER>", "cmd:Psync;12;1",
          "tag:<OPTION Dpi=0x0>", "cmd:Psync;13;0", "tag:</OPTION>", "cmd:Psync;3;1", "tag:<DOC Duplex=0>",
          "cmd:Psync;3;0"}},
        {"driver 40 with IQLA on the back face: no colour adjustment, no overlay contrasts",
         [](DocJob& j) {
             j.doc().setOption(TavGdiOptions::DriverType, TavGdiOptions::DriverObrisa);
             // The IQLA request is set on the back face, yet the front head (FH) is the one
             // checked. Its "Pc;a"/"Pl;a" adjustment and the "Pc;o"/"Pc;l" contrasts are missing.
             j.back().setOption(TavGdiOptions::SendIqla, 1);
         },
         FH, with(faceOpen, {"cmd:Sr", "cmd:Pc;k;=;0", "cmd:Pc;f;=;0", "cmd:Pl;f;=;0"})},
        {"driver 40 without IQLA keeps the colour adjustment",
         [](DocJob& j) { j.doc().setOption(TavGdiOptions::DriverType, TavGdiOptions::DriverObrisa); }, BH,
         with(faceOpen, {"cmd:Sv", "cmd:Pc;a;=;0", "cmd:Pl;a;=;0", "cmd:Pc;k;=;0", "cmd:Pc;f;=;0", "cmd:Pl;f;=;0"})},
        {"driver 41 without thick cards",
         [](DocJob& j) { j.doc().setOption(TavGdiOptions::DriverType, TavGdiOptions::DriverPelmar); }, DH,
         {"cmd:Psync;1;0", "tag:<HEADER>", "cmd:Psmgr;1", "cmd:Ppws;T", "cmd:Pcla;1", "cmd:Ppmode;0", "cmd:Pr;0;t",
          "cmd:Pwres;0;0;0", "cmd:Psk;0", "cmd:Piqla;a;d", "cmd:Pct;0", "cmd:Peoic;k;\x01", "cmd:Psync;2",
          "tag:</HEADER>", "cmd:Psync;12;1", "tag:<OPTION Dpi=0x0>", "cmd:Psync;13;0", "tag:</OPTION>",
          "cmd:Psync;3;1", "tag:<DOC Duplex=0>", "cmd:Psync;3;0"}},
        {"automatic ejection off", [](DocJob& j) { j.doc().setOption(TavGdiOptions::DisableAutoEject, 1); }, CT,
         with({"cmd:Pneab;A;0", "cmd:Se", "cmd:Pneab;A;1"}, cardTail)},
        {"automatic ejection off on driver 40",
         [](DocJob& j) {
             j.doc().setOption(TavGdiOptions::DisableAutoEject, 1);
             j.doc().setOption(TavGdiOptions::DriverType, TavGdiOptions::DriverObrisa);
         },
         CT, with({"cmd:Sret"}, cardTail)},
        {"digital scrambling", [](DocJob& j) { j.card().setOption(TavGdiOptions::DigitalScrambling, 1); }, CT,
         with({"cmd:Se", "cmd:Wcb;a", "cmd:Wcm;a"}, cardTail)},
        {"dual deposit on the front face only", [](DocJob& j) { j.front().setOption(TavGdiOptions::DualDeposit, 1); },
         FT, {"cmd:Psync;10;1", "tag:<RETRANSFER>", "cmd:Sret;;N", "cmd:Si;f", "tag:</RETRANSFER>", "tag:</FACE>",
              "cmd:Psync;10;0"}},
        {"dual deposit on the front face only: back tail", [](DocJob& j) { j.front().setOption(TavGdiOptions::DualDeposit, 1); },
         BT, {"cmd:Psync;10;1", "tag:</FACE>", "cmd:Psync;10;0"}},
    };
    // Each case gets a fresh job, so no option carries over from one case to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocJob job(PrinterFamily::Tav, tavtest::media(300, 300, kW, kH));
        // This baseline preloading value is why the heads expect "Peoic;k;\x01". It is set before
        // c.set, so a case such as the 'K' one can override it.
        job.doc().setOption(TavGdiOptions::CardPreloading, 1);
        c.set(job);
        auto doc = mainDocument(job);
        EXPECT_EQ(job.commands(c.tag), c.expected);
    }
}

TEST(MainDocument, OtherEntriesInterleaveByPriority)
{
    DocJob job(PrinterFamily::Tav, tavtest::media(300, 300, kW, kH));
    // Rewrite mode gives each face four commands for the added entry to slot between.
    job.doc().setOption(TavGdiOptions::PrintingMode, TavGdiOptions::Rw2In1);
    auto doc = mainDocument(job);
    // A converter's entries come first; the fills then run again.
    job.aggregator.cleanUp();
    for (PrintingTagsType tag : {FH, BH})
        EXPECT_EQ(doc->addCommandBuffer(tag, reinterpret_cast<unsigned char*>(const_cast<char*>("\x1BX\r")), 3, 10002), 1);
    // Passing the options again runs the fills once more, this time alongside the entries already
    // present.
    doc->updateOptionsManager(&job.options);
    // On the front, "X" lands between "Pc;e" and "Ps;o". On the back, it lands between "Ps;k" and
    // "Pc;e". The same priority falls at different points, so the face commands carry different
    // priorities on each face.
    EXPECT_EQ(job.commands(FH), (Items{"cmd:Psync;9;1", "tag:<FACE>", "cmd:Psync;9;0", "cmd:Sr", "cmd:Pc;k;=;0",
                                       "cmd:Ps;k;=;0", "cmd:Pc;e;=;0", "cmd:X", "cmd:Ps;o;=;0"}));
    EXPECT_EQ(job.commands(BH), (Items{"cmd:Psync;9;1", "tag:<FACE>", "cmd:Psync;9;0", "cmd:Sv", "cmd:Pc;k;=;0",
                                       "cmd:Ps;k;=;0", "cmd:X", "cmd:Pc;e;=;0", "cmd:Ps;o;=;0"}));
}

// Whole documents: two simplex cards, then a duplex card, each with its frame.
TEST(MainDocument, SimplexAndDuplexDocuments)
{
    std::string rows = tavtest::bmpRows(kW, kH, 24, 1);
    const auto face = [&](IDocumentSupervisor& doc, tavtest::RecordingWriter& sink) {
        return doc.newFace(&sink, nullptr, reinterpret_cast<unsigned char*>(rows.data()),
                           static_cast<unsigned>(rows.size()), kW, kH, 24, false);
    };
    // Frame items only: no invariant or clock commands, panels as their first letter.
    const auto frame = [](const std::string& bytes) {
        // Each stream is parsed before filtering, and any parse error is reported with the
        // stream's own message.
        const tavtest::PrnStream s = tavtest::readTavPrn(bytes);
        EXPECT_TRUE(s.ok()) << s.error;
        Items out;
        // Only sync commands, tags, binary panels and the Sr/Sv/Se selects are kept. Everything
        // else depends on options or the clock.
        for (const std::string& item : tavtest::summary(s))
            if (item.rfind("cmd:Psync", 0) == 0 || item.rfind("tag:", 0) == 0 || item.rfind("bin:", 0) == 0 ||
                item == "cmd:Sr" || item == "cmd:Sv" || item == "cmd:Se")
                out.push_back(item);
        return out;
    };
    // The header stops at "Psync;3;1". The DOC tag and its closing sync are added per document,
    // because the duplex flag differs.
    const Items header{"cmd:Psync;1;0", "tag:<HEADER>", "cmd:Psync;2", "tag:</HEADER>", "cmd:Psync;12;1",
                       "tag:<OPTION Dpi=0x0>", "cmd:Psync;13;0", "tag:</OPTION>", "cmd:Psync;3;1"};
    // Index 11 of this list is "cmd:Se", the card eject that follows the face tail.
    const Items card{"cmd:Psync;5;1", "tag:<CARD>", "cmd:Psync;5;0", "cmd:Psync;9;1", "tag:<FACE>", "cmd:Psync;9;0",
                     "cmd:Sr", "bin:y", "cmd:Psync;10;1", "tag:</FACE>", "cmd:Psync;10;0", "cmd:Se", "cmd:Psync;6;1",
                     "tag:</CARD>", "cmd:Psync;6;0"};
    // "Pcla;0" is not in this list because the filter drops it.
    const Items end{"cmd:Psync;4;1", "tag:</DOC>", "cmd:Psync;4;0", "cmd:Psync;11;1", "tag:<END>", "cmd:Psync;11;0"};
    const auto join = [](std::initializer_list<Items> parts) {
        Items out;
        for (const Items& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    {
        DocJob job(PrinterFamily::Tav, tavtest::media(300, 300, kW, kH));
        auto doc = mainDocument(job);
        tavtest::RecordingWriter sink;
        // In a simplex job each face is its own card and is written as soon as it arrives.
        EXPECT_EQ(face(*doc, sink), 0);
        EXPECT_EQ(face(*doc, sink), 0);
        // The counter counts both faces, although each went on a separate card.
        EXPECT_EQ(doc->getFaceCounter(), 2u);
        EXPECT_EQ(doc->endDoc(&sink), 1);
        // Three pieces: the first card carrying the document head, the second card, and the
        // document tail.
        ASSERT_EQ(sink.pieces().size(), 3u);
        EXPECT_EQ(frame(sink.pieces()[0]), join({header, {"tag:<DOC Duplex=0>", "cmd:Psync;3;0"}, card}));
        EXPECT_EQ(frame(sink.pieces()[1]), card);
        EXPECT_EQ(frame(sink.pieces()[2]), end);
    }
    {
        DocJob job(PrinterFamily::Tav, tavtest::media(300, 300, kW, kH));
        job.card().setOption(TavGdiOptions::DuplexMode, TavGdiOptions::Duplex);
        auto doc = mainDocument(job);
        tavtest::RecordingWriter sink;
        EXPECT_EQ(face(*doc, sink), 0);
        // After the front face nothing has been written yet.
        EXPECT_EQ(sink.calls(), 0); // the card waits for its back face
        EXPECT_EQ(face(*doc, sink), 0);
        EXPECT_EQ(doc->endDoc(&sink), 1);
        ASSERT_EQ(sink.pieces().size(), 2u);
        Items duplexCard = card;
        // The back face frame is inserted at index 11, just before "cmd:Se", so both faces end up
        // inside one CARD frame.
        duplexCard.insert(duplexCard.begin() + 11,
                          {"cmd:Psync;9;1", "tag:<FACE>", "cmd:Psync;9;0", "cmd:Sv", "bin:y", "cmd:Psync;10;1",
                           "tag:</FACE>", "cmd:Psync;10;0"});
        EXPECT_EQ(frame(sink.pieces()[0]), join({header, {"tag:<DOC Duplex=1>", "cmd:Psync;3;0"}, duplexCard}));
        // In duplex mode the single card and the document tail make two pieces.
        EXPECT_EQ(frame(sink.pieces()[1]), end);
    }
}

// Whatever allocation fails during the fills, only that entry is missing and
// the fills go on with the next one.
TEST(MainDocument, EntriesThatCannotBeHadAreLeftOut)
{
    DocJob job(PrinterFamily::Tav, tavtest::media(300, 300, kW, kH));
    exampleOptions(job);
    // Duplex only changes the DOC tag's text, so the entry count below is the same as in the
    // worked example.
    job.card().setOption(TavGdiOptions::DuplexMode, TavGdiOptions::Duplex);
    auto doc = mainDocument(job);
    const auto entries = [&] {
        std::size_t n = 0;
        // The count covers every place the aggregator has, not just the eight checked elsewhere.
        for (int tag = 0; tag < output::ExternalBufferAggregator::kTags; ++tag)
            n += job.entries(static_cast<PrintingTagsType>(tag)).size();
        return n;
    };
    const std::size_t complete = entries();
    // 43 entries: document head 12, document tail 4, card head 3, card tail 2, and 9 head plus 2
    // tail entries for each face.
    ASSERT_EQ(complete, 12u + 4 + 3 + 2 + 9 + 2 + 9 + 2);
    // Round n arms the hook at n and expects exactly one entry to be missing.
    for (long n = 0;; ++n) {
        SCOPED_TRACE(n);
        // The aggregator is emptied each round so the count reflects this round's fills only.
        job.aggregator.cleanUp();
        tavprn::alloc::Allocator::failFrom(n);
        doc->fillAggregators();
        const long attempts = tavprn::alloc::Allocator::attemptsSinceHook();
        // The hook is disarmed before counting, so reading the entries cannot be affected by it.
        tavprn::alloc::Allocator::failFrom(-1);
        // Once the fills have made no more than n attempts, the hook never fired. The full count
        // must then be back, and the loop ends.
        if (attempts <= n) {
            EXPECT_EQ(entries(), complete);
            break;
        }
        EXPECT_EQ(entries(), complete - 1);
    }
}
