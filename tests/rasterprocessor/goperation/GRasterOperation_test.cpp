// The raster operation frame: the factory's table and what each construction
// logs, the three pixel operations, the shared walk (x outer, y inner, over
// rectangles as given and limited to the medium, the source read through the
// projections), the excluded-pixel mask, the refusals of every operation, and
// the invariant operations feeding the chains the face supervisors build.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/goperation/BlackRasterOperations.h"
#include "rasterprocessor/goperation/GRasterOperationFactory.h"
#include "rasterprocessor/goperation/HalftoningRasterOperations.h"
#include "rasterprocessor/goperation/InvariantRasterOperations.h"
#include "rasterprocessor/goperation/invariant/GDInvariantProcessorFactory.h"
#include "rasterprocessor/workflow/MonoDeviceSupervisor.h"
#include "support/FailingAllocator.h"
#include "support/GridDevice.h"
#include "support/PrnLogCapture.h"
#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tavprn::processor::raw;
using namespace tavprn::processor::raw::goperation;
using graphic::pixel::ColorPixel;
using graphic::pixel::MonochromePixel;
using graphic::pixel::PixelColor;
using graphic::rectangle::GRect;
using graphic::rectangle::StdLGRect;
using graphic::rectangle::StdLGRectIterator;
using invariant::GDInvariantProcessorFactory;
using invariant::IGDInvariantProcessor;
using Keys = option::TavGdiOptions;
using tavtest::GridDevice;
using tavtest::Ink;
using Operation = std::unique_ptr<IGRasterOperation>;

// Wraps the factory so tests can pass a plain int, including values outside the enum such as -1 or
// 9, and so the returned operation is owned and deleted by a unique_ptr. The invariant processor
// defaults to null for types that take none.
Operation build(IGDataSupervisor* target, int type, IGDInvariantProcessor* invariant = nullptr)
{
    return Operation(
        GRasterOperationFactory::build(target, static_cast<GRasterOperationFactory::Type>(type), invariant));
}

