// The raster processor's groundwork, its panels, its panel devices, the
// raster operations between them, whole cards, whole documents and whole jobs
// when memory runs out part-way: every `new` and every allocation of the
// processor's allocator is failed in turn, alone or with all later ones.
// Nothing throws, nothing leaks (the sanitizer checks at exit), and once the
// failure lies past the last allocation the whole result is there.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/bundle/Bundle.h"
#include "rasterprocessor/datamanager/DataManagerFactory.h"
#include "rasterprocessor/datamanager/GDMemoryManager.h"
#include "rasterprocessor/goperation/GRasterOperationFactory.h"
#include "rasterprocessor/goperation/invariant/GDInvariantProcessorFactory.h"
#include "rasterprocessor/gprocessor/ColorProfileProcessor.h"
#include "rasterprocessor/gprocessor/ProcessorFactories.h"
#include "rasterprocessor/graphic/Rectangle.h"
#include "rasterprocessor/input/DbParsers.h"
#include "rasterprocessor/option/JobOptions.h"
#include "rasterprocessor/output/BufferedOutputWriter.h"
#include "rasterprocessor/output/BmpOutputBuilder.h"
#include "rasterprocessor/output/DbOutputBuilders.h"
#include "rasterprocessor/output/ExternalBufferAggregator.h"
#include "rasterprocessor/workflow/MonoDeviceSupervisor.h"
#include "rasterprocessor/workflow/card/CardSupervisor.h"
#include "rasterprocessor/workflow/document/DocumentSupervisor.h"
#include "src/print/PrnFile.h"
#include "support/BitmapFiles.h"
#include "support/FaceFixtures.h"
#include "support/FailingAllocator.h"
#include "support/IccProfiles.h"
#include "support/JobRun.h"
#include "support/PanelDataFiles.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_prn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

using namespace tavprn::processor::raw;
using tavprn::alloc::Allocator;
using tavprn::bundle::Bundle;
using Encoder = tavprn::bundle::BufferBundleEncoder;
using Keys = option::TavGdiOptions;

// One pass over the groundwork a job uses; true when every step succeeded.
// Nothing here allocates but the code under test.
bool groundwork()
{
    bool ok = true;

    option::JobOptions job;
    ok &= job.setBothFacesOptions(Keys::ColorMode, 12);
    option::IGDataOptions* front = job.getFrontFaceOptions();
    std::unique_ptr<option::IGDataOptions> copy(front != nullptr ? front->clone() : nullptr);
    ok &= copy != nullptr && copy->getOption(Keys::ColorMode) == 12;
    job.cleanUp();

    output::ExternalBufferAggregator aggregators;
    output::InternalBufferAggregator* ch = aggregators.taggedRestrictedAggregator(tavprn::type::CH);
    static const unsigned char command[] = "Pcla;1";
    ok &= ch != nullptr && ch->add(command, 6, 100, output::AggregatePersistence::Once, true) &&
          ch->addRaw(command, 6, 200);
    unsigned joinedSize = 0;
    unsigned char* joined = ch != nullptr ? ch->join(&joinedSize) : nullptr;
    ok &= joined != nullptr && joinedSize == 14;
    if (ch != nullptr)
        ch->RemoveMortal();
    aggregators.cleanUp();

    graphic::rectangle::StdLGRectManager jobRects;
    jobRects.create(nullptr);
    ok &= jobRects.Add(tavprn::type::Front, new (std::nothrow) graphic::rectangle::GRect(1, 2, 3, 4, 0, 1));
    ok &= jobRects.Add(tavprn::type::Front, new (std::nothrow) graphic::rectangle::GRect(1, 2, 4, 9, 0, 2));
    graphic::rectangle::StdLGRectManager card;
    card.create(&jobRects);
    ok &= card.get(true) != nullptr && card.get(true)->head() != nullptr && card.get(false) != nullptr;

    Encoder encoder(false);
    ok &= encoder.digest(Encoder::PassthroughData, joined, joinedSize);
    Bundle bundle(encoder.getBuffer(), encoder.getLength(), Bundle::Owned);
    std::unique_ptr<Bundle> deep(bundle.clone());
    std::unique_ptr<Bundle> shallow(bundle.shallowCopy());
    ok &= deep != nullptr && !deep->isUndefined() && shallow != nullptr;

    tavrel::TavPrnFile prn;
    output::BufferedOutputWriter writer(64);
    writer.setWriter(&prn);
    ok &= joined != nullptr && writer.write(nullptr, joined, joinedSize) == joinedSize;
    ok &= writer.flush(nullptr) == 0 && prn.size() == joinedSize;
    Allocator::dealloc(joined);

    datamanager::GDMemoryManager memory;
    ok &= memory.allocate(100, 1);
    std::unique_ptr<datamanager::IGDataMemoryManager> memoryCopy(memory.clone());
    ok &= memoryCopy != nullptr && memoryCopy->getByte(99) == 1;
    return ok;
}

