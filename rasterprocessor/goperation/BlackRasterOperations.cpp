#include "rasterprocessor/goperation/BlackRasterOperations.h"

#include "rasterprocessor/alloc/Block.h"
#include "rasterprocessor/goperation/DirectViews.h"
#include "rasterprocessor/goperation/OperationSupport.h"
#include "rasterprocessor/log/InternalLog.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace tavprn::processor::raw::goperation {

using graphic::pixel::ColorPixel;
using tavprn::log::InternalLog;
using Keys = option::TavGdiOptions;

namespace {

// Where a black pixel of the source goes: its target coordinates through the
// projections over the source's W x H, through the target device.
struct Mover {
    IGDataSupervisor* target;
    PixelFunction operation;
    Projection first;
    Projection second;
    uint32_t width;
    uint32_t height;

    void move(int x, int y, IPixel* pixel) const
    {
        const auto ux = static_cast<uint32_t>(x);
        const auto uy = static_cast<uint32_t>(y);
        const int tx = static_cast<int>(first(ux, uy, width, height));
        const int ty = static_cast<int>(second(ux, uy, width, height));
        target->setPixel(tx, ty, operation(target->getPixel(tx, ty), pixel));
    }
};

// The same straight into the bits of a 1-bit target whose device hands out
// a monochrome pixel, for `copyBlackPoint`: a moved pixel is black, so the
// target pixel becomes black.
struct BitMover {
    direct::Walk walk;

    void move(int x, int y, IPixel*) const
    {
        const int64_t bit = walk.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        unsigned char& byte = walk.view.bytes[bit >> 3];
        const auto mask = static_cast<unsigned char>(0x80u >> (bit & 7));
        byte = static_cast<unsigned char>(walk.view.inverted == 0xFF ? byte & ~mask : byte | mask);
    }
};

// The source's pixels (x, y), through the device. `black` reads the pixel
// into `pixel` and tests it; `fill` has nothing left to read.
struct DeviceInks {
    IGDataSupervisor* device;

    void get(int x, int y, ColorPixel& pixel) const { device->getPixel(x, y, &pixel); }
    bool black(int x, int y, ColorPixel& pixel, unsigned) const
    {
        device->getPixel(x, y, &pixel);
        return pixel.isBlack();
    }
    int nextBlack(bool, int, int t, int, unsigned) const { return t; }
    void fill(int, int, ColorPixel&) const {}
    void put(int x, int y, ColorPixel& pixel) const { device->setPixel(x, y, &pixel); }
};

// The same straight in the source's colour planes. With `means` (a byte per
// pixel of the area, in the order of the pass's lines, holding (Y + M + C) /
// 3 of every pixel, kept up to date by `put`), the black test reads one byte
// and leaves the pixel to `fill`, and a line's pixels that are not black are
// passed over a byte at a time.
struct PlaneInks {
    direct::Walk walk;
    unsigned char* means = nullptr;
    /// The mean of pixel (x, y) is means[meanOrigin + x * meanDx + y * meanDy].
    int64_t meanOrigin = 0;
    int64_t meanDx = 0;
    int64_t meanDy = 0;