// Answers true as soon as any captured line holds part as a substring, and false for an empty
// list. Since find of an empty part matches at position 0, an empty part matches any line.
bool contains(const std::vector<std::string>& lines, const std::string& part)
{
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// A list of rectangles of band 0 (never merged), in the order given.
std::unique_ptr<StdLGRect> rectangles(std::initializer_list<GRect> rects)
{
    // Each rectangle is copied onto the heap and added in the order given, so tests can check that
    // the walk follows list order.
    auto list = std::make_unique<StdLGRect>();
    for (const GRect& r : rects)
        list->Add(new GRect(r));
    return list;
}

// ---- Factory -------------------------------------------------------------------

TEST(RasterOperationFactory, EachTypeBuildsItsOperationAndLogsItsLife)
{
    // One factory case: option75 is the BlackSubstitution value put on the target, and invariant
    // tells whether the construction log must name an invariant processor.
    struct Row {
        int type;
        int option75; // -1: the target has no options
        const char* name;
        const char* dependency;
        bool invariant = false;
    };
    // Types 0, 2, 9 and -1 all give StandardRasterOperation. Type 3 gives the fixed-colour variant
    // only when BlackSubstitution is 1; with 0, 2 or no options it gives the memory variant. Types
    // 5, 6 and 8 log their dependency with the datamanager prefix.
    const Row rows[] = {
        {0, -1, "StandardRasterOperation", "IGDataSupervisor("},
        {1, -1, "TrivialRasterOperationWithInvariant", "IGDataSupervisor(", true},
        {2, -1, "StandardRasterOperation", "IGDataSupervisor("},
        {3, -1, "StandardRasterOperationWithMem", "IGDataSupervisor("},
        {3, 0, "StandardRasterOperationWithMem", "IGDataSupervisor("},
        {3, 2, "StandardRasterOperationWithMem", "IGDataSupervisor("},
        {3, 1, "StandardRasterOperationWithFixedColor", "IGDataSupervisor("},
        {4, -1, "StandardRasterOperationWithInvariant", "IGDataSupervisor(", true},
        {5, -1, "FloydRasterOperation", "datamanager::IGDataSupervisor("},
        {6, -1, "DitheringRasterOperation", "datamanager::IGDataSupervisor("},
        {7, -1, "ThresholdingRasterOperation", "IGDataSupervisor("},
        {8, -1, "OrderedClusteredDotDitheringRasterOperation", "datamanager::IGDataSupervisor("},
        {9, -1, "StandardRasterOperation", "IGDataSupervisor("},
        {-1, -1, "StandardRasterOperation", "IGDataSupervisor("},
    };
    // One capture is opened for all rows, so each row's lines are read from it.
    tavtest::PrnLogCapture log;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.type) + " " + row.name);
        // A fresh 4 by 4 device per row, so options from an earlier row never reach a later one.
        GridDevice target(4, 4);
        option::GDataOptions options;
        // Options are attached only for rows with a value, so the memory variant must report null
        // options when option75 is -1.
        if (row.option75 >= 0) {
            options.setOption(Keys::BlackSubstitution, row.option75);
            target.setOptions(&options);
        }
        // The chain is handed to every type, but only types 1 and 4 are expected to keep it, as
        // the invariant column says.
        auto chain = std::unique_ptr<IGDInvariantProcessor>(
            GDInvariantProcessorFactory::monoBuild(&options, target.getMedia()));
        Operation op = build(&target, row.type, chain.get());
        ASSERT_NE(op, nullptr);
        EXPECT_STREQ(op->getName(), row.name);
        // Every built operation must derive from GRasterOperationBase and point at the target it
        // was built for.
        auto* base = dynamic_cast<GRasterOperationBase*>(op.get());
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(base->getTarget(), &target);
        // Each dynamic_cast check runs only when the operation is of that class. For other rows
        // the pointer is null and the check is skipped.
        if (auto* mem = dynamic_cast<StandardRasterOperationWithMem*>(op.get())) {
            EXPECT_EQ(mem->getOptions(), row.option75 >= 0 ? &options : nullptr);
        }
        if (auto* trivial = dynamic_cast<TrivialRasterOperationWithInvariant*>(op.get())) {
            EXPECT_EQ(trivial->getInvariantProcessor(), chain.get());
        }
        if (auto* standard = dynamic_cast<StandardRasterOperationWithInvariant*>(op.get())) {
            EXPECT_EQ(standard->getInvariantProcessor(), chain.get());
        }

        const std::string name = row.name;
        std::vector<std::string> lines = log.lines();
        EXPECT_TRUE(contains(lines, "[RAWPROCESSOR] [" + name + "::" + name + "] [Object LifeLine] [+" + name + " ("));
        EXPECT_TRUE(contains(lines, std::string("\tDependancy: ") + row.dependency)) << row.dependency;
        // Compared as a bool, so the invariant fragment must be absent for the types that take no
        // processor, not merely present for the two that do.
        EXPECT_EQ(contains(lines, "), IGDInvariantProcessor("), row.invariant);
        EXPECT_TRUE(contains(lines, "[RAWPROCESSOR] [GRasterOperationFactory::build] [MEM] [ALLOC - NEW " + name + " \tPTR: "));
        // Destroying the operation here is what produces the destructor lifeline checked next.
        op.reset();
        EXPECT_TRUE(contains(log.lines(), "[RAWPROCESSOR] [" + name + "::~" + name + "] [Object LifeLine] [-" + name + " ("));
    }
}

TEST(RasterOperationFactory, NoMemoryForTheOperationGivesNull)
{
    tavprn::log::InternalLog::disable();
    GridDevice target(2, 2);
    // Each type from 0 to 8 is built with the failing window opened just before the factory call
    // and closed just after. Only the factory's own allocations fall inside it, and each build
    // must answer null.
    for (int type = 0; type <= 8; ++type) {
        tavtest::alloc::allocations = 0;
        tavtest::alloc::failAt = 0;
        IGRasterOperation* op = GRasterOperationFactory::build(&target, static_cast<GRasterOperationFactory::Type>(type), nullptr);
        tavtest::alloc::failAt = -1;
        EXPECT_EQ(op, nullptr) << type;
        // Deleting a null pointer does nothing; this only frees an operation if one was wrongly
        // returned.
        delete op;
    }
}

