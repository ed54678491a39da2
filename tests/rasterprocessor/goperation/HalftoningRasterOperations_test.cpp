// The four halftonings of a grey design raster into a main-family black
// panel, through real panel devices: the edge values of each kind, the matrix
// cell chosen by the target's coordinates, Floyd against the plain rule on a
// random face, and Floyd's error rows when memory runs out.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/goperation/GRasterOperationFactory.h"
#include "rasterprocessor/goperation/HalftoningRasterOperations.h"
#include "rasterprocessor/workflow/MonoDeviceSupervisor.h"
#include "support/PrnLogCapture.h"
#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tavprn::processor::raw;
using namespace tavprn::processor::raw::goperation;
using graphic::pixel::ColorPixel;
using graphic::pixel::MonochromePixel;
using workflow::MonoDeviceSupervisor;
using Type = GRasterOperationFactory::Type;
using Grey = std::function<int(int x, int y)>;
using Drawing = std::vector<std::string>; // one text row per y, '#' a dot

// A grey design device and a black panel over one medium.
struct Pass {
    // Builds one medium of width by height at resolution 300 by 300 and two devices over it, then
    // writes the grey g into all three channels of every design pixel, so the design holds a pure
    // grey image.
    Pass(uint32_t width, uint32_t height, const Grey& grey)
        : md(tavtest::media(300, 300, width, height)),
          design(datamanager::Data::ColorOneInk, &md, PrinterFamily::Tav, nullptr, nullptr, nullptr),
          black(datamanager::Data::Black, &md, PrinterFamily::Tav, nullptr, nullptr, nullptr)
    {
        // Both rasters are allocated before any pixel is written, and the black raster starts
        // blank, so every dot seen later comes from the operation.
        design.newRaster(&md, false);
        black.newRaster(&md, false);
        for (int x = 0; x < int(width); ++x)
            for (int y = 0; y < int(height); ++y) {
                const auto g = static_cast<unsigned char>(grey(x, y));
                ColorPixel pixel(g, g, g);
                design.setPixel(x, y, &pixel);
            }
        // The design snapshot is taken after the fill; ThresholdAtItsEdges compares it after a run
        // to show the operation only reads the design raster.
        designBytes = bytes(design);
    }

    // The factory builds the operation for the black device and unique_ptr frees it whatever apply
    // returns; apply reads the design through the two projections with copyColorBW, and run
    // returns apply's result, which is false when the operation fails.
    bool run(Type type, Projection first = graphic::proj1, Projection second = graphic::proj2,
             ILGRectIterator* rects = nullptr)
    {
        std::unique_ptr<IGRasterOperation> op(GRasterOperationFactory::build(&black, type, nullptr));
        return op->apply(&design, PixelOperation::copyColorBW, rects, first, second, false);
    }

    // Renders the black panel as text, one string per y and '#' for a black pixel, so whole images
    // can be compared with drawn() or plainFloyd().
    Drawing dots()
    {
        Drawing drawing;
        MonochromePixel pixel;
        for (int y = 0; y < int(md.Height); ++y) {
            std::string row;
            for (int x = 0; x < int(md.Width); ++x) {
                black.getPixel(x, y, &pixel);
                row += pixel.isBlack() ? '#' : '.';
            }
            drawing.push_back(row);
        }
        return drawing;
    }

    // Counts the '#' in dots(); a fully black 8 by 8 panel gives 64.
    int dotCount()
    {
        int n = 0;
        for (const std::string& row : dots())
            for (char c : row)
                n += c == '#';
        return n;
    }

    // Copies getSize() bytes of buffer 0 into a vector, so the snapshot stays fixed while the
    // device changes.
    static std::vector<unsigned char> bytes(MonoDeviceSupervisor& device)
    {
        datamanager::IGDataMemoryManager* memory = device.getMemoryManager();
        return {memory->getBuffer(0), memory->getBuffer(0) + memory->getSize()};
    }

    graphic::MediaDefinition md;
    MonoDeviceSupervisor design;
    MonoDeviceSupervisor black;
    std::vector<unsigned char> designBytes;
};

// Builds an expected drawing in the same layout as dots(), with '#' wherever the predicate holds.
Drawing drawn(uint32_t width, uint32_t height, const std::function<bool(int x, int y)>& dot)
{
    Drawing drawing;
    for (int y = 0; y < int(height); ++y) {
        std::string row;
        for (int x = 0; x < int(width); ++x)
            row += dot(x, y) ? '#' : '.';
        drawing.push_back(row);
    }
    return drawing;
}

