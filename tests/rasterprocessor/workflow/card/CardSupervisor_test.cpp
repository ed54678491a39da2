// Card supervision with hand-filled aggregators: simplex and duplex cards of
// both families, copies with the document head once, entries sent once, the
// card buffer's bound, resource readers and rectangles per face, and cards
// that fail without reaching the sink.
#include "rasterprocessor/option/JobOptions.h"
#include "rasterprocessor/workflow/card/CardSupervisor.h"
#include "rasterprocessor/workflow/face/FaceSupervisor.h"
#include "rasterprocessor/workflow/face/KelFaceSupervisor.h"
#include "support/BitmapFiles.h"
#include "support/FaceFixtures.h"
#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tavprn::processor::raw;
using namespace tavprn::processor::raw::workflow::card;
using namespace tavprn::type;
using option::TavGdiOptions;
using tavtest::CardJob;
using tavtest::esc;
using Items = std::vector<std::string>;

namespace {

constexpr unsigned kW = 32;
constexpr unsigned kH = 16;

struct MainCard : ::testing::Test {
    CardJob job{PrinterFamily::Tav, tavtest::media(300, 300, kW, kH)};
    tavtest::RecordingWriter sink;
    // A white face with some ink: only the colour panel is written.
    std::string rows = tavtest::bmpRows(kW, kH, 24, 1);

    MainCard()
    {
        // Each add takes a place tag, the entry's bytes, a priority and an optional once flag; the
        // two once entries (Once, FtOnce) are expected to leave their places after the first card
        // that is sent, and the document head place DH is expected to go as a whole.
        job.add(DH, esc("Dh"), 100);
        job.add(CH, esc("Ch"), 100);
        job.add(CH, esc("Once"), 60000, true); // the highest priority of its place
        job.add(CT, esc("Ct"), 100);
        job.add(FH, esc("Fh"), 100);
        job.add(FT, esc("Ft"), 100);
        job.add(FT, esc("FtOnce"), 50, true);
        job.add(BH, esc("Bh"), 100);
        job.add(BT, esc("Bt"), 100);
    }

    // Each call builds a fresh supervisor over the same job parts, so a later card sees whatever
    // an earlier card consumed from the aggregator.
    std::unique_ptr<CardSupervisor> card()
    {
        return std::make_unique<CardSupervisor>(&job.card, &job.front, &job.back, &job.aggregator, &job.readers,
                                                &job.rects, &job.media, PrinterFamily::Tav);
    }

    // Passing withPixels false gives newFace a null pixel pointer but still the buffer size; bpp
    // lets a test offer an unusable depth. The tests expect 1 when the card waits for its back
    // face, 2 when the card is sent and 0 when it fails.
    int face(ICardSupervisor& c, unsigned number = 0, bool withPixels = true, int bpp = 24)
    {
        return c.newFace(&sink, nullptr, withPixels ? reinterpret_cast<unsigned char*>(rows.data()) : nullptr,
                         static_cast<unsigned>(rows.size()), kW, kH, bpp, false, number);
    }

    /// The commands and panels of a card, without the invariant commands.
    static Items items(const std::string& bytes)
    {
        // EXPECT rather than ASSERT, so a malformed stream fails the test but the items parsed so
        // far are still compared.
        const tavtest::PrnStream s = tavtest::readTavPrn(bytes);
        EXPECT_TRUE(s.ok()) << s.error;
        Items out;
        for (const std::string& item : tavtest::summary(s))
            if (item.rfind("cmd:P", 0) != 0)
                out.push_back(item);
        return out;
    }
};

} // namespace

