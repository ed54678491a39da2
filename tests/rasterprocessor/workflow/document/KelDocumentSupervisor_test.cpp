// The second family's document stream: its D and B lines in the aggregators,
// simplex and duplex, whole documents through real card supervisors, and B
// lines kept whole when memory runs out.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/kelvora/KelCommand.h"
#include "rasterprocessor/workflow/document/KelDocumentSupervisor.h"
#include "support/BitmapFiles.h"
#include "support/DocumentFixtures.h"
#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tavprn::processor::raw;
using namespace tavprn::processor::raw::workflow::document;
using namespace tavprn::type;
using option::TavGdiOptions;
using tavprn::alloc::Allocator;
using tavtest::DocJob;
using Items = std::vector<std::string>;

namespace {

// Unlike the main family's supervisor, this one takes no family argument.
std::unique_ptr<KelDocumentSupervisor> kelDocument(DocJob& job)
{
    return std::make_unique<KelDocumentSupervisor>(&job.options, &job.readers, &job.aggregator, &job.rects, &job.media);
}

/// A B line of a fixed block: "B,<n>," and the block with its LF.
std::string bLine(const char* block, std::size_t n)
{
    // The block is copied by length, not up to a terminator, so it can hold zero bytes. Example:
    // bLine(kelvora::flip, 8) is "B,8," followed by eight bytes and a LF.
    return "B," + std::to_string(n) + "," + std::string(block, n) + "\n";
}

/// Lines as "line:<text>", blocks as the name of the fixed block they are.
Items items(const std::string& bytes)
{
    const tavtest::PrnStream s = tavtest::readKelPrn(bytes);
    EXPECT_TRUE(s.ok()) << s.error;
    Items out;
    // Text lines are prefixed with "line:". Binary items are named after the fixed block they
    // match in full (sizeof minus the array's terminator). Other binary items are "panel" if they
    // start with "Db", otherwise "block".
    for (const tavtest::PrnItem& item : s.items) {
        if (item.kind == tavtest::PrnItem::Kind::Line)
            out.push_back("line:" + item.bytes);
        else if (item.bytes == std::string(kelvora::reset, sizeof kelvora::reset - 1))
            out.push_back("reset");
        else if (item.bytes == std::string(kelvora::startPrint, sizeof kelvora::startPrint - 1))
            out.push_back("startPrint");
        else if (item.bytes == std::string(kelvora::flip, sizeof kelvora::flip - 1))
            out.push_back("flip");
        else
            out.push_back(item.bytes.rfind("Db", 0) == 0 ? "panel" : "block");
    }
    return out;
}

} // namespace

TEST(KelDocument, LinesSimplexAndDuplex)
{
    for (const bool duplex : {false, true}) {
        SCOPED_TRACE(duplex ? "duplex" : "simplex");
        DocJob job(PrinterFamily::Kel, tavtest::media(600, 600, 1024, 650));
        if (duplex)
            job.card().setOption(TavGdiOptions::DuplexMode, TavGdiOptions::Duplex);
        // The family and legacy checks run on every pass, simplex and duplex alike.
        auto doc = kelDocument(job);
        EXPECT_EQ(doc->getPrinterFamily(), PrinterFamily::Kel);
        EXPECT_FALSE(doc->isLegacyDriver());

        // The DUPLEX line is added to the document head only in duplex jobs.
        Items head{"D,HEADER_BEGIN\n", "D,HEADER_END\n", "D,DOC_BEGIN\n"};
        if (duplex)
            head.push_back("D,DUPLEX\n");
        EXPECT_EQ(job.entries(DH), head);
        EXPECT_EQ(job.entries(DT), (Items{"D,DOC_END\n"}));
        // A B line's "B,10," header and its block with LF are two separate entries. The reset
        // block is 10 bytes long.
        EXPECT_EQ(job.entries(CH), (Items{"D,CARD_BEGIN\n", "B,10,", std::string(kelvora::reset, 10) + "\n"}));
        // The card tail sends the 8-byte startPrint block before CARD_END.
        EXPECT_EQ(job.entries(CT), (Items{"B,8,", std::string(kelvora::startPrint, 8) + "\n", "D,CARD_END\n"}));
        EXPECT_EQ(job.entries(FH), (Items{"D,FACE_BEGIN\n"}));
        // In duplex mode the front tail adds flip and then startPrint before FACE_END. Comparing
        // the joined bytes checks both B lines whole.
        EXPECT_EQ(job.joined(FT),
                  (duplex ? bLine(kelvora::flip, 8) + bLine(kelvora::startPrint, 8) : std::string()) + "D,FACE_END\n");
        // The back face's place exists in simplex jobs too.
        EXPECT_EQ(job.entries(BH), (Items{"D,FACE_BEGIN\n"}));
        EXPECT_EQ(job.entries(BT), (Items{"D,FACE_END\n"}));
    }
}