// One panel of each main-family kind from its manager to its blocks, through
// the chains the options ask for; true when every step succeeded.
bool panels()
{
    graphic::MediaDefinition md;
    md.setResolution(300, 300, 16, 8);
    option::GDataOptions options;
    bool ok = options.setOption(Keys::OutputDataDepth, Keys::SevenBitData) &&
              options.setOption(Keys::OutputSmoothing, Keys::AdvSmooth) && options.setOption(Keys::SendBlankPanel, 1);
    for (auto type : {datamanager::Data::Ymc, datamanager::Data::Black, datamanager::Data::Mono1}) {
        datamanager::GDMemoryManager memory;
        std::unique_ptr<datamanager::IGDataManager> manager(
            datamanager::DataManagerFactory::build(type, &memory, &md, PrinterFamily::Tav));
        ok &= manager != nullptr && manager->newRaster(&md, true);
        std::unique_ptr<gprocessor::GDProcessorIFactory> factory(gprocessor::buildProcessorFactory(type, PrinterFamily::Kel));
        std::unique_ptr<gprocessor::IGDataProcessor> chain(
            factory != nullptr ? factory->build(&options, gprocessor::GDProcessorIFactory::Output) : nullptr);
        ok &= chain != nullptr;
        std::unique_ptr<output::IGDataOutputBuilder> builder;
        if (type == datamanager::Data::Ymc)
            builder.reset(new (std::nothrow) output::CR80YMCOutputBuilder(&options, &memory, &md));
        else if (type == datamanager::Data::Black)
            builder.reset(new (std::nothrow) output::CR80MonoDbOutputBuilder(type, &options, &memory, &md));
        else
            builder.reset(new (std::nothrow) output::CR80BmpOutputBuilder(type, &options, &memory, manager.get(), &md));
        if (builder == nullptr)
            return false;
        ok &= builder->init(type == datamanager::Data::Black ? nullptr : chain.get()) && !builder->isFailed();
        unsigned bytes = 0;
        do {
            ok &= builder->getBuffer() != nullptr;
            bytes += builder->getSize();
        } while (builder->next());
        ok &= bytes != 0 && !builder->isFailed();
    }
    return ok;
}

