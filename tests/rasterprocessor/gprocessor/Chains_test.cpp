// Processor chains: which factory a panel kind and family get, which chain
// each factory builds from the options (head first), and how a chain runs,
// stops and is destroyed.
#include "rasterprocessor/datamanager/DataManagers.h"
#include "rasterprocessor/gprocessor/FormatConverters.h"
#include "rasterprocessor/gprocessor/GammaCorrectionProcessor.h"
#include "rasterprocessor/gprocessor/ProcessorFactories.h"
#include "rasterprocessor/gprocessor/StandardSmoothingProcessor.h"
#include "rasterprocessor/log/PixelTracker.h"
#include "support/PrnLogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

using namespace tavprn::processor::raw;
using namespace tavprn::processor::raw::gprocessor;
using option::GDataOptions;
using option::TavGdiOptions;

namespace {

// Walks a chain from its head and returns each processor's name in order; the walk follows getNext
// only through GenericCompositeProcessor, so the first processor of another type ends it, and a
// null head gives an empty list, which the tests read as "no chain".
std::vector<std::string> names(IGDataProcessor* head)
{
    std::vector<std::string> out;
    for (IGDataProcessor* p = head; p != nullptr;) {
        out.emplace_back(p->getName());
        auto* composite = dynamic_cast<GenericCompositeProcessor*>(p);
        p = composite != nullptr ? composite->getNext() : nullptr;
    }
    return out;
}

// Sets each given option, asks buildProcessorFactory for the factory of the type and family, and
// names the chain it builds for the given side; "no factory" tells a missing factory apart from an
// empty chain. The unique_ptr destroys the head on return, and the head frees its successors, as
// RunStopAndDestroy counts.
std::vector<std::string> chain(int type, int family, std::initializer_list<std::pair<TavGdiOptions::Keys, int>> opts,
                               GDProcessorIFactory::ProcessorType side)
{
    GDataOptions options;
    for (const auto& [k, v] : opts)
        options.setOption(k, v);
    std::unique_ptr<GDProcessorIFactory> factory(buildProcessorFactory(
        static_cast<datamanager::Data::DataType>(type), static_cast<PrinterFamily::PrinterFamilyName>(family)));
    if (!factory)
        return {"no factory"};
    std::unique_ptr<IGDataProcessor> head(factory->build(&options, side));
    return names(head.get());
}

// A processor that records its runs and answers as told.
struct Probe final : GenericCompositeProcessor {
    // The successor goes to the base class, which frees it when this probe is destroyed; the log
    // is held by reference and must outlive the probe.
    Probe(std::vector<std::string>& log, std::string name, bool answer, IGDataProcessor* next = nullptr)
        : GenericCompositeProcessor(next), log(log), name(std::move(name)), answer(answer)
    {
    }
    // Records the run first, so a failing probe still appears in the log; with answer false the &&
    // skips handOn, so no later processor runs and the failure reaches the caller, otherwise the
    // result is the successor's.
    bool _process(IGDataManager*, IGDataMemoryManager*, MediaDefinition*) override
    {
        log.push_back(name);
        return answer && handOn(nullptr, nullptr, nullptr);
    }
    const char* getName() const override { return name.c_str(); }
    std::vector<std::string>& log;
    std::string name;
    bool answer;
};

} // namespace