// ---- Pixel operations ----------------------------------------------------------

TEST(PixelOperations, CopyBlackPointAndColorBW)
{
    // With the level at 253, the 255 pixel counts as black, while grey's integer mean of 758 / 3 =
    // 252 falls below it.
    IPixel::setBlackLevel(253);
    enum Source { None, BlackColour, GreyColour, BlackMono, WhiteMono };
    struct Row {
        PixelFunction op;
        Source source;
        PixelColor::PixelColorType targetBefore;
        bool answersSource;
        PixelColor::PixelColorType targetAfter;
    };
    // copy answers the source and never touches the target, even for a null source. copyBlackPoint
    // only ever blackens: a white mono source leaves a black target black. copyColorBW inverts: a
    // black source gives white and a non-black one gives black. Both of these answer the target,
    // and both leave it as it was when the source is null.
    const Row rows[] = {
        {PixelOperation::copy, BlackColour, PixelColor::White, true, PixelColor::White},
        {PixelOperation::copy, None, PixelColor::Black, true, PixelColor::Black},
        {PixelOperation::copyBlackPoint, BlackColour, PixelColor::White, false, PixelColor::Black},
        {PixelOperation::copyBlackPoint, BlackMono, PixelColor::White, false, PixelColor::Black},
        {PixelOperation::copyBlackPoint, GreyColour, PixelColor::White, false, PixelColor::White},
        {PixelOperation::copyBlackPoint, WhiteMono, PixelColor::Black, false, PixelColor::Black},
        {PixelOperation::copyBlackPoint, None, PixelColor::White, false, PixelColor::White},
        {PixelOperation::copyColorBW, BlackColour, PixelColor::Black, false, PixelColor::White},
        {PixelOperation::copyColorBW, BlackMono, PixelColor::Black, false, PixelColor::White},
        {PixelOperation::copyColorBW, GreyColour, PixelColor::White, false, PixelColor::Black},
        {PixelOperation::copyColorBW, WhiteMono, PixelColor::White, false, PixelColor::Black},
        {PixelOperation::copyColorBW, None, PixelColor::Black, false, PixelColor::Black},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(i);
        ColorPixel black(255, 255, 255), grey(252, 253, 253); // mean 252: below the black level
        MonochromePixel blackMono(PixelColor::Black), whiteMono(PixelColor::White);
        // Indexed by the Source enum, so this order must match it, with None mapping to a null
        // source.
        IPixel* sources[] = {nullptr, &black, &grey, &blackMono, &whiteMono};
        IPixel* source = sources[row.source];
        MonochromePixel target(row.targetBefore);
        IPixel* answer = row.op(&target, source);
        // Compared by pointer identity: the answer must be that very object, not an equal pixel.
        EXPECT_EQ(answer, row.answersSource ? source : static_cast<IPixel*>(&target));
        EXPECT_EQ(target.isBlack(), row.targetAfter == PixelColor::Black);
    }
}

// ---- The walk ------------------------------------------------------------------

std::vector<std::pair<uint32_t, uint32_t>> visits;
// Used as the x projection: it records each (x, y) it is called with and returns x unchanged. The
// call sequence therefore shows the walk order, on the assumption that the walk calls it once per
// pixel.
uint32_t recordingProj1(uint32_t x, uint32_t y, uint32_t, uint32_t)
{
    visits.emplace_back(x, y);
    return x;
}

