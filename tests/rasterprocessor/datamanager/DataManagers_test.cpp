// The data managers: every pixel of a tiny medium in every orientation lands
// where a plain reading of the layout table puts it and reads back; the
// factory's table; the standard media's sizes and edge bytes; the 1-bit
// layout for widths that are not a multiple of 8; refusals and their texts.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/datamanager/DataManagerFactory.h"
#include "rasterprocessor/datamanager/DataManagers.h"
#include "rasterprocessor/datamanager/MonoLayout.h"
#include "support/PrnLogCapture.h"
#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace tavprn::processor::raw;
using namespace tavprn::processor::raw::datamanager;
using graphic::MediaDefinition;
using graphic::pixel::ColorPixel;
using graphic::pixel::MonochromePixel;
using graphic::pixel::PixelColor;
using tavprn::alloc::Allocator;
using tavtest::media;
using tavprn::type::CardOrientation;

namespace {

// Every manager from the factory is treated as a GenericDataManager. Its wide class name is
// narrowed character by character, so plain ASCII names compare as std::string.
std::string name(IGDataManager* m)
{
    const wchar_t* w = static_cast<GenericDataManager*>(m)->className();
    return std::string(w, w + std::wcslen(w));
}

// The raster (col, row) of card (x, y), as the orientation table reads.
void rowCol(int o, int x, int y, int w, int h, int& col, int& row)
{
    // The layout table, with w and h as the raster's width and height. 0: column x, rows from the
    // bottom. 1: columns mirrored. 2: portrait, with x counting rows down from the bottom and y
    // counting columns from the right. Otherwise: x and y swap. Example for orientation 2 on a 16
    // x 8 card: the raster is 8 x 16, and card (0, 0) is column 7, row 15.
    switch (o) {
    case 0: col = x, row = h - 1 - y; break;
    case 1: col = w - 1 - x, row = y; break;
    case 2: col = w - 1 - y, row = h - 1 - x; break;
    default: col = y, row = x; break;
    }
}

unsigned char ink(int x, int y, int k)
{
    // Gives each pixel and plane (k = 0, 1, 2 for Y, M, C) a distinct, reproducible byte, wrapped
    // modulo 256 by the cast. For example, ink(1, 0, 0) is 40.
    return static_cast<unsigned char>(x * 37 + y * 11 + k * 101 + 3);
}

bool black(int x, int y)
{
    // The pattern mixes x and y, so neighbouring pixels differ in both directions.
    return ((x * 5 + y * 3) % 7) < 3;
}

unsigned char pack332(unsigned y, unsigned m, unsigned c)
{
    // Keeps the top three bits of y in bits 7 to 5, the top three of m in bits 4 to 2, and the top
    // two of c in bits 1 to 0. For example, pack332(128, 128, 128) = 0x80 | 0x10 | 0x02 = 0x92,
    // the UV byte checked on 766.
    return static_cast<unsigned char>((y & 0xE0) | ((m >> 5) << 2) | (c >> 6));
}

// The expected raster of a manager after every pixel (x, y) was set to
// ink(x, y, 0..2) (or black(x, y) for the 1-bit kinds).
std::vector<unsigned char> expected(const std::string& kind, int o, const MediaDefinition& md, unsigned char inverted)
{
    const int W = static_cast<int>(md.Width), H = static_cast<int>(md.Height), L = W * H;
    // Orientations 2 and 3 are portrait, so the raster's width and height are the medium's
    // swapped.
    const bool portrait = o != 0 && o != 1;
    const int w = portrait ? H : W, h = portrait ? W : H;
    std::vector<unsigned char> out;
    // The fill is the blank raster of newRaster(…, false). Every pixel is set below, so only
    // padding bits of the 1-bit stream could still show it.
    if (kind == "CR80YMCManager" || kind == "KelCR80YMCManager")
        out.assign(3 * L, 0);
    else if (kind == "CR80ColorBmpManager")
        out.assign(3 * L, 255);
    else if (kind == "CR80UvDataManager")
        out.assign(L, 0);
    else if (kind == "CR80ColorBmp8BppManager" || kind == "CR80GrayDataManager")
        out.assign(L, 255);
    else
        out.assign((L + 7) / 8, inverted);
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y) {
            const unsigned char Y = ink(x, y, 0), M = ink(x, y, 1), C = ink(x, y, 2);
            int col, row;
            rowCol(o, x, y, w, h, col, row);
            // Both YMC kinds and UV ignore the orientation. Main-family YMC and UV are stored
            // column after column (x * H + y). The second-family YMC is stored row after row, with
            // planes in C, M, Y order.
            if (kind == "CR80YMCManager") {
                const int p = x * H + y;
                out[p] = Y, out[L + p] = M, out[2 * L + p] = C;
            } else if (kind == "KelCR80YMCManager") {
                const int p = y * W + x;
                out[p] = C, out[L + p] = M, out[2 * L + p] = Y;
            } else if (kind == "CR80UvDataManager") {
                out[x * H + y] = pack332(Y, M, C);
            } else if (kind == "CR80ColorBmpManager") {
                // The 24-bit bitmap stores each plane inverted, three bytes per pixel, at the
                // position the orientation table gives.
                const int p = 3 * (row * w + col);
                out[p] = 255 - Y, out[p + 1] = 255 - M, out[p + 2] = 255 - C;
            } else if (kind == "CR80ColorBmp8BppManager") {
                out[row * w + col] = pack332(255 - Y, 255 - M, 255 - C);
            } else if (kind == "CR80GrayDataManager") {
                out[row * w + col] = 255 - Y;
            } else {
                const int bit = row * w + col; // one bit stream, rows unpadded
                // In a manager whose fill byte is 0xFF, a black pixel clears its bit instead of
                // setting it. Bits run from the most significant bit of each byte.
                const bool set = black(x, y) != (inverted == 0xFF);
                if (set)
                    out[bit / 8] |= 0x80 >> (bit % 8);
                else
                    out[bit / 8] &= ~(0x80 >> (bit % 8));
            }
        }
    return out;
}