Grey uniform(int g)
{
    return [g](int, int) { return g; };
}

// Each row pairs a threshold with a uniform grey on either side of where dots begin; at threshold
// 128, for example, a grey of 127 gives no dot and 128 gives all 64.
TEST(Halftoning, ThresholdAtItsEdges)
{
    struct Row {
        int threshold, g;
        bool dot;
    };
    const Row rows[] = {{126, 129, false}, {126, 130, true}, {128, 127, false}, {128, 128, true},
                        {0, 255, false},   {255, 1, true},   {255, 0, false}};
    tavtest::PrnLogCapture log(tavprn::log::Debug);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.threshold) + " " + std::to_string(row.g));
        // The threshold is set through IPixel's static setter before each pass, so every row runs
        // with its own value.
        IPixel::setThreshold(static_cast<unsigned char>(row.threshold));
        Pass pass(8, 8, uniform(row.g));
        ASSERT_TRUE(pass.run(GRasterOperationFactory::Thresholding));
        EXPECT_EQ(pass.dotCount(), row.dot ? 64 : 0);
        const std::string started = "[RAWPROCESSOR] [ThresholdingRasterOperation::apply] [threshold value:" +
                                    std::to_string(row.threshold) + ")]";
        EXPECT_EQ(log.linesWith(started).size(), 1u);
        // The decision goes into the pixel object, never into the design raster.
        EXPECT_EQ(Pass::bytes(pass.design), pass.designBytes);
    }
}

// An 8 by 8 face is one matrix tile. The clustered counts are therefore the number of matrix cells
// at or below the grey: none at 2 and two at 3.
TEST(Halftoning, UniformGreysAtTheEnds)
{
    struct Row {
        Type type;
        int g;
        int dots;
    };
    const Row rows[] = {
        {GRasterOperationFactory::Dithering, 255, 64},    {GRasterOperationFactory::Dithering, 0, 0},
        {GRasterOperationFactory::ClusteredDot, 255, 64}, {GRasterOperationFactory::ClusteredDot, 2, 0},
        {GRasterOperationFactory::ClusteredDot, 3, 2},    {GRasterOperationFactory::ClusteredDot, 0, 0},
        {GRasterOperationFactory::Floyd, 255, 64},        {GRasterOperationFactory::Floyd, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.type) + " " + std::to_string(row.g));
        Pass pass(8, 8, uniform(row.g));
        ASSERT_TRUE(pass.run(row.type));
        EXPECT_EQ(pass.dotCount(), row.dots);
    }
}

// With mirrored projections the source cell of (x, y) is (15 - x, 15 - y):
// a matrix looked up by the source would draw the screen turned round.
TEST(Halftoning, MatrixCellsFollowTheTargetCoordinates)
{
    // D and T are the operations' 8 by 8 matrices; the expected drawings index them by target x
    // and y modulo 8.
    const auto& d = DitheringRasterOperation::D;
    const auto& t = OrderedClusteredDotDitheringRasterOperation::T;
    Pass dither(16, 16, uniform(128));
    ASSERT_TRUE(dither.run(GRasterOperationFactory::Dithering, graphic::negLproj1, graphic::negLproj2));
    // Dithering puts a dot where the cell is at least 255 - 128 = 127.
    EXPECT_EQ(dither.dots(), drawn(16, 16, [&](int x, int y) { return 255 - 128 <= d[y % 8][x % 8]; }));

    Pass clustered(16, 16, uniform(128));
    ASSERT_TRUE(clustered.run(GRasterOperationFactory::ClusteredDot, graphic::negLproj1, graphic::negLproj2));
    // The clustered screen puts a dot where the cell is at most the grey, 128.
    EXPECT_EQ(clustered.dots(), drawn(16, 16, [&](int x, int y) { return t[y % 8][x % 8] <= 128; }));
    // 16 by 16 holds four tiles, each with 34 cells at or below 128, so 4 * 34 = 136 dots.
    EXPECT_EQ(clustered.dotCount(), 4 * 34);
}