TEST(RasterOperationWalk, XOuterYInnerOverRectanglesAsGivenWithinTheMedium)
{
    // Each source pixel stores its own x and y as ink, so any copied pixel shows where it was read
    // from.
    GridDevice source(5, 4), target(5, 4);
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 4; ++y)
            source.put(x, y, Ink{static_cast<unsigned char>(x), static_cast<unsigned char>(y), 7});
    // Inside, inverted (nothing), past the medium (cut to it).
    auto list = rectangles({GRect(1, 3, 0, 2), GRect(4, 2, 1, 3), GRect(3, 90, 2, 70)});
    // The rectangles read as x from, x to, y from, y to, with the ends excluded. (1,3,0,2) gives x
    // 1 to 2 and y 0 to 1. The inverted (4,2,1,3) gives no pixel in the walk. (3,90,2,70) is cut
    // to the 5 by 4 medium, giving x 3 to 4 and y 2 to 3, for eight visits in all.
    StdLGRectIterator rects(list.get(), PrinterFamily::Tav);
    Operation op = build(&target, GRasterOperationFactory::Standard);
    visits.clear();
    // The final false asks for no excluded-pixel mask, so the rectangles drive the walk directly.
    ASSERT_TRUE(op->apply(&source, PixelOperation::copy, &rects, recordingProj1, graphic::proj2, false));
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{1, 0}, {1, 1}, {2, 0}, {2, 1},
                                                                 {3, 2}, {3, 3}, {4, 2}, {4, 3}};
    EXPECT_EQ(visits, expected);
    // One write per visited pixel, and none refused by the device.
    EXPECT_EQ(target.writes(), 8);
    EXPECT_EQ(target.refusedWrites(), 0);
    for (const auto& [x, y] : expected)
        EXPECT_EQ(target.ink(int(x), int(y)), source.ink(int(x), int(y)));

    // Without rectangles: the whole medium, in the same order.
    visits.clear();
    // A null iterator walks the whole 5 by 4 medium. Visit i is at x = i / 4, y = i % 4 because y
    // is the inner loop; for example, i = 5 gives (1, 1).
    ASSERT_TRUE(op->apply(&source, PixelOperation::copy, nullptr, recordingProj1, graphic::proj2, false));
    ASSERT_EQ(visits.size(), 20u);
    for (std::size_t i = 0; i < visits.size(); ++i)
        EXPECT_EQ(visits[i], std::make_pair(uint32_t(i / 4), uint32_t(i % 4)));
}

TEST(RasterOperationWalk, TheSourceIsReadThroughTheProjections)
{
    struct Row {
        // Each row pairs two projections with the axes they mirror. A negL projection reads W - 1
        // - x (or H - 1 - y), so x 0 of a width-6 target reads source x 5.
        Projection first, second;
        bool mirrorX, mirrorY;
    };
    const Row rows[] = {{graphic::proj1, graphic::proj2, false, false},
                        {graphic::negLproj1, graphic::proj2, true, false},
                        {graphic::proj1, graphic::negLproj2, false, true},
                        {graphic::negLproj1, graphic::negLproj2, true, true}};
    GridDevice source(6, 3);
    // A fixed seed keeps the random inks the same on every run.
    std::mt19937 rng(5);
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 3; ++y)
            source.put(x, y, Ink{static_cast<unsigned char>(rng()), static_cast<unsigned char>(rng()), static_cast<unsigned char>(rng())});
    for (const Row& row : rows) {
        GridDevice target(6, 3);
        // Type 0 is the standard operation. The temporary is destroyed at the end of this
        // statement, after apply has returned.
        ASSERT_TRUE(build(&target, 0)->apply(&source, PixelOperation::copy, nullptr, row.first, row.second, false));
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 3; ++y)
                EXPECT_EQ(target.ink(x, y), source.ink(row.mirrorX ? 5 - x : x, row.mirrorY ? 2 - y : y)) << x << "," << y;
    }
    // One device as source and target: its one pixel object is read at (x, y)
    // last, so each pixel is written back as it was.
    const std::vector<Ink> before = source.inks();
    ASSERT_TRUE(build(&source, 0)->apply(&source, PixelOperation::copy, nullptr, graphic::negLproj1, graphic::proj2, false));
    EXPECT_EQ(source.inks(), before);
}

// ---- The mask ------------------------------------------------------------------

// An operation that draws the mask it sees, one text row per y ('#' excluded).
class MaskProbe final : public GRasterOperationBase {
public:
    // Built without a target, since _apply only reads the mask and never writes.
    MaskProbe() : GRasterOperationBase(nullptr) {}
    const char* getName() const override { return "MaskProbe"; }