// Panels of `family` through the chains a factory builds for it, on the
// devices that run them: main family, the colour planes' input chain (two
// smoothing passes, 7-bit unpacking) and output chain (smoothing, 7-bit
// packing), the grey input chain and the 1-bit bitmap's output chain; second
// family, on the only medium its builders send, the colour planes' gamma
// correction, the chain of that family alone. A panel that
// answers success holds exactly what the first, unfailed pass gave it: a
// chain (or its factory) that could not be made fails its panel, never
// passes for "no chain". Only `new` fails here: the smoothing's scratch
// memory, which it may go without, comes from the processor's allocator.
template <PrinterFamily::PrinterFamilyName family>
bool chains()
{
    using datamanager::Data;
    struct Panel {
        Data::DataType type;
        bool input;
        std::pair<Keys::Keys, int> options[2];
    };
    static const Panel mainPanels[] = {
        {Data::Ymc, true, {{Keys::InputDataDepth, Keys::SevenBitData}, {Keys::InputSmoothing, Keys::AdvSmooth}}},
        {Data::Ymc, false, {{Keys::OutputDataDepth, Keys::SevenBitData}, {Keys::OutputSmoothing, Keys::StdSmooth}}},
        {Data::ColorOneInk, true, {}},
        {Data::Mono1, false, {}},
    };
    static const Panel secondPanels[] = {
        {Data::Ymc, false, {{Keys::ColorContrast, 18}}},
    };
    const bool kel = family == PrinterFamily::Kel;
    const Panel* const panels = kel ? secondPanels : mainPanels;
    const std::size_t count = kel ? std::size(secondPanels) : std::size(mainPanels);
    static std::string expected[std::size(mainPanels)]; // made by the first, unfailed pass
    static bool first = true;
    graphic::MediaDefinition md;
    if (kel)
        md.setResolution(600, 600, 1024, 650);
    else
        md.setResolution(300, 300, 16, 8);
    bool ok = true;
    for (std::size_t i = 0; i < count; ++i) {
        const Panel& panel = panels[i];
        option::GDataOptions options;
        bool done = true;
        for (const auto& [key, value] : panel.options)
            done = done && (value == 0 || options.setOption(key, value));
        std::unique_ptr<workflow::MonoDeviceSupervisor> device(
            new (std::nothrow) workflow::MonoDeviceSupervisor(panel.type, &md, family, nullptr, nullptr, &options));
        done = done && device != nullptr && device->newRaster(&md, false);
        datamanager::IGDataMemoryManager* memory = done ? device->getMemoryManager() : nullptr;
        done = done && memory != nullptr && memory->getSize() != 0;
        if (done && kel)
            std::memset(memory->getBuffer(0), 100, memory->getSize()); // a whole card: one value is enough
        else if (done)
            for (unsigned b = 0, size = memory->getSize(); b < size; ++b)
                memory->getBuffer(0)[b] = static_cast<unsigned char>(b * 37 + 11);
        // The panel's bytes: its raster after the input chain, or the output
        // builder's blocks.
        std::size_t at = 0;
        bool same = true;
        const auto take = [&](const char* bytes, std::size_t size) {
            if (first)
                expected[i].append(bytes, size);
            else
                same = same && at + size <= expected[i].size() && std::memcmp(expected[i].data() + at, bytes, size) == 0;
            at += size;
        };
        if (done && panel.input) {
            done = device->preProcessing();
            if (done)
                take(reinterpret_cast<const char*>(memory->getBuffer(0)), memory->getSize());
        } else if (done) {
            std::unique_ptr<output::IGDataOutputBuilder> builder(device->getIGDataOutputBuilder());
            done = builder != nullptr && !builder->isFailed();
            if (done)
                do {
                    const char* block = builder->getBuffer(); // first: a bitmap builder sizes its block here
                    if (block != nullptr)
                        take(block, builder->getSize());
                } while (builder->next());
            done = done && !builder->isFailed();
        }
        if (done && !(same && at == expected[i].size()))
            ADD_FAILURE() << "panel " << i << " answered success with other bytes";
        ok &= done;
    }
    first = false;
    return ok;
}