    int64_t at(int x, int y) const { return walk.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y)); }
    int64_t meanAt(int x, int y) const { return meanOrigin + meanDx * x + meanDy * y; }
    void get(int x, int y, ColorPixel& pixel) const
    {
        const int64_t p = at(x, y);
        pixel.set(walk.view.plane[0][p], walk.view.plane[1][p], walk.view.plane[2][p]);
    }
    bool black(int x, int y, ColorPixel& pixel, unsigned level) const
    {
        if (means != nullptr)
            return means[meanAt(x, y)] >= level;
        get(x, y, pixel);
        return pixel.isBlack();
    }
    /// The first t' of [t, high) on `line` whose pixel may be black (all of
    /// them without means), else high.
    int nextBlack(bool horizontal, int line, int t, int high, unsigned level) const
    {
        if (means == nullptr)
            return t;
        const unsigned char* mean = means + (horizontal ? meanAt(t, line) : meanAt(line, t));
        // Blocks without a black pixel are passed over whole: a test per
        // block, in a loop the compiler widens.
        constexpr int kBlock = 32;
        while (high - t >= kBlock) {
            unsigned any = 0;
            for (int k = 0; k < kBlock; ++k)
                any |= mean[k] >= level ? 1u : 0u;
            if (any != 0)
                break;
            t += kBlock, mean += kBlock;
        }
        while (t < high && *mean < level)
            ++t, ++mean;
        return t;
    }
    void fill(int x, int y, ColorPixel& pixel) const
    {
        if (means != nullptr)
            get(x, y, pixel);
    }
    void put(int x, int y, const ColorPixel& pixel) const
    {
        const int64_t p = at(x, y);
        walk.view.plane[0][p] = pixel.getY();
        walk.view.plane[1][p] = pixel.getM();
        walk.view.plane[2][p] = pixel.getC();
        if (means != nullptr)
            means[meanAt(x, y)] = static_cast<unsigned char>((unsigned(pixel.getY()) + pixel.getM() + pixel.getC()) / 3);
    }
    /// The means of [x0, x1) x [y0, y1) into `bytes` (one per pixel), rows
    /// after rows when `horizontal`, else columns after columns; in tiles,
    /// so that neither the planes nor the means are walked across their
    /// lines pixel by pixel.
    void computeMeans(unsigned char* bytes, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, bool horizontal)
    {
        means = bytes;
        const int64_t width = int64_t{x1} - x0, height = int64_t{y1} - y0;
        meanDx = horizontal ? 1 : height;
        meanDy = horizontal ? width : 1;
        meanOrigin = -meanDx * x0 - meanDy * y0;
        // Per tile, each line of it along the planes' bytes (the walk's
        // columns when the planes hold them in a row, else its rows) into a
        // row of means, then into its place.
        constexpr uint32_t kTile = 64;
        const bool columns = walk.dy == 1 || walk.dy == -1;
        const int64_t step = columns ? walk.dy : walk.dx;
        const int64_t meanStep = columns ? meanDy : meanDx;
        uint16_t sums[kTile];
        unsigned char row[kTile];
        for (uint32_t xt = x0; xt < x1; xt += kTile) {
            const uint32_t xe = std::min(x1, xt + kTile);
            for (uint32_t yt = y0; yt < y1; yt += kTile) {
                const uint32_t ye = std::min(y1, yt + kTile);
                const uint32_t lines = columns ? xe - xt : ye - yt;
                const uint32_t count = columns ? ye - yt : xe - xt;
                for (uint32_t i = 0; i < lines; ++i) {
                    const uint32_t x = columns ? xt + i : xt;
                    const uint32_t y = columns ? yt : yt + i;
                    const int64_t start = walk.at(x, y);
                    const unsigned char* py = walk.view.plane[0] + start;
                    const unsigned char* pm = walk.view.plane[1] + start;
                    const unsigned char* pc = walk.view.plane[2] + start;
                    if (step == 1) {
                        for (uint32_t k = 0; k < count; ++k)
                            sums[k] = static_cast<uint16_t>(py[k] + pm[k] + pc[k]);
                    } else {
                        for (uint32_t k = 0; k < count; ++k)
                            sums[k] = static_cast<uint16_t>(py[step * k] + pm[step * k] + pc[step * k]);
                    }
                    for (uint32_t k = 0; k < count; ++k)
                        row[k] = static_cast<unsigned char>(sums[k] / 3);
                    unsigned char* out = means + meanAt(static_cast<int>(x), static_cast<int>(y));
                    if (meanStep == 1) {
                        std::memcpy(out, row, count);
                    } else {
                        for (uint32_t k = 0; k < count; ++k)
                            out[meanStep * k] = row[k];
                    }
                }
            }
        }
    }
};

