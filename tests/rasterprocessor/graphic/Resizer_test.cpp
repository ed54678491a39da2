// The nearest-neighbour resizer against a per-pixel reading of its rule, its
// refusals (sources that do not hold their rows included) and the
// unavailable window-system algorithm.
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/graphic/Resizer.h"
#include "support/BitmapFiles.h"
#include "support/PrnLogCapture.h"

#include <gtest/gtest.h>

#include <string>

using tavprn::alloc::Allocator;
using tavprn::processor::raw::datamanager::Data;
using tavprn::processor::raw::graphic::resizer::Resizer;

namespace {

/// The rule, pixel by pixel: target (i, j) from source (trunc(w / tw * i), trunc(h / th * j)).
std::string reference(const std::string& source, uint32_t w, uint32_t h, unsigned bits, uint32_t tw, uint32_t th)
{
    // Strides come from bmpStride, so rows are padded as in a BMP file. The output starts zeroed,
    // so the equality check also expects the resizer's padding bytes to be zero. Worked: w 2 to tw
    // 4 gives c = trunc(0.5 * i) = 0, 0, 1, 1.
    const uint32_t s = tavtest::bmpStride(w, bits);
    const uint32_t t = tavtest::bmpStride(tw, bits);
    std::string out(uint64_t(t) * th, '\0');
    const auto* in = reinterpret_cast<const uint8_t*>(source.data());
    auto* to = reinterpret_cast<uint8_t*>(out.data());
    for (uint32_t j = 0; j < th; ++j)
        for (uint32_t i = 0; i < tw; ++i) {
            const auto r = static_cast<uint32_t>(static_cast<double>(h) / th * j);
            const auto c = static_cast<uint32_t>(static_cast<double>(w) / tw * i);
            // One-bit pixels go through the resizer's own bit accessors; deeper pixels copy bits /
            // 8 bytes each.
            if (bits == 1)
                Resizer::setMonochromePixel(static_cast<int>(i), static_cast<int>(j), static_cast<int>(t), to,
                                            Resizer::getMonochromePixel(static_cast<int>(c), static_cast<int>(r),
                                                                        static_cast<int>(s), in));
            else
                for (unsigned k = 0; k < bits / 8; ++k)
                    to[j * t + i * (bits / 8) + k] = in[r * s + c * (bits / 8) + k];
        }
    return out;
}

std::string resized(const std::string& source, uint32_t w, uint32_t h, Data::DataType type, uint32_t tw, uint32_t th)
{
    // Returns "<refused>" when resize fails; otherwise returns the size bytes produced, then
    // releases them through Allocator::dealloc.
    uint8_t* out = nullptr;
    unsigned size = 0;
    if (!Resizer::resize(Resizer::NearestNeighbour, reinterpret_cast<const uint8_t*>(source.data()),
                         static_cast<int>(w), static_cast<int>(h), type, &out, static_cast<int>(tw),
                         static_cast<int>(th), &size, source.size()))
        return "<refused>";
    std::string bytes(reinterpret_cast<const char*>(out), size);
    Allocator::dealloc(out);
    return bytes;
}

} // namespace

TEST(Resizer, TwoByTwoColourFillsBlocks)
{
    // Rows of 6 bytes padded to 8: pixels A B / C D.
    const std::string source = std::string("AAABBB\0\0", 8) + std::string("CCCDDD\0\0", 8);
    // Target rows are 4 * 3 = 12 bytes, already a multiple of 4, so there is no padding and 48
    // bytes in all. Target columns and rows 0..3 read source columns and rows 0, 0, 1, 1, taken in
    // storage order.
    const std::string out = resized(source, 2, 2, Data::Color24, 4, 4);
    ASSERT_EQ(out.size(), 48u); // 4 rows of 12 bytes
    EXPECT_EQ(out.substr(0, 12), "AAAAAABBBBBB");
    EXPECT_EQ(out.substr(12, 12), "AAAAAABBBBBB");
    EXPECT_EQ(out.substr(24, 12), "CCCCCCDDDDDD");
    EXPECT_EQ(out.substr(36, 12), "CCCCCCDDDDDD");
}

TEST(Resizer, MatchesThePerPixelRuleAtEveryDepth)
{
    struct Row {
        Data::DataType type;
        unsigned bits;
        uint32_t w, h, tw, th;
    };
    // The sizes both shrink and grow, and their widths are whole neither in words nor in bytes;
    // ColorOneInk is read at 24 bits and Black at 1 bit, as the bits column gives.
    const Row rows[] = {
        {Data::Color24, 24, 1000, 640, 1016, 648}, {Data::ColorOneInk, 24, 37, 11, 5, 29},
        {Data::Color8, 8, 13, 7, 33, 17},          {Data::Color8, 8, 640, 1000, 648, 1016},
        {Data::Mono1, 1, 508, 324, 1016, 648},     {Data::Mono1, 1, 45, 19, 17, 41},
        {Data::Black, 1, 9, 3, 70, 5},
    };
    for (const Row& r : rows) {
        // The seed w * 31 + h gives each size its own content.
        const std::string source = tavtest::bmpRows(r.w, r.h, r.bits, r.w * 31 + r.h);
        EXPECT_EQ(resized(source, r.w, r.h, r.type, r.tw, r.th), reference(source, r.w, r.h, r.bits, r.tw, r.th))
            << r.w << "x" << r.h << " at " << r.bits << " to " << r.tw << "x" << r.th;
    }
}

