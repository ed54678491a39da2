#include "rasterprocessor/goperation/BlackRasterOperations.h"

#include "rasterprocessor/goperation/OperationSupport.h"
#include "rasterprocessor/log/InternalLog.h"

#include <algorithm>

namespace tavprn::processor::raw::goperation {

using graphic::pixel::ColorPixel;
using tavprn::log::InternalLog;
using Keys = option::TavGdiOptions;

namespace {

// Where a black pixel of the source goes: its target coordinates through the
// projections over the source's W x H.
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

unsigned char byteOf(int v)
{
    return static_cast<unsigned char>(v);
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

    const Mover mover{_target, operation, first, second, media->Width, media->Height};
    ColorPixel pixel;
    return forEachLimitedRect(rects, media->Width, media->Height, [&](uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
        for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x)
            for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y) {
                if (isExcludedPixel(x, y))
                    continue;
                source->getPixel(x, y, &pixel);
                if (!pixel.isBlack())
                    continue;
                mover.move(x, y, &pixel);
                source->setPixel(x, y, &fixed);
            }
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

    const Mover mover{_target, operation, first, second, width, height};
    ColorPixel pixel;
    return forEachLimitedRect(rects, width, height, [&](uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
        if (y0 >= y1)
            return;
        for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) {
            // The column starts from its first pixel, or from no ink when that one is black.
            source->getPixel(x, static_cast<int>(y0), &remembered);
            if (remembered.isBlack())
                remembered.set(0, 0, 0);
            for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y) {
                source->getPixel(x, y, &pixel);
                if (!isExcludedPixel(x, y) && pixel.isBlack()) {
                    mover.move(x, y, &pixel);
                    source->setPixel(x, y, &remembered);
                }
                if (!pixel.isDark())
                    remembered.set(pixel.getY(), pixel.getM(), pixel.getC());
            }
        }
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

    const Mover mover{_target, operation, first, second, media->Width, media->Height};
    const bool horizontal = orientation == Horizontal;
    const int lineFrom = horizontal ? yFrom : xFrom;
    const int lineTo = horizontal ? yTo : xTo;
    const int low = horizontal ? xFrom : yFrom;
    const int high = horizontal ? xTo : yTo;
    ColorPixel noInk(0, 0, 0);
    ColorPixel pixel;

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
                const int to = rangeClip(int64_t{b} - n, low, high);
                if (n > 0 && to < b)
                    colorStretch(source, horizontal, line, b, to, n, low, high, gain);
                return;
            }
            if (trailing) {
                const int to = rangeClip(int64_t{a} + n, low, high);
                if (n > 0 && a < to)
                    colorStretch(source, horizontal, line, a, to, std::min(segment, n), low, high, gain);
                return;
            }
            const int64_t d = int64_t{b} - a + 1;
            const int64_t left = d >= 2 * n ? n : d / 2;
            const int64_t right = d >= 2 * n ? n : d - d / 2;
            const int64_t m = n < d ? n : 1;
            if (left > 0) {
                const int to = rangeClip(int64_t{a} + left, low, high);
                if (a < to)
                    colorStretch(source, horizontal, line, a, to, std::min(segment, m), low, high, gain);
            }
            if (right > 0) {
                const int to = rangeClip(int64_t{b} - right, low, high);
                if (to < b)
                    colorStretch(source, horizontal, line, b, to, m, low, high, gain);
            }
        };

        bool inRun = false;
        int runStart = low;
        int segmentStart = low;
        for (int t = low; t < high; ++t) {
            const int x = horizontal ? t : line;
            const int y = horizontal ? line : t;
            source->getPixel(x, y, &pixel);
            if (!isExcludedPixel(x, y) && pixel.isBlack()) {
                if (!inRun) {
                    inRun = true;
                    runStart = t;
                }
                if (horizontal)
                    source->setPixel(x, y, &noInk);
                else
                    mover.move(x, y, &pixel);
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

void StandardRasterOperationWithMem::colorStretch(IGDataSupervisor* source, bool horizontal, int line, int from, int to,
                                                  int64_t length, int low, int high, unsigned char gain)
{
    if (from == to) {
        InternalLog::print(log::Trace, L"[RAWPROCESSOR] [StandardRasterOperationWithMem::colorStretch] no pixel to stretch upon !");
        return;
    }
    const int d = from <= to ? 1 : -1;
    const int s = rangeClip(int64_t{from} - d, low, high);
    const int e = rangeClip(int64_t{s} - length * d, low, high);
    // Sources run from s away from the run, e excluded: none when e is not on that side.
    const int64_t available = (int64_t{s} - e) * d;

    // A stretch never copies black: an excluded black pixel, kept in the
    // colour panel, ends the sources as any black one does.
    ColorPixel pixel;
    const auto read = [&](int t) {
        source->getPixel(horizontal ? t : line, horizontal ? line : t, &pixel);
        return pixel.isBlack();
    };
    int64_t m = 0;
    while (m < available && !read(static_cast<int>(s - m * d)))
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
        read(static_cast<int>(s - k * d));
        pixel.set(static_cast<unsigned char>(pixel.getY() * gain), static_cast<unsigned char>(pixel.getM() * gain),
                  static_cast<unsigned char>(pixel.getC() * gain));
        for (int64_t copies = k < m - r ? q : q + 1; copies > 0; --copies, target -= d) {
            const int t = static_cast<int>(target);
            source->setPixel(horizontal ? t : line, horizontal ? line : t, &pixel);
        }
    }
}

} // namespace tavprn::processor::raw::goperation
