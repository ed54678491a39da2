// The built-in overlay images, decoded and checked pixel by pixel against
// their rectangles, and as the defaults of the overlay content settings.
#include "src/settings/OverlayImages.h"

#include "logging/Base64Utils.h"
#include "src/settings/AllSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using tavrel::Setting;

namespace {

// Each row holds 1016 one-bit pixels in exactly 127 bytes, padded to 128, so a decoded image is 12
// + 648 × 128 = 82956 bytes.
constexpr int kWidth = 1016;
constexpr int kHeight = 648;
constexpr std::size_t kRowBytes = 128;

// Pairs an image getter with the inclusive rectangle that its set bits must fill exactly; every
// pixel outside it must be 0.
struct Image {
    const char* name;
    Setting::DefaultValue (*getter)();
    int left, right, top, bottom; // the rectangle of 1 bits, inclusive
};

const Image kImages[] = {
    {"AFNOR", tavrel::defaultAfnor1016x648B64, 107, 306, 388, 574},
    {"ISO", tavrel::defaultIso1016x648B64, 86, 285, 268, 455},
    {"MAG", tavrel::defaultMag1016x648B64, 0, 1015, 435, 604},
};

// Bits run most significant first: x = 107 reads byte 13 of row y, shifted right by 7 − 3 = 4.
bool pixel(const std::string& bitmap, int x, int y)
{
    const unsigned char byte = static_cast<unsigned char>(bitmap[12 + static_cast<std::size_t>(y) * kRowBytes +
                                                                 static_cast<std::size_t>(x / 8)]);
    return (byte >> (7 - x % 8)) & 1;
}

// Returns all 128 bytes of row y past the 12-byte header, padding byte included.
std::string row(const std::string& bitmap, int y)
{
    return bitmap.substr(12 + static_cast<std::size_t>(y) * kRowBytes, kRowBytes);
}

} // namespace

TEST(OverlayImages, TextsDecodeToOneRectangleEach)
{
    const std::string header("\xF8\x03\x00\x00\x88\x02\x00\x00\x01\x00\x00\x00", 12);
    for (const Image& image : kImages) {
        SCOPED_TRACE(image.name);
        const Setting::DefaultValue def = image.getter();
        EXPECT_EQ(def.text, "");
        ASSERT_NE(def.constant, nullptr);
        // Equal pointers from two calls mean the getter hands back one shared text.
        EXPECT_EQ(def.constant, image.getter().constant) << "one text per image";

        const std::string text = def.constant;
        // 82956 bytes are 27652 groups of three, encoded as 4 × 27652 = 110608 characters with no
        // padding or line breaks.
        EXPECT_EQ(text.size(), 110608u);
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
                  std::string::npos);

        const std::string bitmap = tavcore::Base64Utils::decode(text);
        ASSERT_EQ(bitmap.size(), 82956u);
        EXPECT_EQ(bitmap.substr(0, 12), header);
        // Counts mismatches, so a bad image gives one failure rather than thousands.
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool inside = x >= image.left && x <= image.right && y >= image.top && y <= image.bottom;
                wrong += pixel(bitmap, x, y) != inside;
            }
            // Byte 127 lies past pixel 1015, so it must be zero in every row.
            wrong += bitmap[12 + static_cast<std::size_t>(y) * kRowBytes + 127] != 0; // padding pixels
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(OverlayImages, EdgeRowsByteByByte)
{
    // AFNOR starts at x 107, bit 3 of byte 13 (0x1F), and ends at x 306, bit 2 of byte 38 (0xE0);
    // bytes 14 to 37 are full.
    const std::string afnor = tavcore::Base64Utils::decode(tavrel::defaultAfnor1016x648B64().constant);
    std::string expected(kRowBytes, '\0');
    expected[13] = '\x1F';
    for (std::size_t i = 14; i <= 37; ++i)
        expected[i] = '\xFF';
    expected[38] = '\xE0';
    // Rows 387 and 575 border the top 388 and bottom 574 and must be empty.
    EXPECT_EQ(row(afnor, 388), expected);
    EXPECT_EQ(row(afnor, 387), std::string(kRowBytes, '\0'));
    EXPECT_EQ(row(afnor, 575), std::string(kRowBytes, '\0'));

    const std::string iso = tavcore::Base64Utils::decode(tavrel::defaultIso1016x648B64().constant);
    expected.assign(kRowBytes, '\0');
    // ISO runs from x 86, bit 6 of byte 10 (0x03), to x 285, bit 5 of byte 35 (0xFC).
    expected[10] = '\x03';
    for (std::size_t i = 11; i <= 34; ++i)
        expected[i] = '\xFF';
    expected[35] = '\xFC';
    EXPECT_EQ(row(iso, 268), expected);

    const std::string mag = tavcore::Base64Utils::decode(tavrel::defaultMag1016x648B64().constant);
    // MAG covers all 1016 pixels, so only the padding byte is zero.
    expected.assign(127, '\xFF');
    expected += '\0';
    EXPECT_EQ(row(mag, 435), expected);
    EXPECT_EQ(row(mag, 604), expected);
    EXPECT_EQ(row(mag, 434), std::string(kRowBytes, '\0'));
}

// An overlay content record falls back on its image, takes another value,
// and comes back to the image on reset.
TEST(OverlayImages, AreTheDefaultsOfOverlayContentRecords)
{
    const char* afnor = tavrel::defaultAfnor1016x648B64().constant;
    Setting record =
        tavrel::AllSettings::ByModel(TAVREL_MODEL_TAVREL_JT_CORNERITE).at(TAVSETTINGS_KEY_IOverlayCustomContentAfnor);
    // EXPECT_EQ on const char* compares pointers, so the record must hold the image's own text.
    EXPECT_EQ(record.GetValueOrDefault(), afnor);
    EXPECT_EQ(record.GetDefaultConstCharValue(), afnor);
    EXPECT_TRUE(record.IsEmpty());

    const Setting copy = record;
    EXPECT_EQ(copy.GetDefaultConstCharValue(), afnor) << "a copy refers to the same text";

    ASSERT_TRUE(record.SetValue("AAAA"));
    EXPECT_STREQ(record.GetValueOrDefault(), "AAAA");
    EXPECT_FALSE(record.IsDefaultValue());
    record.ResetToDefault();
    EXPECT_STREQ(record.GetValueOrDefault(), afnor);
    EXPECT_TRUE(record.IsDefaultValue());
}