// The memory manager is declared first, so it is destroyed after the data manager that writes into
// it.
struct Built {
    std::unique_ptr<GDMemoryManager> memory = std::make_unique<GDMemoryManager>();
    std::unique_ptr<IGDataManager> manager;
};

Built build(Data::DataType type, MediaDefinition* md, PrinterFamily::PrinterFamilyName family)
{
    Built b;
    // The factory gets the memory manager as a raw pointer. A refused combination leaves the
    // manager null.
    b.manager.reset(DataManagerFactory::build(type, b.memory.get(), md, family));
    return b;
}

} // namespace

TEST(DataManagers, EveryPixelOfATinyMediumInEveryOrientation)
{
    // 16 x 8 dots, and 16 x 7 (rows of 7 bits in portrait, of 16 in landscape).
    for (MediaDefinition md : {media(300, 300, 16, 8), media(300, 260, 16, 8)}) {
        const struct {
            Data::DataType type;
            PrinterFamily::PrinterFamilyName family;
        } kinds[] = {{Data::Ymc, PrinterFamily::Tav},    {Data::Ymc, PrinterFamily::Kel},
                     {Data::Uv, PrinterFamily::Tav},     {Data::Color24, PrinterFamily::Tav},
                     {Data::Color8, PrinterFamily::Tav}, {Data::Overlay, PrinterFamily::Kel},
                     {Data::Black, PrinterFamily::Tav},  {Data::Mono1, PrinterFamily::Kel}};
        for (const auto& k : kinds)
            for (int o = 0; o < 4; ++o) {
                Built b = build(k.type, &md, k.family);
                ASSERT_NE(b.manager, nullptr);
                const std::string kind = name(b.manager.get());
                // The 1-bit kinds take a MonochromePixel and have an inverted fill byte. The
                // colour kinds take a ColorPixel.
                auto* mono = dynamic_cast<GenericMonoDataManager*>(b.manager.get());
                const unsigned char inverted = mono != nullptr ? mono->getInverted() : 0;
                // The orientation is set before newRaster, because newRaster sizes the raster by
                // the current orientation.
                b.manager->setOrientation(static_cast<CardOrientation>(o), nullptr);
                ASSERT_TRUE(b.manager->newRaster(&md, false));
                ColorPixel colour;
                MonochromePixel single;
                for (int x = 0; x < int(md.Width); ++x)
                    for (int y = 0; y < int(md.Height); ++y) {
                        colour.set(ink(x, y, 0), ink(x, y, 1), ink(x, y, 2));
                        single.set(black(x, y) ? PixelColor::Black : PixelColor::White);
                        b.manager->setPixel(x, y, mono ? static_cast<graphic::pixel::IPixel*>(&single) : &colour);
                    }
                const auto want = expected(kind, o, md, inverted);
                // The whole buffer is compared, so a stray write anywhere fails the test, not just
                // a wrong pixel.
                const std::vector<unsigned char> got(b.memory->getBuffer(0), b.memory->getBuffer(0) + b.memory->getSize());
                ASSERT_EQ(got, want) << kind << " orientation " << o << " height " << md.Height;
                // Every pixel reads back (8-bit and UV through their 3-3-2 packing).
                for (int x = 0; x < int(md.Width); ++x)
                    for (int y = 0; y < int(md.Height); ++y) {
                        b.manager->getPixel(x, y, &colour);
                        if (mono) {
                            // A 1-bit pixel reads back as Y 255 for black and 0 for white,
                            // whatever the fill byte.
                            ASSERT_EQ(colour.getY(), black(x, y) ? 255 : 0) << kind << " " << x << "," << y;
                        } else if (kind == "CR80ColorBmp8BppManager") {
                            // Only the top three bits of the inverted value survive. For Y = 3,
                            // 252 & 0xE0 = 224, which reads back as 31.
                            ASSERT_EQ(colour.getY(), 255 - ((255 - ink(x, y, 0)) & 0xE0));
                        } else if (kind == "CR80UvDataManager") {
                            // UV keeps the two top bits of C and reads the other six back as ones.
                            // For C = 128, that gives 0x80 | 0x3F = 191.
                            ASSERT_EQ(colour.getC(), (ink(x, y, 2) & 0xC0) | 0x3F);
                        } else {
                            ASSERT_EQ(colour.getY(), ink(x, y, 0)) << kind << " " << x << "," << y;
                            // A gray manager stores one plane, so C reads back equal to Y.
                            ASSERT_EQ(colour.getC(), kind == "CR80GrayDataManager" ? ink(x, y, 0) : ink(x, y, 2));
                        }
                    }
            }
    }
}