// Each case pairs a data type and family, as plain ints, with the exact factory class expected, or
// with none.
TEST(Chains, FactoryOfEachKindAndFamily)
{
    // Trace level is needed so that the builder's allocation lines are captured for the check at
    // the end.
    tavtest::PrnLogCapture capture(tavprn::log::Trace);
    const struct {
        int type, family;
        const std::type_info* factory; // null: none
        bool gamma = false;
    } cases[] = {
        {0, 0, &typeid(CR80YMCProcessorFactory), false}, {0, 1, &typeid(CR80YMCProcessorFactory), true},
        {1, 0, &typeid(NullProcessorFactory)},           {1, 1, &typeid(CR80MonochromeProcessorFactory)},
        {4, 0, &typeid(CR80MonochromeProcessorFactory)}, {4, 1, &typeid(CR80MonochromeProcessorFactory)},
        {8, 0, &typeid(GrayBmpProcessorFactory)},        {8, 1, &typeid(NullProcessorFactory)},
        {9, 0, &typeid(CR80BmpMonoProcessorFactory)},    {9, 1, &typeid(CR80BmpMonoProcessorFactory)},
        {2, 0, &typeid(NullProcessorFactory)},           {3, 1, &typeid(NullProcessorFactory)},
        {5, 0, &typeid(NullProcessorFactory)},           {6, 1, &typeid(NullProcessorFactory)},
        {7, 0, &typeid(NullProcessorFactory)},           {7, 5, &typeid(NullProcessorFactory)},
        {9, 5, &typeid(CR80BmpMonoProcessorFactory)},    {10, 0, nullptr},
        {-1, 1, nullptr},                                {0, 2, nullptr},
        {1, 2, nullptr},                                 {8, 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " family " << c.family);
        std::unique_ptr<GDProcessorIFactory> f(buildProcessorFactory(static_cast<datamanager::Data::DataType>(c.type),
                                                                     static_cast<PrinterFamily::PrinterFamilyName>(c.family)));
        // A null expectation means buildProcessorFactory returns null, as for type 10, type -1 or
        // family 2.
        if (c.factory == nullptr) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_NE(f, nullptr);
        // typeid of the dereferenced polymorphic object gives its dynamic class, so a subclass of
        // the expected factory would not match.
        EXPECT_EQ(typeid(*f), *c.factory);
        // Only the YMC factory carries a gamma flag: family 0 builds it without gamma, family 1
        // with it.
        if (auto* ymc = dynamic_cast<CR80YMCProcessorFactory*>(f.get())) {
            EXPECT_EQ(ymc->hasGamma(), c.gamma);
        }
    }
    // The first case, type 0 family 0, builds a CR80YMCProcessorFactory, so the first build line
    // must name it; rfind with position 0 tests that the line starts with the prefix.
    const auto lines = capture.linesWith("[SquareGDProcessorFactory::build]");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("TRACE:   [TAVPRN] [RAWPROCESSOR] [SquareGDProcessorFactory::build] [MEM] [ALLOC - NEW "
                             "CR80YMCProcessorFactory \tPTR: ",
                             0),
              0u)
        << lines[0];
}

TEST(Chains, ChainsHeadFirst)
{
    using K = TavGdiOptions;
    const auto in = GDProcessorIFactory::Input;
    const auto out = GDProcessorIFactory::Output;
    using V = std::vector<std::string>;
    // Output: gamma (second family) -> smoothing x2 -> 8-to-7 packing.
    EXPECT_EQ(chain(0, 1, {{K::OutputDataDepth, 4}, {K::OutputSmoothing, 8}}, out),
              (V{"GammaCorrectionProcessor", "StandardSmoothingProcessor", "StandardSmoothingProcessor",
                 "Convert8to7bitProcessor"}));
    // Without gamma the same options give the rest of the chain: OutputSmoothing 8 gives two
    // smoothing steps and OutputDataDepth 4 adds the packing.
    EXPECT_EQ(chain(0, 0, {{K::OutputDataDepth, 4}, {K::OutputSmoothing, 8}}, out),
              (V{"StandardSmoothingProcessor", "StandardSmoothingProcessor", "Convert8to7bitProcessor"}));
    // OutputSmoothing 7 gives one smoothing step, and depth 5 adds no packing.
    EXPECT_EQ(chain(0, 0, {{K::OutputDataDepth, 5}, {K::OutputSmoothing, 7}}, out), (V{"StandardSmoothingProcessor"}));
    // OutputSmoothing 9 gives no smoothing, and the output side ignores InputSmoothing, so the
    // chain is empty.
    EXPECT_EQ(chain(0, 0, {{K::OutputSmoothing, 9}, {K::InputSmoothing, 8}}, out), V{});
    EXPECT_EQ(chain(0, 1, {}, out), (V{"GammaCorrectionProcessor"}));
    // Input: smoothing x0..2 -> 7-to-8 unpacking.
    EXPECT_EQ(chain(0, 0, {{K::InputSmoothing, 7}, {K::InputDataDepth, 5}}, in), (V{"StandardSmoothingProcessor"}));
    EXPECT_EQ(chain(0, 1, {{K::InputSmoothing, 8}, {K::InputDataDepth, 4}}, in),
              (V{"StandardSmoothingProcessor", "StandardSmoothingProcessor", "Convert7to8bitProcessor"}));
    // The input side ignores OutputSmoothing: only depth 4's unpacking remains.
    EXPECT_EQ(chain(0, 1, {{K::InputDataDepth, 4}, {K::OutputSmoothing, 8}}, in), (V{"Convert7to8bitProcessor"}));
    EXPECT_EQ(chain(0, 0, {}, in), V{});
    // A side that is neither Input nor Output yields an empty chain rather than a missing factory.
    EXPECT_EQ(chain(0, 0, {}, static_cast<GDProcessorIFactory::ProcessorType>(2)), V{});
    // One-processor factories.
    EXPECT_EQ(chain(8, 0, {}, in), (V{"RGBToGrayProcessor"}));
    EXPECT_EQ(chain(8, 0, {}, out), V{});
    EXPECT_EQ(chain(8, 1, {}, in), V{});
    EXPECT_EQ(chain(1, 0, {}, out), V{});
    EXPECT_EQ(chain(1, 1, {}, out), (V{"Convert1to8bitsProcessor"}));
    EXPECT_EQ(chain(1, 1, {}, in), V{});
    EXPECT_EQ(chain(4, 0, {}, out), (V{"Convert1to8bitsProcessor"}));
    EXPECT_EQ(chain(9, 1, {}, out), (V{"RasterToMonoBmpProcessor"}));
    EXPECT_EQ(chain(9, 1, {}, in), V{});
    // A factory without options reads every option as 0.
    CR80YMCProcessorFactory f(true);
    // The gamma step comes from the constructor flag, not from any option.
    std::unique_ptr<IGDataProcessor> head(f.build(nullptr, out));
    EXPECT_EQ(names(head.get()), (V{"GammaCorrectionProcessor"}));
}