TEST_F(MainCard, SimplexCardsCarryTheDocumentHeadOnce)
{
    auto first = card();
    // A simplex card is sent whole in a single write. Within each place entries are ordered by
    // priority: Once (60000) comes before Ch (100), and FtOnce (50) comes after Ft (100).
    EXPECT_EQ(face(*first), 2);
    EXPECT_EQ(first->getCommunicationStatus(), 0);
    ASSERT_EQ(sink.calls(), 1);
    EXPECT_EQ(items(sink.bytes()),
              (Items{"cmd:Dh", "cmd:Once", "cmd:Ch", "cmd:Fh", "bin:y", "cmd:Ft", "cmd:FtOnce", "cmd:Ct"}));
    // The head is gone for good; the entries sent once too, wherever they stood.
    EXPECT_EQ(job.aggregator.taggedRestrictedAggregator(DH), nullptr);
    EXPECT_EQ(job.entries(CH), (Items{esc("Ch")}));
    EXPECT_EQ(job.entries(FT), (Items{esc("Ft")}));
    // The card-head place keeps only the bytes of the Ch entry once Once is removed.
    EXPECT_EQ(job.aggregator.taggedRestrictedAggregator(CH)->getTotalSize(), 4u);

    // The next card of the document.
    sink.clear();
    // The second card, numbered 1, shares the aggregator: no document head and no once entries,
    // only the recurring heads, tails and the panel.
    auto second = card();
    EXPECT_EQ(face(*second, 1), 2);
    EXPECT_EQ(items(sink.bytes()), (Items{"cmd:Ch", "cmd:Fh", "bin:y", "cmd:Ft", "cmd:Ct"}));
}

TEST_F(MainCard, DuplexCardWaitsForItsBackFace)
{
    job.card.setOption(TavGdiOptions::DuplexMode, TavGdiOptions::Duplex);
    auto c = card();
    // In duplex mode the front face returns 1, nothing is written yet, and the supervisor moves on
    // to the back face.
    EXPECT_EQ(face(*c, 0), 1);
    EXPECT_EQ(sink.calls(), 0);
    EXPECT_EQ(c->getCurrentFace(), Back);
    EXPECT_EQ(face(*c, 1), 2);
    // The back head, back panel and back tail sit between the front tail and the card tail; the
    // current face then returns to Front for the next card.
    EXPECT_EQ(items(sink.bytes()), (Items{"cmd:Dh", "cmd:Once", "cmd:Ch", "cmd:Fh", "bin:y", "cmd:Ft", "cmd:FtOnce",
                                          "cmd:Bh", "bin:y", "cmd:Bt", "cmd:Ct"}));
    EXPECT_EQ(c->getCurrentFace(), Front);

    // A back face without pixels sends the front face alone.
    sink.clear();
    auto alone = card();
    EXPECT_EQ(face(*alone, 2), 1);
    // The null pixel pointer still completes the card (2), but the back place entries Bh and Bt
    // are not sent.
    EXPECT_EQ(face(*alone, 3, false), 2);
    EXPECT_EQ(items(sink.bytes()), (Items{"cmd:Ch", "cmd:Fh", "bin:y", "cmd:Ft", "cmd:Ct"}));
}

TEST_F(MainCard, CopiesBeginWithTheCardHead)
{
    auto c = card();
    c->setCopyCount(3);
    EXPECT_EQ(c->getCopyCount(), 3);
    EXPECT_EQ(face(*c), 2);
    // Three copies give three writes. The first is the document head followed by the same bytes as
    // each later copy, and each copy's first item is the Once entry.
    ASSERT_EQ(sink.pieces().size(), 3u);
    EXPECT_EQ(sink.pieces()[0], esc("Dh") + sink.pieces()[1]);
    EXPECT_EQ(sink.pieces()[1], sink.pieces()[2]);
    EXPECT_EQ(items(sink.pieces()[1]).front(), "cmd:Once");

    // Zero and negative copy counts are read back as 1.
    for (int count : {0, -3}) {
        c->setCopyCount(count);
        EXPECT_EQ(c->getCopyCount(), 1) << count;
    }
    c->setPrintingMode(30);
    // After setting 30, setting 31 leaves the mode at 30.
    c->setPrintingMode(31);
    EXPECT_EQ(c->getPrintingMode(), 30);
}