TEST(DataManagers, FactoryTable)
{
    MediaDefinition md = media(300, 300, 16, 8); // 16 x 8 pixels
    const struct {
        int type;
        int family;
        const char* kind; // null: no manager
        // The orientation, width and height are those the factory sets before any newRaster. An
        // inverted value of -1 marks a manager that is not 1-bit.
        int orientation = 0, width = 0, height = 0, inverted = -1;
    } cases[] = {
        {0, 0, "CR80YMCManager", 0, 8, 16, -1},
        {0, 1, "KelCR80YMCManager", 0, 8, 16, -1},
        {1, 0, "CR80MonoDataManager", 2, 8, 16, 0},
        {1, 1, "KelCR80MonoDataManager", 0, 16, 8, 0},
        {2, 0, "CR80MonoDataManager", 2, 8, 16, 0},
        {3, 0, "CR80MonoDataManager", 2, 8, 16, 0},
        {2, 1, "CR80GrayDataManager", 0, 16, 8, -1},
        {3, 1, "CR80GrayDataManager", 0, 16, 8, -1},
        {4, 0, "KelCR80MonoDataManager", 0, 16, 8, 0},
        {4, 1, "KelCR80MonoDataManager", 0, 16, 8, 0},
        {4, 2, "KelCR80MonoDataManager", 0, 16, 8, 0},
        {5, 0, "CR80UvDataManager", 0, 8, 16, -1},
        {5, 2, "CR80UvDataManager", 0, 8, 16, -1},
        {6, 1, "CR80ColorBmpManager", 0, 16, 8, -1},
        {6, 2, "CR80ColorBmpManager", 0, 16, 8, -1},
        {7, 0, "CR80ColorBmp8BppManager", 0, 16, 8, -1},
        {7, 2, "CR80ColorBmp8BppManager", 0, 16, 8, -1},
        {8, 0, "CR80ColorBmpManager", 0, 16, 8, -1},
        {8, 1, "CR80GrayDataManager", 0, 16, 8, -1},
        {9, 0, "CR80MonoDataManager", 0, 16, 8, 0xFF},
        {9, 1, "KelCR80MonoDataManager", 0, 16, 8, 0xFF},
        {10, 0, nullptr}, {-1, 0, nullptr}, {0, 2, nullptr}, {1, 2, nullptr}, {2, 2, nullptr},
        {3, 2, nullptr},  {8, 2, nullptr},  {9, 2, nullptr}, {9, -1, nullptr},
    };
    // Type and family are given as raw ints, so values outside both enums, such as 10 or -1, also
    // reach the factory, which must return null.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " family " << c.family);
        Built b = build(static_cast<Data::DataType>(c.type), &md, static_cast<PrinterFamily::PrinterFamilyName>(c.family));
        if (c.kind == nullptr) {
            EXPECT_EQ(b.manager, nullptr);
            continue;
        }
        ASSERT_NE(b.manager, nullptr);
        EXPECT_EQ(name(b.manager.get()), c.kind);
        EXPECT_EQ(b.manager->getOrientation(), c.orientation);
        EXPECT_EQ(b.manager->getWidth(), c.width);
        EXPECT_EQ(b.manager->getHeight(), c.height);
        EXPECT_EQ(b.manager->getMedia(), &md);
        if (auto* mono = dynamic_cast<GenericMonoDataManager*>(b.manager.get())) {
            EXPECT_EQ(mono->getInverted(), c.inverted);
            // One bit per pixel and no padding here: a width of 16 gives 2 bytes a row.
            EXPECT_EQ(mono->getBytesPerRow(), c.width / 8);
        }
        // clone gives back the same object, not a copy.
        EXPECT_EQ(b.manager->clone(), b.manager.get());
        EXPECT_EQ(b.memory->getSize(), 0u); // the factory allocates nothing
    }
    tavtest::PrnLogCapture capture(tavprn::log::Warning);
    GDMemoryManager memory;
    // A null medium refuses the build and logs a single warning.
    EXPECT_EQ(DataManagerFactory::build(Data::Ymc, &memory, nullptr, PrinterFamily::Tav), nullptr);
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"WARNING: [TAVPRN] [DataManagerFactory::build] [WARNING - null media - return NULL]"});
}

