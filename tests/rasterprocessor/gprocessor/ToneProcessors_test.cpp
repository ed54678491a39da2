// Gamma correction and smoothing: the calibration's anchor rows, the three
// transforms and their options, smoothing against a direct N x N reference,
// and what each does without memory or with a kernel that sums to 0.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/gprocessor/GammaCorrectionProcessor.h"
#include "rasterprocessor/gprocessor/StandardSmoothingProcessor.h"
#include "support/PrnLogCapture.h"
#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace tavprn::processor::raw;
using namespace tavprn::processor::raw::gprocessor;
using datamanager::GDMemoryManager;
using gammatable::GammaTable;
using graphic::MediaDefinition;
using option::GDataOptions;
using option::TavGdiOptions;
using tavprn::alloc::Allocator;
using tavtest::media;

namespace {

struct Inks {
    std::vector<int> y, m, c;
};

Inks inks(GammaTable& t)
{
    Inks out;
    for (int ink = 0; ink < 256; ++ink) {
        out.y.push_back(t.getNewY(ink));
        out.m.push_back(t.getNewM(ink));
        out.c.push_back(t.getNewC(ink));
    }
    return out;
}

// The plain rule, pixel by pixel, over the whole N x N window.
std::vector<unsigned char> referenceSmooth(const std::vector<unsigned char>& plane, int rows, int length, int n, double c)
{
    std::vector<unsigned char> out = plane;
    const int r = n / 2;
    const double e = c - (n * n - 1);
    for (int i = r; i < rows - r; ++i)
        for (int j = r; j < length - r; ++j) {
            double others = 0;
            for (int a = -r; a <= r; ++a)
                for (int b = -r; b <= r; ++b)
                    if (a != 0 || b != 0)
                        others += plane[(i + a) * length + j + b];
            const double d = (c * plane[i * length + j] - others) / e;
            out[i * length + j] = d < 0 ? 0 : static_cast<unsigned char>(std::min(255.0, std::trunc(d)));
        }
    return out;
}

} // namespace

TEST(GammaTable, CalibrationAnchorRows)
{
    // Inks on the anchor rows: row = 255 - ink; C from column 0, M from 1, Y from 2.
    GammaTable t;
    const struct {
        int ink, c, m, y; // the calibration row's values
    } rows[] = {{255, 58, 40, 30}, {240, 58, 40, 30}, {218, 58, 40, 30}, {217, 60, 40, 30}, {191, 89, 71, 45},
                {127, 147, 131, 113}, {63, 198, 184, 177}, {6, 248, 233, 237}, {5, 255, 235, 255}, {4, 255, 255, 255},
                {0, 255, 255, 255}};
    for (const auto& r : rows) {
        EXPECT_EQ(t.getNewC(r.ink), 255 - r.c) << r.ink;
        EXPECT_EQ(t.getNewM(r.ink), 255 - r.m) << r.ink;
        EXPECT_EQ(t.getNewY(r.ink), 255 - r.y) << r.ink;
    }
    EXPECT_EQ(t.getNewY(-1), -1);
    EXPECT_EQ(t.getNewC(256), 256);
    for (int i = 1; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            ASSERT_LE(gammatable::gammaArray1[i - 1][k], gammatable::gammaArray1[i][k]) << i;

    // setTable takes 256 x 3 only, and drops an adjustment not yet folded.
    tavtest::PrnLogCapture capture(tavprn::log::Debug);
    t.setTable(&gammatable::gammaArray1[0][0], 255, 3);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"DEBUG:   [TAVPRN] [RAWPROCESSOR] [GammaTable::setTable] [fail to "
                                                        "set the gamma table (rowCount:255 columnCount:3)]"});
    t.applyBrightness(20);
    std::vector<unsigned char> identity(768);
    for (int i = 0; i < 256; ++i)
        identity[3 * i] = identity[3 * i + 1] = identity[3 * i + 2] = static_cast<unsigned char>(i);
    t.setTable(identity.data(), 256, 3);
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"DEBUG:   [TAVPRN] [RAWPROCESSOR] [GammaTable::setTable] [gamma table updated]"});
    for (int ink = 0; ink < 256; ++ink)
        ASSERT_EQ(t.getNewM(ink), ink);
}