TEST_F(MainCard, FailedCardsReachNothing)
{
    // Nothing is consumed when a card fails: DH still exists and CH still holds both Ch and Once.
    const auto unchanged = [this] {
        EXPECT_NE(job.aggregator.taggedRestrictedAggregator(DH), nullptr);
        EXPECT_EQ(job.entries(CH).size(), 2u); // the once entry stays for the card that will be sent
    };
    // A sink still busy after three more tries, one that refuses (a buffer too
    // small answers 1), one that takes a byte less: the flush's answer.
    const struct {
        const char* what;
        int answer;
        int times;
        unsigned shortBy;
        int status;
        // answer and times set what the sink returns and for how many calls; shortBy makes it
        // report that many bytes fewer than given; status and calls are the expected communication
        // status and number of writes. For example, busy answers 63 four times, giving four calls
        // (one plus three retries) and status 63; short takes one call and yields status 61.
        int calls;
    } sinks[] = {{"busy", 63, 4, 0, 63, 4}, {"refused", 1, 1, 0, 1, 1}, {"short", 0, 0, 1, 61, 1}};
    for (const auto& k : sinks) {
        SCOPED_TRACE(k.what);
        sink.clear();
        sink.answerNext(k.answer, k.times);
        sink.reportShortBy(k.shortBy);
        auto c = card();
        EXPECT_EQ(face(*c), 0);
        EXPECT_EQ(c->getCommunicationStatus(), k.status);
        EXPECT_EQ(sink.calls(), k.calls);
        // After a failed flush the card buffer is left empty.
        EXPECT_EQ(c->getWriter()->getFilledBufferSize(), 0u);
        unchanged();
    }
    // Reset, so every later write is reported in full.
    sink.reportShortBy(0);

    // A face that cannot be processed: nothing sent, status untouched.
    sink.clear();
    auto badFace = card();
    // An 8-bit face makes newFace return 0 before any write, and the communication status stays 0.
    EXPECT_EQ(face(*badFace, 0, true, 8), 0);
    EXPECT_EQ(badFace->getCommunicationStatus(), 0);
    EXPECT_EQ(sink.calls(), 0);

    // A place without entries: "error aggregate", nothing written.
    {
        // Only CH, CT and FH are filled here; with the other places empty the card fails with
        // status 61, the same status as a short write, and nothing is written.
        CardJob empty(PrinterFamily::Tav, job.media);
        empty.add(CH, esc("Ch"), 1);
        empty.add(CT, esc("Ct"), 1);
        empty.add(FH, esc("Fh"), 1);
        CardSupervisor c(&empty.card, &empty.front, &empty.back, &empty.aggregator, &empty.readers, &empty.rects,
                         &empty.media, PrinterFamily::Tav);
        EXPECT_EQ(face(c), 0);
        EXPECT_EQ(c.getCommunicationStatus(), 61);
        EXPECT_EQ(sink.calls(), 0);
    }

    // Busy three times, then taken: one card.
    sink.clear();
    // Three busy answers stay within the retry budget: four calls, a single written piece and a
    // sent card.
    sink.answerNext(63, 3);
    auto c = card();
    EXPECT_EQ(face(*c), 2);
    EXPECT_EQ(sink.calls(), 4);
    EXPECT_EQ(sink.pieces().size(), 1u);
}

TEST_F(MainCard, BufferBoundPerFamily)
{
    const struct {
        bool kel;
        bool cardOptions;
        int duplex;
        bool faceOptions;
        unsigned bound;
    } cases[] = {
        {false, true, 0, false, 2806256},  {false, true, 6, false, 5612512}, {false, false, 0, false, 5612512},
        {true, true, 0, false, 3993600 + 8192}, {true, true, 0, true, 15974400 + 8192},
        {true, true, 6, true, 2 * (15974400 + 8192)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bound));
        CardJob parts(c.kel ? PrinterFamily::Kel : PrinterFamily::Tav, tavtest::media(300, 300, kW, kH));
        parts.card.setOption(TavGdiOptions::DuplexMode, c.duplex);
        option::GDataOptions face;
        face.setOption(TavGdiOptions::ResolutionX, 600);
        face.setOption(TavGdiOptions::ResolutionY, 600);
        face.setOption(TavGdiOptions::CardWidth, 1024);
        face.setOption(TavGdiOptions::CardHeight, 650);
        // The null case shows how the bound is computed when the supervisor has no card options.
        option::IGDataOptions* card = c.cardOptions ? &parts.card : nullptr;
        std::unique_ptr<AbstractCardSupervisor> s;
        if (c.kel)
            s = std::make_unique<KelCardSupervisor>(card, &parts.front, &parts.back, &parts.aggregator, &parts.readers,
                                                    &parts.rects, &parts.media);
        else
            s = std::make_unique<CardSupervisor>(card, &parts.front, &parts.back, &parts.aggregator, &parts.readers,
                                                 &parts.rects, &parts.media, PrinterFamily::Tav);
        EXPECT_EQ(s->ComputeBufferSizeUpperBound(c.faceOptions ? &face : nullptr), c.bound);
    }
}