    std::vector<std::string> drawing;
    bool sawMask = false;
    ILGRectIterator* given = nullptr;

protected:
    // Replaces the walk: it keeps the iterator it was handed and whether a mask existed, then
    // draws isExcludedPixel over every pixel of the source.
    bool _apply(IGDataSupervisor* source, PixelFunction, ILGRectIterator* rects, Projection, Projection) override
    {
        given = rects;
        sawMask = hasMask();
        drawing.clear();
        const int w = source->getWidth();
        for (int y = 0; y < source->getHeight(); ++y) {
            std::string row;
            for (int x = 0; x < w; ++x)
                row += isExcludedPixel(x, y) ? '#' : '.';
            drawing.push_back(row);
        }
        return true;
    }
};

TEST(RasterOperationMask, RectanglesMarkTheirNormalisedPartInsideTheMedium)
{
    GridDevice source(6, 4), noMedium(6, 4, false);
    // The drawing expected whenever no mask is built: nothing excluded in any of the four rows.
    const std::vector<std::string> none = {"......", "......", "......", "......"};
    struct Row {
        const char* what;
        std::vector<GRect> rects; // empty: no iterator
        bool exclude;
        IGDataSupervisor* source;
        bool masked;
        std::vector<std::string> drawing;
    };
    // "past the medium" is cut to x 2 to 5, y 1 to 3. "inverted" (5,2,3,1) is normalised to x 2 to
    // 4, y 1 to 2, unlike the walk, which skips it. "two" marks (0,0) and then x 1 to 2 on y 3. A
    // cleared flag or a source without a medium gives no mask.
    const Row rows[] = {
        {"no rectangles", {}, true, &source, false, none},
        {"past the medium", {GRect(2, 50, 1, 50)}, true, &source, true, {"......", "..####", "..####", "..####"}},
        {"inverted", {GRect(5, 2, 3, 1)}, true, &source, true, {"......", "..###.", "..###.", "......"}},
        {"two", {GRect(0, 1, 0, 1), GRect(1, 3, 3, 4)}, true, &source, true, {"#.....", "......", "......", ".##..."}},
        {"flag cleared", {GRect(0, 6, 0, 4)}, false, &source, false, none},
        {"source without medium", {GRect(0, 6, 0, 4)}, true, &noMedium, false, none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto list = std::make_unique<StdLGRect>();
        for (const GRect& r : row.rects)
            list->Add(new GRect(r));
        StdLGRectIterator iterator(list.get(), PrinterFamily::Tav);
        // An empty row passes a null iterator rather than an empty one, matching the no-rectangles
        // case of apply.
        ILGRectIterator* rects = row.rects.empty() ? nullptr : &iterator;
        MaskProbe probe;
        ASSERT_TRUE(probe.apply(row.source, PixelOperation::copy, rects, graphic::proj1, graphic::proj2, row.exclude));
        EXPECT_EQ(probe.sawMask, row.masked);
        EXPECT_EQ(probe.drawing, row.drawing);
        // A mask replaces the rectangles by the whole medium.
        EXPECT_EQ(probe.given, row.masked ? nullptr : rects);
        // Once apply has returned, the mask is gone, so it lives only for the length of one call.
        EXPECT_FALSE(probe.hasMask());
        EXPECT_FALSE(probe.isExcludedPixel(2, 2));
    }
}

TEST(RasterOperationMask, NoMemoryForTheMaskTouchesNothing)
{
    tavtest::PrnLogCapture log;
    option::GDataOptions options;
    GridDevice source(6, 4), target(6, 4);
    // The source carries options because the fixed-colour operation refuses a source without them,
    // as the refusal table shows.
    source.setOptions(&options);
    // The source is inked so that the operation would write pixels had it got past the mask
    // allocation.
    source.fill(Ink{255, 255, 255});
    auto list = rectangles({GRect(0, 2, 0, 2)});
    StdLGRectIterator rects(list.get(), PrinterFamily::Tav);
    StandardRasterOperationWithFixedColor op(&target);
    // The live byte count is taken before the failure is switched on, so the later comparison
    // shows that the refused call leaves no allocation behind.
    const std::size_t live = tavprn::alloc::Allocator::liveBytes();
    tavprn::alloc::Allocator::failFrom(0);
    EXPECT_FALSE(op.apply(&source, PixelOperation::copyBlackPoint, &rects, graphic::proj1, graphic::proj2, true));
    tavprn::alloc::Allocator::failFrom(-1);
    // Neither device was written, so the refusal came before any pixel was touched.
    EXPECT_EQ(source.writes() + target.writes(), 0);
    EXPECT_EQ(tavprn::alloc::Allocator::liveBytes(), live);
    EXPECT_TRUE(contains(log.lines(), "[RAWPROCESSOR] [GRasterOperationBase::apply] [ERROR - Allocation Error - return false]"));
}

// ---- Refusals ------------------------------------------------------------------

TEST(RasterOperations, RefuseMissingInputsAndMediaWithTheirWarnings)
{
    enum SourceKind { NoSource, Plain, WithoutMedium, WithoutOptions };
    // operation false passes a null pixel function, processor passes the invariant chain, answer
    // is the expected result, and warning is the line that must be logged.
    struct Row {
        int type;
        SourceKind source;
        bool targetMedium;
        bool operation;
        bool processor;
        bool answer;
        const char* warning; // "" for none
    };
    // A negative type means that type built with BlackSubstitution 1 on the target, so -3 yields
    // the fixed-colour variant. The standard operation refuses a null source or function silently,
    // and warns only for a target without a medium. The trivial invariant operation needs no
    // source, but it needs a function, a processor and a target medium.
    const Row rows[] = {
        {0, NoSource, true, true, false, false, ""},
        {0, Plain, true, false, false, false, ""},
        {0, Plain, false, true, false, false, "[StandardRasterOperation::apply] [WARNING - NULL media - return false]"},
        {7, NoSource, true, true, false, false, "[ThresholdingRasterOperation::apply] [WARNING - NULL Parameter - return false]"},
        {7, Plain, false, true, false, false, "[ThresholdingRasterOperation::apply] [WARNING - NULL Parameter - return false]"},
        {6, NoSource, true, true, false, false, ""},
        {6, Plain, false, true, false, false, "[DitheringRasterOperation::apply] [WARNING - NULL media - return false]"},
        {8, Plain, true, false, false, false, ""},
        {8, Plain, false, true, false, false,
         "[OrderedClusteredDotDitheringRasterOperation::apply] [WARNING - NULL Parameter - return false]"},
        {5, NoSource, true, true, false, false, ""},
        {5, Plain, false, true, false, false, "[FloydRasterOperation::apply] [WARNING - NULL media - return false]"},
        {-3, NoSource, true, true, false, false, "[StandardRasterOperationWithFixedColor::apply] [WARNING - NULL input - return false]"},
        {-3, WithoutOptions, true, true, false, false,
         "[StandardRasterOperationWithFixedColor::apply] [WARNING - NULL Options - return false]"},
        {-3, WithoutMedium, true, true, false, false, "[StandardRasterOperationWithFixedColor::apply] [WARNING - NULL media - return false]"},
        {-3, Plain, false, true, false, true, ""}, // the source's medium is the one used
        {3, NoSource, true, true, false, false, ""},
        {3, Plain, true, false, false, false, ""},
        {3, WithoutMedium, true, true, false, false, "[StandardRasterOperationWithMem::apply] [WARNING - NULL media - return false]"},
        {3, Plain, false, true, false, true, ""},
        {4, NoSource, true, true, true, false, ""},
        {4, Plain, true, true, false, false, ""},
        {4, Plain, false, true, true, false, "[StandardRasterOperationWithInvariant::apply] [WARNING - NULL media - return false]"},
        {1, Plain, true, true, false, false, ""},
        {1, Plain, true, false, true, false, ""},
        {1, NoSource, true, true, true, true, ""}, // no source needed
        {1, NoSource, false, true, true, false, "[TrivialRasterOperationWithInvariant::apply] [WARNING - NULL Parameter - return false]"},
    };
    tavtest::PrnLogCapture log(tavprn::log::Warning);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(i);
        option::GDataOptions options;
        options.setOption(Keys::BlackSubstitution, 1);
        // The target's medium varies by row, while the two possible sources are always built, one
        // with a medium and one without.
        GridDevice target(3, 2, row.targetMedium), withMedium(3, 2), withoutMedium(3, 2, false);
        // Options go on the target only for -3, since the factory reads them there to choose the
        // fixed-colour variant.
        target.setOptions(row.type == -3 ? &options : nullptr);
        withMedium.setOptions(row.source == WithoutOptions ? nullptr : &options);
        withoutMedium.setOptions(&options);
        // Only the source with a medium is inked, so any operation that ran would have visible
        // pixels to copy.
        withMedium.fill(Ink{255, 255, 255});
        IGDataSupervisor* source = row.source == NoSource        ? nullptr
                                   : row.source == WithoutMedium ? static_cast<IGDataSupervisor*>(&withoutMedium)
                                                                 : &withMedium;
        auto chain = std::unique_ptr<IGDInvariantProcessor>(GDInvariantProcessorFactory::monoBuild(&options, withMedium.getMedia()));
        // Turns -3 back into type 3. The chain is passed only in rows that ask for a processor.
        Operation op = build(&target, row.type < 0 ? -row.type : row.type, row.processor ? chain.get() : nullptr);
        const bool answer = op->apply(source, row.operation ? PixelOperation::copy : nullptr, nullptr, graphic::proj1,
                                      graphic::proj2, false);
        EXPECT_EQ(answer, row.answer) << op->getName();
        // A refused call must write nothing to any of the three devices.
        if (!row.answer) {
            EXPECT_EQ(target.writes() + withMedium.writes() + withoutMedium.writes(), 0);
        }
        // The capture keeps Warning level and above. front() is streamed only when the expectation
        // fails, which happens only when the list is non-empty.
        const std::vector<std::string> warnings = log.lines();
        if (*row.warning == '\0')
            EXPECT_TRUE(warnings.empty()) << warnings.front();
        else
            EXPECT_TRUE(contains(warnings, std::string("[RAWPROCESSOR] ") + row.warning)) << row.warning;
    }
}

