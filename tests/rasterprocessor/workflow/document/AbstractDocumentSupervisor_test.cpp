// The document supervision frame shared by both families: what newFace
// answers for each answer of the card, magnetic tracks and their format, the
// document tail written once and whole, unframed command buffers, each card
// built with the document's settings and fresh text regions, and later
// options bundles refilling every place.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/workflow/document/DocumentSupervisor.h"
#include "rasterprocessor/workflow/document/KelDocumentSupervisor.h"
#include "support/DocumentFixtures.h"
#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tavprn::processor::raw;
using namespace tavprn::processor::raw::workflow;
using namespace tavprn::processor::raw::workflow::document;
using namespace tavprn::type;
using graphic::rectangle::GRect;
using option::TavGdiOptions;
using tavprn::alloc::Allocator;
using tavtest::DocJob;
using Items = std::vector<std::string>;

namespace {

/// What the scripted cards answer, and what they were given.
struct Script {
    int answer = 1;
    int status = 0;
    bool magAnswer = true;
    int created = 0;
    std::vector<unsigned> faceNumbers;
    std::vector<std::string> tracks; ///< "<track>:<format>:<data>"
};

class ScriptedCard final : public card::AbstractCardSupervisor {
public:
    explicit ScriptedCard(Script& script)
        : AbstractCardSupervisor("ScriptedCard", nullptr, nullptr, nullptr, nullptr), _script(script)
    {
        ++_script.created;
    }
    int newFace(card::JobWriter*, void*, unsigned char*, unsigned, unsigned, unsigned, int, bool,
                unsigned faceNumber) override
    {
        _script.faceNumbers.push_back(faceNumber);
        _communicationStatus = _script.status;
        return _script.answer;
    }
    bool addMagTrackData(unsigned char track, unsigned char format, unsigned char* data, unsigned length) override
    {
        _script.tracks.push_back(std::string(1, char(track)) + ":" + std::to_string(format) + ":" +
                                 std::string(reinterpret_cast<char*>(data), length));
        return _script.magAnswer;
    }
    unsigned ComputeBufferSizeUpperBound(option::IGDataOptions*) override { return 0; }
    void addMagEncodingCommands(CardFace) override {}

private:
    Script& _script;
};

/// A second-family document whose cards answer as scripted.
class ScriptedDocument final : public KelDocumentSupervisor {
public:
    ScriptedDocument(DocJob& job, Script& script)
        : KelDocumentSupervisor(&job.options, &job.readers, &job.aggregator, &job.rects, &job.media), _script(script)
    {
        resetCard();
    }
    void createCard() override
    {
        clearCard();
        _cardSupervisor = new ScriptedCard(_script);
    }

private:
    Script& _script;
};

DocJob kelJob()
{
    return DocJob(PrinterFamily::Kel, tavtest::media(600, 600, 1024, 650));
}

int sendFace(IDocumentSupervisor& doc, tavtest::RecordingWriter& sink)
{
    unsigned char pixel[3] = {};
    return doc.newFace(&sink, nullptr, pixel, 3, 1, 1, 24, false);
}

unsigned char* bytes(const char* text)
{
    return reinterpret_cast<unsigned char*>(const_cast<char*>(text));
}

std::size_t count(const graphic::rectangle::StdLGRect* list)
{
    std::size_t n = 0;
    for (auto* node = list != nullptr ? list->head() : nullptr; node != nullptr; node = node->next)
        ++n;
    return n;
}

/// Every place's entries, the clock of the main family's header set to "T".
std::vector<Items> places(const DocJob& job)
{
    std::vector<Items> out;
    for (int tag = 0; tag < output::ExternalBufferAggregator::kTags; ++tag) {
        Items entries = job.entries(static_cast<PrintingTagsType>(tag));
        for (std::string& e : entries)
            if (const std::size_t at = e.find("Ppws;"); at != std::string::npos)
                e = e.substr(0, at + 5) + "T" + e.substr(e.find('\r', at));
        out.push_back(entries);
    }
    return out;
}

} // namespace

