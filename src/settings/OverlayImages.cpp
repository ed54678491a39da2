#include "src/settings/OverlayImages.h"

#include <cstddef>

namespace tavrel {

namespace {

// The raw bitmap form: width, height and bits per pixel as 32-bit
// little-endian numbers, then the rows, first row first, each padded to a
// multiple of 4 bytes, the most significant bit first.
constexpr int kWidth = 1016;
constexpr int kHeight = 648;
constexpr int kRowBytes = (kWidth + 31) / 32 * 4;
constexpr int kHeaderBytes = 12;
constexpr int kImageBytes = kHeaderBytes + kHeight * kRowBytes;
static_assert(kImageBytes == 82956 && kImageBytes % 3 == 0, "the text needs no padding");
constexpr int kTextLength = kImageBytes / 3 * 4;
static_assert(kTextLength == 110608);

/// The pixels set to 1, inclusive bounds in storage order.
struct Rectangle {
    int left;
    int right;
    int top;
    int bottom;
};

constexpr unsigned imageByte(const Rectangle& r, int offset)
{
    if (offset < kHeaderBytes) {
        const unsigned field = offset < 4 ? kWidth : offset < 8 ? kHeight : 1;
        return (field >> (8 * (offset % 4))) & 0xFFu;
    }
    const int row = (offset - kHeaderBytes) / kRowBytes;
    if (row < r.top || row > r.bottom)
        return 0;
    const int first = (offset - kHeaderBytes) % kRowBytes * 8; // the byte's first column
    const int right = r.right < kWidth - 1 ? r.right : kWidth - 1;
    const int from = r.left > first ? r.left - first : 0;
    const int to = right < first + 7 ? right - first : 7;
    return from > to ? 0 : (0xFFu >> from) & (0xFFu << (7 - to)) & 0xFFu;
}

struct Base64Text {
    char text[kTextLength + 1];
};

// Evaluated by the compiler: the library holds only the finished texts.
template <Rectangle R>
constexpr Base64Text base64Image()
{
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Base64Text out{};
    char* at = out.text;
    for (int offset = 0; offset < kImageBytes; offset += 3) {
        const unsigned group = imageByte(R, offset) << 16 | imageByte(R, offset + 1) << 8 | imageByte(R, offset + 2);
        *at++ = kAlphabet[group >> 18];
        *at++ = kAlphabet[(group >> 12) & 63];
        *at++ = kAlphabet[(group >> 6) & 63];
        *at++ = kAlphabet[group & 63];
    }
    return out;
}

constexpr Base64Text kAfnor = base64Image<Rectangle{107, 306, 388, 574}>();
constexpr Base64Text kIso = base64Image<Rectangle{86, 285, 268, 455}>();
constexpr Base64Text kMag = base64Image<Rectangle{0, kWidth - 1, 435, 604}>();

} // namespace

Setting::DefaultValue defaultAfnor1016x648B64()
{
    return {{}, kAfnor.text};
}

Setting::DefaultValue defaultIso1016x648B64()
{
    return {{}, kIso.text};
}

Setting::DefaultValue defaultMag1016x648B64()
{
    return {{}, kMag.text};
}

} // namespace tavrel