// A design bitmap (resized on the way) and a panel-data file through their
// parsers and devices, the debug copy, the builder and a clone; true when
// every step succeeded.
bool devices()
{
    static const tavtest::TempDir dir; // made by the first, unfailed pass
    static const std::string copy = dir.file("copy.bmp");
    graphic::MediaDefinition md;
    md.setResolution(300, 300, 13, 7);
    static const std::string rows = tavtest::bmpRows(10, 5, 24, 1);
    std::unique_ptr<workflow::MonoDeviceSupervisor> grey(new (std::nothrow) workflow::MonoDeviceSupervisor(
        datamanager::Data::ColorOneInk, &md, PrinterFamily::Tav, nullptr, nullptr, nullptr));
    if (grey == nullptr || grey->getIGDataOptions() == nullptr)
        return false;
    bool ok = grey->getIGDataOptions()->setOption(Keys::StrictPageSetup, Keys::NotStrict);
    ok = ok && grey->setRaster(reinterpret_cast<const unsigned char*>(rows.data()), static_cast<unsigned>(rows.size()), 10, 5);
    ok = ok && grey->save(copy.c_str());
    std::unique_ptr<workflow::IGDataSupervisor> clone(grey->clone());
    ok &= clone != nullptr && clone->getPixel(1, 1) != nullptr;

    static const std::string file = tavtest::tavBlock("xs;k;2;300;300;13;7;", std::string(12, '\x5a')) + tavtest::tavCardEnd;
    datamanager::GDMemoryManager black;
    input::CR80DBParser parser(nullptr, &black, nullptr, nullptr, nullptr);
    ok &= parser.parseBuffer(reinterpret_cast<const unsigned char*>(file.data()), file.size(), nullptr, &md);
    std::unique_ptr<workflow::MonoDeviceSupervisor> panel(new (std::nothrow) workflow::MonoDeviceSupervisor(
        datamanager::Data::Black, &md, PrinterFamily::Tav, &black, nullptr, nullptr));
    if (panel == nullptr)
        return false;
    std::unique_ptr<output::IGDataOutputBuilder> builder(panel->getIGDataOutputBuilder());
    ok &= builder != nullptr && !builder->isFailed() && builder->getBuffer() != nullptr && builder->getSize() == 36;
    return ok;
}