// Calls `body(inks, mover)` with the planes and bits of the two devices where
// they have views covering x0 .. x1 - 1, y0 .. y1 - 1 of the source (the
// target's through the projections), else through the devices.
// With `means`, the planes' access keeps the means of the area in the order
// of the pass's lines (rows when `horizontal`) when memory for them can be
// had, for passes that test most pixels more than once.
template <typename Body>
void withAccess(IGDataSupervisor* source, IGDataSupervisor* target, PixelFunction operation, Projection first,
                Projection second, uint32_t width, uint32_t height, uint32_t x0, uint32_t x1, uint32_t y0,
                uint32_t y1, bool means, bool horizontal, Body body)
{
    const Mover mover{target, operation, first, second, width, height};
    std::optional<direct::Walk> planes;
    if (const std::optional<direct::View> view = direct::viewOf(source); view && view->kind == direct::View::Kind::Planes)
        planes = direct::walkOf(*view, graphic::proj1, graphic::proj2, width, height);
    if (!planes || !planes->covers(x0, x1, y0, y1)) {
        body(DeviceInks{source}, mover);
        return;
    }
    PlaneInks inks{*planes};
    alloc::Block meanBytes;
    const uint64_t area = uint64_t{x1 - x0} * (y1 - y0);
    if (means && area <= UINT32_MAX) {
        meanBytes.reset(alloc::Allocator::alloc(static_cast<unsigned>(area)));
        if (meanBytes)
            inks.computeMeans(meanBytes.get(), x0, x1, y0, y1, horizontal);
    }
    std::optional<direct::Walk> bits;
    if (const std::optional<direct::View> view = direct::viewOf(target);
        view && view->kind == direct::View::Kind::Bits && view->pixel == direct::View::Pixel::Mono &&
        operation == PixelOperation::copyBlackPoint)
        bits = direct::walkOf(*view, first, second, width, height);
    if (bits && bits->covers(x0, x1, y0, y1))
        body(inks, BitMover{*bits});
    else
        body(inks, mover);
}

unsigned char byteOf(int v)
{
    return static_cast<unsigned char>(v);
}

// `StandardRasterOperationWithMem::colorStretch` over `inks`.
template <typename Inks>
void stretch(const Inks& inks, bool horizontal, int line, int from, int to, int64_t length, int low, int high,
             unsigned char gain)
{
    using Op = StandardRasterOperationWithMem;
    if (from == to) {
        InternalLog::print(log::Trace, L"[RAWPROCESSOR] [StandardRasterOperationWithMem::colorStretch] no pixel to stretch upon !");
        return;
    }
    const int d = from <= to ? 1 : -1;
    const int s = Op::rangeClip(int64_t{from} - d, low, high);
    const int e = Op::rangeClip(int64_t{s} - length * d, low, high);
    // Sources run from s away from the run, e excluded: none when e is not on that side.
    const int64_t available = (int64_t{s} - e) * d;

    // A stretch never copies black: an excluded black pixel, kept in the
    // colour panel, ends the sources as any black one does.
    ColorPixel pixel;
    const unsigned level = IPixel::BlackLevel.load(std::memory_order_relaxed);
    const auto black = [&](int t) { return inks.black(horizontal ? t : line, horizontal ? line : t, pixel, level); };
    int64_t m = 0;
    while (m < available && !black(static_cast<int>(s - m * d)))
        ++m;
    if (m == 0) {
        InternalLog::print(log::Trace, L"[RAWPROCESSOR] [StandardRasterOperationWithMem::colorStretch] no pixel to stretch !");
        return;
    }

    // T targets from to - d back to from; source k (counting away from the
    // run) fills q of them, the last r sources one more each.
    const int64_t targets = to > from ? int64_t{to} - from : int64_t{from} - to;
    const int64_t q = targets / m;
    const int64_t r = targets % m;
    int64_t target = int64_t{to} - d;
    for (int64_t k = 0; k < m; ++k) {
        const int t = static_cast<int>(s - k * d);
        inks.get(horizontal ? t : line, horizontal ? line : t, pixel);
        pixel.set(static_cast<unsigned char>(pixel.getY() * gain), static_cast<unsigned char>(pixel.getM() * gain),
                  static_cast<unsigned char>(pixel.getC() * gain));
        for (int64_t copies = k < m - r ? q : q + 1; copies > 0; --copies, target -= d) {
            const int t = static_cast<int>(target);
            inks.put(horizontal ? t : line, horizontal ? line : t, pixel);
        }
    }
}

