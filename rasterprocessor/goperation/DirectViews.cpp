#include "rasterprocessor/goperation/DirectViews.h"

#include "rasterprocessor/datamanager/DataManagers.h"
#include "rasterprocessor/datamanager/MonoLayout.h"
#include "rasterprocessor/workflow/MonoDeviceSupervisor.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tavprn::processor::raw::goperation::direct {

using namespace datamanager;

namespace {

// The bytes of `memory` when it holds at least `needed` of them.
unsigned char* bytesOf(IGDataMemoryManager* memory, uint64_t needed)
{
    if (memory == nullptr || needed == 0 || memory->getSize() < needed)
        return nullptr;
    return memory->getBuffer(0);
}

// Card (x', y') to raster (col, row) of a sized manager (GenericSizedDataManager::toRaster)
// as unit = origin + x' * ux + y' * uy with p = row * w + col.
void placeSized(View& v, type::CardOrientation orientation, int64_t w, int64_t h)
{
    switch (orientation) {
    case type::Landscape: // (x', h - 1 - y')
        v.origin = (h - 1) * w, v.ux = 1, v.uy = -w, v.xs = uint32_t(w), v.ys = uint32_t(h);
        break;
    case type::Landscape180: // (w - 1 - x', y')
        v.origin = w - 1, v.ux = -1, v.uy = w, v.xs = uint32_t(w), v.ys = uint32_t(h);
        break;
    case type::Portrait: // (w - 1 - y', h - 1 - x')
        v.origin = (h - 1) * w + w - 1, v.ux = -w, v.uy = -1, v.xs = uint32_t(h), v.ys = uint32_t(w);
        break;
    default: // (y', x')
        v.origin = 0, v.ux = w, v.uy = 1, v.xs = uint32_t(h), v.ys = uint32_t(w);
        break;
    }
}

} // namespace

std::optional<View> viewOf(workflow::IGDataSupervisor* device)
{
    auto* mono = dynamic_cast<workflow::MonoDeviceSupervisor*>(device);
    IGDataManager* data = mono != nullptr ? mono->getDataManager() : nullptr;
    if (data == nullptr)
        return std::nullopt;
    View v;
    graphic::pixel::IPixel* pixel = mono->getPixelObject();
    v.pixel = dynamic_cast<graphic::pixel::ColorPixel*>(pixel) != nullptr      ? View::Pixel::Color
              : dynamic_cast<graphic::pixel::MonochromePixel*>(pixel) != nullptr ? View::Pixel::Mono
                                                                                 : View::Pixel::None;
    const bool tav = dynamic_cast<CR80YMCManager*>(data) != nullptr;
    if (tav || dynamic_cast<KelCR80YMCManager*>(data) != nullptr) {
        auto* planes = static_cast<GenericDataManager*>(data);
        const graphic::MediaDefinition* media = planes->getMedia();
        if (media == nullptr || media->Width == 0 || media->Height == 0)
            return std::nullopt;
        const uint64_t length = uint64_t{media->Width} * media->Height;
        v.bytes = bytesOf(planes->getMemoryManager(), 3 * length);
        if (v.bytes == nullptr)
            return std::nullopt;
        v.kind = View::Kind::Planes;
        v.xs = media->Width;
        v.ys = media->Height;
        if (tav) {
            v.ux = media->Height, v.uy = 1;
            for (int k = 0; k < 3; ++k)
                v.plane[k] = v.bytes + k * length;
        } else {
            v.ux = 1, v.uy = media->Width;
            for (int k = 0; k < 3; ++k)
                v.plane[k] = v.bytes + (2 - k) * length;
        }
        return v;
    }
    auto* sized = dynamic_cast<GenericSizedDataManager*>(data);
    if (sized == nullptr || sized->getWidth() <= 0 || sized->getHeight() <= 0)
        return std::nullopt;
    const int64_t w = sized->getWidth(), h = sized->getHeight();
    placeSized(v, sized->getOrientation(), w, h);
    if (dynamic_cast<CR80ColorBmpManager*>(data) != nullptr) {
        v.kind = View::Kind::Bgr;
        v.bytes = bytesOf(sized->getMemoryManager(), 3 * uint64_t(w * h));
    } else if (auto* bits = dynamic_cast<GenericMonoDataManager*>(data)) {
        v.kind = View::Kind::Bits;
        v.inverted = bits->getInverted();
        v.bytes = bytesOf(sized->getMemoryManager(), mono::rasterBytes(uint32_t(w), uint32_t(h)));
    }
    if (v.bytes == nullptr)
        return std::nullopt;
    return v;
}