TEST(DataManagers, StandardMediaSizesAndEdges)
{
    MediaDefinition tav = media(300, 300, 1016, 648);
    MediaDefinition kel = media(600, 600, 1024, 650);
    ColorPixel pixel;
    MonochromePixel ink(PixelColor::Black);

    // Main-family black panel: 648 x 1016, 81 bytes a row.
    Built black = build(Data::Black, &tav, PrinterFamily::Tav);
    ASSERT_TRUE(black.manager->newRaster(nullptr, false));
    // The black panel is 648 pixels wide and 1016 rows high: 81 bytes a row times 1016 rows is
    // 82296.
    ASSERT_EQ(black.memory->getSize(), 82296u);
    EXPECT_TRUE(black.memory->isConstantBuffer(0, 82296, 0));
    EXPECT_EQ(static_cast<GenericMonoDataManager*>(black.manager.get())->getBytesPerRow(), 81);
    black.manager->setPixel(0, 0, &ink);
    // Card (0, 0) lands in the lowest bit of the last byte. The check on 705 proves no other byte
    // changed.
    EXPECT_EQ(black.memory->getByte(82295), 0x01);
    EXPECT_TRUE(black.memory->isConstantBuffer(0, 82295, 0));

    // A 1-bit input starts all 0xFF and white.
    Built input = build(Data::Mono1, &tav, PrinterFamily::Tav);
    ASSERT_TRUE(input.manager->newRaster(&tav, false));
    EXPECT_TRUE(input.memory->isConstantBuffer(0, 82296, 0xFF));
    input.manager->getPixel(500, 300, &ink);
    EXPECT_FALSE(ink.isBlack());
    // For this kind, newRaster with true fills 0 instead of 0xFF.
    ASSERT_TRUE(input.manager->newRaster(&tav, true));
    EXPECT_TRUE(input.memory->isConstantBuffer(0, 82296, 0));

    // Main-family YMC: the last pixel is the last byte of each plane.
    Built ymc = build(Data::Ymc, &tav, PrinterFamily::Tav);
    ASSERT_TRUE(ymc.manager->newRaster(&tav, false));
    // Each plane is 1016 × 648 = 658368 bytes. Card (1015, 647) is 1015 × 648 + 647, the last byte
    // of each plane.
    ASSERT_EQ(ymc.memory->getSize(), 3u * 658368);
    pixel.set(1, 2, 3);
    ymc.manager->setPixel(1015, 647, &pixel);
    EXPECT_EQ(ymc.memory->getByte(658367), 1);
    EXPECT_EQ(ymc.memory->getByte(2 * 658368 - 1), 2);
    EXPECT_EQ(ymc.memory->getByte(3 * 658368 - 1), 3);
    {
        tavtest::PrnLogCapture capture(tavprn::log::Error);
        ymc.manager->setPixel(1016, 0, &pixel);
        ymc.manager->setPixel(0, 648, &pixel);
        // This manager logs both out-of-range writes, but nothing for the out-of-range read.
        ymc.manager->getPixel(1016, 0, &pixel); // silent
        EXPECT_EQ(capture.lines(),
                  std::vector<std::string>(2, "ERROR:   [TAVPRN] [CR80YMCManager] setPixel : Given coordinates are invalid !"));
    }
    ASSERT_TRUE(ymc.manager->newRaster(&tav, true));
    // For YMC, newRaster with true fills every plane with 255.
    EXPECT_TRUE(ymc.memory->isConstantBuffer(0, 3 * 658368, 255));

    // Second family: plane 0 C, plane 1 M, plane 2 Y.
    Built kymc = build(Data::Ymc, &kel, PrinterFamily::Kel);
    ASSERT_TRUE(kymc.manager->newRaster(&kel, false));
    ASSERT_EQ(kymc.memory->getSize(), 3u * 2662400);
    pixel.set(10, 20, 30);
    kymc.manager->setPixel(5, 2, &pixel);
    // Second-family planes are 2662400 = 2048 × 1300 bytes, stored row after row. Pixel (5, 2) is
    // therefore byte 2 × 2048 + 5.
    const unsigned p = 2 * 2048 + 5;
    EXPECT_EQ(kymc.memory->getByte(p), 30);
    EXPECT_EQ(kymc.memory->getByte(2662400 + p), 20);
    EXPECT_EQ(kymc.memory->getByte(2 * 2662400 + p), 10);

    // The 3-3-2 packings.
    Built bmp8 = build(Data::Color8, &tav, PrinterFamily::Tav);
    Built uv = build(Data::Uv, &tav, PrinterFamily::Tav);
    ASSERT_TRUE(bmp8.manager->newRaster(&tav, false));
    ASSERT_TRUE(uv.manager->newRaster(&tav, false));
    EXPECT_TRUE(bmp8.memory->isConstantBuffer(0, 658368, 255));
    EXPECT_TRUE(uv.memory->isConstantBuffer(0, 658368, 0));
    const struct {
        unsigned char in, bmp8Byte, bmp8Back[3], uvByte, uvBack[3];
    } packs[] = {
        {0, 0xFF, {31, 31, 63}, 0x00, {31, 31, 63}},
        {255, 0x00, {255, 255, 255}, 0xFF, {255, 255, 255}},
        {128, 0x6D, {159, 159, 191}, 0x92, {159, 159, 191}},
    };
    for (const auto& c : packs) {
        pixel.set(c.in, c.in, c.in);
        bmp8.manager->setPixel(7, 9, &pixel);
        uv.manager->setPixel(7, 9, &pixel);
        // The 8-bit bitmap is stored bottom-up, so card row 9 is raster row 638. UV is column
        // after column, so (7, 9) is byte 7 × 648 + 9. For an input of 128, the inverted 127 packs
        // to 0x60 | 0x0C | 0x01 = 0x6D.
        EXPECT_EQ(bmp8.memory->getByte((648 - 1 - 9) * 1016 + 7), c.bmp8Byte) << int(c.in);
        EXPECT_EQ(uv.memory->getByte(7 * 648 + 9), c.uvByte) << int(c.in);
        bmp8.manager->getPixel(7, 9, &pixel);
        EXPECT_EQ(std::vector<int>({pixel.getY(), pixel.getM(), pixel.getC()}),
                  std::vector<int>(c.bmp8Back, c.bmp8Back + 3));
        uv.manager->getPixel(7, 9, &pixel);
        EXPECT_EQ(std::vector<int>({pixel.getY(), pixel.getM(), pixel.getC()}), std::vector<int>(c.uvBack, c.uvBack + 3));
    }
}