TEST(GammaTable, Transforms)
{
    // Contrast 0 still runs the formula: 20 entries of an identity table lose one.
    GammaTable t;
    t.setIdentityTable();
    t.applyContrast(0);
    int lowered = 0;
    for (int ink = 0; ink < 256; ++ink) {
        const int v = t.getNewY(ink);
        ASSERT_TRUE(v == ink || v == ink + 1) << ink; // in inks, a lower brightness is more ink
        lowered += v != ink;
    }
    EXPECT_EQ(lowered, 20);
    EXPECT_EQ(t.getNewY(254), 255); // entry 1 became 0

    // A negative brightness spares the three lightest entries (inks 0..2).
    GammaTable plain, darker;
    plain.applyBrightness(0);
    darker.applyBrightness(-10.7f);
    const Inks p = inks(plain), d = inks(darker);
    for (int ink = 0; ink < 256; ++ink) {
        const int want = ink <= 2 ? p.y[ink] : std::min(255, p.y[ink] + 10);
        ASSERT_EQ(d.y[ink], want) << ink;
    }
    // A positive one adds twice its whole part to every entry.
    GammaTable lighter;
    lighter.applyBrightness(3.9f);
    for (int ink = 0; ink < 256; ++ink)
        ASSERT_EQ(inks(lighter).m[ink], std::max(0, p.m[ink] - 6)) << ink;

    // Limits.
    t.applyContrast(80);
    t.applyBrightness(-80);
    t.applyGamma(0.1f);
    EXPECT_EQ(t.getContrast(), 50);
    EXPECT_EQ(t.getBrightness(), -50);
    EXPECT_EQ(t.getGamma(), GammaTable::MIN_GAMMA_FACTOR);
    t.applyGamma(9);
    EXPECT_EQ(t.getGamma(), GammaTable::MAX_GAMMA_FACTOR);

    // Gamma runs after the contrast formula, and keeps the ends.
    GammaTable g, contrastOnly;
    g.setIdentityTable();
    g.applyGamma(2.2f);
    contrastOnly.setIdentityTable();
    contrastOnly.applyContrast(0);
    EXPECT_EQ(g.getNewY(0), 0);
    EXPECT_EQ(g.getNewY(255), 255);
    for (int ink : {1, 64, 127, 200}) {
        const int entry = 255 - contrastOnly.getNewY(ink);
        EXPECT_EQ(g.getNewY(ink), 255 - static_cast<int>(std::pow(entry / 255.0, double(2.2f)) * 255 + 0.5)) << ink;
    }
}

TEST(GammaCorrection, OptionsGiveTheAdjustments)
{
    const struct {
        int contrast, brightness, gammaSwitch, gammaLevel;
        float wantContrast, wantBrightness, wantGamma;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 1},       {10, 0, 0, 0, 0, 0, 1},      {20, 0, 0, 0, 50, 0, 1},
        {1, 19, 0, 0, -45, 45, 1},   {0, 0, 1, 10, 0, 0, 1},      {0, 0, 1, 5, 0, 0, 0.4f},
        {0, 0, 1, 20, 0, 0, 2.2f},   {0, 0, 0, 20, 0, 0, 1},      {0, 0, 1, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        GDataOptions options;
        options.setOption(TavGdiOptions::ColorContrast, c.contrast);
        options.setOption(TavGdiOptions::ColorBrightness, c.brightness);
        options.setOption(TavGdiOptions::GammaCorrection, c.gammaSwitch);
        options.setOption(TavGdiOptions::GammaFactor, c.gammaLevel);
        GammaCorrectionProcessor g(nullptr, &options);
        EXPECT_EQ(g.table().getContrast(), c.wantContrast) << c.contrast;
        EXPECT_EQ(g.table().getBrightness(), c.wantBrightness) << c.brightness;
        EXPECT_FLOAT_EQ(g.table().getGamma(), c.wantGamma) << c.gammaLevel;
    }

    // Gamma level 10 leaves the tables as the contrast formula at 0 made them.
    GDataOptions level10;
    level10.setOption(TavGdiOptions::GammaCorrection, 1);
    level10.setOption(TavGdiOptions::GammaFactor, 10);
    GammaCorrectionProcessor g(nullptr, &level10);
    EXPECT_EQ(g.table().getGamma(), 1.0f);
    GammaTable contrastOnly;
    contrastOnly.applyContrast(0);
    EXPECT_EQ(inks(g.table()).c, inks(contrastOnly).c);

    // Contrast level 10 (no change) with a brightness still lowers some entries by one.
    GDataOptions flat;
    flat.setOption(TavGdiOptions::ColorContrast, 10);
    flat.setOption(TavGdiOptions::ColorBrightness, 11); // +5: entries + 10
    GammaCorrectionProcessor b(nullptr, &flat);
    GammaTable calibration;
    const Inks got = inks(b.table()), base = inks(calibration);
    int fewer = 0;
    for (int ink = 0; ink < 256; ++ink) {
        const int plain = std::max(0, base.c[ink] - 10);
        ASSERT_TRUE(got.c[ink] == plain || got.c[ink] == plain + 1) << ink;
        fewer += got.c[ink] != plain;
    }
    EXPECT_GT(fewer, 0);
}