// ---- Invariant operations feeding the chains -------------------------------------

// The options of a face with every panel management in automatic mode.
void automatic(option::GDataOptions& options)
{
    // All four panel-management keys are set to automatic.
    for (Keys::Keys key : {Keys::ShortPanelManagement, Keys::ColorPanelManagement, Keys::MonoPanelManagement,
                           Keys::OverlayPanelManagement})
        options.setOption(key, Keys::Auto);
}

std::string textOf(IGDInvariantProcessor& chain)
{
    // A null invariant text is turned into a marker string, so comparisons and failure messages
    // still work on std::string.
    const char* text = chain.getInvariant();
    return text != nullptr ? text : "<null>";
}

TEST(InvariantOperations, TheColourPanelFeedsTheColourChainAsAPlainLoopWould)
{
    graphic::MediaDefinition md = tavtest::media(300, 300, 40, 16);
    option::GDataOptions options;
    automatic(options);
    // The loops below treat this medium as 40 by 16 pixels. The raster must be created before
    // pixels can be set.
    workflow::MonoDeviceSupervisor ymc(datamanager::Data::Ymc, &md, PrinterFamily::Tav, nullptr, nullptr, &options);
    ASSERT_TRUE(ymc.newRaster(&md, false));
    ColorPixel ink(200, 40, 0);
    for (auto [x, y] : {std::pair{5, 0}, {6, 15}, {30, 9}})
        ymc.setPixel(x, y, &ink);

    std::unique_ptr<IGDInvariantProcessor> chain(GDInvariantProcessorFactory::colorBuild(&options, &md));
    // The trivial invariant operation is given no source: it reads the target through the
    // projections and feeds each pixel to the chain.
    Operation op = build(&ymc, GRasterOperationFactory::TrivialWithInvariant, chain.get());
    ASSERT_TRUE(op->apply(nullptr, PixelOperation::copy, nullptr, graphic::proj1, graphic::negLproj2, false));
    const std::string fed = textOf(*chain);

    // The same pixels handed over by hand: (x, y) read at (x, H - 1 - y).
    std::unique_ptr<IGDInvariantProcessor> plain(GDInvariantProcessorFactory::colorBuild(&options, &md));
    // The reference uses the same order as the walk, x outer and y inner. It reads at (x, 15 - y)
    // as negLproj2 does, and feeds the unmirrored (x, y).
    ColorPixel pixel;
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 16; ++y) {
            ymc.getPixel(x, 15 - y, &pixel);
            plain->updateInvariantByPixel(x, y, &pixel);
        }
    EXPECT_EQ(fed, textOf(*plain));
    EXPECT_NE(fed.find("\x1bPsp;5\r"), std::string::npos) << fed;
    EXPECT_NE(fed.find("\x1bPspolc;y;s;0\r\x1bPspolc;y;e;15\r"), std::string::npos) << fed;
    // 637 of 640 pixels blank (99.53 %), yellow 3 x 200 / 640.
    EXPECT_NE(fed.find("\x1bPida;100;1;0;0\r"), std::string::npos) << fed;

    // A second pass counts afresh (extents kept): the same text.
    ASSERT_TRUE(op->apply(nullptr, PixelOperation::copy, nullptr, graphic::proj1, graphic::negLproj2, false));
    // The second apply must yield exactly the text of the first.
    EXPECT_EQ(textOf(*chain), fed);
}