TEST_F(MainCard, FacesGetTheirReadersRectanglesAndCommands)
{
    // Every slot is set before the cases, so each expected reader is whatever get returns for that
    // slot.
    for (int slot = 0; slot < input::ResourceReaders::kSlots; ++slot)
        job.readers.set(nullptr, static_cast<input::ResourceReaders::ResourceType>(slot), input::IResourceReader::Bundle);
    const auto reader = [this](int type) {
        return job.readers.get(static_cast<input::ResourceReaders::ResourceType>(type));
    };
    using workflow::face::FaceResourceReader;
    const struct {
        int mode;
        CardFace face;
        // Front uses even slots and back uses odd ones. Mode 30 moves kind 0 from slot 0/1 to slot
        // 4/5 and leaves kind 1 without a reader; kinds 2 to 5 do not depend on the mode.
        int slots[6]; // by face resource kind 0 to 5; -1 not set
    } cases[] = {
        {29, Front, {0, 8, 2, 10, 6, 12}},
        {30, Front, {4, -1, 2, 10, 6, 12}},
        {29, Back, {1, 9, 3, 11, 7, 13}},
        {30, Back, {5, -1, 3, 11, 7, 13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.face == Front ? " front" : " back"));
        auto s = card();
        s->setPrintingMode(c.mode);
        s->setResourcesReaders(c.face);
        workflow::face::AbstractFaceSupervisor* f = c.face == Front ? s->getFrontFace() : s->getBackFace();
        for (int kind = 0; kind < FaceResourceReader::kKinds; ++kind)
            EXPECT_EQ(f->getResourceReader(kind), c.slots[kind] < 0 ? nullptr : reader(c.slots[kind])) << kind;
    }

    // Rectangles and face commands go to the current face (the document
    // supervisor makes the card's lists anew for every card).
    job.rects.create(nullptr);
    job.card.setOption(TavGdiOptions::DuplexMode, TavGdiOptions::Duplex);
    // Black composite region printing on the back face is what disables the back rectangles.
    job.back.setOption(TavGdiOptions::RegionPrintingMode, TavGdiOptions::BlackComposite);
    {
        auto s = card();
        EXPECT_FALSE(s->areFrontRectanglesDisabled());
        EXPECT_TRUE(s->areBackRectanglesDisabled());
        const std::string command = esc("Mine");
        // The current face is still Front, so this rectangle goes to the front list and the
        // command to FH.
        EXPECT_TRUE(s->addRectangle(new graphic::rectangle::GRect(1, 2, 3, 4)));
        EXPECT_TRUE(s->addCommandBuffer(reinterpret_cast<unsigned char*>(const_cast<char*>(command.data())),
                                        static_cast<int>(command.size()), 5));
        EXPECT_EQ(face(*s), 1);
        // After the front face returns 1 the current face is Back. The rectangle is dropped, yet
        // addRectangle still returns true, and the command lands in BH.
        EXPECT_TRUE(s->addRectangle(new graphic::rectangle::GRect(5, 6, 7, 8))); // dropped: black composite
        EXPECT_TRUE(s->addCommandBuffer(reinterpret_cast<unsigned char*>(const_cast<char*>(command.data())),
                                        static_cast<int>(command.size()), 5));
        ASSERT_NE(job.rects.get(true)->head(), nullptr);
        // The stored rectangle reports right 2, which is the constructor's second argument.
        EXPECT_EQ(job.rects.get(true)->head()->rect->right, 2u);
        EXPECT_EQ(job.rects.get(false)->head(), nullptr);
        EXPECT_EQ(job.entries(FH).back(), command);
        EXPECT_EQ(job.entries(BH).back(), command);
    }
    // The card's rectangle lists go with the card supervisor.
    EXPECT_EQ(job.rects.get(true), nullptr);
    EXPECT_EQ(job.rects.get(false), nullptr);
    auto late = card();
    EXPECT_FALSE(late->addRectangle(new graphic::rectangle::GRect(1, 2, 3, 4)));

    // New job options: card options replaced, faces' too; none: nothing changes.
    option::JobOptions next;
    // A null manager keeps the current card options; a JobOptions replaces the card options and
    // both faces' options with its own.
    late->updateOptionsManager(nullptr);
    EXPECT_EQ(late->getCardOptions(), &job.card);
    late->updateOptionsManager(&next);
    EXPECT_EQ(late->getCardOptions(), next.getCardOptions());
    EXPECT_EQ(late->getFrontFace()->getOptions(), next.getFrontFaceOptions());
    EXPECT_EQ(late->getBackFace()->getOptions(), next.getBackFaceOptions());
}

