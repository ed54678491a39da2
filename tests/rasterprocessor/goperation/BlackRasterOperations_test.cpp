// Black extraction from a main-family colour panel into its black panel,
// through real panel devices: the standard algorithm's column memory, the
// fixed colour, the advanced algorithm's stretches on lines written as
// letters, the excluded-pixel mask in each algorithm, and the black level of
// a text rectangle.
#include "rasterprocessor/goperation/BlackRasterOperations.h"
#include "rasterprocessor/goperation/GRasterOperationFactory.h"
#include "rasterprocessor/workflow/MonoDeviceSupervisor.h"
#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tavprn::processor::raw;
using namespace tavprn::processor::raw::goperation;
using graphic::pixel::ColorPixel;
using graphic::pixel::MonochromePixel;
using graphic::rectangle::GRect;
using graphic::rectangle::StdLGRect;
using graphic::rectangle::StdLGRectIterator;
using workflow::MonoDeviceSupervisor;
using Keys = option::TavGdiOptions;

// Colours by letter: 'K' black, '0' no ink, 'D' dark but not black, 'G'
// black only under a level of 240 or less, any other letter a light colour of
// its own.
ColorPixel colourOf(char c)
{
    switch (c) {
    case 'K':
        return ColorPixel(255, 255, 255);
    case '0':
        return ColorPixel(0, 0, 0);
    case 'D':
        return ColorPixel(230, 230, 230);
    case 'G':
        return ColorPixel(240, 240, 240);
    default:
        return ColorPixel(static_cast<unsigned char>(4 * (c - 'a') + 20), 40, 60);
    }
}

char letterOf(const IPixel& p)
{
    for (char c : std::string("K0DGabcdefghijklmnopqrstuvwxyz")) {
        ColorPixel q = colourOf(c);
        if (q.getY() == p.getY() && q.getM() == p.getM() && q.getC() == p.getC())
            return c;
    }
    return '?';
}

// A colour panel drawn as text rows (one per y) and the black panel, sharing
// one option set as a face's devices do.
struct Face {
    explicit Face(const std::vector<std::string>& rows)
        : md(tavtest::media(300, 300, static_cast<uint32_t>(rows[0].size()), static_cast<uint32_t>(rows.size()))),
          ymc(datamanager::Data::Ymc, &md, PrinterFamily::Tav, nullptr, nullptr, &options),
          black(datamanager::Data::Black, &md, PrinterFamily::Tav, nullptr, nullptr, &options)
    {
        IPixel::setBlackLevel(253);
        IPixel::setDarkLevel(200);
        ymc.newRaster(&md, false);
        black.newRaster(&md, false);
        for (int y = 0; y < int(rows.size()); ++y)
            for (int x = 0; x < int(rows[0].size()); ++x) {
                ColorPixel p = colourOf(rows[y][x]);
                ymc.setPixel(x, y, &p);
            }
    }

    /// The face supervisor's pass: the factory's operation for the black panel.
    bool extract(ILGRectIterator* rects = nullptr, bool exclude = false, Projection first = graphic::proj1,
                 Projection second = graphic::proj2)
    {
        std::unique_ptr<IGRasterOperation> op(
            GRasterOperationFactory::build(&black, GRasterOperationFactory::BlackExtraction, nullptr));
        return run(*op, rects, exclude, first, second);
    }
    bool run(IGRasterOperation& op, ILGRectIterator* rects = nullptr, bool exclude = false,
             Projection first = graphic::proj1, Projection second = graphic::proj2)
    {
        return op.apply(&ymc, PixelOperation::copyBlackPoint, rects, first, second, exclude);
    }

    std::vector<std::string> colours()
    {
        std::vector<std::string> rows;
        ColorPixel p;
        for (int y = 0; y < int(md.Height); ++y) {
            rows.emplace_back();
            for (int x = 0; x < int(md.Width); ++x) {
                ymc.getPixel(x, y, &p);
                rows.back() += letterOf(p);
            }
        }
        return rows;
    }