// Floyd as the rule reads: E and N rows copied and cleared, shares truncated
// toward zero, the source read through the projections.
Drawing plainFloyd(uint32_t w, uint32_t h, const Grey& grey, Projection first, Projection second)
{
    // e holds the errors for the current row and n those for the next. The 16 spare slots keep the
    // x + 1 writes at the last column inside the vector.
    std::vector<int> e(w + 16, 0), n(w + 16, 0);
    Drawing drawing(h, std::string(w, '.'));
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // The grey is read at the source coordinates the projections give for target (x, y),
            // and the error carried into this pixel is added.
            const int v = grey(int(first(x, y, w, h)), int(second(x, y, w, h))) + e[x];
            int m = v;
            // Above 127 a dot is set and the error becomes v - 255, so v = 128 leaves m = -127;
            // otherwise the whole v is carried.
            if (v > 127) {
                drawing[y][x] = '#';
                m = v - 255;
            }
            // With m = -127 truncation gives -39 below, -55 to the right and -23 below left, and
            // the remainder gives -10 below right. The four shares therefore always sum to exactly
            // m.
            n[x] += 5 * m / 16;
            e[x + 1] += 7 * m / 16;
            n[x + 1] += m - 3 * m / 16 - 5 * m / 16 - 7 * m / 16;
            // At x = 0 there is no pixel below left, so that share is dropped.
            if (x > 0)
                n[x - 1] += 3 * m / 16;
        }
        // At the end of each row the next row's errors become the current ones and n is cleared
        // for the following row.
        for (uint32_t j = 0; j < w + 16; ++j) {
            e[j] = n[j];
            n[j] = 0;
        }
    }
    return drawing;
}

TEST(Floyd, FollowsThePlainRuleOverTheWholeTargetInRowOrder)
{
    // A fixed seed gives the same 37 by 23 random face on every run.
    std::mt19937 rng(11);
    std::vector<int> greys(37 * 23);
    for (int& g : greys)
        g = static_cast<int>(rng() % 256);
    // The greys are stored row by row, 37 to a row.
    const Grey grey = [&](int x, int y) { return greys[std::size_t(y) * 37 + std::size_t(x)]; };

    // A rectangle is given and ignored.
    graphic::rectangle::StdLGRect list;
    // The rectangle is passed to apply, but the expected image is plainFloyd over the whole
    // target. This shows Floyd does not limit itself to the rectangle.
    list.Add(new graphic::rectangle::GRect(2, 4, 2, 4));
    graphic::rectangle::StdLGRectIterator rects(&list, PrinterFamily::Tav);
    Pass pass(37, 23, grey);
    ASSERT_TRUE(pass.run(GRasterOperationFactory::Floyd, graphic::negLproj1, graphic::proj2, &rects));
    EXPECT_EQ(pass.dots(), plainFloyd(37, 23, grey, graphic::negLproj1, graphic::proj2));

    // Mid grey: a dot first (v = 128), then the error -127 keeps the next pixel blank.
    Pass mid(8, 2, uniform(128));
    ASSERT_TRUE(mid.run(GRasterOperationFactory::Floyd));
    // The first 128 makes a dot; the second pixel gets 128 - 55 = 73, which is at most 127, so it
    // stays blank.
    EXPECT_EQ(mid.dots()[0].substr(0, 2), "#.");
    EXPECT_EQ(mid.dots(), plainFloyd(8, 2, uniform(128), graphic::proj1, graphic::proj2));
}

TEST(Floyd, NoMemoryForTheErrorRowsWritesNothing)
{
    tavtest::PrnLogCapture log(tavprn::log::Error);
    // Failure is switched on from two different allocation indices. It is switched off again with
    // -1 straight after apply, so the checks that follow are not affected.
    for (long failing : {0L, 1L}) {
        SCOPED_TRACE(failing);
        Pass pass(16, 8, uniform(255));
        // A blank panel snapshot taken before the run must still match afterwards: a run that
        // cannot get its error rows writes no dot.
        const std::vector<unsigned char> blank = Pass::bytes(pass.black);
        // The live byte count before and after must match, so the failed run holds on to no
        // allocation.
        const std::size_t live = tavprn::alloc::Allocator::liveBytes();
        tavprn::alloc::Allocator::failFrom(failing);
        EXPECT_FALSE(pass.run(GRasterOperationFactory::Floyd));
        tavprn::alloc::Allocator::failFrom(-1);
        EXPECT_EQ(tavprn::alloc::Allocator::liveBytes(), live);
        EXPECT_EQ(Pass::bytes(pass.black), blank);
        EXPECT_EQ(log.linesWith("[RAWPROCESSOR] [FloydRasterOperation::apply] [ERROR - Allocation Error - return false]").size(), 1u);
    }
}

} // namespace
