// The raster processor's groundwork and its panels when memory runs out part-way: every
// `new` and every allocation of the processor's allocator is failed in turn,
// alone or with all later ones. Nothing throws, nothing leaks (the sanitizer
// checks at exit), and once the failure lies past the last allocation the
// whole result is there.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/bundle/Bundle.h"
#include "rasterprocessor/datamanager/DataManagerFactory.h"
#include "rasterprocessor/datamanager/GDMemoryManager.h"
#include "rasterprocessor/gprocessor/ProcessorFactories.h"
#include "rasterprocessor/graphic/Rectangle.h"
#include "rasterprocessor/option/JobOptions.h"
#include "rasterprocessor/output/BufferedOutputWriter.h"
#include "rasterprocessor/output/BmpOutputBuilder.h"
#include "rasterprocessor/output/DbOutputBuilders.h"
#include "rasterprocessor/output/ExternalBufferAggregator.h"
#include "src/print/PrnFile.h"
#include "support/FailingAllocator.h"
#include "tavrel/tavrel_prn.h"

#include <gtest/gtest.h>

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

} // namespace

TEST(RasterMemory, EveryFailedNewIsAnAnswer)
{
    sweep(
        [](long at, bool later) {
            tavtest::alloc::allocations = 0;
            tavtest::alloc::failLater = later;
            tavtest::alloc::failAt = at;
        },
        [] { return tavtest::alloc::allocations.load(); });
}

TEST(RasterMemory, EveryFailedBlockIsAnAnswer)
{
    sweep([](long at, bool later) { Allocator::failFrom(at, later); }, [] { return Allocator::attemptsSinceHook(); });
}

TEST(RasterMemory, PanelsEveryFailedNewIsAnAnswer)
{
    sweep(
        [](long at, bool later) {
            tavtest::alloc::allocations = 0;
            tavtest::alloc::failLater = later;
            tavtest::alloc::failAt = at;
        },
        [] { return tavtest::alloc::allocations.load(); }, panels);
}

TEST(RasterMemory, PanelsEveryFailedBlockIsAnAnswer)
{
    sweep([](long at, bool later) { Allocator::failFrom(at, later); }, [] { return Allocator::attemptsSinceHook(); },
          panels);
}