std::optional<Axis> firstAxis(graphic::Projection first, uint32_t width)
{
    if (first == graphic::proj1)
        return Axis{0, 1};
    if (first == graphic::negLproj1)
        return Axis{int64_t{width} - 1, -1};
    return std::nullopt;
}

std::optional<Axis> secondAxis(graphic::Projection second, uint32_t height)
{
    if (second == graphic::proj2)
        return Axis{0, 1};
    if (second == graphic::negLproj2)
        return Axis{int64_t{height} - 1, -1};
    return std::nullopt;
}

std::optional<Walk> walkOf(const View& view, graphic::Projection first, graphic::Projection second, uint32_t width,
                           uint32_t height)
{
    const std::optional<Axis> x = firstAxis(first, width);
    const std::optional<Axis> y = secondAxis(second, height);
    if (!x || !y)
        return std::nullopt;
    return Walk{view, view.origin + view.ux * x->offset + view.uy * y->offset, view.ux * x->sign, view.uy * y->sign, *x,
                *y};
}

bool Walk::covers(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) const
{
    if (x0 >= x1 || y0 >= y1)
        return false;
    // The device coordinates are monotone in the walk's: the ends decide.
    for (int64_t c : {x.offset + x.sign * int64_t{x0}, x.offset + x.sign * (int64_t{x1} - 1)})
        if (c < 0 || c >= int64_t{view.xs})
            return false;
    for (int64_t c : {y.offset + y.sign * int64_t{y0}, y.offset + y.sign * (int64_t{y1} - 1)})
        if (c < 0 || c >= int64_t{view.ys})
            return false;
    return true;
}

namespace {

// Bytes from[0], from[-1], ... from[1 - count] into out[0 .. count - 1].
void copyReversed(const unsigned char* from, unsigned char* out, uint32_t count)
{
    uint32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        uint64_t word;
        std::memcpy(&word, from - k - 7, 8);
        word = __builtin_bswap64(word);
        std::memcpy(out + k, &word, 8);
    }
    for (; k < count; ++k)
        out[k] = from[-int64_t{k}];
}

// A byte of bits as eight bytes of 255 (set) or 0, most significant bit first
// (`kSpread[0]`, bits walked upwards) or least significant first
// (`kSpread[1]`, bits walked downwards), in memory order.
struct SpreadTable {
    uint64_t bytes[2][256];
};

constexpr SpreadTable spreadTable()
{
    SpreadTable t{};
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned i = 0; i < 8; ++i) {
            const uint64_t on = uint64_t{0xFF} << (8 * i); // the i-th byte in memory (little endian)
            if ((v >> (7 - i)) & 1u)
                t.bytes[0][v] |= on;
            if ((v >> i) & 1u)
                t.bytes[1][v] |= on;
        }
    return t;
}

constexpr SpreadTable kSpread = spreadTable();
static_assert(std::endian::native == std::endian::little, "the spread table is laid out for little endian");

// Bits start, start + step, ... (step 1 or -1) as 255 where they differ from
// `white`, else 0: single bits up to a byte's edge, then a byte at a time.
void spreadBits(const unsigned char* bytes, int64_t start, int64_t step, unsigned white, uint32_t count,
                unsigned char* out)
{
    const unsigned flip = white != 0 ? 0xFFu : 0u;
    const uint64_t* table = kSpread.bytes[step > 0 ? 0 : 1];
    const int64_t edge = step > 0 ? 0 : 7; // where a whole byte starts along the walk
    uint32_t k = 0;
    int64_t bit = start;
    const auto single = [&] {
        const unsigned set = (bytes[bit >> 3] >> (7 - (bit & 7))) & 1u;
        out[k] = set != white ? 255 : 0;
        ++k;
        bit += step;
    };
    while (k < count && (bit & 7) != edge)
        single();
    for (; k + 8 <= count; k += 8, bit += 8 * step) {
        const uint64_t word = table[bytes[bit >> 3] ^ flip];
        std::memcpy(out + k, &word, 8);
    }
    while (k < count)
        single();
}

} // namespace