TEST(DocumentFrame, NewFaceAnswersByWhatTheCardAnswers)
{
    struct Case {
        int answer, status;
        int expected;
        unsigned counter;
        bool sent;
    };
    const Case cases[] = {
        {1, 0, 0, 1, false}, // face kept: the card waits for its other face
        {2, 0, 0, 1, true},  // card sent: a new card for the next face
        {3, 0, 0, 1, false}, // an answer the frame does not know: taken
        {0, 0, 61, 1, false}, {0, 1, 1, 0, false}, {0, 5, 5, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.answer << "/" << c.status);
        DocJob job = kelJob();
        Script script;
        ScriptedDocument doc(job, script);
        card::AbstractCardSupervisor* const first = doc.getCardSupervisor();
        script.answer = c.answer;
        script.status = c.status;
        tavtest::RecordingWriter sink;
        EXPECT_EQ(sendFace(doc, sink), c.expected);
        EXPECT_EQ(doc.getFaceCounter(), c.counter);
        EXPECT_EQ(doc.isCardSent(), c.sent);
        EXPECT_EQ(script.created, c.sent ? 2 : 1);
        if (!c.sent) {
            EXPECT_EQ(doc.getCardSupervisor(), first); // kept, failed or not
        }
        // The next face carries the counter as it stands.
        script.answer = 1;
        EXPECT_EQ(sendFace(doc, sink), 0);
        EXPECT_EQ(script.faceNumbers, (std::vector<unsigned>{0, c.counter}));
    }
}

TEST(DocumentFrame, WithoutCardNothingIsTaken)
{
    DocJob job = kelJob();
    Script script;
    ScriptedDocument doc(job, script);
    doc.clearCard();
    tavtest::RecordingWriter sink;
    EXPECT_EQ(sendFace(doc, sink), 61);
    EXPECT_EQ(doc.getFaceCounter(), 0u);
    EXPECT_FALSE(doc.addRectangle(new GRect(0, 4, 0, 4))); // freed, not leaked
    EXPECT_FALSE(doc.addMagTrackData('1', bytes("12345"), 5));
    doc.setCopyCount(2);
    doc.setIsLegacyDriver(true);
    EXPECT_EQ(doc.getCopyCount(), 2);
}

TEST(DocumentFrame, MagneticTracksTakeTheirFormatAndTheCardsAnswer)
{
    DocJob job = kelJob();
    job.doc().setOption(TavGdiOptions::MagTrack1Encoding, TavGdiOptions::MagIso1);
    job.doc().setOption(TavGdiOptions::MagTrack2Encoding, TavGdiOptions::MagJis2);
    Script script;
    ScriptedDocument doc(job, script);
    EXPECT_FALSE(doc.addMagTrackData('4', bytes("12345"), 5));
    EXPECT_FALSE(doc.addMagTrackData('1', nullptr, 5));
    EXPECT_FALSE(doc.addMagTrackData('2', bytes("12345"), 0));
    EXPECT_TRUE(script.tracks.empty());
    EXPECT_TRUE(doc.addMagTrackData('2', bytes("12345"), 5));
    EXPECT_TRUE(doc.addMagTrackData('1', bytes("AB"), 2));
    EXPECT_TRUE(doc.addMagTrackData('3', bytes("9"), 1)); // no format set: 0
    // A track the card refuses is refused.
    script.magAnswer = false;
    EXPECT_FALSE(doc.addMagTrackData('1', bytes("C"), 1));
    EXPECT_EQ(script.tracks, (Items{"2:6:12345", "1:1:AB", "3:0:9", "1:1:C"}));
}