TEST(KelDocument, SimplexAndDuplexStreams)
{
    // One raster of 2048 by 1300 24-bit rows is reused for every face on both passes.
    std::string rows = tavtest::bmpRows(2048, 1300, 24, 2);
    for (const bool duplex : {false, true}) {
        SCOPED_TRACE(duplex ? "duplex" : "simplex");
        DocJob job(PrinterFamily::Kel, tavtest::media(600, 600, 1024, 650));
        for (auto* face : {&job.front(), &job.back()}) {
            face->setOption(TavGdiOptions::ResolutionX, 600);
            face->setOption(TavGdiOptions::ResolutionY, 600);
            face->setOption(TavGdiOptions::CardWidth, 1024);
            face->setOption(TavGdiOptions::CardHeight, 650);
        }
        if (duplex)
            job.card().setOption(TavGdiOptions::DuplexMode, TavGdiOptions::Duplex);
        auto doc = kelDocument(job);
        tavtest::RecordingWriter sink;
        const auto face = [&] {
            return doc->newFace(&sink, nullptr, reinterpret_cast<unsigned char*>(rows.data()),
                                static_cast<unsigned>(rows.size()), 2048, 1300, 24, false);
        };
        EXPECT_EQ(face(), 0);
        // A simplex card is written on its one face. A duplex card waits for the back face.
        EXPECT_EQ(sink.calls(), duplex ? 0 : 1);
        if (duplex) {
            EXPECT_EQ(face(), 0);
        }
        EXPECT_EQ(doc->endDoc(&sink), 1);

        // Each face carries one block and three panels between its two lines.
        const Items facePanels{"line:FACE_BEGIN", "block", "panel", "panel", "panel", "line:FACE_END"};
        Items front = facePanels;
        if (duplex)
            front.insert(front.end() - 1, {"flip", "startPrint"});
        Items card{"line:CARD_BEGIN", "reset"};
        card.insert(card.end(), front.begin(), front.end());
        if (duplex)
            card.insert(card.end(), facePanels.begin(), facePanels.end());
        card.insert(card.end(), {"startPrint", "line:CARD_END"});
        Items first{"line:HEADER_BEGIN", "line:HEADER_END", "line:DOC_BEGIN"};
        if (duplex)
            first.push_back("line:DUPLEX");
        first.insert(first.end(), card.begin(), card.end());

        // Two pieces: the card with the document head, then DOC_END alone.
        ASSERT_EQ(sink.pieces().size(), 2u);
        EXPECT_EQ(items(sink.pieces()[0]), first);
        EXPECT_EQ(items(sink.pieces()[1]), (Items{"line:DOC_END"}));
    }
}

// Whatever allocation fails during the fills, every B line that is there is
// whole, and only the entry that could not be had is missing.
TEST(KelDocument, EntriesThatCannotBeHadAreLeftOutWhole)
{
    DocJob job(PrinterFamily::Kel, tavtest::media(600, 600, 1024, 650));
    job.card().setOption(TavGdiOptions::DuplexMode, TavGdiOptions::Duplex);
    auto doc = kelDocument(job);
    const auto all = [&] {
        std::string bytes;
        // The places are joined in stream order, so the parser sees B lines as they would be
        // written.
        for (PrintingTagsType tag : {DH, CH, FH, FT, BH, BT, CT, DT})
            bytes += job.joined(tag);
        return bytes;
    };
    const std::size_t complete = items(all()).size();
    // 15 items in duplex: document head 4, DOC_END 1, card head 2, card tail 2, front head 1,
    // front tail 3, back head 1, back tail 1.
    ASSERT_EQ(complete, 15u);
    for (long n = 0;; ++n) {
        SCOPED_TRACE(n);
        job.aggregator.cleanUp();
        Allocator::failFrom(n);
        doc->fillAggregators();
        const long attempts = Allocator::attemptsSinceHook();
        Allocator::failFrom(-1);
        const std::size_t got = items(all()).size();
        if (attempts <= n) {
            EXPECT_EQ(got, complete);
            break;
        }
        // A B line counts as one parsed item. Exactly one missing item therefore means a B line's
        // header and its block are either both present or both gone.
        EXPECT_EQ(got, complete - 1);
    }
}