TEST(DataManagers, OneBitRowsOfAnyWidthShareNoByteByMistake)
{
    // The main family at 300 x 260 dpi: a black panel of 1016 rows of 562 pixels.
    MediaDefinition md = media(300, 260, 1016, 648);
    // At 260 dpi the panel has 562 pixels a row. That is not a multiple of 8, so rows share bytes.
    ASSERT_EQ(md.Height, 562u);
    Built black = build(Data::Black, &md, PrinterFamily::Tav);
    ASSERT_TRUE(black.manager->newRaster(&md, false));
    // 1016 × 562 bits is a multiple of 8, so the stream ends exactly on a byte with no padding.
    EXPECT_EQ(black.memory->getSize(), 1016u * 562 / 8); // 71,374: every bit used
    // The fixed seed makes the random pattern the same on each run.
    std::mt19937 rng(11);
    std::vector<char> want(std::size_t(md.Width) * md.Height);
    MonochromePixel pixel;
    for (int x = 0; x < int(md.Width); ++x)
        for (int y = 0; y < int(md.Height); ++y) {
            want[x * md.Height + y] = static_cast<char>(rng() & 1);
            pixel.set(want[x * md.Height + y] ? PixelColor::Black : PixelColor::White);
            black.manager->setPixel(x, y, &pixel);
        }
    for (int x = 0; x < int(md.Width); ++x)
        for (int y = 0; y < int(md.Height); ++y) {
            black.manager->getPixel(x, y, &pixel);
            ASSERT_EQ(pixel.isBlack(), want[x * md.Height + y] != 0) << x << "," << y;
        }
    // Line r is card column 1015 - r; pixel (x, y) is bit 561 - y of its line.
    const unsigned bit = (1015 - 3) * 562 + (561 - 100);
    EXPECT_EQ((black.memory->getByte(bit / 8) >> (7 - bit % 8)) & 1, want[3 * 562 + 100]);

    // Outside the raster nothing is written and a zero byte is read.
    tavtest::PrnLogCapture capture(tavprn::log::Error);
    // A snapshot taken before the refused writes, compared on 808 to prove none of them wrote
    // anything.
    const std::vector<unsigned char> before(black.memory->getBuffer(0), black.memory->getBuffer(0) + 71374);
    pixel.set(PixelColor::Black);
    black.manager->setPixel(-1, 5, &pixel);
    black.manager->setPixel(3, 562, &pixel);
    // A null pixel is refused with the same coordinates text as an out-of-range point.
    black.manager->setPixel(3, 5, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(black.memory->getBuffer(0), black.memory->getBuffer(0) + 71374), before);
    EXPECT_EQ(capture.lines(), std::vector<std::string>(
                                   3, "ERROR:   [TAVPRN] [CR80MonoDataManager] setPixel : Given coordinates are invalid !"));
    black.manager->getPixel(1016, 0, &pixel);
    // An out-of-range read gives a white pixel.
    EXPECT_FALSE(pixel.isBlack());
}