TEST(DocumentFrame, DocumentTailWrittenOnceAndWhole)
{
    struct Case {
        const char* name;
        bool sent;
        int sinkAnswer;     ///< what the sink answers (0 takes the bytes)
        unsigned shortBy;   ///< bytes the sink reports fewer
        const char* extra;  ///< an entry added to the tail, at 500
        bool emptyTail;     ///< the tail holds nothing
        int expected;
        std::string written;
    };
    const Case cases[] = {
        {"no card sent", false, 0, 0, nullptr, false, 1, ""},
        {"written whole", true, 0, 0, nullptr, false, 1, "D,DOC_END\n"},
        {"a short tail is written too", true, 0, 0, "\x1B\r", true, 1, "\x1B\r"},
        {"a tail beside the fills' one", true, 0, 0, "\x1B\r", false, 1, "D,DOC_END\n\x1B\r"},
        {"nothing in the tail", true, 0, 0, nullptr, true, 1, ""},
        {"a short write fails", true, 0, 1, nullptr, false, 0, "D,DOC_END\n"},
        {"a refusing sink fails", true, 63, 0, nullptr, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocJob job = kelJob();
        Script script;
        ScriptedDocument doc(job, script);
        tavtest::RecordingWriter sink;
        if (c.sent) {
            script.answer = 2;
            EXPECT_EQ(sendFace(doc, sink), 0);
        }
        if (c.emptyTail) {
            job.aggregator.clear(DT);
            job.aggregator.cleanUp();
        }
        if (c.extra != nullptr) {
            EXPECT_EQ(doc.addCommandBuffer(DT, bytes(c.extra), 2, 500), 1);
        }
        if (c.sinkAnswer != 0)
            sink.answerNext(c.sinkAnswer);
        sink.reportShortBy(c.shortBy);
        EXPECT_EQ(doc.endDoc(&sink), c.expected);
        EXPECT_EQ(sink.bytes(), c.written);
        if (!c.sent)
            continue;
        // Once only: the tail's place is gone.
        EXPECT_EQ(job.aggregator.taggedRestrictedAggregator(DT), nullptr);
        const int calls = sink.calls();
        EXPECT_EQ(doc.endDoc(&sink), 1);
        EXPECT_EQ(sink.calls(), calls);
        EXPECT_EQ(doc.addCommandBuffer(DT, bytes("\x1B\r"), 2, 500), 0);
    }
}

// The tail is written when the job goes, where no answer reaches anyone: one
// that cannot be joined (memory ran out) is written entry by entry, the same
// bytes.
TEST(DocumentFrame, TailThatCannotBeJoinedIsWrittenEntryByEntry)
{
    DocJob job = kelJob();
    Script script;
    ScriptedDocument doc(job, script);
    tavtest::RecordingWriter sink;
    script.answer = 2;
    EXPECT_EQ(sendFace(doc, sink), 0);
    ASSERT_EQ(doc.addCommandBuffer(DT, bytes("D,LAST\n"), 7, 1), 1);
    const int calls = sink.calls();
    const std::string card = sink.bytes();
    Allocator::failFrom(0);
    EXPECT_EQ(doc.endDoc(&sink), 1);
    Allocator::failFrom(-1);
    EXPECT_EQ(sink.calls(), calls + 2);
    EXPECT_EQ(sink.bytes(), card + "D,DOC_END\nD,LAST\n");
    EXPECT_EQ(job.aggregator.taggedRestrictedAggregator(DT), nullptr);
}

TEST(DocumentFrame, CommandBuffersGoUnframedByPriority)
{
    DocJob job(PrinterFamily::Tav, tavtest::media(300, 300, 32, 16));
    DocumentSupervisor doc(&job.options, &job.readers, &job.aggregator, &job.rects, &job.media, PrinterFamily::Tav);
    EXPECT_EQ(doc.addCommandBuffer(DT, bytes("ABCD"), 4, 999), 1);
    EXPECT_EQ(job.entries(DT), (Items{"\x1BPsync;4;1\r</DOC>\x1BPsync;4;0\r", "ABCD", "\x1BPcla;0\r",
                                      "\x1BPsync;11;1\r<END>\x1BPsync;11;0\r"}));
    EXPECT_EQ(doc.addCommandBuffer(InvalidTag, bytes("ABCD"), 4, 999), 0);
    EXPECT_EQ(doc.addCommandBuffer(CH, nullptr, 4, 999), 0);
    EXPECT_EQ(doc.addCommandBuffer(CH, bytes("ABCD"), -1, 999), 0);
    // A copy that cannot be had: nothing added.
    const Items head = job.entries(CH);
    Allocator::failFrom(0, true);
    EXPECT_EQ(doc.addCommandBuffer(CH, bytes("ABCD"), 4, 999), 0);
    Allocator::failFrom(-1);
    EXPECT_EQ(job.entries(CH), head);
}

TEST(DocumentFrame, CardsTakeTheDocumentsSettingsAndFreshTextRegions)
{
    DocJob job(PrinterFamily::Tav, tavtest::media(300, 300, 32, 16));
    job.doc().setOption(TavGdiOptions::PrintingMode, TavGdiOptions::Rw2In1);
    job.rects.create(nullptr);
    ASSERT_TRUE(job.rects.Add(Front, new GRect(0, 10, 0, 5)));
    DocumentSupervisor doc(&job.options, &job.readers, &job.aggregator, &job.rects, &job.media, PrinterFamily::Tav);
    doc.setCopyCount(3);

    card::AbstractCardSupervisor* c = doc.getCardSupervisor();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getCopyCount(), 3);
    EXPECT_EQ(c->getPrintingMode(), TavGdiOptions::Rw2In1);
    EXPECT_EQ(c->getCardOptions(), job.options.getCardOptions());
    EXPECT_EQ(count(doc.getCardRectangles()->get(true)), 1u);
    EXPECT_NE(doc.getCardRectangles()->get(true), job.rects.get(true)); // a copy
    EXPECT_EQ(count(doc.getCardRectangles()->get(false)), 0u);
    EXPECT_TRUE(doc.addRectangle(new GRect(20, 30, 0, 5)));
    EXPECT_EQ(count(doc.getCardRectangles()->get(true)), 2u);

    // The next card: the settings again, the text regions of the options only.
    doc.resetCard();
    c = doc.getCardSupervisor();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getCopyCount(), 3);
    EXPECT_EQ(c->getPrintingMode(), TavGdiOptions::Rw2In1);
    EXPECT_EQ(count(doc.getCardRectangles()->get(true)), 1u);
    EXPECT_EQ(count(job.rects.get(true)), 1u);
}