TEST(GammaCorrection, PlanesThroughTheirInkTables)
{
    // A second-family raster at full ink and at no ink, options 30 to 32 all 0.
    MediaDefinition kel = media(600, 600, 1024, 650);
    const unsigned n = kel.length;
    GDMemoryManager memory;
    ASSERT_TRUE(memory.allocate(static_cast<int>(3 * n), 255));
    for (unsigned k = 0; k < 3; ++k)
        memory.setByte(k * n + 17, 0);
    GDataOptions options;
    tavtest::ChainTail* tail = new tavtest::ChainTail;
    GammaCorrectionProcessor g(tail, &options);
    ASSERT_TRUE(g.process(nullptr, &memory, &kel));
    EXPECT_TRUE(tail->ran);
    const unsigned char want[3] = {197, 215, 225};
    for (unsigned k = 0; k < 3; ++k) {
        EXPECT_EQ(memory.getByte(k * n + 17), 0);
        EXPECT_EQ(memory.getByte(k * n), want[k]);
        EXPECT_EQ(memory.getByte(k * n + n - 1), want[k]);
        EXPECT_TRUE(memory.isConstantBuffer(k * n + 18, n - 18, want[k]));
    }

    // Refusals stop the chain.
    tail->ran = false;
    EXPECT_FALSE(g.process(nullptr, nullptr, &kel));
    EXPECT_FALSE(g.process(nullptr, &memory, nullptr));
    ASSERT_TRUE(memory.allocate(static_cast<int>(3 * n - 1), 1));
    EXPECT_FALSE(g.process(nullptr, &memory, &kel));
    EXPECT_FALSE(tail->ran);
    Allocator::failFrom(1); // the M table
    GammaCorrectionProcessor noTables(nullptr, &options);
    Allocator::failFrom(-1);
    ASSERT_TRUE(memory.allocate(static_cast<int>(3 * n), 1));
    EXPECT_FALSE(noTables.process(nullptr, &memory, &kel));
    EXPECT_TRUE(memory.isConstantBuffer(0, 3 * n, 1));
}

TEST(Smoothing, KernelFromTheOptions)
{
    const struct {
        int algorithm, weight, wantSize;
        double wantCentre;
        const char* label;
    } cases[] = {
        {10, 0, 7, 85, "Smoothing algorithm 2"}, {9, 60, 5, 60, "Smoothing algorithm 1"},
        {9, 0, 5, 49, "Smoothing algorithm 1"},  {11, 0, 9, 200, "Smoothing algorithm 3"},
        {0, 0, 5, 0, ""},                        {12, 33, 5, 33, ""},
    };
    for (const auto& c : cases) {
        tavtest::PrnLogCapture capture(tavprn::log::Trace);
        GDataOptions options;
        options.setOption(TavGdiOptions::SmoothingKernel, c.algorithm);
        options.setOption(TavGdiOptions::SmoothingKernelValue, c.weight);
        StandardSmoothingProcessor s(&options, nullptr);
        EXPECT_EQ(s.getAlgorithm(), c.algorithm);
        EXPECT_EQ(s.getKernelSize(), c.wantSize) << c.algorithm;
        EXPECT_EQ(s.getCentreWeight(), c.wantCentre) << c.algorithm;
        const auto lines = capture.linesWith("[StandardSmoothingProcessor::StandardSmoothingProcessor]");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(std::string("[algo: ") + c.label + "] [Object LifeLine] [+StandardSmoothingProcessor ("),
                  std::string::npos)
            << lines[0];
    }
}