TEST(DataManagers, RowCopiesBetweenTheStreamAndBitmapRows)
{
    // Against a plain bit-by-bit writer and reader.
    std::mt19937 rng(5);
    // Reads bit k of v, counting from the most significant bit of each byte, as the stream is laid
    // out.
    auto bitOf = [](const std::vector<unsigned char>& v, uint64_t k) { return (v[k / 8] >> (7 - k % 8)) & 1; };
    for (int round = 0; round < 400; ++round) {
        const uint32_t bytes = 1 + rng() % 40;
        std::vector<unsigned char> stream(bytes), source(bytes);
        for (auto& b : stream)
            b = static_cast<unsigned char>(rng());
        for (auto& b : source)
            b = static_cast<unsigned char>(rng());
        // The start can lie up to 3 bits past the stream's end, so that reading from beyond the
        // end is exercised.
        const uint64_t start = rng() % (8 * bytes + 4);
        const uint32_t bits = rng() % (8 * bytes);

        // The row is one byte longer than the bits need, and filled with 0xAA, so the check on 836
        // catches any write past the row.
        std::vector<unsigned char> row((bits + 7) / 8 + 1, 0xAA);
        mono::copyRowBits(stream.data(), bytes, start, bits, row.data());
        for (uint32_t k = 0; k < ((bits + 7) / 8) * 8; ++k) {
            // Bits past the stream's end read as 0, and so do the padding bits up to the row's
            // last whole byte.
            const int want = k < bits && start + k < 8ull * bytes ? bitOf(stream, start + k) : 0;
            ASSERT_EQ(bitOf(row, k), want) << round << " bit " << k;
        }
        EXPECT_EQ(row.back(), 0xAA); // nothing past the row

        std::vector<unsigned char> put = stream;
        mono::putRowBits(put.data(), bytes, start, bits, source.data());
        for (uint64_t k = 0; k < 8ull * bytes; ++k) {
            // Only bits from start to start + bits change. Bits that would fall past the stream's
            // end are dropped, and every other bit is left as it was.
            const int want = k >= start && k < start + bits ? bitOf(source, k - start) : bitOf(stream, k);
            ASSERT_EQ(bitOf(put, k), want) << round << " bit " << k;
        }
    }
    EXPECT_EQ(mono::rasterBytes(562, 1016), 71374u);
    // A 3 × 3 raster is 9 bits, which round up to 2 bytes.
    EXPECT_EQ(mono::rasterBytes(3, 3), 2u);
    // 1016 bits make 127 bytes, rounded up to a multiple of 4, which is 128. 2048 bits make 256
    // bytes, already a multiple.
    EXPECT_EQ(mono::bmpStride(1016), 128u);
    EXPECT_EQ(mono::bmpStride(2048), 256u);
}