TEST(KelCard, WholeSecondFamilyCard)
{
    // The faces are 600 dpi at 1024×650, and the writer's buffer equals the Kel single-face bound
    // from BufferBoundPerFamily.
    CardJob job(PrinterFamily::Kel, tavtest::media(600, 600, 1024, 650));
    for (auto* face : {&job.front, &job.back}) {
        face->setOption(TavGdiOptions::ResolutionX, 600);
        face->setOption(TavGdiOptions::ResolutionY, 600);
        face->setOption(TavGdiOptions::CardWidth, 1024);
        face->setOption(TavGdiOptions::CardHeight, 650);
    }
    job.add(DH, "D,DOC_BEGIN\n", 100);
    job.add(CH, "D,CARD_BEGIN\n", 100);
    job.add(FH, "D,FACE_BEGIN\n", 100);
    job.add(FT, "D,FACE_END\n", 100);
    job.add(CT, "D,CARD_END\n", 100);
    KelCardSupervisor card(&job.card, &job.front, &job.back, &job.aggregator, &job.readers, &job.rects, &job.media);
    EXPECT_EQ(card.getWriter()->getBufferSize(), 15974400u + 8192);
    // The bitmap is twice the card width and height. The expected stream has text lines for the
    // places and four binary blocks (pre, y, m, c) between the face head and face tail.
    std::string rows = tavtest::bmpRows(2048, 1300, 24, 2);
    tavtest::RecordingWriter sink;
    EXPECT_EQ(card.newFace(&sink, nullptr, reinterpret_cast<unsigned char*>(rows.data()), static_cast<unsigned>(rows.size()),
                           2048, 1300, 24, false, 0),
              2);
    const tavtest::PrnStream s = tavtest::readKelPrn(sink.bytes());
    ASSERT_TRUE(s.ok()) << s.error;
    EXPECT_EQ(tavtest::summary(s), (Items{"line:DOC_BEGIN", "line:CARD_BEGIN", "line:FACE_BEGIN", "block:pre", "block:y",
                                          "block:m", "block:c", "line:FACE_END", "line:CARD_END"}));
}

TEST(KelCard, CardWhosePanelsCannotBeSentReachesNothing)
{
    // Any card but the 600-dpi one: every panel's builder fails, so the card does.
    CardJob job(PrinterFamily::Kel, tavtest::media(300, 300, kW, kH));
    for (auto tag : {DH, CH, FH, FT, CT})
        job.add(tag, "D,PLACE\n", 100);
    KelCardSupervisor card(&job.card, &job.front, &job.back, &job.aggregator, &job.readers, &job.rects, &job.media);
    std::string rows = tavtest::bmpRows(kW, kH, 24, 2);
    tavtest::RecordingWriter sink;
    EXPECT_EQ(card.newFace(&sink, nullptr, reinterpret_cast<unsigned char*>(rows.data()), static_cast<unsigned>(rows.size()),
                           kW, kH, 24, false, 0),
              0);
    EXPECT_EQ(card.getCommunicationStatus(), 61);
    EXPECT_EQ(sink.calls(), 0);
    EXPECT_EQ(job.entries(DH), (Items{"D,PLACE\n"}));
}