// A duplex main-family card with a magnetic track, black, overlay and the
// invariant commands, sent in two copies into a PRN container; true when the
// card reached it whole. Whatever reached the container is whole copies of
// the card: the first (with the document head) or both. The magnetic block
// may sit in the back face's head instead of the front's: an encoding out of
// memory keeps its tracks for the next face.
bool cards()
{
    graphic::MediaDefinition md;
    md.setResolution(300, 300, 16, 8);
    tavtest::CardJob job(PrinterFamily::Tav, md);
    bool ok = job.ready && job.add(tavprn::type::DH, "\x1B" "Dh\r", 1) && job.add(tavprn::type::CH, "\x1B" "Ch\r", 1) &&
              job.add(tavprn::type::CT, "\x1B" "Ct\r", 1);
    for (auto place : {tavprn::type::FH, tavprn::type::FT, tavprn::type::BH, tavprn::type::BT})
        ok = ok && job.add(place, "\x1B" "Face\r", 1);
    ok = ok && job.card.setOption(Keys::DuplexMode, Keys::Duplex);
    for (option::GDataOptions* face : {&job.front, &job.back})
        ok = ok && face->setOption(Keys::BlackManagement, Keys::AllBlackPoint) &&
             face->setOption(Keys::OverlayManagement, Keys::Full) &&
             face->setOption(Keys::MonoPanelManagement, Keys::Auto);
    if (!ok)
        return false;
    std::unique_ptr<workflow::card::CardSupervisor> card(new (std::nothrow) workflow::card::CardSupervisor(
        &job.card, &job.front, &job.back, &job.aggregator, &job.readers, &job.rects, &job.media, PrinterFamily::Tav));
    if (card == nullptr)
        return false;
    card->setCopyCount(2);
    unsigned char data[] = "12345";
    ok = card->addMagTrackData('2', Keys::MagIso2, data, 5);
    static std::string pixels = tavtest::bmpRows(16, 8, 24, 3); // made by the first, unfailed pass
    tavrel::TavPrnFile prn;
    ok = ok && card->newFace(&prn, nullptr, reinterpret_cast<unsigned char*>(pixels.data()),
                             static_cast<unsigned>(pixels.size()), 16, 8, 24, false, 0) == 1;
    ok = ok && card->newFace(&prn, nullptr, reinterpret_cast<unsigned char*>(pixels.data()),
                             static_cast<unsigned>(pixels.size()), 16, 8, 24, false, 1) == 2;
    // The first pass keeps its stream, checked by the job-stream reader, with
    // the magnetic blocks taken out; later ones compare without allocating.
    static const char mag[] = "\x1B" "Psync;7;1\r<MAG Size=23>\x1B" "Psync;7;0\r\x1B" "Dm;2;12345\r</MAG>";
    const std::size_t magSize = sizeof mag - 1;
    static std::string whole;
    if (whole.empty()) {
        whole.assign(reinterpret_cast<const char*>(prn.constData()), prn.size());
        const tavtest::PrnStream stream = tavtest::readTavPrn(whole);
        EXPECT_TRUE(stream.ok()) << stream.error;
        for (std::size_t at; (at = whole.find(mag, 0, magSize)) != std::string::npos;)
            whole.erase(at, magSize);
        EXPECT_EQ(whole.size() + 2 * magSize, prn.size()); // one block per copy
        return ok && stream.ok();
    }
    if (prn.isEmpty())
        return ok;
    // Compares around the magnetic blocks, which must be one per copy.
    const auto* got = reinterpret_cast<const char*>(prn.constData());
    std::size_t at = 0, seen = 0, blocks = 0;
    bool same = true;
    while (same && at < prn.size()) {
        if (prn.size() - at >= magSize && std::memcmp(got + at, mag, magSize) == 0) {
            at += magSize;
            ++blocks;
            continue;
        }
        same = seen < whole.size() && got[at] == whole[seen];
        ++at;
        ++seen;
    }
    const std::size_t first = (whole.size() + 4) / 2; // the second copy lacks the 4-byte head
    EXPECT_TRUE(same && ((seen == first && blocks == 1) || (seen == whole.size() && blocks == 2)))
        << prn.size() << " bytes, " << blocks << " magnetic blocks";
    return ok;
}