TEST(DataManagers, RefusalsAndTheirTexts)
{
    MediaDefinition md = media(300, 300, 16, 8);
    ColorPixel pixel(1, 2, 3);
    tavtest::PrnLogCapture capture(tavprn::log::Error);
    const struct {
        Data::DataType type;
        PrinterFamily::PrinterFamilyName family;
        std::vector<std::string> texts; // for setPixel(99, 0), setPixel(0, 0, null), getPixel(99, 0)
    } cases[] = {
        {Data::Ymc, PrinterFamily::Kel,
         {"[KelCR80YMCManager] setPixel : Given coordinates are invalid !",
          "[KelCR80YMCManager] setPixel : Given coordinates are invalid !",
          "[KelCR80YMCManager] getPixel : Given coordinates are invalid !"}},
        {Data::Uv, PrinterFamily::Tav,
         {"[CR80UvDataManager] setPixel : Given coordinates are invalid !",
          "[CR80UvDataManager] setPixel : Given coordinates are invalid !",
          "[CR80UvDataManager] getPixel : Given coordinates are invalid !"}},
        {Data::Color24, PrinterFamily::Tav,
         {"[CR80ColorBmpManager] setPixel : Given coordinates are invalid !",
          "[CR80ColorBmpManager] setPixel : Given coordinates are invalid !",
          "[CR80ColorBmpManager] getPixel : Given coordinates are invalid !"}},
        {Data::Color8, PrinterFamily::Tav,
         {"[CR80ColorBmp8BppManager] setPixel : Given coordinates are invalid !",
          "[CR80ColorBmp8BppManager] setPixel : Given coordinates are invalid !",
          "[CR80ColorBmp8BppManager] getPixel : Given coordinates are invalid !"}},
        {Data::Overlay, PrinterFamily::Kel,
         {"[CR80GrayDataManager] setPixel : Given coordinates are invalid !",
          "[CR80GrayDataManager] setPixel : Given coordinates are invalid !",
          "[CR80GrayDataManager] getPixel : Given coordinates are invalid !"}},
        {Data::Silver, PrinterFamily::Kel,
         {"[KelCR80MonoDataManager] setPixel : Given coordinates are invalid !",
          "[KelCR80MonoDataManager] setPixel : Given coordinates are invalid !"}},
    };
    for (const auto& c : cases) {
        Built b = build(c.type, &md, c.family);
        // No medium is passed, so newRaster falls back on the medium the factory gave.
        ASSERT_TRUE(b.manager->newRaster(nullptr, false));
        const std::vector<unsigned char> before(b.memory->getBuffer(0), b.memory->getBuffer(0) + b.memory->getSize());
        // The read is prefilled with 7, 7, 7, so the sum of 21 on 894 shows whether the refused
        // getPixel wrote to it.
        ColorPixel read(7, 7, 7);
        b.manager->setPixel(99, 0, &pixel);
        b.manager->setPixel(0, 0, nullptr);
        b.manager->getPixel(99, 0, &read);
        // The second-family 1-bit manager logs nothing for the out-of-range read, and its result
        // is not checked.
        if (c.type != Data::Silver) {
            EXPECT_EQ(read.getY() + read.getM() + read.getC(), 21); // untouched
        }
        std::vector<std::string> want;
        for (const std::string& t : c.texts)
            want.push_back("ERROR:   [TAVPRN] " + t);
        EXPECT_EQ(capture.lines(), want);
        EXPECT_EQ(std::vector<unsigned char>(b.memory->getBuffer(0), b.memory->getBuffer(0) + b.memory->getSize()), before);
    }

    // A memory manager that is too small refuses the bytes; none and no media refuse the raster.
    Built b = build(Data::Color24, &md, PrinterFamily::Tav);
    // The 4-byte buffer is far short of a raster. Pixel (15, 0) is bitmap byte 3 × (7 × 16 + 15) =
    // 381, so the memory manager refuses it. The 1-bit manager, with no raster at all, is refused
    // in the same way.
    ASSERT_TRUE(b.memory->allocate(4, 0));
    b.manager->setPixel(15, 0, &pixel);
    Built mono = build(Data::Black, &md, PrinterFamily::Tav);
    mono.manager->setPixel(0, 0, &pixel);
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                   "ERROR:   [TAVPRN] [CR80ColorBmpManager] setPixel : Error setting byte of memory manager",
                                   "ERROR:   [TAVPRN] [CR80MonoDataManager] setPixel : Error setting byte of memory manager"}));
    // Without a memory manager the factory still builds a manager, but it refuses any raster and
    // any coordinates.
    std::unique_ptr<IGDataManager> none(DataManagerFactory::build(Data::Ymc, nullptr, &md, PrinterFamily::Tav));
    EXPECT_FALSE(none->newRaster(&md, false));
    EXPECT_FALSE(none->areValidCoordinates(0, 0));
    none->setPixel(0, 0, &pixel); // logged, nothing else
    CR80GrayDataManager noMedia(b.memory.get(), nullptr);
    EXPECT_FALSE(noMedia.newRaster(nullptr, true));
    // Built directly with no medium, the gray manager needs one given to newRaster. Here that is
    // 16 × 8, so 128 bytes, which the true flag fills with 0.
    EXPECT_TRUE(noMedia.newRaster(&md, true));
    EXPECT_EQ(noMedia.getWidth(), 16);
    EXPECT_TRUE(b.memory->isConstantBuffer(0, 128, 0));

    // A failed allocation answers false and leaves an empty buffer.
    Allocator::failFrom(0);
    // The allocation for the raster fails, so newRaster answers false and leaves the buffer empty.
    EXPECT_FALSE(b.manager->newRaster(&md, false));
    Allocator::failFrom(-1);
    EXPECT_EQ(b.memory->getSize(), 0u);
}

