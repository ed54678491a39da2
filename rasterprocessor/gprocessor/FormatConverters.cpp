/*
 * Implements the processors that change how a raster is stored. Each one checks the memory's size
 * against the medium, rewrites the raster in the memory manager, and only on success hands the
 * same three arguments on through handOn; a failed check returns false before the successor runs.
 * The 7-bit pair shares pack8 and unpack7, which move one group of eight values to seven bytes and
 * back. The 1-bit processors read the raster through the mono helpers and give the memory a larger
 * block.
 */
#include "rasterprocessor/gprocessor/FormatConverters.h"

#include "rasterprocessor/alloc/Block.h"
#include "rasterprocessor/datamanager/MonoLayout.h"
#include "rasterprocessor/log/InternalLog.h"

#include <array>
#include <cstring>
#include <utility>

namespace tavprn::processor::raw::gprocessor {

using tavprn::alloc::Allocator;
using tavprn::alloc::Block;
using tavprn::log::InternalLog;
namespace mono = datamanager::mono;

namespace {

/// N = W x H of a medium; 0 for none.
unsigned pixelsOf(const graphic::MediaDefinition* media)
{
    return media != nullptr ? media->length : 0;
}

/// A colour memory of exactly three planes of the medium.
bool holdsThreePlanes(datamanager::IGDataMemoryManager* memory, const graphic::MediaDefinition* media)
{
    // The product is taken in 64 bits, so three planes of a very large medium cannot wrap around
    // and pass the check.
    return memory != nullptr && media != nullptr && uint64_t(memory->getSize()) == 3ull * media->length;
}

inline void pack8(const unsigned char* v, unsigned char* out)
{
    // Each value loses its lowest bit, and the seven bits left are laid end to end, most
    // significant first; the casts drop the top bits already placed in the byte before. Example:
    // l1 = 127 puts 1 as the last bit of out[0] and 111111 at the top of out[1].
    const unsigned l0 = v[0] >> 1, l1 = v[1] >> 1, l2 = v[2] >> 1, l3 = v[3] >> 1;
    const unsigned l4 = v[4] >> 1, l5 = v[5] >> 1, l6 = v[6] >> 1, l7 = v[7] >> 1;
    out[0] = static_cast<unsigned char>((l0 << 1) | (l1 >> 6));
    out[1] = static_cast<unsigned char>((l1 << 2) | (l2 >> 5));
    out[2] = static_cast<unsigned char>((l2 << 3) | (l3 >> 4));
    out[3] = static_cast<unsigned char>((l3 << 4) | (l4 >> 3));
    out[4] = static_cast<unsigned char>((l4 << 5) | (l5 >> 2));
    out[5] = static_cast<unsigned char>((l5 << 6) | (l6 >> 1));
    out[6] = static_cast<unsigned char>((l6 << 7) | l7);
}

inline void unpack7(const unsigned char* b, unsigned char* out)
{
    // Reverses pack8 and doubles each value, so every unpacked value is even: 255 packs to 127 and
    // comes back as 254.
    out[0] = static_cast<unsigned char>((b[0] >> 1) << 1);
    out[1] = static_cast<unsigned char>((((b[0] & 0x01) << 6) | (b[1] >> 2)) << 1);
    out[2] = static_cast<unsigned char>((((b[1] & 0x03) << 5) | (b[2] >> 3)) << 1);
    out[3] = static_cast<unsigned char>((((b[2] & 0x07) << 4) | (b[3] >> 4)) << 1);
    out[4] = static_cast<unsigned char>((((b[3] & 0x0F) << 3) | (b[4] >> 5)) << 1);
    out[5] = static_cast<unsigned char>((((b[4] & 0x1F) << 2) | (b[5] >> 6)) << 1);
    out[6] = static_cast<unsigned char>((((b[5] & 0x3F) << 1) | (b[6] >> 7)) << 1);
    out[7] = static_cast<unsigned char>((b[6] & 0x7F) << 1);
}

/// Each byte value as its eight pixels of 0 or 255, most significant bit first.
constexpr std::array<std::array<unsigned char, 8>, 256> kWidened = [] {
    // Example: 0xA0 (1010 0000) becomes 255, 0, 255, 0, 0, 0, 0, 0.
    std::array<std::array<unsigned char, 8>, 256> table{};
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned k = 0; k < 8; ++k)
            table[v][k] = (v & (0x80u >> k)) != 0 ? 255 : 0;
    return table;
}();

} // namespace

// ---- Grey ----