// Every raster operation from a grey design or the YMC planes into the black
// panel (the black extraction over an excluded rectangle), both invariant
// chains fed their panels, and a face colour-managed; true when every step
// succeeded.
bool operations()
{
    using goperation::GRasterOperationFactory;
    using goperation::PixelOperation;
    using goperation::invariant::GDInvariantProcessorFactory;
    graphic::MediaDefinition md;
    md.setResolution(300, 300, 13, 7);
    option::GDataOptions options;
    bool ok = true;
    for (auto key : {Keys::ShortPanelManagement, Keys::ColorPanelManagement, Keys::MonoPanelManagement,
                     Keys::OverlayPanelManagement})
        ok &= options.setOption(key, Keys::Auto);
    const auto device = [&](datamanager::Data::DataType type) {
        std::unique_ptr<workflow::MonoDeviceSupervisor> d(
            new (std::nothrow) workflow::MonoDeviceSupervisor(type, &md, PrinterFamily::Tav, nullptr, nullptr, &options));
        ok &= d != nullptr && d->newRaster(&md, true);
        return d;
    };
    const auto grey = device(datamanager::Data::ColorOneInk);
    const auto ymc = device(datamanager::Data::Ymc);
    const auto black = device(datamanager::Data::Black);
    if (!ok)
        return false;
    const auto run = [&](GRasterOperationFactory::Type type, workflow::IGDataSupervisor* target,
                         workflow::IGDataSupervisor* source, goperation::PixelFunction operation,
                         graphic::rectangle::ILGRectIterator* rects,
                         goperation::invariant::IGDInvariantProcessor* chain = nullptr) {
        std::unique_ptr<goperation::IGRasterOperation> pass(GRasterOperationFactory::build(target, type, chain));
        return pass != nullptr && pass->apply(source, operation, rects, graphic::proj1, graphic::proj2, rects != nullptr);
    };
    for (auto type : {GRasterOperationFactory::Standard, GRasterOperationFactory::Thresholding,
                      GRasterOperationFactory::Dithering, GRasterOperationFactory::ClusteredDot, GRasterOperationFactory::Floyd})
        ok &= run(type, black.get(), grey.get(), PixelOperation::copyColorBW, nullptr);
    graphic::rectangle::StdLGRect list;
    ok &= list.Add(new (std::nothrow) graphic::rectangle::GRect(1, 4, 1, 3));
    graphic::rectangle::StdLGRectIterator rects(&list, PrinterFamily::Tav);
    ok &= run(GRasterOperationFactory::BlackExtraction, black.get(), ymc.get(), PixelOperation::copyBlackPoint, &rects);

    std::unique_ptr<goperation::invariant::IGDInvariantProcessor> colour(GDInvariantProcessorFactory::colorBuild(&options, &md));
    std::unique_ptr<goperation::invariant::IGDInvariantProcessor> mono(GDInvariantProcessorFactory::monoBuild(&options, &md));
    ok &= colour != nullptr && mono != nullptr;
    if (!ok)
        return false;
    ok &= run(GRasterOperationFactory::TrivialWithInvariant, ymc.get(), nullptr, PixelOperation::copy, nullptr, colour.get());
    ok &= run(GRasterOperationFactory::StandardWithInvariant, black.get(), grey.get(), PixelOperation::copy, nullptr, mono.get());
    ok &= colour->getInvariant() != nullptr && mono->getInvariant() != nullptr;

    // Made by the first, unfailed pass.
    static tavtest::icc::Bytes profile = tavtest::icc::toneCurves();
    static std::vector<unsigned char> face(gprocessor::ColorProfileProcessor::stride(13) * 7);
    std::fill(face.begin(), face.end(), 90);
    gprocessor::ColorProfileProcessor processor;
    processor.setOutputProfile(profile.data(), static_cast<unsigned>(profile.size()));
    processor.setRendering(gprocessor::ColorProfileProcessor::Perceptual);
    unsigned char* bytes = face.data();
    ok &= processor.process(&bytes, static_cast<unsigned>(face.size()), 13, 7);
    return ok;
}

// A main-family document of two simplex cards with a text region, its tail
// written into a PRN container; true when every step answered success. The
// first pass checks the stream: the document head once, two cards, the tail.
bool documents()
{
    graphic::MediaDefinition md;
    md.setResolution(300, 300, 16, 8);
    option::JobOptions options;
    option::IGDataOptions* const doc = options.getDocumentOptions();
    if (doc == nullptr || options.getCardOptions() == nullptr || options.getFrontFaceOptions() == nullptr ||
        options.getBackFaceOptions() == nullptr)
        return false;
    bool ok = doc->setOption(Keys::SendSpoolerSession, 1) && options.setBothFacesOptions(Keys::BlackLevelValue, 249) &&
              options.setBothFacesOptions(Keys::DarkLevelValue, 200) &&
              options.setBothFacesOptions(Keys::ColorMode, Keys::ColorPrinting);
    output::ExternalBufferAggregator aggregator;
    input::ResourceReaders readers(PrinterFamily::Tav);
    graphic::rectangle::StdLGRectManager regions;
    regions.create(nullptr);
    ok = ok && regions.Add(tavprn::type::Front, new (std::nothrow) graphic::rectangle::GRect(0, 8, 0, 4));
    if (!ok)
        return false;
    std::unique_ptr<workflow::document::DocumentSupervisor> document(new (std::nothrow)
                                                                         workflow::document::DocumentSupervisor(
                                                                             &options, &readers, &aggregator, &regions,
                                                                             &md, PrinterFamily::Tav));
    if (document == nullptr)
        return false;
    static std::string pixels = tavtest::bmpRows(16, 8, 24, 3); // made by the first, unfailed pass
    tavrel::TavPrnFile prn;
    for (int card = 0; card < 2; ++card)
        ok = ok && document->newFace(&prn, nullptr, reinterpret_cast<unsigned char*>(pixels.data()),
                                     static_cast<unsigned>(pixels.size()), 16, 8, 24, false) == 0;
    ok = document->endDoc(&prn) == 1 && ok;
    static bool checked = false;
    if (!checked) {
        checked = true;
        const std::string bytes(reinterpret_cast<const char*>(prn.constData()), prn.size());
        const tavtest::PrnStream stream = tavtest::readTavPrn(bytes);
        EXPECT_TRUE(stream.ok()) << stream.error;
        int heads = 0, cards = 0, ends = 0;
        for (const tavtest::PrnItem& item : stream.items) {
            heads += item.is(tavtest::PrnItem::Kind::Tag, "<HEADER>");
            cards += item.is(tavtest::PrnItem::Kind::Tag, "<CARD>");
            ends += item.is(tavtest::PrnItem::Kind::Tag, "<END>");
        }
        EXPECT_EQ(heads, 1);
        EXPECT_EQ(cards, 2);
        EXPECT_EQ(ends, 1);
    }
    return ok;
}