TEST(DataManagers, OrientationChangesPlacingNotBytes)
{
    MediaDefinition md = media(300, 300, 16, 8);
    Built b = build(Data::Color24, &md, PrinterFamily::Tav);
    ASSERT_TRUE(b.manager->newRaster(&md, false));
    ColorPixel pixel(255, 255, 255);
    // Written at 255 and stored inverted, so the byte checked on 939 is 0.
    b.manager->setPixel(0, 0, &pixel); // row 7, col 0
    b.manager->setOrientation(tavprn::type::Portrait, nullptr);
    EXPECT_EQ(b.manager->getWidth(), 8);
    EXPECT_EQ(b.manager->getHeight(), 16);
    EXPECT_EQ(b.memory->getByte(3 * 7 * 16), 0);
    // Same bytes, now read as an 8-wide raster: byte 336 is (col 0, row 14), card (1, 7).
    b.manager->getPixel(1, 7, &pixel);
    EXPECT_EQ(pixel.getY(), 255);
    // newRaster follows the orientation.
    MediaDefinition wide = media(300, 300, 24, 8);
    ASSERT_TRUE(b.manager->newRaster(&wide, false));
    // The portrait orientation persists, so the 24 x 8 medium becomes a raster 8 wide and 24 high.
    EXPECT_EQ(b.manager->getWidth(), 8);
    EXPECT_EQ(b.manager->getHeight(), 24);
    EXPECT_EQ(b.manager->getMedia(), &wide);
}
