// Bit-depth and format converters: 7-bit packing against a plain bit writer,
// unpacking, widening of 1-bit rasters, bitmap rows, grey; their refusals and
// what they do when memory runs out.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/datamanager/DataManagerFactory.h"
#include "rasterprocessor/datamanager/DataManagers.h"
#include "rasterprocessor/datamanager/MonoLayout.h"
#include "rasterprocessor/gprocessor/FormatConverters.h"
#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace tavprn::processor::raw;
using namespace tavprn::processor::raw::gprocessor;
using datamanager::GDMemoryManager;
using graphic::MediaDefinition;
using tavprn::alloc::Allocator;
using tavtest::media;

namespace {

std::vector<unsigned char> randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<unsigned char> v(n);
    for (auto& b : v)
        b = static_cast<unsigned char>(rng());
    return v;
}

// The 7 high bits of each value, most significant bit first, one after the other.
std::vector<unsigned char> plainPack(const std::vector<unsigned char>& values)
{
    std::vector<unsigned char> out((values.size() + 7) / 8 * 7, 0);
    std::size_t bit = 0;
    for (unsigned char v : values)
        for (int k = 6; k >= 0; --k, ++bit)
            if (((v >> 1) >> k) & 1)
                out[bit / 8] |= 0x80 >> (bit % 8);
    return out;
}

std::vector<unsigned char> bytesOf(GDMemoryManager& m, unsigned from, unsigned count)
{
    return std::vector<unsigned char>(m.getBuffer(from), m.getBuffer(from) + count);
}

} // namespace

TEST(FormatConverters, PackingVectorsAndAPlainBitWriter)
{
    std::vector<unsigned char> ff(8, 0xFF), one = {0x80, 0, 0, 0, 0, 0, 0, 0};
    Convert8to7bitProcessor::reduceBuffer(ff.data(), 8);
    Convert8to7bitProcessor::reduceBuffer(one.data(), 8);
    EXPECT_EQ(std::vector<unsigned char>(ff.begin(), ff.begin() + 7), std::vector<unsigned char>(7, 0xFF));
    EXPECT_EQ(std::vector<unsigned char>(one.begin(), one.begin() + 7),
              (std::vector<unsigned char>{0x80, 0, 0, 0, 0, 0, 0}));

    // Whole planes of the processor, on a medium of 16 x 8 and of 17 x 7 (119 values a plane).
    for (MediaDefinition md : {media(300, 300, 16, 8), media(300, 300, 17, 7)}) {
        const unsigned n = md.length;
        const auto source = randomBytes(3 * n, n);
        GDMemoryManager memory;
        ASSERT_TRUE(memory.allocate(static_cast<int>(3 * n), 0));
        std::memcpy(memory.getBuffer(0), source.data(), 3 * n);
        tavtest::ChainTail* tail = new tavtest::ChainTail;
        Convert8to7bitProcessor pack(tail);
        ASSERT_TRUE(pack.process(nullptr, &memory, &md));
        EXPECT_TRUE(tail->ran);
        const unsigned packed = Convert8to7bitProcessor::packedLength(n);
        for (unsigned k = 0; k < 3; ++k) {
            const std::vector<unsigned char> plane(source.begin() + k * n, source.begin() + (k + 1) * n);
            EXPECT_EQ(bytesOf(memory, k * n, packed), plainPack(plane)) << "plane " << k << " of " << n;
            // After the packed bytes the old bytes remain.
            EXPECT_EQ(bytesOf(memory, k * n + packed, n - packed),
                      std::vector<unsigned char>(plane.begin() + packed, plane.end()));
        }
        // Unpacking gives every value with its lowest bit cleared.
        Convert7to8bitProcessor unpack;
        ASSERT_TRUE(unpack.process(nullptr, &memory, &md));
        for (unsigned i = 0; i < 3 * n; ++i)
            ASSERT_EQ(memory.getByte(i), source[i] & 0xFE) << i;
    }
}

TEST(FormatConverters, PackingRefusals)
{
    MediaDefinition md = media(300, 300, 16, 8);
    GDMemoryManager memory;
    ASSERT_TRUE(memory.allocate(3 * 128 - 1, 9));
    tavtest::ChainTail* tail = new tavtest::ChainTail;
    Convert8to7bitProcessor pack(tail);
    Convert7to8bitProcessor unpack;
    EXPECT_FALSE(pack.process(nullptr, &memory, &md));
    EXPECT_FALSE(unpack.process(nullptr, &memory, &md));
    EXPECT_FALSE(pack.process(nullptr, nullptr, &md));
    EXPECT_FALSE(pack.process(nullptr, &memory, nullptr));
    EXPECT_FALSE(tail->ran);
    EXPECT_TRUE(memory.isConstantBuffer(0, 3 * 128 - 1, 9));
    // Three values a plane cannot hold their 7 packed bytes in place.
    MediaDefinition tiny = media(300, 300, 3, 1);
    ASSERT_TRUE(memory.allocate(9, 1));
    EXPECT_FALSE(pack.process(nullptr, &memory, &tiny));
}