// A whole main-family job through the job processor: a driver profile, a
// magnetic track, a passthrough command, a text rectangle and one face of a
// small custom form, its PRN in a container; true when every step answered
// success and the PRN holds the document.
bool jobs()
{
    // Made by the first, unfailed pass.
    static const tavtest::icc::Bytes icc = tavtest::icc::toneCurves();
    static const tavtest::BundlePtr profile =
        tavtest::bundleOf(Encoder::ColorProfile, std::string(icc.begin(), icc.end()));
    static const tavtest::BundlePtr options = tavtest::optionsBundle(
        {{"PaperSize", "CRCUSTOM"}, {"IFormCustomWidth", "16"}, {"IFormCustomHeight", "8"},
         {"GColorProfileMode", "DRIVERPROFILE"}, {"GMagT2Encoding", "ISO2"}, {"IFTextRegion", "0x0x8x4"}});
    static const tavtest::BundlePtr face = tavtest::colorFace(16, 8, 3);
    static const tavtest::BundlePtr track = tavtest::bundleOf(Encoder::MagneticData, "212345");
    static const tavtest::BundlePtr passthrough = tavtest::bundleOf(Encoder::PassthroughData, "\x1B" "Xp\r");
    static const tavtest::BundlePtr rectangle = tavtest::bundleOf(Encoder::TextRectangle, std::string(20, '\0'));

    tavrel::TavPrnFile prn;
    std::unique_ptr<tavprn::processor::IJobProcessor> job(
        tavprn::processor::JobProcessorFactory::build(tavprn::processor::JobProcessorFactory::Raw, PrinterFamily::Tav));
    if (job == nullptr)
        return false;
    bool ok = job->initialize(&prn) == 0;
    ok = job->setColorProfile(profile.get()) == 0 && ok;
    ok = job->setOptions(options.get()) == 0 && ok;
    ok = job->addMagneticData(track.get()) == 0 && ok;
    ok = job->addPassthroughData(passthrough.get()) == 0 && ok;
    ok = job->addTextRectangle(rectangle.get()) == 0 && ok;
    ok = job->setBitmap(face.get()) == 0 && ok;
    ok = job->processNewFace() == 0 && ok;
    job.reset();
    static bool checked = false;
    if (!checked) {
        checked = true;
        const std::string bytes(reinterpret_cast<const char*>(prn.constData()), prn.size());
        const tavtest::PrnStream stream = tavtest::readTavPrn(bytes);
        EXPECT_TRUE(stream.ok()) << stream.error;
        const std::vector<std::string> commands = stream.commands();
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "Xp"), 1);
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "Dm;2;12345"), 1);
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "Psync;11;0"), 1); // the tail
    }
    return ok && !prn.isEmpty();
}