TEST(Chains, RunStopAndDestroy)
{
    std::vector<std::string> runs;
    tavtest::PrnLogCapture capture(tavprn::log::Trace);
    {
        // Probe b takes ownership of c, and a of b, so the head alone owns the whole chain.
        auto* tail = new Probe(runs, "c", true);
        std::unique_ptr<IGDataProcessor> head(new Probe(runs, "a", true, new Probe(runs, "b", true, tail)));
        // The base process logs START and END around _process; a's handOn runs b, and b's runs c.
        EXPECT_TRUE(head->process(nullptr, nullptr, nullptr));
        EXPECT_EQ(runs, (std::vector<std::string>{"a", "b", "c"}));
        runs.clear();
        // Reaches b through the head's getNext; b still logs its run, then answers false without
        // handing on, so c never runs.
        static_cast<Probe*>(static_cast<GenericCompositeProcessor*>(head.get())->getNext())->answer = false;
        EXPECT_FALSE(head->process(nullptr, nullptr, nullptr));
        EXPECT_EQ(runs, (std::vector<std::string>{"a", "b"})); // the failure stops the chain
    }
    // The chain was destroyed when the inner scope ended, so its FREE lines are already captured.
    const std::string text = capture.text();
    EXPECT_NE(text.find("DEBUG:   [TAVPRN] [RAWPROCESSOR] [GDataProcessorBase::process] START"), std::string::npos);
    EXPECT_NE(text.find("DEBUG:   [TAVPRN] [RAWPROCESSOR] [GDataProcessorBase::process] END"), std::string::npos);
    std::size_t frees = 0;
    // Each match moves the search one character on, counting non-overlapping occurrences; c has no
    // successor, so only two are freed.
    for (std::size_t at = 0; (at = text.find("[GenericCompositeProcessor::~GenericCompositeProcessor] [MEM] "
                                              "[IGDataProcessor FREE - \tPTR: ",
                                              at)) != std::string::npos;
         ++at)
        ++frees;
    EXPECT_EQ(frees, 2u); // a's and b's successors

    // The tracker sees the data manager before and after, labelled with the name.
    tavprn::log::PixelTracker::addTrackedPixel(0, 0);
    graphic::MediaDefinition md;
    md.setResolution(300, 300, 16, 8);
    datamanager::GDMemoryManager memory;
    graphic::pixel::ColorPixel pixel(10, 20, 30);
    datamanager::CR80ColorBmpManager colour(&memory, &md);
    ASSERT_TRUE(colour.newRaster(&md, false));
    colour.setPixel(0, 0, &pixel);
    RGBToGrayProcessor toGrey;
    capture.lines();
    EXPECT_TRUE(toGrey.process(&colour, &memory, &md));
    const auto tracked = capture.linesWith("[PixelTracker] [RGBToGrayProcessor] pixel (x=0, y=0)");
    // The pixel 10, 20, 30 is logged before the conversion; afterwards each channel holds its
    // mean, (10 + 20 + 30) / 3 = 20.
    EXPECT_EQ(tracked, (std::vector<std::string>{
                           "DEBUG:   [TAVPRN] [RAWPROCESSOR] [PixelTracker] [RGBToGrayProcessor] pixel (x=0, y=0) ==> "
                           "Y=10, M=20, C=30, Dark=0, Black=0",
                           "DEBUG:   [TAVPRN] [RAWPROCESSOR] [PixelTracker] [RGBToGrayProcessor] pixel (x=0, y=0) ==> "
                           "Y=20, M=20, C=20, Dark=0, Black=0"}));
    tavprn::log::PixelTracker::clearTrackedPixels();
}