TEST(FormatConverters, UnpackingWithoutScratchLeavesThatPlanePacked)
{
    MediaDefinition md = media(300, 300, 16, 8);
    const unsigned n = md.length;
    const auto source = randomBytes(3 * n, 3);
    GDMemoryManager memory;
    ASSERT_TRUE(memory.allocate(static_cast<int>(3 * n), 0));
    std::memcpy(memory.getBuffer(0), source.data(), 3 * n);
    Convert8to7bitProcessor pack;
    ASSERT_TRUE(pack.process(nullptr, &memory, &md));
    const auto packed = bytesOf(memory, 0, 3 * n);

    tavtest::ChainTail* tail = new tavtest::ChainTail;
    Convert7to8bitProcessor unpack(tail);
    Allocator::failFrom(0); // the first scratch area only
    EXPECT_FALSE(unpack.process(nullptr, &memory, &md));
    Allocator::failFrom(-1);
    EXPECT_FALSE(tail->ran);
    EXPECT_EQ(bytesOf(memory, 0, n), std::vector<unsigned char>(packed.begin(), packed.begin() + n));
    for (unsigned i = n; i < 3 * n; ++i)
        ASSERT_EQ(memory.getByte(i), source[i] & 0xFE) << i;
}

TEST(FormatConverters, WideningOneBitRasters)
{
    // A row whose first byte is 0xA0.
    MediaDefinition kel = media(600, 600, 1024, 650);
    Convert1to8bitsProcessor widen;
    const std::size_t live = Allocator::liveBytes();
    {
        GDMemoryManager wide;
        ASSERT_TRUE(wide.allocate(static_cast<int>(kel.length / 8), 0));
        wide.setByte(0, 0xA0);
        ASSERT_TRUE(widen.process(nullptr, &wide, &kel));
        ASSERT_EQ(wide.getSize(), kel.length);
        EXPECT_EQ(bytesOf(wide, 0, 8), (std::vector<unsigned char>{255, 0, 255, 0, 0, 0, 0, 0}));
        EXPECT_TRUE(wide.isConstantBuffer(8, kel.length - 8, 0));
        EXPECT_TRUE(wide.ownsBuffer()); // the new block is the manager's
    }
    EXPECT_EQ(Allocator::liveBytes(), live); // and went back with it

    // Any width: pixel k of the stream becomes byte k (rows W bytes, one after the other).
    GDMemoryManager memory;
    for (MediaDefinition md : {media(300, 300, 16, 8), media(300, 260, 17, 7)}) {
        const unsigned bytes = datamanager::mono::rasterBytes(md.Width, md.Height);
        const auto bits = randomBytes(bytes, bytes);
        ASSERT_TRUE(memory.allocate(static_cast<int>(bytes), 0));
        std::memcpy(memory.getBuffer(0), bits.data(), bytes);
        ASSERT_TRUE(widen.process(nullptr, &memory, &md));
        ASSERT_EQ(memory.getSize(), md.length);
        for (unsigned k = 0; k < md.length; ++k)
            ASSERT_EQ(memory.getByte(k), ((bits[k / 8] >> (7 - k % 8)) & 1) ? 255 : 0) << k;
    }

    // Refusals: too few bytes, no memory, and no new block (the raster stays as it was).
    MediaDefinition md = media(300, 300, 16, 8);
    ASSERT_TRUE(memory.allocate(15, 0x5A));
    EXPECT_FALSE(widen.process(nullptr, &memory, &md));
    EXPECT_FALSE(widen.process(nullptr, nullptr, &md));
    ASSERT_TRUE(memory.allocate(16, 0x5A));
    Allocator::failFrom(0);
    EXPECT_FALSE(widen.process(nullptr, &memory, &md));
    Allocator::failFrom(-1);
    EXPECT_EQ(memory.getSize(), 16u);
    EXPECT_TRUE(memory.isConstantBuffer(0, 16, 0x5A));
}