// Runs `pass` failing each allocation in turn through `fail(at, later)`;
// `count()` says how many the last pass made.
template <typename Fail, typename Count>
void sweep(Fail fail, Count count, bool (*pass)() = groundwork)
{
    tavprn_log_set_enabled(false); // the driver's configuration is never read
    ASSERT_TRUE(pass());
    for (bool later : {false, true}) {
        SCOPED_TRACE(later ? "memory runs out" : "one allocation fails");
        int failures = 0;
        bool whole = false;
        for (long at = 0; at < 10000 && !whole; ++at) {
            fail(at, later);
            bool ok = false;
            try {
                ok = pass();
            } catch (...) {
                fail(-1, false);
                FAIL() << "allocation " << at << " threw";
            }
            const long made = count();
            fail(-1, false);
            failures += ok ? 0 : 1;
            // Past the pass's last allocation nothing failed: the whole result.
            whole = made <= at;
            if (whole) {
                EXPECT_TRUE(ok) << at;
            }
        }
        EXPECT_TRUE(whole);
        EXPECT_GT(failures, 0);
    }
}

// The sweep failing the global `new`.
void sweepNew(bool (*pass)() = groundwork)
{
    sweep(
        [](long at, bool later) {
            tavtest::alloc::allocations = 0;
            tavtest::alloc::failLater = later;
            tavtest::alloc::failAt = at;
        },
        [] { return tavtest::alloc::allocations.load(); }, pass);
}

// The sweep failing the raster processor's own allocator.
void sweepBlocks(bool (*pass)() = groundwork)
{
    sweep([](long at, bool later) { Allocator::failFrom(at, later); }, [] { return Allocator::attemptsSinceHook(); },
          pass);
}

} // namespace

TEST(RasterMemory, EveryFailedNewIsAnAnswer)
{
    sweepNew();
}

TEST(RasterMemory, EveryFailedBlockIsAnAnswer)
{
    sweepBlocks();
}

TEST(RasterMemory, PanelsEveryFailedNewIsAnAnswer)
{
    sweepNew(panels);
}

TEST(RasterMemory, ChainsEveryFailedNewFailsItsPanel)
{
    sweepNew(chains<PrinterFamily::Tav>);
}

TEST(RasterMemory, SecondFamilyChainsEveryFailedNewFailsItsPanel)
{
    sweepNew(chains<PrinterFamily::Kel>);
}

TEST(RasterMemory, DevicesEveryFailedNewIsAnAnswer)
{
    sweepNew(devices);
}

TEST(RasterMemory, DevicesEveryFailedBlockIsAnAnswer)
{
    sweepBlocks(devices);
}

TEST(RasterMemory, PanelsEveryFailedBlockIsAnAnswer)
{
    sweepBlocks(panels);
}

TEST(RasterMemory, OperationsEveryFailedNewIsAnAnswer)
{
    sweepNew(operations);
}

TEST(RasterMemory, OperationsEveryFailedBlockIsAnAnswer)
{
    sweepBlocks(operations);
}

TEST(RasterMemory, CardsEveryFailedNewIsAnAnswer)
{
    sweepNew(cards);
}

TEST(RasterMemory, CardsEveryFailedBlockIsAnAnswer)
{
    sweepBlocks(cards);
}

TEST(RasterMemory, DocumentsEveryFailedNewIsAnAnswer)
{
    sweepNew(documents);
}

TEST(RasterMemory, DocumentsEveryFailedBlockIsAnAnswer)
{
    sweepBlocks(documents);
}

TEST(RasterMemory, JobsEveryFailedNewIsAnAnswer)
{
    sweepNew(jobs);
}

TEST(RasterMemory, JobsEveryFailedBlockIsAnAnswer)
{
    sweepBlocks(jobs);
}