TEST(InvariantOperations, TheBlackPanelFeedsTheMonochromeChain)
{
    graphic::MediaDefinition md = tavtest::media(300, 300, 40, 16);
    option::GDataOptions options;
    automatic(options);
    // The black panel feeds the monochrome chain, built from the same automatic options.
    workflow::MonoDeviceSupervisor black(datamanager::Data::Black, &md, PrinterFamily::Tav, nullptr, nullptr, &options);
    ASSERT_TRUE(black.newRaster(&md, false));
    MonochromePixel dot(PixelColor::Black);
    black.setPixel(10, 3, &dot);
    black.setPixel(12, 3, &dot);
    std::unique_ptr<IGDInvariantProcessor> chain(GDInvariantProcessorFactory::monoBuild(&options, &md));
    Operation op = build(&black, GRasterOperationFactory::TrivialWithInvariant, chain.get());
    // negLproj1 mirrors x over width 40: x 10 reads back as 39 - 10 = 29, and x 12 as 27.
    ASSERT_TRUE(op->apply(nullptr, PixelOperation::copy, nullptr, graphic::negLproj1, graphic::proj2, false));
    // Read at (W - 1 - x, y): the dots count at x 29 and 27.
    EXPECT_EQ(textOf(*chain), "\x1bPsplc;k;x;s;27\r\x1bPsplc;k;x;e;29\r");
}