TEST(DocumentFrame, LegacySwitchIsDecidedAtConstructionOnly)
{
    for (const int driver : {TavGdiOptions::DriverSolvenRw, TavGdiOptions::DriverVostral}) {
        DocJob job(PrinterFamily::Tav, tavtest::media(300, 300, 32, 16));
        job.doc().setOption(TavGdiOptions::DriverType, driver);
        DocumentSupervisor doc(&job.options, &job.readers, &job.aggregator, &job.rects, &job.media, PrinterFamily::Tav);
        EXPECT_TRUE(doc.isLegacyDriver());
        EXPECT_TRUE(doc.getCardSupervisor()->isLegacyDriver());
        EXPECT_TRUE(job.entries(DH).empty()); // no document head of the supervisor's own
        // Options of another driver keep the legacy commands.
        option::JobOptions later;
        later.getDocumentOptions()->setOption(TavGdiOptions::DriverType, TavGdiOptions::DriverDefault);
        job.aggregator.cleanUp();
        doc.updateOptionsManager(&later);
        EXPECT_TRUE(doc.isLegacyDriver());
        EXPECT_TRUE(job.entries(DH).empty());
    }
    DocJob job(PrinterFamily::Tav, tavtest::media(300, 300, 32, 16));
    DocumentSupervisor doc(&job.options, &job.readers, &job.aggregator, &job.rects, &job.media, PrinterFamily::Tav);
    option::JobOptions later;
    later.getDocumentOptions()->setOption(TavGdiOptions::DriverType, TavGdiOptions::DriverVostral);
    job.aggregator.cleanUp();
    doc.updateOptionsManager(&later);
    EXPECT_FALSE(doc.isLegacyDriver());
    EXPECT_FALSE(job.entries(DH).empty());
}

// A later options bundle: the job empties every place and the supervisor
// refills each once, from the new options, as a new document would; the card
// in progress takes the new options and the next card carries a head again.
TEST(DocumentFrame, SecondOptionsBundleRefillsEveryPlaceOnce)
{
    for (const auto family : {PrinterFamily::Tav, PrinterFamily::Kel}) {
        SCOPED_TRACE(family);
        const auto build = [family](DocJob& j) -> std::unique_ptr<AbstractDocumentSupervisor> {
            if (family == PrinterFamily::Kel)
                return std::make_unique<KelDocumentSupervisor>(&j.options, &j.readers, &j.aggregator, &j.rects, &j.media);
            return std::make_unique<DocumentSupervisor>(&j.options, &j.readers, &j.aggregator, &j.rects, &j.media,
                                                        family);
        };
        const auto second = [](DocJob& j) {
            j.card().setOption(TavGdiOptions::DuplexMode, TavGdiOptions::Duplex);
            j.doc().setOption(TavGdiOptions::SendSpoolerSession, 1);
            j.front().setOption(TavGdiOptions::DualDeposit, 1);
        };
        DocJob fresh(family, tavtest::media(600, 600, 1024, 650));
        second(fresh);
        auto reference = build(fresh);

        DocJob job(family, tavtest::media(600, 600, 1024, 650));
        auto doc = build(job);
        DocJob next(family, tavtest::media(600, 600, 1024, 650));
        second(next);
        job.aggregator.clear(DH); // as after a sent card
        job.aggregator.cleanUp();
        doc->updateOptionsManager(&next.options);
        EXPECT_EQ(places(job), places(fresh));
        EXPECT_EQ(doc->getJobOptions(), &next.options);
        EXPECT_EQ(doc->getCardSupervisor()->getCardOptions(), next.options.getCardOptions());
    }
}
