// Whole jobs through the raster processor: bundles in the print session's
// order, the PRN out, read back item by item.
#include "rasterprocessor/processor/RawProcessor.h"

#include "rasterprocessor/input/BundleResourceReader.h"
#include "rasterprocessor/input/FileResourceReader.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/processor/JobLock.h"
#include "rasterprocessor/workflow/document/AbstractDocumentSupervisor.h"
#include "support/FaceFixtures.h"
#include "support/IccProfiles.h"
#include "support/JobRun.h"
#include "support/PrivateRoot.h"
#include "support/PrnStream.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_prn.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <regex>
#include <thread>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace RawProcessor_test {

namespace {

using tavprn::bundle::Bundle;
using tavprn::bundle::BufferBundleEncoder;
using tavprn::processor::IJobProcessor;
using tavprn::processor::JobProcessorFactory;
using tavprn::processor::raw::JobLock;
using tavprn::processor::raw::PrinterFamily;
using tavprn::processor::raw::RawProcessor;
using tavprn::processor::raw::input::ResourceReaders;
using tavprn::processor::raw::workflow::document::AbstractDocumentSupervisor;
using tavtest::BundlePtr;
using tavtest::JobInput;

// The factory returns the interface type; the cast relies on the Raw type building a RawProcessor.
// The caller owns the job, and destroying it ends the job, so tests read the sink only after
// `reset`.
std::unique_ptr<RawProcessor> newJob(PrinterFamily::PrinterFamilyName family)
{
    return std::unique_ptr<RawProcessor>(
        static_cast<RawProcessor*>(JobProcessorFactory::build(JobProcessorFactory::Raw, family)));
}

AbstractDocumentSupervisor* documentOf(const RawProcessor& job)
{
    // Null while no options have made a supervisor, or when the supervisor is of another type.
    return dynamic_cast<AbstractDocumentSupervisor*>(job.getDocumentSupervisor());
}

/// The calendar time in "Ppws" commands, which differs between runs.
std::string withoutClock(const std::string& prn)
{
    // Digits after "Ppws;" become "T", so two runs of one job compare equal; for example
    // "Ppws;12345" becomes "Ppws;T".
    return std::regex_replace(prn, std::regex("Ppws;[0-9]+"), "Ppws;T");
}

std::vector<std::string> tavSummary(const std::string& prn)
{
    const tavtest::PrnStream stream = tavtest::readTavPrn(prn);
    // EXPECT rather than ASSERT, so the summary of what was read is still returned on a parse
    // error.
    EXPECT_TRUE(stream.ok()) << stream.error;
    return tavtest::summary(stream);
}

std::vector<std::string> kelLines(const std::string& prn)
{
    const tavtest::PrnStream stream = tavtest::readKelPrn(prn);
    EXPECT_TRUE(stream.ok()) << stream.error;
    std::vector<std::string> lines;
    // Only the text lines are kept; binary blocks are left out.
    for (const tavtest::PrnItem& item : stream.of(tavtest::PrnItem::Kind::Line))
        lines.push_back(item.bytes);
    return lines;
}

long countOf(const std::vector<std::string>& items, const std::string& item)
{
    return std::count(items.begin(), items.end(), item);
}

JobInput tavCard(bool duplex = false)
{
    JobInput in;
    // The front comes from seed 1 at 1016 x 648. Duplex adds the Duplex option and a back from
    // seed 2.
    in.front = tavtest::colorFace(1016, 648, 1);
    if (duplex) {
        in.options = {{"Duplex", "HORIZONTAL"}};
        in.back = tavtest::colorFace(1016, 648, 2);
    }
    return in;
}

/// A main-family card of a small custom form (120 x 80 dots), quick to print.
JobInput smallCard(uint32_t seed, bool duplex = false)
{
    JobInput in;
    in.options = {{"PaperSize", "CRCUSTOM"}, {"IFormCustomWidth", "120"}, {"IFormCustomHeight", "80"}};
    in.front = tavtest::colorFace(120, 80, seed);
    if (duplex) {
        in.options.push_back({"Duplex", "HORIZONTAL"});
        in.back = tavtest::colorFace(120, 80, seed + 1);
    }
    return in;
}

// ---- Factory and refusals ----

TEST(JobProcessorFactory, BuildsTheRawProcessorOnly)
{
    // Only the Raw type builds a job; type 1 gives null.
    EXPECT_EQ(JobProcessorFactory::build(static_cast<JobProcessorFactory::PrintJobProcessorType>(1), PrinterFamily::Tav),
              nullptr);
    for (auto family : {PrinterFamily::Tav, PrinterFamily::Kel}) {
        auto job = newJob(family);
        ASSERT_TRUE(job);
        // Each family gives a job that reports that family.
        EXPECT_EQ(job->getFamily(), family);
    }
}

TEST(RawProcessor, RefusesMissingAndMistypedBundles)
{
    auto job = newJob(PrinterFamily::Tav);
    tavtest::RecordingWriter sink;
    ASSERT_EQ(job->initialize(&sink), 0);
    const BundlePtr options = tavtest::optionsBundle({});
    const BundlePtr bitmap = tavtest::colorFace(4, 4, 1);
    // A bundle with no bytes at all, borrowed so it frees nothing.
    Bundle undefined(nullptr, 0, Bundle::Borrowed);
    using Setter = int (IJobProcessor::*)(Bundle*);
    const struct {
        const char* name;
        Setter set;
        Bundle* wrong;
    } cases[] = {
        {"setBitmap", &IJobProcessor::setBitmap, options.get()},
        {"setOverlay", &IJobProcessor::setOverlay, bitmap.get()},
        {"setBlack", &IJobProcessor::setBlack, bitmap.get()},
        {"setSilver", &IJobProcessor::setSilver, bitmap.get()},
        {"setUv", &IJobProcessor::setUv, bitmap.get()},
        {"setColorProfile", &IJobProcessor::setColorProfile, bitmap.get()},
        {"setPublicDevMode", &IJobProcessor::setPublicDevMode, bitmap.get()},
        {"setOptions", &IJobProcessor::setOptions, bitmap.get()},
        {"addMagneticData", &IJobProcessor::addMagneticData, bitmap.get()},
        {"addPassthroughData", &IJobProcessor::addPassthroughData, bitmap.get()},
        {"addTextRectangle", &IJobProcessor::addTextRectangle, bitmap.get()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each setter answers 1 to a null bundle, to a bundle of another type, and to an empty
        // one.
        EXPECT_EQ((job.get()->*c.set)(nullptr), 1);
        EXPECT_EQ((job.get()->*c.set)(c.wrong), 1);
        EXPECT_EQ((job.get()->*c.set)(&undefined), 1);
    }
    // No options were ever accepted, so no supervisor exists and the sink is never written, not
    // even when the job is destroyed.
    EXPECT_EQ(job->setDefaultOptions(nullptr), 1);
    EXPECT_EQ(job->getDocumentSupervisor(), nullptr);
    job.reset();
    EXPECT_EQ(sink.calls(), 0);
}

TEST(RawProcessor, FailsFacesCleanly)
{
    // Without options: no supervisor, and nothing written at the end.
    auto job = newJob(PrinterFamily::Tav);
    tavtest::RecordingWriter sink;
    ASSERT_EQ(job->initialize(&sink), 0);
    // 61 without a bitmap, and 61 again with a bitmap but no options yet.
    EXPECT_EQ(job->processNewFace(), 61); // no bitmap yet
    const BundlePtr face = tavtest::colorFace(1016, 648, 1);
    ASSERT_EQ(job->setBitmap(face.get()), 0);
    EXPECT_EQ(job->processNewFace(), 61);
    const BundlePtr magnetic = tavtest::bundleOf(BufferBundleEncoder::MagneticData, "1ABC");
    // Magnetic data and text rectangles are refused with 1 while no options exist.
    EXPECT_EQ(job->addMagneticData(magnetic.get()), 1);
    const BundlePtr rectangle = tavtest::bundleOf(BufferBundleEncoder::TextRectangle, std::string(20, '\0'));
    EXPECT_EQ(job->addTextRectangle(rectangle.get()), 1);

    // A bitmap payload of exactly its 12-byte header.
    const BundlePtr options = tavtest::optionsBundle({});
    ASSERT_EQ(job->setOptions(options.get()), 0);
    // Twelve bytes of 0x01: a header and no pixels, which the face refuses with 61.
    const BundlePtr empty = tavtest::bundleOf(BufferBundleEncoder::ColorBitmap, std::string(12, '\x01'));
    ASSERT_EQ(empty->getSize(), 12u);
    ASSERT_EQ(job->setBitmap(empty.get()), 0);
    EXPECT_EQ(job->processNewFace(), 61);
    job.reset();
    // The job had options yet wrote nothing, since no face succeeded.
    EXPECT_EQ(sink.calls(), 0);

    // No sink: the options still convert, the face fails inside the card and
    // the job ends without writing anything.
    auto blind = newJob(PrinterFamily::Tav);
    // Initializing without a sink answers 1, but the job still takes options and a bitmap.
    EXPECT_EQ(blind->initialize(nullptr), 1);
    ASSERT_EQ(blind->setOptions(options.get()), 0);
    ASSERT_EQ(blind->setBitmap(face.get()), 0);
    EXPECT_NE(blind->processNewFace(), 0);

    // An unknown family converts nothing and writes nothing.
    JobInput in = tavCard();
    // Family 7 is none of the known families: the options fail and no PRN comes out.
    const tavtest::JobOutput out = tavtest::runJob(static_cast<PrinterFamily::PrinterFamilyName>(7), in);
    EXPECT_EQ(out.options, 1);
    EXPECT_TRUE(out.prn.empty());
}

// ---- Main family ----

TEST(RawProcessor, EmptyOptionsGiveTheDocumentFramingAroundThePanels)
{
    const tavtest::JobOutput out = tavtest::runJob(PrinterFamily::Tav, tavCard());
    ASSERT_EQ(out.options, 0);
    EXPECT_EQ(out.faces, std::vector<int>{0});
    std::vector<std::string> items = tavSummary(withoutClock(out.prn));
    // The front panels, between the face's commands and its tail.
    const auto panels = std::find(items.begin(), items.end(), "cmd:Pl;f;=;10") + 1;
    const auto tail = std::find(items.begin(), items.end(), "cmd:Psync;10;1");
    ASSERT_LT(panels, tail);
    EXPECT_NE(std::find(panels, tail, "bin:y"), tail);
    items.erase(panels, tail);
    const std::vector<std::string> expected = {
        "cmd:Psync;1;0", "tag:<HEADER>", "cmd:Psmgr;1", "cmd:Ppws;T", "cmd:Pcla;1", "cmd:Psid;2", "cmd:Ppmode;0",
        "cmd:Pr;0;t", "cmd:Pwres;300;300;0", "cmd:Psk;10", "cmd:Piqla;a;d", "cmd:Peoic;k;D", "cmd:Psync;2",
        "tag:</HEADER>", "cmd:Psync;12;1", "tag:<OPTION Dpi=300x300>", "cmd:Psync;13;0", "tag:</OPTION>",
        "cmd:Psync;3;1", "tag:<DOC Duplex=0>", "cmd:Psync;3;0",
        // card head, front-face head
        "cmd:Psync;5;1", "tag:<CARD>", "cmd:Psync;5;0", "cmd:Ss", "cmd:Mr;s", "cmd:Psync;9;1", "tag:<FACE>",
        "cmd:Psync;9;0", "cmd:Sr", "cmd:Pc;a;=;10", "cmd:Pl;a;=;10", "cmd:Pc;k;=;10", "cmd:Pc;o;=;10",
        "cmd:Pc;l;=;10", "cmd:Pc;f;=;10", "cmd:Pl;f;=;10",
        // face tail, card tail, document tail
        "cmd:Psync;10;1", "tag:</FACE>", "cmd:Psync;10;0", "cmd:Se", "cmd:Psync;6;1", "tag:</CARD>", "cmd:Psync;6;0",
        "cmd:Psync;4;1", "tag:</DOC>", "cmd:Psync;4;0", "cmd:Pcla;0", "cmd:Psid;0", "cmd:Psync;11;1", "tag:<END>",
        "cmd:Psync;11;0"};
    // Compared with the clock masked, as "cmd:Ppws;T".
    EXPECT_EQ(items, expected);
}

TEST(RawProcessor, DuplexMainCardCarriesBothFacesInOneCard)
{
    const tavtest::JobOutput out = tavtest::runJob(PrinterFamily::Tav, tavCard(true));
    ASSERT_EQ(out.options, 0);
    EXPECT_EQ(out.faces, (std::vector<int>{0, 0}));
    const std::vector<std::string> items = tavSummary(out.prn);
    // One document holding one card with both faces.
    EXPECT_EQ(countOf(items, "tag:<DOC Duplex=1>"), 1);
    EXPECT_EQ(countOf(items, "tag:<CARD>"), 1);
    EXPECT_EQ(countOf(items, "tag:<FACE>"), 2);
    const auto front = std::find(items.begin(), items.end(), "cmd:Sr");
    const auto back = std::find(items.begin(), items.end(), "cmd:Sv");
    ASSERT_NE(back, items.end());
    // The front face's "Sr" comes before the back face's "Sv".
    EXPECT_LT(front, back);
    EXPECT_EQ(items.back(), "cmd:Psync;11;0");
}

TEST(RawProcessor, FirstFaceOfADuplexCardWritesNothingYet)
{
    auto job = newJob(PrinterFamily::Tav);
    tavtest::RecordingWriter sink;
    ASSERT_EQ(job->initialize(&sink), 0);
    const JobInput in = smallCard(1, true);
    const auto options = tavtest::optionsBundle(in.options);
    ASSERT_EQ(job->setOptions(options.get()), 0);
    ASSERT_EQ(job->setBitmap(in.front.get()), 0);
    // The front of a duplex card is held until its back arrives: the call answers 0 and nothing is
    // written yet.
    EXPECT_EQ(job->processNewFace(), 0);
    EXPECT_EQ(sink.calls(), 0);
}

TEST(RawProcessor, SecondOptionsBundleReplacesTheCommandsAndKeepsTheSupervisor)
{
    auto job = newJob(PrinterFamily::Tav);
    tavtest::RecordingWriter sink;
    ASSERT_EQ(job->initialize(&sink), 0);
    // (The card in progress keeps the buffer sized by the first options: both are duplex.)
    const JobInput in = smallCard(1, true);
    // The first options add a spooler setting and a text region that the second options lack, so
    // anything the first ones leave behind would show.
    tavtest::OptionPairs pairs = in.options;
    pairs.push_back({"IGSendSpoolerSession", "OFF"});
    pairs.push_back({"IFTextRegion", "10x10x50x50"});
    const auto first = tavtest::optionsBundle(pairs);
    ASSERT_EQ(job->setOptions(first.get()), 0);
    AbstractDocumentSupervisor* document = documentOf(*job);
    ASSERT_NE(document, nullptr);
    // The text region gave a rectangle list with a head.
    ASSERT_NE(job->getRectangleManager().get(true)->head(), nullptr);
    // A passthrough command of the first options' time is dropped with them.
    const BundlePtr passthrough = tavtest::bundleOf(BufferBundleEncoder::PassthroughData, "\x1B" "Old\r");
    ASSERT_EQ(job->addPassthroughData(passthrough.get()), 0);

    const auto second = tavtest::optionsBundle(in.options);
    ASSERT_EQ(job->setOptions(second.get()), 0);
    // The supervisor is the same object, and its copy count is 1.
    EXPECT_EQ(documentOf(*job), document);
    EXPECT_EQ(document->getCopyCount(), 1);
    // The first options' text region went with them.
    ASSERT_NE(job->getRectangleManager().get(true), nullptr);
    // The list still exists but has been emptied.
    EXPECT_EQ(job->getRectangleManager().get(true)->head(), nullptr);

    // Front then back: both faces of the duplex card.
    for (const BundlePtr& face : {in.front, in.back}) {
        ASSERT_EQ(job->setBitmap(face.get()), 0);
        ASSERT_EQ(job->processNewFace(), 0);
    }
    job.reset();
    const std::vector<std::string> items = tavSummary(sink.bytes());
    EXPECT_EQ(countOf(items, "cmd:Psid;2"), 1); // the second options' default, once
    // The framing was written once, not once per options bundle.
    EXPECT_EQ(countOf(items, "cmd:Pcla;1"), 1);
    EXPECT_EQ(countOf(items, "tag:<DOC Duplex=1>"), 1);
    EXPECT_EQ(countOf(items, "cmd:Old"), 0);
}

TEST(RawProcessor, SecondPublicDevModeMakesLaterSettingsIgnored)
{
    auto job = newJob(PrinterFamily::Tav);
    tavtest::RecordingWriter sink;
    ASSERT_EQ(job->initialize(&sink), 0);
    const BundlePtr devMode = tavtest::bundleOf(BufferBundleEncoder::PublicDevMode, "devmode");
    ASSERT_EQ(job->setPublicDevMode(devMode.get()), 0);
    ASSERT_NE(job->getPublicDevMode(), nullptr);
    // The job keeps a copy of its own rather than the given bundle.
    EXPECT_NE(job->getPublicDevMode(), devMode.get()); // a copy of its own
    EXPECT_FALSE(job->isPublicDevModeSetTwice());
    ASSERT_EQ(job->setPublicDevMode(devMode.get()), 0);
    // Only the second call raises the flag.
    EXPECT_TRUE(job->isPublicDevModeSetTwice());

    // Answered 0 without looking at the bundle, even a missing one.
    EXPECT_EQ(job->setOptions(nullptr), 0);
    const auto options = tavtest::optionsBundle({});
    EXPECT_EQ(job->setOptions(options.get()), 0);
    EXPECT_EQ(job->getDocumentSupervisor(), nullptr);
    // Once the flag is set, these setters answer 0 even to null.
    for (auto set : {&IJobProcessor::setOverlay, &IJobProcessor::setBlack, &IJobProcessor::setSilver,
                     &IJobProcessor::setColorProfile})
        EXPECT_EQ((job.get()->*set)(nullptr), 0);
    // Not the UV image.
    EXPECT_EQ(job->setUv(nullptr), 1);
    const BundlePtr uv(tavtest::bitmapBundle(BufferBundleEncoder::UvBitmap, 4, 4, 1, std::string(64, '\0')));
    EXPECT_EQ(job->setUv(uv.get()), 0);
    job.reset();
    // Nothing is written while there is no supervisor.
    EXPECT_EQ(sink.calls(), 0);
}

TEST(RawProcessor, MagneticTracksAreCutTo255BytesAndRefusedTracksReported)
{
    auto job = newJob(PrinterFamily::Tav);
    tavtest::RecordingWriter sink;
    ASSERT_EQ(job->initialize(&sink), 0);
    JobInput in = smallCard(1);
    in.options.push_back({"GMagT1Encoding", "ISO1"});
    const auto options = tavtest::optionsBundle(in.options);
    ASSERT_EQ(job->setOptions(options.get()), 0);
    // The first byte is the track number: track 1 with 300 bytes of 'A', which the output cuts to
    // 255.
    const BundlePtr track = tavtest::bundleOf(BufferBundleEncoder::MagneticData, "1" + std::string(300, 'A'));
    EXPECT_EQ(job->addMagneticData(track.get()), 0);
    // Tracks the supervisor refuses: no such track, no data.
    EXPECT_EQ(job->addMagneticData(tavtest::bundleOf(BufferBundleEncoder::MagneticData, "4ABC").get()), 1);
    EXPECT_EQ(job->addMagneticData(tavtest::bundleOf(BufferBundleEncoder::MagneticData, "2").get()), 1);
    ASSERT_EQ(job->setBitmap(in.front.get()), 0);
    ASSERT_EQ(job->processNewFace(), 0);
    job.reset();
    const std::vector<std::string> commands = tavtest::readTavPrn(sink.bytes()).commands();
    // "Dm;1;" followed by exactly 255 'A's, appearing once.
    EXPECT_EQ(countOf(commands, "Dm;1;" + std::string(255, 'A')), 1);
    EXPECT_TRUE(tavtest::readTavPrn(sink.bytes()).ok());
}

TEST(RawProcessor, PassthroughCommandsGoOnceToTheFrontHeadUnframed)
{
    auto job = newJob(PrinterFamily::Tav);
    tavtest::RecordingWriter sink;
    ASSERT_EQ(job->initialize(&sink), 0);
    JobInput in = smallCard(1);
    in.options.push_back({"GMagT1Encoding", "ISO1"});
    const auto options = tavtest::optionsBundle(in.options);
    ASSERT_EQ(job->setOptions(options.get()), 0);
    // An empty passthrough bundle is refused.
    EXPECT_EQ(job->addPassthroughData(tavtest::bundleOf(BufferBundleEncoder::PassthroughData, "").get()), 1);
    // ESC "Xpass" CR, summarised as "cmd:Xpass".
    const BundlePtr passthrough = tavtest::bundleOf(BufferBundleEncoder::PassthroughData, "\x1B" "Xpass\r");
    ASSERT_EQ(job->addPassthroughData(passthrough.get()), 0);
    const BundlePtr track = tavtest::bundleOf(BufferBundleEncoder::MagneticData, "1ABC");
    ASSERT_EQ(job->addMagneticData(track.get()), 0);
    // Two cards from the same front bitmap; the passthrough command must appear only on the first.
    for (int card = 0; card < 2; ++card) {
        ASSERT_EQ(job->setBitmap(in.front.get()), 0);
        ASSERT_EQ(job->processNewFace(), 0);
    }
    job.reset();
    const std::vector<std::string> items = tavSummary(sink.bytes()); // the magnetic block whole
    EXPECT_EQ(countOf(items, "tag:<CARD>"), 2);
    ASSERT_EQ(countOf(items, "cmd:Xpass"), 1);
    // After the face's own commands, before the magnetic block and the panels.
    const auto at = std::find(items.begin(), items.end(), "cmd:Xpass");
    // Right after the face's own commands and right before "Psync;7;1", which opens the magnetic
    // block here.
    EXPECT_EQ(*(at - 1), "cmd:Pl;f;=;10");
    EXPECT_EQ(*(at + 1), "cmd:Psync;7;1");
    EXPECT_LT(at, std::find(items.begin(), items.end(), "bin:y"));
}

TEST(RawProcessor, TextRectanglesAreClampedMergedByBandAndHandedToTheCard)
{
    auto job = newJob(PrinterFamily::Tav);
    tavtest::RecordingWriter sink;
    ASSERT_EQ(job->initialize(&sink), 0);
    const auto options = tavtest::optionsBundle({});
    ASSERT_EQ(job->setOptions(options.get()), 0);
    // Each rectangle is five 32-bit fields (left, top, right, bottom, band id) written with
    // putU32, making 20 bytes a record.
    const auto records = [](std::vector<std::array<int32_t, 5>> rows) {
        std::string bytes;
        for (const auto& row : rows)
            for (int32_t v : row) {
                unsigned char field[4];
                tavprn::bundle::putU32(field, static_cast<uint32_t>(v));
                bytes.append(reinterpret_cast<const char*>(field), 4);
            }
        return tavtest::bundleOf(BufferBundleEncoder::TextRectangle, bytes);
    };
    // 30 bytes is not a whole number of 20-byte records, so the bundle is refused with 1.
    EXPECT_EQ(job->addTextRectangle(tavtest::bundleOf(BufferBundleEncoder::TextRectangle, std::string(30, '\0')).get()), 1);
    // Negative values clamp to 0. The first two records touch at row 80 with the same left and
    // right, so they become {0, 50, 400, 120} with band 1. {100, -7, 300, 20} becomes {100, 0,
    // 300, 20}.
    EXPECT_EQ(job->addTextRectangle(records({{-5, 50, 400, 80, 0}, {-5, 80, 400, 120, 1}, {0, 130, 400, 150, 2},
                                              {100, -7, 300, 20, 0}})
                                        .get()),
              0);
    // Read back through the document supervisor, which the job handed the rectangles to.
    const auto* list = documentOf(*job)->getCardRectangles()->get(true);
    ASSERT_NE(list, nullptr);
    // Copied as longs in list order, from the head.
    std::vector<std::array<long, 5>> kept;
    for (auto* node = list->head(); node != nullptr; node = node->next)
        kept.push_back({long(node->rect->left), long(node->rect->top), long(node->rect->right),
                        long(node->rect->bottom), long(node->rect->bandId)});
    EXPECT_EQ(kept, (std::vector<std::array<long, 5>>{
                        {0, 50, 400, 120, 1}, {0, 130, 400, 150, 2}, {100, 0, 300, 20, 0}}));
}

// ---- Decisions ----

TEST(RawProcessor, MediaPastTheRasterCapFailsTheOptions)
{
    // 32767 x 32767 dots at 600 dpi is past the raster cap: the options fail and nothing is
    // written.
    JobInput in = tavCard();
    in.options = {{"PaperSize", "CRCUSTOM"}, {"IFormCustomWidth", "32767"}, {"IFormCustomHeight", "32767"},
                  {"Resolution", "DPI600"}};
    const tavtest::JobOutput out = tavtest::runJob(PrinterFamily::Tav, in);
    EXPECT_EQ(out.options, 1);
    EXPECT_TRUE(out.prn.empty());

    // Within the cap, the same custom form works.
    auto job = newJob(PrinterFamily::Tav);
    tavtest::RecordingWriter sink;
    ASSERT_EQ(job->initialize(&sink), 0);
    const auto options = tavtest::optionsBundle({{"PaperSize", "CRCUSTOM"}, {"IFormCustomWidth", "2000"},
                                                 {"IFormCustomHeight", "1000"}, {"Resolution", "DPI600"}});
    ASSERT_EQ(job->setOptions(options.get()), 0);
    // The custom size is given at 300 dpi and doubled at 600 dpi, so 2000 x 1000 becomes 4000 x
    // 2000.
    EXPECT_EQ(job->getMedia()->Width, 4000u);
    EXPECT_EQ(job->getMedia()->Height, 2000u);
}

TEST(RawProcessor, ImageBundlesBindTheSlotsTheOptionsPrepared)
{
    // 4 x 4 one-bit bitmaps carried in 64 zero bytes.
    const BundlePtr uv(tavtest::bitmapBundle(BufferBundleEncoder::UvBitmap, 4, 4, 1, std::string(64, '\0')));
    const BundlePtr black(tavtest::bitmapBundle(BufferBundleEncoder::BlackBitmap, 4, 4, 1, std::string(64, '\0')));
    const tavtest::icc::Bytes icc = tavtest::icc::srgb();
    const BundlePtr profile =
        tavtest::bundleOf(BufferBundleEncoder::ColorProfile, std::string(icc.begin(), icc.end()));
    // True when the slot holds a reader of a bundle, rather than of a file or nothing.
    const auto bundleAt = [](const RawProcessor& job, ResourceReaders::ResourceType slot) {
        return dynamic_cast<tavprn::processor::raw::input::BundleResourceReader*>(job.getResourceReaders()->get(slot)) !=
               nullptr;
    };
    struct Case {
        PrinterFamily::PrinterFamilyName family;
        ResourceReaders::ResourceType uvSlot;
    };
    // The second family reads its UV image from the first two slots.
    for (const Case& c : {Case{PrinterFamily::Tav, ResourceReaders::UvFront}, Case{PrinterFamily::Kel, ResourceReaders::OverlayFront}}) {
        SCOPED_TRACE(c.family);
        auto job = newJob(c.family);
        tavtest::RecordingWriter sink;
        ASSERT_EQ(job->initialize(&sink), 0);
        // These are given before the options, and the options decide which of them a slot takes.
        ASSERT_EQ(job->setBlack(black.get()), 0);
        ASSERT_EQ(job->setUv(uv.get()), 0);
        ASSERT_EQ(job->setColorProfile(profile.get()), 0);
        const auto options = tavtest::optionsBundle(
            {{"FUvManagement", "BMPUV"}, {"IFUvCustom", "/nonexistent/uv.bmp"}, {"GColorProfileMode", "DRIVERPROFILE"}});
        ASSERT_EQ(job->setOptions(options.get()), 0);
        EXPECT_TRUE(bundleAt(*job, c.uvSlot));
        // Black was not asked for: its slot stays empty.
        EXPECT_EQ(job->getResourceReaders()->get(ResourceReaders::BlackFront), nullptr);
        // The driver profile is the main family's only.
        EXPECT_EQ(bundleAt(*job, ResourceReaders::ColorProfileFront), c.family == PrinterFamily::Tav);
        // The back profile slot stays empty for both families, since only one profile bundle was
        // given.
        EXPECT_FALSE(bundleAt(*job, ResourceReaders::ColorProfileBack));
    }
}

// ---- Second family ----

TEST(RawProcessor, SecondFamilyJobsSimplexAndDuplex)
{
    // The text lines of a simplex job, in order. The duplex job adds DUPLEX after DOC_BEGIN and a
    // second face pair.
    const std::vector<std::string> simplex = {"HEADER_BEGIN", "HEADER_END", "DOC_BEGIN", "CARD_BEGIN", "FACE_BEGIN",
                                              "FACE_END",     "CARD_END",   "DOC_END"};
    const std::vector<std::string> duplex = {"HEADER_BEGIN", "HEADER_END", "DOC_BEGIN", "DUPLEX",   "CARD_BEGIN",
                                             "FACE_BEGIN",   "FACE_END",   "FACE_BEGIN", "FACE_END", "CARD_END",
                                             "DOC_END"};
    for (bool two : {false, true}) {
        SCOPED_TRACE(two);
        JobInput in;
        in.front = tavtest::colorFace(2048, 1300, 1);
        if (two) {
            in.options = {{"Duplex", "HORIZONTAL"}};
            in.back = tavtest::colorFace(2048, 1300, 2);
        }
        const tavtest::JobOutput out = tavtest::runJob(PrinterFamily::Kel, in);
        ASSERT_EQ(out.options, 0);
        // One 0 result for each face.
        EXPECT_EQ(out.faces, std::vector<int>(two ? 2 : 1, 0));
        EXPECT_EQ(kelLines(out.prn), two ? duplex : simplex);
        // At least four blocks for one face, and eight for two.
        EXPECT_GE(tavtest::readKelPrn(out.prn).of(tavtest::PrnItem::Kind::Block).size(), two ? 8u : 4u);
    }
}

// A second-family UV mask of another size than the card is resized to it at
// one byte a pixel, as the main family's is: the UV block carries the picture
// (left half 0, right half 255) over the whole card. (A mask of another depth
// is never read as bytes: tests/rasterprocessor/input.)
TEST(RawProcessor, SecondFamilyUvMaskIsResizedToTheCard)
{
    // 650 rows of 1024 bytes, each 512 zero bytes followed by 512 bytes of 0xFF.
    std::string half;
    for (int y = 0; y < 650; ++y)
        half += std::string(512, '\0') + std::string(512, '\xFF');
    JobInput in;
    in.options = {{"FUvManagement", "BMPUV"}, {"IFUvCustom", "-"}};
    in.front = tavtest::colorFace(2048, 1300, 1);
    in.panels.push_back(
        tavtest::BundlePtr(tavtest::bitmapBundle(tavprn::bundle::BufferBundleEncoder::UvBitmap, 1024, 650, 8, half)));
    const tavtest::JobOutput out = tavtest::runJob(PrinterFamily::Kel, in);
    ASSERT_EQ(out.options, 0);
    EXPECT_EQ(out.faces, std::vector<int>{0});
    std::string uv;
    for (const tavtest::PrnItem& block : tavtest::readKelPrn(out.prn).of(tavtest::PrnItem::Kind::Block))
        if (block.bytes.rfind("Dbo,", 0) == 0)
            uv = block.bytes.substr(4 + 32);
    std::string card;
    // The card is 2048 x 1300: each row is 1024 zero bytes then 1024 bytes of 0xFF, the mask
    // doubled each way.
    for (int y = 0; y < 1300; ++y)
        card += std::string(1024, '\0') + std::string(1024, '\xFF');
    EXPECT_TRUE(uv == card) << "a UV block of " << uv.size() << " bytes, not the resized mask";
}

// ---- Debug copies ----

TEST(RawProcessor, DebugCopiesFollowTheOptionsAndTheConfigurationOnly)
{
    tavtest::PrivateRootOptions root;
    // The spool folder gets a tmpfs of its own inside the private root.
    root.extraTmpfs = {"/var/spool/cups/tmp"};
    tavtest::inPrivateRoot(
        [] {
            const std::string spool = "/var/spool/cups/tmp/";
            const std::string spoolCopy = spool + "tavunidrv.prn";
            // A log file and an empty copy anyone could leave in the spool
            // folder switch nothing on.
            ASSERT_TRUE(tavtest::writeText(spool + "tavprn.log", ""));
            ASSERT_TRUE(tavtest::writeText(spoolCopy, ""));
            tavtest::JobOutput out = tavtest::runJob(PrinterFamily::Tav, smallCard(1));
            ASSERT_FALSE(out.prn.empty());
            // The spool copy stays empty: neither the log file nor the empty copy turned copying
            // on.
            EXPECT_EQ(tavtest::readAll(spoolCopy), "");

            // Asked for by the options, into their folder, private to the user.
            tavtest::TempDir folder;
            JobInput in = smallCard(1);
            in.options.push_back({"IGDebugPrnFile", "ON"});
            in.options.push_back({"IGDebugFilePath", folder.path()});
            out = tavtest::runJob(PrinterFamily::Tav, in);
            // The copy holds the job's whole PRN.
            EXPECT_EQ(tavtest::readAll(folder.file("tavunidrv.prn")), out.prn);
            struct stat st {};
            ASSERT_EQ(::stat(folder.file("tavunidrv.prn").c_str(), &st), 0);
            // The permission bits are exactly 0600: read and write for the owner only.
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            // The next job starts its own copy.
            out = tavtest::runJob(PrinterFamily::Tav, in);
            EXPECT_EQ(tavtest::readAll(folder.file("tavunidrv.prn")), out.prn);

            // A folder reached through a link gets nothing.
            tavtest::TempDir other;
            ASSERT_TRUE(tavtest::plantSymlink(other.path(), folder.file("link")));
            // The folder option now names a link to another folder.
            in.options.back().second = folder.file("link");
            out = tavtest::runJob(PrinterFamily::Tav, in);
            // The job still prints; only the copy is left out.
            EXPECT_FALSE(out.prn.empty());
            EXPECT_FALSE(tavtest::exists(other.file("tavunidrv.prn")));

            // The configuration's own value switches the copy on; the options
            // still switch it off.
            ASSERT_TRUE(tavtest::writeText("/etc/printers/driver.conf", "OSTDRVK=100\n"));
            // The copy is emptied before each job, so each check sees only that job's bytes.
            ASSERT_TRUE(tavtest::writeText(spoolCopy, ""));
            out = tavtest::runJob(PrinterFamily::Tav, smallCard(1));
            EXPECT_EQ(tavtest::readAll(spoolCopy), out.prn);
            in = smallCard(1);
            in.options.push_back({"IGDebugPrnFile", "OFF"});
            ASSERT_TRUE(tavtest::writeText(spoolCopy, ""));
            out = tavtest::runJob(PrinterFamily::Tav, in);
            // IGDebugPrnFile OFF overrides the configuration.
            EXPECT_EQ(tavtest::readAll(spoolCopy), "");
        },
        root);
}

// Where the log goes is decided again by every job's options conversion: a
// log file made after the first line (the log switched on by the exported
// switch or by the configuration) takes the lines from the next job on; a
// link or a removed file sends them back to standard error.
TEST(RawProcessor, EachJobLooksForTheLogFileAgain)
{
    const std::string spool = "/var/spool/cups/tmp/";
    const std::string logFile = spool + "tavprn.log";
    tavtest::PrivateRootOptions root;
    root.extraTmpfs = {"/var/spool/cups/tmp"};
    for (const bool bySwitch : {true, false}) {
        // Both ways of switching the log on are run, each in a fresh private root.
        SCOPED_TRACE(bySwitch ? "switched on by the exported switch" : "switched on by the configuration");
        tavtest::inPrivateRoot(
            [&] {
                tavtest::TempDir dir;
                const std::string stderrPath = dir.file("stderr");
                // Standard error goes to a file so its lines can be read back.
                tavtest::redirectStderr(stderrPath);
                if (bySwitch)
                    tavprn_log_set_enabled(true);
                else
                    ASSERT_TRUE(tavtest::writeText("/etc/printers/driver.conf", "OSTDRVK=1\n"));
                // There is no log file yet, so this line goes to standard error.
                tavprn::log::InternalLog::print(tavprn::log::Warning, L"first line");
                ASSERT_TRUE(tavtest::writeText(logFile, ""));
                tavprn::log::InternalLog::print(tavprn::log::Warning, L"no job yet");
                // The file was made after the first line, so it takes nothing until a job looks
                // for it again.
                EXPECT_EQ(tavtest::readAll(logFile), "");

                ASSERT_EQ(tavtest::runJob(PrinterFamily::Tav, smallCard(1)).options, 0);
                tavprn::log::InternalLog::print(tavprn::log::Warning, L"after the job");
                const std::string logged = tavtest::readAll(logFile);
                // The job's own later lines reached the file.
                EXPECT_NE(logged.find("[RawProcessor::processNewFace]"), std::string::npos) << logged;
                EXPECT_EQ(logged.find("[RawProcessor::setOptions] [call"), std::string::npos)
                    << "the conversion's own lines came before it looked";
                EXPECT_NE(logged.find("WARNING: [TAVPRN] after the job\r\n"), std::string::npos);
                std::string errors = tavtest::readAll(stderrPath);
                // Both lines from before the job are at the start of standard error, in order.
                EXPECT_EQ(errors.rfind("WARNING: [TAVPRN] first line\r\nWARNING: [TAVPRN] no job yet\r\n", 0), 0u)
                    << errors;
                // After the job, lines go to the file and not to standard error.
                EXPECT_EQ(errors.find("after the job"), std::string::npos);

                // The file's checks stay: never through a link.
                ASSERT_TRUE(tavtest::writeText("/etc/printers/victim", "safe"));
                // The log path is now a link to another file.
                ASSERT_TRUE(tavtest::plantSymlink("/etc/printers/victim", logFile));
                ASSERT_EQ(tavtest::runJob(PrinterFamily::Tav, smallCard(1)).options, 0);
                tavprn::log::InternalLog::print(tavprn::log::Warning, L"not through a link");
                // The link's target is unchanged, and the line went to standard error instead.
                EXPECT_EQ(tavtest::readAll("/etc/printers/victim"), "safe");
                errors = tavtest::readAll(stderrPath);
                EXPECT_NE(errors.find("WARNING: [TAVPRN] not through a link\r\n"), std::string::npos);

                // Removed: back to standard error, nothing made in the spool folder.
                ASSERT_EQ(::unlink(logFile.c_str()), 0);
                ASSERT_EQ(tavtest::runJob(PrinterFamily::Tav, smallCard(1)).options, 0);
                tavprn::log::InternalLog::print(tavprn::log::Warning, L"file gone");
                // The log file was not made again in the spool folder.
                EXPECT_FALSE(tavtest::exists(logFile));
                errors = tavtest::readAll(stderrPath);
                EXPECT_NE(errors.find("WARNING: [TAVPRN] file gone\r\n"), std::string::npos);
            },
            root);
    }
}

// ---- The job lock ----

TEST(JobLock, JobsOfOneThreadAreRefusedOthersWait)
{
    auto first = newJob(PrinterFamily::Tav);
    tavtest::RecordingWriter sink;
    ASSERT_EQ(first->initialize(&sink), 0);
    // The same job initializing twice on its thread keeps its own lock.
    EXPECT_EQ(first->initialize(&sink), 0); // its own lock again

    auto second = newJob(PrinterFamily::Tav);
    // While the first job lives, a second job on the same thread is refused, both in initialize
    // and in setOptions.
    EXPECT_EQ(second->initialize(&sink), 1);
    const auto options = tavtest::optionsBundle({});
    EXPECT_EQ(second->setOptions(options.get()), 1);

    // Another thread's job waits while the first one lives.
    const int otherJob = 0;
    JobLock::Outcome outcome = JobLock::Outcome::Taken;
    // The wait is bounded at 20 ms, and the thread is joined before the outcome is read.
    std::thread([&] { outcome = JobLock::acquire(&otherJob, std::chrono::milliseconds(20)); }).join();
    EXPECT_EQ(outcome, JobLock::Outcome::TimedOut);

    first.reset();
    // Destroying the first job releases the lock, so the second job now starts.
    EXPECT_EQ(second->initialize(&sink), 0);
    EXPECT_EQ(second->setOptions(options.get()), 0);
}

TEST(JobLock, TwoJobsOnTwoThreadsGiveTheBytesEachGivesAlone)
{
    // Different options, so that one job's levels or settings leaking into
    // the other would show.
    JobInput first = smallCard(1);
    first.options.push_back({"IGMonochromeSpeed", "VAL5"});
    first.options.push_back({"FBlackManagement", "ALLBLACKPOINT"});
    first.options.push_back({"IFBlackLevelValue", "120"});
    first.options.push_back({"IFDarkLevelValue", "90"});
    JobInput second = smallCard(3, true);
    second.options.push_back({"IGSendSpoolerSession", "OFF"});
    // Runs a job alone with the clock masked, so two runs of one input compare equal.
    const auto run = [](const JobInput& in) { return withoutClock(tavtest::runJob(PrinterFamily::Tav, in).prn); };
    const std::string firstAlone = run(first);
    const std::string secondAlone = run(second);
    ASSERT_FALSE(firstAlone.empty());
    // The two jobs' outputs differ, so bytes crossing from one job to the other would show.
    ASSERT_NE(firstAlone, secondAlone);

    for (int round = 0; round < 3; ++round) {
        std::string firstBytes, secondBytes;
        // Both jobs start at once, and each must give exactly its solo bytes in every one of three
        // rounds.
        std::thread a([&] { firstBytes = run(first); });
        std::thread b([&] { secondBytes = run(second); });
        a.join();
        b.join();
        EXPECT_TRUE(firstBytes == firstAlone) << round;
        EXPECT_TRUE(secondBytes == secondAlone) << round;
    }
}

} // namespace

} // namespace RawProcessor_test
