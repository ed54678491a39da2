// Text rectangles: band merging, copies per card, the two iterators, the
// black level while a rectangle is processed, and the orientation mapping.
#include "rasterprocessor/graphic/Pixel.h"
#include "rasterprocessor/graphic/RectangleIterator.h"
#include "support/PrnLogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

using namespace tavprn::processor::raw::graphic::rectangle;
using tavprn::processor::raw::PrinterFamily;
using tavprn::processor::raw::graphic::pixel::IPixel;
namespace type = tavprn::type;

namespace {

// (left, right, top, bottom, band) of every rectangle of a list.
using Box = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, int32_t>;

// Walks the list from head() along next and copies each rectangle into a tuple, so a whole list
// can be checked with one comparison; a null or empty list gives an empty vector.
std::vector<Box> boxes(const StdLGRect* list)
{
    std::vector<Box> out;
    for (const GrectListNode* n = list != nullptr ? list->head() : nullptr; n != nullptr; n = n->next)
        out.emplace_back(n->rect->left, n->rect->right, n->rect->top, n->rect->bottom, n->rect->bandId);
    return out;
}

// Runs one orientation transform on a copy of rect in a fresh one-rectangle list, so the caller's
// rectangle stays unchanged, and returns the rectangle as the list holds it afterwards.
Box transformed(type::CardOrientation o, PrinterFamily::PrinterFamilyName family, GRect rect, unsigned w, unsigned h)
{
    StdLGRect list;
    list.Add(new GRect(rect));
    StdLGRectIterator it(&list, family);
    it.orientationTransform(o, w, h);
    return boxes(&list)[0];
}

} // namespace

// Traced: band 1 at rows 0..50 and then band 2 at 50..90, with the same left and right, become one
// rectangle 0..90 that carries band 2. Band 3 at 95..120 starts past that bottom, and band 3 with
// right 201 differs in width, so both are added on their own. Band 3 at 40..60 then extends the
// first rectangle, whose bottom drops from 90 to 60.
TEST(Rectangles, ConsecutiveBandsOfOneColumnMerge)
{
    tavtest::PrnLogCapture capture(tavprn::log::Debug);
    StdLGRect list;
    EXPECT_TRUE(list.Add(new GRect(10, 200, 0, 50, 0, 1)));
    EXPECT_TRUE(list.Add(new GRect(10, 200, 50, 90, 0, 2)));
    EXPECT_EQ(boxes(&list), (std::vector<Box>{{10, 200, 0, 90, 2}}));
    EXPECT_TRUE(list.Add(new GRect(10, 200, 95, 120, 0, 3))); // starts below 90
    EXPECT_TRUE(list.Add(new GRect(10, 201, 80, 130, 0, 3))); // another right
    EXPECT_TRUE(list.Add(new GRect(10, 200, 40, 60, 0, 3)));  // bottom follows the new one, even upwards
    EXPECT_TRUE(list.Add(new GRect(10, 200, 0, 10, 0, 0)));   // band 0 never merges
    EXPECT_TRUE(list.Add(new GRect(10, 200, 0, 10, 0, -1)));
    EXPECT_TRUE(list.Add(new GRect(10, 200, 0, 10, 0, 1)));   // continues the band 0 rectangle
    EXPECT_TRUE(list.Add(new GRect(10, 200, 5, 10, 0, 1)));   // no band 0 rectangle left to continue
    EXPECT_FALSE(list.Add(nullptr));
    EXPECT_EQ(boxes(&list), (std::vector<Box>{{10, 200, 0, 60, 3},
                                             {10, 200, 95, 120, 3},
                                             {10, 201, 80, 130, 3},
                                             {10, 200, 0, 10, 1},
                                             {10, 200, 0, 10, -1},
                                             {10, 200, 5, 10, 1}}));
    // The log writes coordinates as (left, top, right, bottom), not in Box order: (10, 0, 200, 50)
    // is the band 1 rectangle before the merge and (10, 0, 200, 90) is the result.
    const auto lines = capture.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[1].find("[StdLGRect::Add] [Update Rect in StdLGRect ("), std::string::npos);
    EXPECT_NE(lines[1].find(") (10, 0, 200, 50), Band ID (1) with (10, 0, 200, 90), Band ID (2)]"), std::string::npos)
        << lines[1];

    // A copy holds equal rectangles of its own.
    std::unique_ptr<StdLGRect> copy(list.clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(boxes(copy.get()), boxes(&list));
    // Different rect pointers show that clone() copies each rectangle instead of sharing it with
    // the source list.
    EXPECT_NE(copy->head()->rect, list.head()->rect);
}