// `StandardRasterOperationWithMem::processOrientation` over `inks`, black
// pixels moved by `mover`.
template <typename Inks, typename Move>
void orientationPass(StandardRasterOperationWithMem& op, const Inks& inks, const Move& mover, bool horizontal,
                     int xFrom, int xTo, int yFrom, int yTo, int64_t n, unsigned char gain)
{
    using Op = StandardRasterOperationWithMem;
    const int lineFrom = horizontal ? yFrom : xFrom;
    const int lineTo = horizontal ? yTo : xTo;
    const int low = horizontal ? xFrom : yFrom;
    const int high = horizontal ? xTo : yTo;
    ColorPixel noInk(0, 0, 0);
    ColorPixel pixel;
    const unsigned level = IPixel::BlackLevel.load(std::memory_order_relaxed);

    for (int line = lineFrom; line < lineTo; ++line) {
        // A run a .. b is completed once the pixel after it is seen (or the
        // line ends); its segment is the non-black stretch before it.
        const auto complete = [&](int a, int b, int segmentStart) {
            const bool leading = a == low;
            const bool trailing = b == high - 1;
            const int64_t segment = a - segmentStart;
            if (leading && trailing)
                return; // the whole line: no colour to take
            if (leading) {
                const int to = Op::rangeClip(int64_t{b} - n, low, high);
                if (n > 0 && to < b)
                    stretch(inks, horizontal, line, b, to, n, low, high, gain);
                return;
            }
            if (trailing) {
                const int to = Op::rangeClip(int64_t{a} + n, low, high);
                if (n > 0 && a < to)
                    stretch(inks, horizontal, line, a, to, std::min(segment, n), low, high, gain);
                return;
            }
            const int64_t d = int64_t{b} - a + 1;
            const int64_t left = d >= 2 * n ? n : d / 2;
            const int64_t right = d >= 2 * n ? n : d - d / 2;
            const int64_t m = n < d ? n : 1;
            if (left > 0) {
                const int to = Op::rangeClip(int64_t{a} + left, low, high);
                if (a < to)
                    stretch(inks, horizontal, line, a, to, std::min(segment, m), low, high, gain);
            }
            if (right > 0) {
                const int to = Op::rangeClip(int64_t{b} - right, low, high);
                if (to < b)
                    stretch(inks, horizontal, line, b, to, m, low, high, gain);
            }
        };

        bool inRun = false;
        int runStart = low;
        int segmentStart = low;
        for (int t = low; t < high; ++t) {
            // Outside a run, a pixel that is not black changes nothing.
            if (!inRun && (t = inks.nextBlack(horizontal, line, t, high, level)) == high)
                break;
            const int x = horizontal ? t : line;
            const int y = horizontal ? line : t;
            if (!op.isExcludedPixel(x, y) && inks.black(x, y, pixel, level)) {
                if (!inRun) {
                    inRun = true;
                    runStart = t;
                }
                if (horizontal) {
                    inks.put(x, y, noInk);
                } else {
                    inks.fill(x, y, pixel);
                    mover.move(x, y, &pixel);
                }
            } else if (inRun) {
                inRun = false;
                complete(runStart, t - 1, segmentStart);
                segmentStart = t;
            }
        }
        if (inRun)
            complete(runStart, high - 1, segmentStart);
    }
}

} // namespace

// ---- Fixed colour ------------------------------------------------------------

TAVPRN_OPERATION_LIFELINE(StandardRasterOperationWithFixedColor, L"IGDataSupervisor")