    std::vector<std::string> dots()
    {
        std::vector<std::string> rows;
        MonochromePixel p;
        for (int y = 0; y < int(md.Height); ++y) {
            rows.emplace_back();
            for (int x = 0; x < int(md.Width); ++x) {
                black.getPixel(x, y, &p);
                rows.back() += p.isBlack() ? '#' : '.';
            }
        }
        return rows;
    }

    graphic::MediaDefinition md;
    option::GDataOptions options;
    MonoDeviceSupervisor ymc;
    MonoDeviceSupervisor black;
};

TEST(BlackExtraction, StandardAlgorithmTakesTheLastLightPixelAboveInTheColumn)
{
    // Columns: white K K red K; K light D K; light only.
    const std::vector<std::string> panel = {"0Kb", "Kcb", "KDb", "rKb", "Kbb"};
    for (bool withOptions : {true, false}) {
        SCOPED_TRACE(withOptions);
        Face face(panel);
        face.options.setOption(Keys::CoveringPixels, Keys::StdCovering);
        if (withOptions) {
            ASSERT_TRUE(face.extract(nullptr, false, graphic::negLproj1, graphic::negLproj2));
        } else {
            StandardRasterOperationWithMem withoutOptions(&face.black, nullptr);
            face.options.setOption(Keys::CoveringPixels, Keys::AdvCovering); // not read
            ASSERT_TRUE(face.run(withoutOptions, nullptr, false, graphic::negLproj1, graphic::negLproj2));
        }
        EXPECT_EQ(face.colours(), (std::vector<std::string>{"00b", "0cb", "0Db", "rcb", "rbb"}));
        // Dots at (2 - x, 4 - y) of the five black pixels.
        EXPECT_EQ(face.dots(), (std::vector<std::string>{"..#", ".#.", "..#", "..#", ".#."}));
    }
}

TEST(BlackExtraction, FixedColourReplacesEveryBlackPixel)
{
    struct Row {
        int y, m, c;
        std::vector<std::string> colours;
    };
    const Row rows[] = {{0, 0, 0, {"a00", "0b0"}}, {230, 230, 230, {"aDD", "DbD"}}};
    for (const Row& row : rows) {
        Face face({"aKK", "KbK"});
        face.options.setOption(Keys::BlackSubstitution, 1);
        face.options.setOption(Keys::BlackSubstitutionValue1, row.y);
        face.options.setOption(Keys::BlackSubstitutionValue2, row.m);
        face.options.setOption(Keys::BlackSubstitutionValue3, row.c);
        ASSERT_TRUE(face.extract());
        EXPECT_EQ(face.colours(), row.colours);
        EXPECT_EQ(face.dots(), (std::vector<std::string>{".##", "#.#"}));
    }
}