unsigned char RgbToGrayConverter::rgbToGray(unsigned char first, unsigned char second, unsigned char third,
                                            ConversionMethod method)
{
    if (method == Bt709)
        return static_cast<unsigned char>((0.7152 * second + 0.2126 * third) + 0.0722 * first);
    // The sum is taken in unsigned, so it cannot overflow a byte: (255, 255, 255) gives 765 / 3 =
    // 255, and (10, 20, 31) gives 61 / 3 = 20.
    return static_cast<unsigned char>((unsigned(first) + second + third) / 3);
}

// ---- 8 to 7 bits ----

void Convert8to7bitProcessor::reduceBuffer(unsigned char* plane, unsigned length)
{
    const unsigned whole = length / 8;
    // Group g is read (8g .. 8g + 7) before it is written (7g .. 7g + 6).
    for (unsigned g = 0; g < whole; ++g) {
        unsigned char lpbBuf[8];
        // The group is copied out first because, for groups 0 to 6, its output bytes 7g..7g+6
        // overlap its own input bytes 8g..8g+7.
        std::memcpy(lpbBuf, plane + 8 * g, 8);
        pack8(lpbBuf, plane + 7 * g);
    }
    const unsigned rest = length % 8;
    if (rest == 0)
        return;
    // The last partial group is padded with zeros and packed aside, and only the bytes that fit in
    // the plane are written. With length 60, at = 49, so all seven bytes go to 49..55.
    unsigned char lpbBuf[8] = {};
    std::memcpy(lpbBuf, plane + 8 * whole, rest);
    unsigned char packed[7];
    pack8(lpbBuf, packed);
    const unsigned at = 7 * whole;
    std::memcpy(plane + at, packed, at + 7 <= length ? 7 : length - at);
}

bool Convert8to7bitProcessor::_process(IGDataManager* data, IGDataMemoryManager* memory, MediaDefinition* media)
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [Convert8to7bitProcessor::process]");
    if (!holdsThreePlanes(memory, media))
        return false;
    const unsigned n = pixelsOf(media);
    if (packedLength(n) > n)
        return false; // a plane of a few pixels cannot hold its packed form
    unsigned char* planes = memory->getBuffer(0);
    // Each plane keeps its offset k x N. Only its first packedLength(N) bytes change; the rest
    // keep their old 8-bit values.
    for (unsigned k = 0; k < 3; ++k)
        reduceBuffer(planes + k * n, n);
    return handOn(data, memory, media);
}

// ---- 7 to 8 bits ----

void Convert7to8bitProcessor::expandBuffer(const unsigned char* packed, unsigned packedBytes, unsigned char* target,
                                           unsigned length)
{
    unsigned g = 0;
    // Whole groups whose seven packed bytes are all present unpack directly. The second loop
    // handles the rest, reading absent bytes as zero and writing only values inside length.
    // Example: length 10 with 9 packed bytes unpacks group 0 directly, then 2 bytes of group 1
    // give its first two values.
    for (; 8ull * g + 8 <= length && 7ull * g + 7 <= packedBytes; ++g)
        unpack7(packed + 7 * g, target + 8 * g);
    for (; 8ull * g < length; ++g) {
        unsigned char group[7] = {};
        if (7ull * g < packedBytes)
            std::memcpy(group, packed + 7 * g, packedBytes - 7 * g < 7 ? packedBytes - 7 * g : 7);
        unsigned char values[8];
        unpack7(group, values);
        std::memcpy(target + 8 * g, values, length - 8 * g < 8 ? length - 8 * g : 8);
    }
}

bool Convert7to8bitProcessor::_process(IGDataManager* data, IGDataMemoryManager* memory, MediaDefinition* media)
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [Convert7to8bitProcessor::process]");
    if (!holdsThreePlanes(memory, media))
        return false;
    const unsigned n = pixelsOf(media);
    // This is ceil(7N / 8); for example, N = 10 gives 77 / 8 = 9.
    const unsigned packedBytes = static_cast<unsigned>((7ull * n + 7) / 8);
    unsigned char* planes = memory->getBuffer(0);
    // Unpacking needs a separate area because group g is written at 8g, over packed bytes of later
    // groups that have not been read yet. One N-byte block serves all three planes, and a failed
    // allocation is tried again for the next plane.
    Block scratch;
    bool ok = true;
    for (unsigned k = 0; k < 3; ++k) {
        if (!scratch)
            scratch.reset(Allocator::alloc(n));
        if (!scratch) {
            ok = false; // this plane stays packed
            continue;
        }
        expandBuffer(planes + k * n, packedBytes, scratch.get(), n);
        std::memcpy(planes + k * n, scratch.get(), n);
    }
    return ok && handOn(data, memory, media);
}