void readColumn(const Walk& walk, uint32_t x, uint32_t y0, uint32_t count, unsigned char* yInk, unsigned char* mInk,
                unsigned char* cInk)
{
    const View& v = walk.view;
    const int64_t start = walk.at(x, y0), step = walk.dy;
    switch (v.kind) {
    case View::Kind::Planes: {
        const unsigned char* py = v.plane[0] + start;
        const unsigned char* pm = v.plane[1] + start;
        const unsigned char* pc = v.plane[2] + start;
        if (step == 1) {
            std::memcpy(yInk, py, count);
            std::memcpy(mInk, pm, count);
            std::memcpy(cInk, pc, count);
        } else if (step == -1) {
            copyReversed(py, yInk, count);
            copyReversed(pm, mInk, count);
            copyReversed(pc, cInk, count);
        } else {
            for (uint32_t k = 0; k < count; ++k) {
                const int64_t at = step * k;
                yInk[k] = py[at];
                mInk[k] = pm[at];
                cInk[k] = pc[at];
            }
        }
        break;
    }
    case View::Kind::Bgr:
        for (uint32_t k = 0; k < count; ++k) {
            const unsigned char* p = v.bytes + 3 * (start + step * k);
            yInk[k] = static_cast<unsigned char>(255 - p[0]);
            mInk[k] = static_cast<unsigned char>(255 - p[1]);
            cInk[k] = static_cast<unsigned char>(255 - p[2]);
        }
        break;
    case View::Kind::Bits: {
        const unsigned white = v.inverted == 0xFF ? 1 : 0;
        if (step == 1 || step == -1) {
            spreadBits(v.bytes, start, step, white, count, yInk);
            std::memcpy(mInk, yInk, count);
            std::memcpy(cInk, yInk, count);
            break;
        }
        for (uint32_t k = 0; k < count; ++k) {
            const int64_t bit = start + step * k;
            const unsigned set = (v.bytes[bit >> 3] >> (7 - (bit & 7))) & 1u;
            yInk[k] = mInk[k] = cInk[k] = set != white ? 255 : 0;
        }
        break;
    }
    }
}

bool copies(const View& from, const View& to)
{
    // The target stores what the source's own pixel answers: a colour pixel's
    // inks, a monochrome pixel's black.
    return (from.kind == View::Kind::Bgr && from.pixel == View::Pixel::Color && to.kind == View::Kind::Planes) ||
           (from.kind == View::Kind::Bits && from.pixel == View::Pixel::Mono && to.kind == View::Kind::Bits);
}

void copyArea(const Walk& from, const Walk& to, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1)
{
    // Lines run along the target's bytes (its columns unless only its rows
    // are contiguous), a tile at a time: kAcross lines of kAlong pixels, so
    // that the few lines of the source and the target a tile touches stay
    // in the cache and their pages in the TLB while it is done.
    constexpr uint32_t kAlong = 64;
    constexpr uint32_t kAcross = 8;
    const auto unit = [](int64_t d) { return d == 1 || d == -1; };
    const bool alongX = unit(to.dx) && !unit(to.dy);
    const uint32_t a0 = alongX ? x0 : y0, a1 = alongX ? x1 : y1; // along a line
    const uint32_t c0 = alongX ? y0 : x0, c1 = alongX ? y1 : x1; // across the lines
    const int64_t fromStep = alongX ? from.dx : from.dy, toStep = alongX ? to.dx : to.dy;
    const bool bits = from.view.kind == View::Kind::Bits;
    // A bit is black in the source when it differs from the source's white,
    // and is stored in the target as black against the target's white.
    const unsigned flip = ((from.view.inverted == 0xFF) != (to.view.inverted == 0xFF)) ? 1u : 0u;
    for (uint32_t ct = c0; ct < c1; ct += kAcross) {
        const uint32_t ce = std::min(c1, ct + kAcross);
        for (uint32_t lt = a0; lt < a1; lt += kAlong) {
            const uint32_t count = std::min(a1, lt + kAlong) - lt;
            for (uint32_t c = ct; c < ce; ++c) {
                const uint32_t x = alongX ? lt : c, y = alongX ? c : lt;
                const int64_t s = from.at(x, y), t = to.at(x, y);
                if (bits) {
                    for (uint32_t k = 0; k < count; ++k) {
                        const int64_t sb = s + fromStep * k, tb = t + toStep * k;
                        const unsigned v = ((from.view.bytes[sb >> 3] >> (7 - (sb & 7))) & 1u) ^ flip;
                        unsigned char& target = to.view.bytes[tb >> 3];
                        const auto mask = static_cast<unsigned char>(0x80u >> (tb & 7));
                        target = static_cast<unsigned char>(v != 0 ? target | mask : target & ~mask);
                    }
                    continue;
                }
                const unsigned char* source = from.view.bytes + 3 * s;
                unsigned char* py = to.view.plane[0] + t;
                unsigned char* pm = to.view.plane[1] + t;
                unsigned char* pc = to.view.plane[2] + t;
                for (uint32_t k = 0; k < count; ++k) {
                    const unsigned char* p = source + 3 * fromStep * k;
                    const int64_t at = toStep * k;
                    py[at] = static_cast<unsigned char>(255 - p[0]);
                    pm[at] = static_cast<unsigned char>(255 - p[1]);
                    pc[at] = static_cast<unsigned char>(255 - p[2]);
                }
            }
        }
    }
}

} // namespace tavprn::processor::raw::goperation::direct