// Lines drawn as letters; a row is one line of a one-pixel-high medium (the
// horizontal pass stretches it), a column one of a one-pixel-wide medium (the
// vertical pass does). Every black pixel ends on the black panel.
TEST(BlackExtraction, AdvancedAlgorithmStretchesTheColourBesideEachRun)
{
    struct Row {
        const char* line;
        int n, gain;
        const char* colours;
        bool column = false;
    };
    const Row rows[] = {
        {"abcdefKKKKKKKKKKghijkl", 3, 100, "abcdefdef0000ghighijkl"},
        {"abcdefKKKKKKKKKKghijkl", 3, 100, "abcdefdef0000ghighijkl", true},
        {"abcdefKKKKKKKKKKghijkl", 0, 100, "abcdef0000000000ghijkl"},
        {"abcdefKKKKKKKKKKghijkl", 0, 100, "abcdef0000000000ghijkl", true},
        {"abcdefKKKKKKKKKKghijkl", 3, 99, "abcdef0000000000ghijkl"},
        {"pqrsKKKKtuvw", 3, 100, "pqrsqruvtuvw"},          // two from each side, thinned from three
        {"pqrsKKtuvw", 3, 100, "pqrssttuvw"},              // one from each side
        {"abKKKd", 3, 100, "abb00d"},                      // the last pixel is no source
        {"aKKKcd", 3, 100, "a0cccd"},                      // nor the first
        {"KKKKabcdef", 3, 100, "0abcabcdef"},              // leading run
        {"KKKKabcdef", 2000000000, 100, "0cdeabcdef"},      // five sources thinned to three
        {"abcdefKKKK", 3, 100, "abcdefdef0"},              // trailing run
        {"KKKK", 3, 100, "0000"},                          // the whole line
        {"abKKcKKde", 3, 100, "abbcccdde"},                // a source shared by two runs
        {"abcDKKKKKK", 8, 100, "abcDbbccD0"},              // a dark pixel is a source; three fill five
        {"abcdKKKKKKKKefgh", 2000000000, 100, "abcdddddeeeeefgh"}, // n far past the line
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.line) + (row.column ? " column" : " row"));
        std::vector<std::string> panel;
        if (row.column)
            for (const char* c = row.line; *c != '\0'; ++c)
                panel.emplace_back(1, *c);
        else
            panel.emplace_back(row.line);
        Face face(panel);
        face.options.setOption(Keys::CoveringPixels, Keys::AdvCovering);
        face.options.setOption(Keys::CoveringPixelsThickness, row.n);
        face.options.setOption(Keys::CoveringPixelsBrightness, row.gain);
        ASSERT_TRUE(face.extract());
        std::string colours, dots;
        for (const std::string& r : face.colours())
            colours += r;
        for (const std::string& r : face.dots())
            dots += r;
        EXPECT_EQ(colours, row.colours);
        std::string blacks(row.line);
        for (char& c : blacks)
            c = c == 'K' ? '#' : '.';
        EXPECT_EQ(dots, blacks);
    }
}

TEST(BlackExtraction, ExcludedPixelsStayInBothPanels)
{
    enum Algorithm { Fixed, Standard, Advanced };
    const std::vector<std::string> all(4, "KKKKKK");
    struct Row {
        Algorithm algorithm;
        bool rects;
        std::vector<std::string> colours;
    };
    const std::vector<std::string> kept = {"000000", "0KK000", "0KK000", "000000"};
    const std::vector<std::string> none(4, "000000");
    const Row rows[] = {{Fixed, true, kept},      {Standard, true, kept}, {Advanced, true, kept},
                        {Fixed, false, none},     {Standard, false, none}, {Advanced, false, none}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.algorithm) + (row.rects ? " rectangle" : " no rectangle"));
        Face face(all);
        face.options.setOption(Keys::BlackSubstitution, row.algorithm == Fixed ? 1 : 0);
        face.options.setOption(Keys::CoveringPixels, row.algorithm == Standard ? Keys::StdCovering : Keys::AdvCovering);
        face.options.setOption(Keys::CoveringPixelsThickness, 3);
        face.options.setOption(Keys::CoveringPixelsBrightness, 100);
        StdLGRect list;
        list.Add(new GRect(1, 3, 1, 3));
        StdLGRectIterator rects(&list, PrinterFamily::Tav);
        // With the flag set and no rectangle, the whole panel as without the flag.
        ASSERT_TRUE(face.extract(row.rects ? &rects : nullptr, true));
        EXPECT_EQ(face.colours(), row.colours);
        std::vector<std::string> dots = row.colours;
        for (std::string& r : dots)
            for (char& c : r)
                c = c == 'K' ? '.' : '#';
        EXPECT_EQ(face.dots(), dots);
    }
}

TEST(BlackExtraction, ATextRectangleBringsItsOwnBlackLevel)
{
    Face face({"GGGG", "GGGG"});
    face.options.setOption(Keys::BlackSubstitution, 1);
    StdLGRect list;
    list.Add(new GRect(0, 2, 0, 2, 230)); // 240 is black under 230
    list.Add(new GRect(2, 4, 0, 1, 0));   // the job's own 253: not black
    StdLGRectIterator rects(&list, PrinterFamily::Tav);
    ASSERT_TRUE(face.extract(&rects));
    EXPECT_EQ(face.colours(), (std::vector<std::string>{"00GG", "00GG"}));
    EXPECT_EQ(face.dots(), (std::vector<std::string>{"##..", "##.."}));
    EXPECT_EQ(IPixel::BlackLevel.load(), 253);
}

} // namespace