TEST(Smoothing, AgainstTheDirectReference)
{
    // Planes of Width rows of Height bytes: 40 x 24 pixels, three random planes.
    MediaDefinition md = media(300, 300, 40, 24);
    const unsigned n = md.length;
    std::mt19937 rng(1);
    // Weights of the row path (up to a 5 x 5 divisor of 4095, 4119) and past it.
    for (int algorithm : {9, 10, 11})
        for (int weight : {0, 30, 100, 4119, 4120}) {
            std::vector<unsigned char> source(3 * n);
            for (auto& b : source)
                b = static_cast<unsigned char>(rng() % 3 == 0 ? rng() : 128 + rng() % 16);
            GDMemoryManager memory;
            ASSERT_TRUE(memory.allocate(static_cast<int>(3 * n), 0));
            std::memcpy(memory.getBuffer(0), source.data(), 3 * n);
            GDataOptions options;
            options.setOption(TavGdiOptions::SmoothingKernel, algorithm);
            options.setOption(TavGdiOptions::SmoothingKernelValue, weight);
            tavtest::ChainTail* tail = new tavtest::ChainTail;
            StandardSmoothingProcessor s(&options, tail);
            if (s.getCentreWeight() == s.getKernelSize() * s.getKernelSize() - 1)
                continue;
            const std::size_t live = Allocator::liveBytes();
            ASSERT_TRUE(s.process(nullptr, &memory, &md));
            EXPECT_EQ(Allocator::liveBytes(), live);
            EXPECT_TRUE(tail->ran);
            for (unsigned k = 0; k < 3; ++k) {
                const std::vector<unsigned char> plane(source.begin() + k * n, source.begin() + (k + 1) * n);
                const auto want = referenceSmooth(plane, 40, 24, s.getKernelSize(), s.getCentreWeight());
                ASSERT_EQ(std::vector<unsigned char>(memory.getBuffer(k * n), memory.getBuffer(k * n) + n), want)
                    << "algorithm " << algorithm << " weight " << weight << " plane " << k;
            }
        }
}

TEST(Smoothing, QuotientsAreTheRulesDivisionInDoublePrecision)
{
    // The rule's value of a numerator s over a divisor e, as the division in
    // double precision gives it.
    const auto rule = [](int64_t s, int64_t e) {
        const double d = static_cast<double>(s) / static_cast<double>(e);
        return d < 0 ? 0 : static_cast<int>(std::min(255.0, std::trunc(d)));
    };
    // Every divisor of the row path, at the numerators where a quotient
    // changes (each multiple of e from below 0 to past 255 e, and its
    // neighbours), and the extremes a 32-bit numerator of that path takes.
    std::vector<int32_t> numerators;
    std::vector<unsigned char> out;
    for (int32_t e = 1; e < StandardSmoothingProcessor::kRowDivisorLimit; ++e) {
        numerators.assign({-(1 << 23), -1, 0, 1, (1 << 23) - 1});
        for (int32_t k = -1; k <= 257; ++k)
            for (int32_t d : {-1, 0, 1, e - 1})
                numerators.push_back(k * e + d);
        out.assign(numerators.size(), 0);
        StandardSmoothingProcessor::rowQuotients(numerators.data(), out.data(), static_cast<unsigned>(out.size()), e);
        for (std::size_t i = 0; i < numerators.size(); ++i) {
            ASSERT_EQ(out[i], rule(numerators[i], e)) << numerators[i] << " / " << e;
            ASSERT_EQ(StandardSmoothingProcessor::quotient(numerators[i], e), out[i]) << numerators[i] << " / " << e;
        }
    }
    // The pixel path: negative and large divisors, numerators of any size.
    std::mt19937_64 rng(4);
    for (int64_t e : {-2147483647ll, -120ll, -14ll, -1ll, 4096ll, 65535ll, 2147483647ll})
        for (int i = 0; i < 20000; ++i) {
            const int64_t s = static_cast<int64_t>(rng() % (1ull << 41)) - (1ll << 40);
            for (int64_t n : {s, e * (s % 300), e * (s % 300) + 1, e * (s % 300) - 1})
                ASSERT_EQ(StandardSmoothingProcessor::quotient(n, e), rule(n, e)) << n << " / " << e;
        }
}