TEST(FormatConverters, BitmapRowsFromOneBitRasters)
{
    // A 1-bit input of the main family: rows of 127 data bytes at a stride of 128.
    MediaDefinition tav = media(300, 300, 1016, 648);
    GDMemoryManager memory;
    std::unique_ptr<datamanager::IGDataManager> input(
        datamanager::DataManagerFactory::build(datamanager::Data::Mono1, &memory, &tav, PrinterFamily::Tav));
    ASSERT_TRUE(input->newRaster(&tav, false));
    const auto bits = randomBytes(memory.getSize(), 8);
    std::memcpy(memory.getBuffer(0), bits.data(), bits.size());
    RasterToMonoBmpProcessor rows;
    ASSERT_TRUE(rows.process(input.get(), &memory, &tav));
    ASSERT_EQ(memory.getSize(), 648u * 128);
    for (unsigned r = 0; r < 648; ++r) {
        ASSERT_EQ(bytesOf(memory, r * 128, 127), std::vector<unsigned char>(bits.begin() + r * 127, bits.begin() + (r + 1) * 127));
        ASSERT_EQ(memory.getByte(r * 128 + 127), 0);
    }

    // A width that is not a multiple of 8: each row starts inside a byte of the stream.
    MediaDefinition odd = media(300, 260, 1016, 648); // 1016 x 562, black panel 562 wide
    std::unique_ptr<datamanager::IGDataManager> black(
        datamanager::DataManagerFactory::build(datamanager::Data::Black, &memory, &odd, PrinterFamily::Tav));
    ASSERT_TRUE(black->newRaster(&odd, false));
    const auto stream = randomBytes(memory.getSize(), 9);
    std::memcpy(memory.getBuffer(0), stream.data(), stream.size());
    ASSERT_TRUE(rows.process(black.get(), &memory, &odd));
    ASSERT_EQ(memory.getSize(), 1016u * 72);
    for (unsigned r = 0; r < 1016; ++r)
        for (unsigned c = 0; c < 72 * 8; ++c) {
            const unsigned k = r * 562 + c;
            const int want = c < 562 ? (stream[k / 8] >> (7 - k % 8)) & 1 : 0;
            ASSERT_EQ((memory.getByte(r * 72 + c / 8) >> (7 - c % 8)) & 1, want) << r << "," << c;
        }

    // Refusals: a raster that is not the medium's packed 1-bit raster, or missing parts.
    ASSERT_TRUE(memory.allocate(100, 1));
    EXPECT_FALSE(rows.process(black.get(), &memory, &odd));
    EXPECT_FALSE(rows.process(nullptr, &memory, &odd));
    EXPECT_EQ(memory.getSize(), 100u);
    ASSERT_TRUE(black->newRaster(&odd, false));
    Allocator::failFrom(1); // the copy succeeds, the new rows do not
    EXPECT_FALSE(rows.process(black.get(), &memory, &odd));
    Allocator::failFrom(-1);
}

TEST(FormatConverters, Grey)
{
    using G = RgbToGrayConverter;
    EXPECT_EQ(G::rgbToGray(10, 20, 30, G::Mean), 20);
    EXPECT_EQ(G::rgbToGray(255, 255, 254, G::Mean), 254);
    EXPECT_EQ(G::rgbToGray(0, 0, 255, G::Bt709), 54);
    EXPECT_EQ(G::rgbToGray(255, 0, 0, G::Bt709), 18);
    EXPECT_EQ(G::rgbToGray(0, 255, 0, G::Bt709), 182);
    EXPECT_EQ(G::rgbToGray(255, 255, 255, G::Bt709), 254); // the stated order sums white just below 255
    EXPECT_EQ(G::rgbToGray(10, 20, 30, static_cast<G::ConversionMethod>(7)), 20);

    // Every pixel of a 24-bit input, in landscape and turned portrait.
    MediaDefinition md = media(300, 300, 16, 8);
    for (auto o : {tavprn::type::Landscape, tavprn::type::Portrait}) {
        GDMemoryManager memory;
        datamanager::CR80ColorBmpManager bmp(&memory, &md);
        bmp.setOrientation(o, &md);
        ASSERT_TRUE(bmp.newRaster(&md, false));
        const auto bytes = randomBytes(memory.getSize(), 4);
        std::memcpy(memory.getBuffer(0), bytes.data(), bytes.size());
        RGBToGrayProcessor grey;
        ASSERT_TRUE(grey.process(&bmp, &memory, &md));
        for (unsigned p = 0; p < md.length; ++p) {
            const unsigned mean = (765u - bytes[3 * p] - bytes[3 * p + 1] - bytes[3 * p + 2]) / 3;
            for (unsigned k = 0; k < 3; ++k)
                ASSERT_EQ(memory.getByte(3 * p + k), 255 - mean) << p;
        }
    }
    RGBToGrayProcessor grey;
    EXPECT_FALSE(grey.process(nullptr, nullptr, nullptr));
}