TEST(Resizer, RefusesWhatItCannotReadOrMake)
{
    const std::string source = tavtest::bmpRows(8, 8, 24, 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(source.data());
    // out points at itself as a marker, so a refusal must leave it, and size 77, untouched. For
    // the width 9 case, rows need 28 bytes, 224 in all, which is more than the 192 held by 8 x 8.
    uint8_t* out = reinterpret_cast<uint8_t*>(&out); // never written on refusal
    uint8_t* const untouched = out;
    unsigned size = 77;
    struct Row {
        const uint8_t* source;
        int w, h;
        Data::DataType type;
        int tw, th;
        uint64_t sourceSize;
    };
    const Row rows[] = {
        {nullptr, 8, 8, Data::Color24, 4, 4, source.size()},
        {bytes, 8, 8, Data::Color24, 0, 4, source.size()},
        {bytes, 8, 8, Data::Color24, 4, -1, source.size()},
        {bytes, 0, 8, Data::Color24, 4, 4, source.size()},
        {bytes, 8, 8, Data::Color24, 4, 4, source.size() - 1},          // one byte short
        {bytes, 9, 8, Data::Color24, 4, 4, source.size()},              // wider rows than given
        {bytes, 1 << 20, 1 << 20, Data::Mono1, 4, 4, uint64_t(1) << 40}, // beyond the media cap
        {bytes, 8, 8, Data::Mono1, 100000, 100000, source.size()},     // target beyond the cap
    };
    for (const Row& r : rows) {
        EXPECT_FALSE(Resizer::resize(Resizer::NearestNeighbour, r.source, r.w, r.h, r.type, &out, r.tw, r.th, &size,
                                     r.sourceSize));
        EXPECT_EQ(out, untouched);
        EXPECT_EQ(size, 77u);
    }
    // An algorithm value other than the two named ones is refused.
    EXPECT_FALSE(Resizer::resize(static_cast<Resizer::ResizeAlgorithm>(2), bytes, 8, 8, Data::Color24, &out, 4, 4,
                                 &size, source.size()));

    // Memory running out at either of its two blocks.
    for (long n : {0, 1}) {
        // n 0 and 1 make the first and the second block fail; failFrom(-1) ends the failures so
        // later tests allocate normally.
        Allocator::failFrom(n);
        EXPECT_EQ(resized(source, 8, 8, Data::Color24, 4, 4), "<refused>");
    }
    Allocator::failFrom(-1);
}

TEST(Resizer, WindowSystemAlgorithmIsNotAvailable)
{
    tavtest::PrnLogCapture capture(tavprn::log::Warning);
    const std::string source = tavtest::bmpRows(8, 8, 24, 1);
    uint8_t* out = nullptr;
    unsigned size = 0;
    // Mono1 and Color8 are refused inside resize with their own warnings; Color24 reaches
    // resizeWin, which warns that it is unavailable here, and out is never set.
    for (Data::DataType type : {Data::Mono1, Data::Color8, Data::Color24})
        EXPECT_FALSE(Resizer::resize(Resizer::WinResize, reinterpret_cast<const uint8_t*>(source.data()), 8, 8, type,
                                     &out, 4, 4, &size, source.size()));
    const std::string log = capture.text();
    EXPECT_NE(log.find("[Resizer::resize] [WARNING - not implemented for 1bpp bitmap - return false]"), std::string::npos);
    EXPECT_NE(log.find("[Resizer::resize] [WARNING - not implemented for 8bpp bitmap - return false]"), std::string::npos);
    EXPECT_NE(log.find("[Resizer::resizeWin] [WARNING - not implemented on this plateform - return false]"),
              std::string::npos);
    EXPECT_EQ(out, nullptr);
}

TEST(Resizer, MonochromePixelsAreMostSignificantBitFirst)
{
    // With a stride of 4, pixel 9 of row 1 is byte 4 + 9 / 8 = 5 and bit 0x80 >> (9 % 8) = 0x40.
    // Pixel 8 shares that byte but not that bit. Clearing pixel 0 returns byte 4 to zero.
    uint8_t rows[2 * 4] = {};
    Resizer::setMonochromePixel(0, 1, 4, rows, true);
    Resizer::setMonochromePixel(9, 1, 4, rows, true);
    EXPECT_EQ(rows[4], 0x80);
    EXPECT_EQ(rows[5], 0x40);
    EXPECT_TRUE(Resizer::getMonochromePixel(9, 1, 4, rows));
    EXPECT_FALSE(Resizer::getMonochromePixel(8, 1, 4, rows));
    Resizer::setMonochromePixel(0, 1, 4, rows, false);
    EXPECT_EQ(rows[4], 0x00);
}