// ---- 1 to 8 bits ----

bool Convert1to8bitsProcessor::_process(IGDataManager* data, IGDataMemoryManager* memory, MediaDefinition* media)
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [Convert1to8bitsProcessor::process]");
    if (memory == nullptr || media == nullptr)
        return false;
    const unsigned n = pixelsOf(media);
    const unsigned bytes = mono::rasterBytes(media->Width, media->Height);
    if (n == 0 || memory->getSize() < bytes)
        return false;
    Block area(n);
    if (!area)
        return false;
    // Rows follow each other in the bit stream, so the raster widens as one run.
    const unsigned char* bits = memory->getBuffer(0);
    for (unsigned i = 0; i < n / 8; ++i)
        std::memcpy(area.get() + 8 * i, kWidened[bits[i]].data(), 8);
    // The last n % 8 pixels come from the top bits of byte n / 8. For N = 10, pixels 8 and 9 are
    // the first two bits of byte 1.
    if (n % 8 != 0)
        std::memcpy(area.get() + n / 8 * 8, kWidened[bits[n / 8]].data(), n % 8);
    // Because the bits were widened into a separate block, the memory can take a new buffer
    // without losing them. A GDMemoryManager adopts the block itself, and release stops Block from
    // freeing it; if adoptBuffer refuses, Block frees it on return. Any other manager gets an
    // N-byte allocation and a copy.
    if (auto* owner = dynamic_cast<datamanager::GDMemoryManager*>(memory)) {
        if (!owner->adoptBuffer(area.get(), n))
            return false;
        area.release();
    } else if (!memory->allocate(static_cast<int>(n), 0)) {
        return false;
    } else {
        std::memcpy(memory->getBuffer(0), area.get(), n);
    }
    return handOn(data, memory, media);
}

// ---- Grey ----

bool RGBToGrayProcessor::_process(IGDataManager* data, IGDataMemoryManager* memory, MediaDefinition* media)
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [RGBToGrayProcessor::process]");
    if (data == nullptr)
        return false;
    int a = data->getWidth();
    int b = data->getHeight();
    // In portrait, the first index runs over getHeight() and the second over getWidth().
    if (data->getOrientation() == type::Portrait)
        std::swap(a, b);
    graphic::pixel::ColorPixel pixel;
    for (int i = 0; i < a; ++i)
        for (int j = 0; j < b; ++j) {
            data->getPixel(i, j, &pixel);
            // With Mean, the order of the three channels does not change the grey.
            const unsigned char g = RgbToGrayConverter::rgbToGray(pixel.getY(), pixel.getM(), pixel.getC(),
                                                                  RgbToGrayConverter::Mean);
            pixel.set(g, g, g);
            data->setPixel(i, j, &pixel);
        }
    return handOn(data, memory, media);
}

// ---- Bitmap rows ----

bool RasterToMonoBmpProcessor::_process(IGDataManager* data, IGDataMemoryManager* memory, MediaDefinition* media)
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [RasterToMonoBmpProcessor::process]");
    if (data == nullptr || media == nullptr || memory == nullptr)
        return false;
    const unsigned bytes = mono::rasterBytes(media->Width, media->Height);
    if (memory->getSize() != bytes || bytes == 0)
        return false;
    Block copy;
    // The rows are filled from a copy, because the memory's buffer is reallocated to the row size
    // and then overwritten row by row.
    copy.reset(memory->getBufferCopy());
    if (!copy)
        return false;
    const int w = data->getWidth();
    const int h = data->getHeight();
    if (w <= 0 || h <= 0)
        return false;
    const uint32_t stride = mono::bmpStride(static_cast<uint32_t>(w));
    if (!memory->allocate(static_cast<int>(uint64_t(stride) * static_cast<uint32_t>(h)), 0))
        return false;
    unsigned char* rows = memory->getBuffer(0);
    // Row i takes the w bits that start at bit i x w of the unpadded raster. With w = 100, rows
    // start 100 bits apart and land in 16-byte rows.
    for (uint32_t i = 0; i < static_cast<uint32_t>(h); ++i)
        mono::copyRowBits(copy.get(), bytes, uint64_t(i) * static_cast<uint32_t>(w), static_cast<uint32_t>(w),
                          rows + uint64_t(i) * stride);
    return handOn(data, memory, media);
}

} // namespace tavprn::processor::raw::gprocessor