bool StandardRasterOperationWithFixedColor::_apply(IGDataSupervisor* source, PixelFunction operation,
                                                   ILGRectIterator* rects, Projection first, Projection second)
{
    if (source == nullptr || _target == nullptr || operation == nullptr) {
        InternalLog::print(log::Warning,
                           L"[RAWPROCESSOR] [StandardRasterOperationWithFixedColor::apply] [WARNING - NULL input - return false]");
        return false;
    }
    option::IGDataOptions* options = source->getIGDataOptions();
    if (options == nullptr) {
        InternalLog::print(log::Warning,
                           L"[RAWPROCESSOR] [StandardRasterOperationWithFixedColor::apply] [WARNING - NULL Options - return false]");
        return false;
    }
    graphic::MediaDefinition* media = source->getMedia();
    if (media == nullptr) {
        InternalLog::print(log::Warning,
                           L"[RAWPROCESSOR] [StandardRasterOperationWithFixedColor::apply] [WARNING - NULL media - return false]");
        return false;
    }
    ColorPixel fixed(byteOf(options->getOption(Keys::BlackSubstitutionValue1)),
                     byteOf(options->getOption(Keys::BlackSubstitutionValue2)),
                     byteOf(options->getOption(Keys::BlackSubstitutionValue3)));
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [StandardRasterOperationWithFixedColor::apply] [Last Pixel - %u %u %u]",
                       unsigned(fixed.getY()), unsigned(fixed.getM()), unsigned(fixed.getC()));
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [StandardRasterOperationWithFixedColor::apply] [BlackLevel - %u]",
                       unsigned(IPixel::BlackLevel.load(std::memory_order_relaxed)));

    const uint32_t width = media->Width;
    const uint32_t height = media->Height;
    return forEachLimitedRect(rects, width, height, [&](uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
        withAccess(source, _target, operation, first, second, width, height, x0, x1, y0, y1, false, false,
                   [&](const auto& inks, const auto& mover) {
                       ColorPixel pixel;
                       for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x)
                           for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y) {
                               if (isExcludedPixel(x, y))
                                   continue;
                               inks.get(x, y, pixel);
                               if (!pixel.isBlack())
                                   continue;
                               mover.move(x, y, &pixel);
                               inks.put(x, y, fixed);
                           }
                   });
    });
}

// ---- With memory ---------------------------------------------------------------

StandardRasterOperationWithMem::StandardRasterOperationWithMem(IGDataSupervisor* target, option::IGDataOptions* options)
    : GRasterOperationBase(target), _options(options)
{
    logCreated(L"StandardRasterOperationWithMem", L"IGDataSupervisor");
}

StandardRasterOperationWithMem::~StandardRasterOperationWithMem()
{
    log::lifeLine(L"StandardRasterOperationWithMem", this, false);
}

bool StandardRasterOperationWithMem::_apply(IGDataSupervisor* source, PixelFunction operation, ILGRectIterator* rects,
                                            Projection first, Projection second)
{
    if (source == nullptr || _target == nullptr || operation == nullptr)
        return false;
    graphic::MediaDefinition* media = source->getMedia();
    if (media == nullptr) {
        InternalLog::print(log::Warning,
                           L"[RAWPROCESSOR] [StandardRasterOperationWithMem::apply] [WARNING - NULL media - return false]");
        return false;
    }
    if (_options != nullptr && _options->getOption(Keys::CoveringPixels) != Keys::StdCovering)
        return applyWithAdvancedAlgo(source, operation, rects, first, second, media->Width, media->Height);
    return applyWithStandardAlgo(source, operation, rects, first, second, media->Width, media->Height);
}