TEST(Rectangles, ManagerCopiesTheTemplateForEachCard)
{
    StdLGRectManager job;
    EXPECT_FALSE(job.Add(type::Front, new GRect(1, 2, 3, 4))); // no lists yet: destroyed, refused
    // create(nullptr) makes empty front and back lists; only after this does Add accept a
    // rectangle, and only for Front or Back.
    job.create(nullptr);
    EXPECT_TRUE(job.Add(type::Front, new GRect(1, 2, 3, 4)));
    EXPECT_TRUE(job.Add(type::Back, new GRect(5, 6, 7, 8)));
    EXPECT_FALSE(job.Add(type::NoFace, new GRect(5, 6, 7, 8)));

    StdLGRectManager card;
    // create(&job) gives the card copies of the job's lists: the boxes are equal, the list
    // pointers differ, and adding to the card leaves the job's front list at one rectangle.
    // get(true) is the front list and get(false) the back one.
    card.create(&job);
    EXPECT_EQ(boxes(card.get(true)), boxes(job.get(true)));
    EXPECT_EQ(boxes(card.get(false)), (std::vector<Box>{{5, 6, 7, 8, 0}}));
    EXPECT_NE(card.get(true), job.get(true));
    card.Add(type::Front, new GRect(9, 9, 9, 9));
    EXPECT_EQ(boxes(job.get(true)).size(), 1u);
    // cleanUp() drops both lists, so get() returns null for each face.
    card.cleanUp();
    EXPECT_EQ(card.get(true), nullptr);
    EXPECT_EQ(card.get(false), nullptr);
}

// While a rectangle is current, its black level is IPixel::BlackLevel; level 0 keeps the 240 saved
// before the walk. Setting 1 inside the loop shows that next() sets the level again for each
// rectangle, and that the end of the walk puts 240 back.
TEST(Rectangles, IteratorSetsEachBlackLevelAndRestoresTheSavedOne)
{
    IPixel::BlackLevel = 240;
    StdLGRect list;
    list.Add(new GRect(0, 10, 0, 10, 230, 0));
    list.Add(new GRect(0, 10, 20, 30, 0, 0));
    StdLGRectIterator it(&list, PrinterFamily::Tav);
    ASSERT_TRUE(it.init());
    std::vector<int> levels;
    for (; it.isUncompleted(); it.next()) {
        ASSERT_NE(it.getRect(), nullptr);
        levels.push_back(IPixel::BlackLevel);
        IPixel::BlackLevel = 1; // whatever an operation did in between
    }
    EXPECT_EQ(levels, (std::vector<int>{230, 240}));
    EXPECT_EQ(IPixel::BlackLevel, 240);
    EXPECT_EQ(it.getRect(), nullptr);

    // An empty walk ends at once, restoring the level.
    IPixel::BlackLevel = 250;
    // With a null list there is nothing to yield, and the saved 250 comes back even though the
    // global was set to 3 after init().
    StdLGRectIterator empty(nullptr, PrinterFamily::Tav);
    empty.init();
    IPixel::BlackLevel = 3;
    EXPECT_FALSE(empty.isUncompleted());
    EXPECT_EQ(IPixel::BlackLevel, 250);
}