TEST(Smoothing, SecondFamilyPlanesAreRowsOf2048)
{
    // A random patch in a flat plane: only the patch and its border change,
    // as the reference over 1300 rows of 2048 bytes says.
    MediaDefinition kel = media(600, 600, 1024, 650);
    ASSERT_EQ(kel.Width, 2048u);
    const unsigned n = kel.length;
    GDMemoryManager memory;
    ASSERT_TRUE(memory.allocate(static_cast<int>(3 * n), 100));
    std::mt19937 rng(2);
    const int top = 700, left = 1500, size = 12; // rows 700.., columns 1500..
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j)
            memory.setByte(static_cast<unsigned>((top + i) * 2048 + left + j), static_cast<unsigned char>(rng()));
    // The reference on a window around the patch, cut from the plane.
    const int margin = 8, rows = size + 2 * margin, length = size + 2 * margin;
    std::vector<unsigned char> window(rows * length);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < length; ++j)
            window[i * length + j] = memory.getByte(static_cast<unsigned>((top - margin + i) * 2048 + left - margin + j));
    GDataOptions options;
    options.setOption(TavGdiOptions::SmoothingKernel, 10);
    StandardSmoothingProcessor s(&options, nullptr);
    ASSERT_TRUE(s.process(nullptr, &memory, &kel));
    const auto want = referenceSmooth(window, rows, length, 7, 85);
    for (int i = 3; i < rows - 3; ++i)
        for (int j = 3; j < length - 3; ++j)
            ASSERT_EQ(memory.getByte(static_cast<unsigned>((top - margin + i) * 2048 + left - margin + j)),
                      want[i * length + j])
                << i << "," << j;
    // Outside the window the flat plane is unchanged.
    unsigned changed = 0;
    for (unsigned p = 0; p < n; ++p)
        changed += memory.getByte(p) != 100;
    EXPECT_LE(changed, unsigned((size + 6) * (size + 6)));
    EXPECT_TRUE(memory.isConstantBuffer(n, 2 * n, 100));
}

TEST(Smoothing, UnchangedPlanes)
{
    MediaDefinition md = media(300, 300, 16, 8);
    const unsigned n = md.length;
    GDMemoryManager memory;
    GDataOptions options;
    options.setOption(TavGdiOptions::SmoothingKernel, 11); // 9 x 9 on 8-byte rows: too small
    tavtest::ChainTail* tail = new tavtest::ChainTail;
    StandardSmoothingProcessor big(&options, tail);
    std::vector<unsigned char> source(3 * n);
    std::mt19937 rng(3);
    for (auto& b : source)
        b = static_cast<unsigned char>(rng());
    ASSERT_TRUE(memory.allocate(static_cast<int>(3 * n), 0));
    std::memcpy(memory.getBuffer(0), source.data(), 3 * n);
    EXPECT_TRUE(big.process(nullptr, &memory, &md));
    EXPECT_TRUE(tail->ran);
    EXPECT_EQ(std::vector<unsigned char>(memory.getBuffer(0), memory.getBuffer(0) + 3 * n), source);

    // A flat plane keeps its value.
    StandardSmoothingProcessor five(nullptr, nullptr);
    ASSERT_TRUE(memory.allocate(static_cast<int>(3 * n), 77));
    EXPECT_TRUE(five.process(nullptr, &memory, &md));
    EXPECT_TRUE(memory.isConstantBuffer(0, 3 * n, 77));

    tavtest::PrnLogCapture capture(tavprn::log::Warning);
    // A centre weight of N² - 1 would divide by zero: unchanged, logged, the chain goes on.
    options.setOption(TavGdiOptions::SmoothingKernel, 9);
    options.setOption(TavGdiOptions::SmoothingKernelValue, 24);
    tail = new tavtest::ChainTail;
    StandardSmoothingProcessor zero(&options, tail);
    std::memcpy(memory.getBuffer(0), source.data(), 3 * n);
    EXPECT_TRUE(zero.process(nullptr, &memory, &md));
    EXPECT_TRUE(tail->ran);
    EXPECT_EQ(std::vector<unsigned char>(memory.getBuffer(0), memory.getBuffer(0) + 3 * n), source);
    EXPECT_EQ(capture.linesWith("[StandardSmoothingProcessor::process] [WARNING - centre weight 24 over 5 x 5").size(), 1u);

    // Without scratch memory: refused (unsmoothed planes are another card),
    // unchanged, logged; the chain stops.
    tail = new tavtest::ChainTail;
    StandardSmoothingProcessor noScratch(nullptr, tail);
    Allocator::failFrom(0);
    EXPECT_FALSE(noScratch.process(nullptr, &memory, &md));
    Allocator::failFrom(-1);
    EXPECT_FALSE(tail->ran);
    EXPECT_EQ(std::vector<unsigned char>(memory.getBuffer(0), memory.getBuffer(0) + 3 * n), source);
    EXPECT_EQ(capture.linesWith("ERROR:   [TAVPRN] [RAWPROCESSOR] [StandardSmoothingProcessor::process] [Invalid data]").size(),
              1u);

    // Refusals stop the chain.
    tail->ran = false;
    EXPECT_FALSE(noScratch.process(nullptr, nullptr, &md));
    EXPECT_FALSE(noScratch.process(nullptr, &memory, nullptr));
    ASSERT_TRUE(memory.allocate(static_cast<int>(3 * n + 1), 0));
    EXPECT_FALSE(noScratch.process(nullptr, &memory, &md));
    EXPECT_FALSE(tail->ran);
}