TEST(InvariantOperations, TheStandardOneCopiesAndFeeds)
{
    option::GDataOptions options;
    automatic(options);
    // Two 12 by 5 grids with only two inked source pixels; every other pixel is blank.
    GridDevice source(12, 5), target(12, 5);
    source.put(3, 1, Ink{0, 0, 90});
    source.put(8, 4, Ink{10, 0, 0});
    std::unique_ptr<IGDInvariantProcessor> chain(GDInvariantProcessorFactory::colorBuild(&options, target.getMedia()));
    Operation op = build(&target, GRasterOperationFactory::StandardWithInvariant, chain.get());
    // negLproj1 mirrors x over width 12, so target x reads source 11 - x. Source (3,1) lands at
    // (8,1), and source (8,4) at (3,4).
    ASSERT_TRUE(op->apply(&source, PixelOperation::copy, nullptr, graphic::negLproj1, graphic::proj2, false));
    EXPECT_EQ(target.ink(8, 1), (Ink{0, 0, 90}));
    EXPECT_EQ(target.ink(3, 4), (Ink{10, 0, 0}));
    // All 12 x 5 = 60 pixels are written, blank ones included, not just the two inked ones.
    EXPECT_EQ(target.writes(), 60);
    // Fed with the target coordinates: printed x 3 and 8.
    EXPECT_NE(textOf(*chain).find("\x1bPsp;3\r\x1bPida;97;0;0;2\r"), std::string::npos) << textOf(*chain);
}

} // namespace