bool StandardRasterOperationWithMem::applyWithStandardAlgo(IGDataSupervisor* source, PixelFunction operation,
                                                           ILGRectIterator* rects, Projection first, Projection second,
                                                           uint32_t width, uint32_t height)
{
    ColorPixel remembered(0, 0, 0);
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [StandardRasterOperationWithMem::applyWithStandardAlgo] [Last Pixel - %u %u %u]",
                       0u, 0u, 0u);
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [StandardRasterOperationWithMem::applyWithStandardAlgo] [BlackLevel - %u]",
                       unsigned(IPixel::BlackLevel.load(std::memory_order_relaxed)));

    return forEachLimitedRect(rects, width, height, [&](uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
        if (y0 >= y1)
            return;
        withAccess(source, _target, operation, first, second, width, height, x0, x1, y0, y1, false, false,
                   [&](const auto& inks, const auto& mover) {
                       ColorPixel pixel;
                       for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) {
                           // The column starts from its first pixel, or from no ink when that one is black.
                           inks.get(x, static_cast<int>(y0), remembered);
                           if (remembered.isBlack())
                               remembered.set(0, 0, 0);
                           for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y) {
                               inks.get(x, y, pixel);
                               if (!isExcludedPixel(x, y) && pixel.isBlack()) {
                                   mover.move(x, y, &pixel);
                                   inks.put(x, y, remembered);
                               }
                               if (!pixel.isDark())
                                   remembered.set(pixel.getY(), pixel.getM(), pixel.getC());
                           }
                       }
                   });
    });
}

bool StandardRasterOperationWithMem::applyWithAdvancedAlgo(IGDataSupervisor* source, PixelFunction operation,
                                                           ILGRectIterator* rects, Projection first, Projection second,
                                                           uint32_t width, uint32_t height)
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [StandardRasterOperationWithMem::applyWithAdvancedAlgo] [BlackLevel - %u]",
                       unsigned(IPixel::BlackLevel.load(std::memory_order_relaxed)));
    return forEachLimitedRect(rects, width, height, [&](uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
        const int xs[2] = {static_cast<int>(x0), static_cast<int>(x1)};
        const int ys[2] = {static_cast<int>(y0), static_cast<int>(y1)};
        processOrientation(source, operation, first, second, Vertical, xs[0], xs[1], ys[0], ys[1]);
        processOrientation(source, operation, first, second, Horizontal, xs[0], xs[1], ys[0], ys[1]);
    });
}

void StandardRasterOperationWithMem::processOrientation(IGDataSupervisor* source, PixelFunction operation,
                                                        Projection first, Projection second, Orientation orientation,
                                                        int xFrom, int xTo, int yFrom, int yTo)
{
    graphic::MediaDefinition* media = source != nullptr ? source->getMedia() : nullptr;
    if (media == nullptr || _target == nullptr || operation == nullptr)
        return;
    // A missing option set reads like one without the keys: no stretch, gain 0.
    const int64_t n = _options != nullptr ? _options->getOption(Keys::CoveringPixelsThickness) : 0;
    const float percent = _options != nullptr ? static_cast<float>(_options->getOption(Keys::CoveringPixelsBrightness)) : 0.0f;
    const float ratio = percent / 100.0f;
    const unsigned char gain = ratio <= 0.0f ? 0 : ratio >= 255.0f ? 255 : static_cast<unsigned char>(ratio);
    // The area the pass reads and writes in the source (moved pixels go to
    // the target through the projections); none when empty.
    if (xFrom < 0 || yFrom < 0 || xFrom >= xTo || yFrom >= yTo) {
        orientationPass(*this, DeviceInks{source}, Mover{_target, operation, first, second, media->Width, media->Height},
                        orientation == Horizontal, xFrom, xTo, yFrom, yTo, n, gain);
        return;
    }
    withAccess(source, _target, operation, first, second, media->Width, media->Height, static_cast<uint32_t>(xFrom),
               static_cast<uint32_t>(xTo), static_cast<uint32_t>(yFrom), static_cast<uint32_t>(yTo), true,
               orientation == Horizontal, [&](const auto& inks, const auto& mover) {
                   orientationPass(*this, inks, mover, orientation == Horizontal, xFrom, xTo, yFrom, yTo, n, gain);
               });
}

void StandardRasterOperationWithMem::colorStretch(IGDataSupervisor* source, bool horizontal, int line, int from, int to,
                                                  int64_t length, int low, int high, unsigned char gain)
{
    stretch(DeviceInks{source}, horizontal, line, from, to, length, low, high, gain);
}

} // namespace tavprn::processor::raw::goperation