TEST(Rectangles, TrivialIteratorYieldsTheWholeRasterOnce)
{
    tavtest::PrnLogCapture capture(tavprn::log::Debug);
    // The one rectangle is the whole raster, 0..1016 by 0..648, with black level 0 and band -1.
    TrivialLGRectIterator it(1016, 648);
    EXPECT_TRUE(it.init());
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"DEBUG:   [TAVPRN] [RAWPROCESSOR] [TrivialLGRectIterator::debug] "
                                                          "[Trivial Rect list - RECT(0, 0, 1016, 648)]"}));
    ASSERT_TRUE(it.isUncompleted());
    it.orientationTransform(type::Portrait, 10, 10);
    it.standardTransform(10);
    const GRect* r = it.getRect();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::make_tuple(r->left, r->right, r->top, r->bottom, r->blackLevel, r->bandId),
              std::make_tuple(0u, 1016u, 0u, 648u, uint8_t(0), -1));
    it.next();
    EXPECT_FALSE(it.isUncompleted());
    EXPECT_EQ(it.getRect(), nullptr);

    // Negative sizes give an empty rectangle at 0, and getRect() answers before init() is called.
    TrivialLGRectIterator negative(-5, -1);
    EXPECT_EQ(negative.getRect()->right, 0u);
    EXPECT_EQ(negative.getRect()->bottom, 0u);
}

TEST(Rectangles, OrientationTransformPerFamily)
{
    // Traced on 1016 x 648, where the last column is 1015 and the last row 647. Tav Portrait180
    // gives left 1015-50, right 1015-0, top 647-100, bottom 647-0. Landscape flips the rows to
    // 647-50..647-0. Landscape180 flips the columns to 1015-100..1015-0. Portrait swaps the axes,
    // and so does the unknown value 9. Kel keeps Landscape unchanged and maps Portrait180 to
    // swapped axes with mirrored columns.
    const GRect r(0, 100, 0, 50, 7, 4); // l, r, t, b
    struct Case {
        type::CardOrientation o;
        PrinterFamily::PrinterFamilyName family;
        Box expected;
    } cases[] = {
        {type::Portrait180, PrinterFamily::Tav, {965, 1015, 547, 647, 4}},
        {type::Landscape, PrinterFamily::Tav, {0, 100, 597, 647, 4}},
        {type::Landscape180, PrinterFamily::Tav, {915, 1015, 0, 50, 4}},
        {type::Portrait, PrinterFamily::Tav, {0, 50, 0, 100, 4}},
        {static_cast<type::CardOrientation>(9), PrinterFamily::Tav, {0, 50, 0, 100, 4}},
        {type::Landscape, PrinterFamily::Kel, {0, 100, 0, 50, 4}},
        {type::Portrait180, PrinterFamily::Kel, {965, 1015, 0, 100, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(transformed(c.o, c.family, r, 1016, 648), c.expected) << c.o << " family " << c.family;

    // A text region touching the far edge keeps its rows instead of wrapping away.
    EXPECT_EQ(transformed(type::Landscape, PrinterFamily::Tav, GRect(0, 100, 600, 648), 1016, 648),
              Box(0, 100, 0, 47, 0));
    // Landscape rows 600..648 would map to 647-648, below zero, so top stops at 0 and bottom is
    // 647-600 = 47. Swapping 0..648 by 0..1016 caps right at 1015 and bottom at 647.
    EXPECT_EQ(transformed(type::Portrait, PrinterFamily::Tav, GRect(0, 648, 0, 1016), 1016, 648),
              Box(0, 1015, 0, 647, 0));

    // Turning upside down: the same edge rule.
    StdLGRect list;
    list.Add(new GRect(0, 10, 600, 648));
    list.Add(new GRect(0, 10, 0, 10));
    StdLGRectIterator it(&list, PrinterFamily::Tav);
    // standardTransform(648) flips rows by the same rule: 0..10 becomes 637..647 and 600..648
    // becomes 0..47, each in its place in the list.
    it.standardTransform(648);
    EXPECT_EQ(boxes(&list), (std::vector<Box>{{0, 10, 0, 47, 0}, {0, 10, 637, 647, 0}}));
}
