/*
 * Implements the plain copy and four halftonings. Standard, Thresholding, Dithering and the
 * clustered screen all go through `halftoneWalk`. For each pixel it reads the source pixel at the
 * projected coordinates, lets a `decide` callback overwrite it with the halftone result, and
 * stores the pixel function's answer in the target at (x, y). `halftonePass` adds a silent null
 * check and the logged missing-medium check. Standard also passes a `DirectCopy` as the area
 * callback, which may copy a whole rectangle in bytes before the pixel walk is tried. Floyd does
 * not use the rectangle walk: it runs its own row-order loop with two error rows.
 */
#include "rasterprocessor/goperation/HalftoningRasterOperations.h"

#include "rasterprocessor/alloc/Block.h"
#include "rasterprocessor/goperation/DirectViews.h"
#include "rasterprocessor/goperation/OperationSupport.h"
#include "rasterprocessor/log/InternalLog.h"

#include <cstring>
#include <optional>
#include <utility>

namespace tavprn::processor::raw::goperation {

using graphic::pixel::PixelColor;
using tavprn::log::InternalLog;

namespace {

// The clustered-dot screen holds every multiple of 8 from 0 to 248 exactly
// twice, and its lower half is its upper half with the halves swapped.
constexpr bool clusteredScreenIsWellFormed()
{
    // Evaluated at compile time by the static_assert below, so an edit to `T` that breaks this
    // pattern stops the build.
    const auto& t = OrderedClusteredDotDitheringRasterOperation::T;
    int seen[32] = {};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Checking the range first keeps `t[y][x] / 8` within 0..31, the indices of `seen`.
            if (t[y][x] % 8 != 0 || t[y][x] < 0 || t[y][x] > 248)
                return false;
            ++seen[t[y][x] / 8];
            // For example, `T[0][0]` must equal `T[4][4]` (both 144). Only rows 0..3 are checked,
            // which keeps `y + 4` inside the table.
            if (y < 4 && t[y][x] != t[y + 4][(x + 4) % 8])
                return false;
        }
    // There are 64 cells and 32 ranks, so every rank appearing exactly twice leaves no room for a
    // duplicate or a gap.
    for (int n : seen)
        if (n != 2)
            return false;
    return true;
}
static_assert(clusteredScreenIsWellFormed());

// The medium of the target, or null with the class's warning.
graphic::MediaDefinition* targetMedia(IGDataSupervisor* target, const wchar_t* warning)
{
    // The target must be non-null; every caller checks this before calling.
    graphic::MediaDefinition* media = target->getMedia();
    if (media == nullptr)
        InternalLog::print(log::Warning, warning);
    return media;
}

// The rectangle walk of the four walking operations: per pixel the source
// pixel at the projected coordinates, `decide(s, x, y)` on it, then the
// target pixel at (x, y) (when `readsTarget`) through the pixel operation and
// back.
template <typename Decide, typename Area = PixelByPixel>
bool halftoneWalk(IGDataSupervisor* source, IGDataSupervisor* target, PixelFunction operation, ILGRectIterator* rects,
                  Projection first, Projection second, const graphic::MediaDefinition& media, Decide decide,
                  Area area = {})
{
    const uint32_t w = media.Width;
    const uint32_t h = media.Height;
    // Decided once per pass. When false, the pixel function gets a null target pixel, and the
    // target device is not read at all.
    const bool readTarget = readsTarget(operation, source, target);
    // The body only calls `getPixel` and `setPixel` on the two pointers `withDevices` hands in,
    // whatever their types.
    return withDevices(source, target, [&](auto* from, auto* to) {
        return walkRectangles(
            rects, w, h,
            [&](uint32_t x, uint32_t y) {
                // The projections map target coordinates to the source's; the source device may
                // hand back null.
                IPixel* s = from->getPixel(static_cast<int>(first(x, y, w, h)), static_cast<int>(second(x, y, w, h)));
                // A null source pixel skips the decision but still reaches the pixel function,
                // which then gets a null source.
                if (s != nullptr)
                    decide(*s, x, y);
                const int tx = static_cast<int>(x);
                const int ty = static_cast<int>(y);
                // `x` and `y` here are the target's, which is why the matrix cells follow the
                // target and not the projected source position.
                to->setPixel(tx, ty, operation(readTarget ? to->getPixel(tx, ty) : nullptr, s));
            },
            area);
    });
}

// The copy's path over whole tiles: a plain copy between two devices with
// views that `direct::copies` takes, through two of the four projections.
class DirectCopy {
public:
    DirectCopy(IGDataSupervisor* source, IGDataSupervisor* target, PixelFunction operation, Projection first,
               Projection second)
    {
        graphic::MediaDefinition* media = target != nullptr ? target->getMedia() : nullptr;
        // Leaves both walks unset unless this is a plain copy between two distinct devices and the
        // target has a medium. An unset DirectCopy answers false for every rectangle, so
        // everything goes pixel by pixel.
        if (operation != PixelOperation::copy || source == nullptr || source == target || media == nullptr)
            return;
        const std::optional<direct::View> from = direct::viewOf(source);
        const std::optional<direct::View> to = direct::viewOf(target);
        // Both devices need a view, and `direct::copies` must accept the pair.
        if (!from || !to || !direct::copies(*from, *to))
            return;
        _from = direct::walkOf(*from, first, second, media->Width, media->Height);
        // The source side follows the caller's projections; the target side is walked with `proj1`
        // and `proj2`.
        _to = direct::walkOf(*to, graphic::proj1, graphic::proj2, media->Width, media->Height);
    }

    bool operator()(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) const
    {
        // Both walks must cover the rectangle; on false, the rectangle is left to the pixel walk.
        if (!_from || !_to || !_from->covers(x0, x1, y0, y1) || !_to->covers(x0, x1, y0, y1))
            return false;
        direct::copyArea(*_from, *_to, x0, x1, y0, y1);
        return true;
    }

private:
    std::optional<direct::Walk> _from;
    std::optional<direct::Walk> _to;
};

// "No dot" is full ink in the source pixel, a dot is no ink.
inline void mark(IPixel& s, bool dot)
{
    // A dot is written as white and "no dot" as black; `copyColorBW` later turns this into ink
    // exactly at the dots.
    s.set(dot ? PixelColor::White : PixelColor::Black);
}

// A walking operation whose null inputs are refused silently and whose
// missing medium is logged as `noMedia`.
template <typename Decide, typename Area = PixelByPixel>
bool halftonePass(IGDataSupervisor* source, IGDataSupervisor* target, PixelFunction operation, ILGRectIterator* rects,
                  Projection first, Projection second, const wchar_t* noMedia, Decide decide, Area area = {})
{
    // These refusals are silent; only a missing medium is logged.
    if (source == nullptr || target == nullptr || operation == nullptr)
        return false;
    graphic::MediaDefinition* media = targetMedia(target, noMedia);
    return media != nullptr && halftoneWalk(source, target, operation, rects, first, second, *media, decide, area);
}

} // namespace

// ---- Standard ----------------------------------------------------------------

TAVPRN_OPERATION_LIFELINE(StandardRasterOperation, L"IGDataSupervisor")

bool StandardRasterOperation::_apply(IGDataSupervisor* source, PixelFunction operation, ILGRectIterator* rects,
                                     Projection first, Projection second)
{
    // The no-op decision leaves the source pixel unchanged, so with `copy` the target receives the
    // source's pixels as they are.
    return halftonePass(source, _target, operation, rects, first, second,
                        L"[RAWPROCESSOR] [StandardRasterOperation::apply] [WARNING - NULL media - return false]",
                        [](IPixel&, uint32_t, uint32_t) {}, DirectCopy(source, _target, operation, first, second));
}

// ---- Thresholding ------------------------------------------------------------

TAVPRN_OPERATION_LIFELINE(ThresholdingRasterOperation, L"IGDataSupervisor")

bool ThresholdingRasterOperation::_apply(IGDataSupervisor* source, PixelFunction operation, ILGRectIterator* rects,
                                         Projection first, Projection second)
{
    // The same message is logged for null inputs and for a missing medium.
    static constexpr const wchar_t* kRefused =
        L"[RAWPROCESSOR] [ThresholdingRasterOperation::apply] [WARNING - NULL Parameter - return false]";
    if (source == nullptr || _target == nullptr || operation == nullptr) {
        InternalLog::print(log::Warning, kRefused);
        return false;
    }
    graphic::MediaDefinition* media = targetMedia(_target, kRefused);
    if (media == nullptr)
        return false;
    // Read once per pass, so a change to the threshold during the walk does not affect it. With
    // 128: g = 200 gives 255 - 200 = 55 < 128, a dot; g = 100 gives 155, no dot.
    const int threshold = IPixel::Threshold.load(std::memory_order_relaxed);
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [ThresholdingRasterOperation::apply] [threshold value:%d)]", threshold);
    // No area callback is given, so every rectangle goes pixel by pixel.
    return halftoneWalk(source, _target, operation, rects, first, second, *media,
                        [threshold](IPixel& s, uint32_t, uint32_t) { mark(s, 255 - s.getC() < threshold); });
}

// ---- Ordered dither ----------------------------------------------------------

TAVPRN_OPERATION_LIFELINE(DitheringRasterOperation, L"datamanager::IGDataSupervisor")

bool DitheringRasterOperation::_apply(IGDataSupervisor* source, PixelFunction operation, ILGRectIterator* rects,
                                      Projection first, Projection second)
{
    // At (0, 0) the cell is 0, so only g = 255 prints. At (1, 0) the cell is 112, so a dot needs
    // 255 - g <= 112, that is g >= 143.
    return halftonePass(source, _target, operation, rects, first, second,
                        L"[RAWPROCESSOR] [DitheringRasterOperation::apply] [WARNING - NULL media - return false]",
                        [](IPixel& s, uint32_t x, uint32_t y) { mark(s, 255 - s.getC() <= D[y % 8][x % 8]); });
}

// ---- Clustered dot -----------------------------------------------------------

TAVPRN_OPERATION_LIFELINE(OrderedClusteredDotDitheringRasterOperation, L"datamanager::IGDataSupervisor")

bool OrderedClusteredDotDitheringRasterOperation::_apply(IGDataSupervisor* source, PixelFunction operation,
                                                         ILGRectIterator* rects, Projection first, Projection second)
{
    // Below 3 the screen's two zero cells would still print: no dot there.
    return halftonePass(
        source, _target, operation, rects, first, second,
        L"[RAWPROCESSOR] [OrderedClusteredDotDitheringRasterOperation::apply] [WARNING - NULL Parameter - return false]",
        [](IPixel& s, uint32_t x, uint32_t y) {
            // For example, at (5, 2) the cell is 0: g = 1 meets `g >= 0` but fails `g > 2`. At (0,
            // 0) the cell is 144, so g = 150 prints.
            const int g = s.getC();
            mark(s, g > 2 && g >= T[y % 8][x % 8]);
        });
}

// ---- Floyd-Steinberg ---------------------------------------------------------

TAVPRN_OPERATION_LIFELINE(FloydRasterOperation, L"datamanager::IGDataSupervisor")

bool FloydRasterOperation::_apply(IGDataSupervisor* source, PixelFunction operation, ILGRectIterator*,
                                  Projection first, Projection second)
{
    // These refusals are silent, as in `halftonePass`.
    if (source == nullptr || _target == nullptr || operation == nullptr)
        return false;
    graphic::MediaDefinition* media =
        targetMedia(_target, L"[RAWPROCESSOR] [FloydRasterOperation::apply] [WARNING - NULL media - return false]");
    if (media == nullptr)
        return false;
    const uint32_t w = media->Width;
    const uint32_t h = media->Height;

    // Two rows of W + 16 errors: the shares of the last columns land in the
    // margin, never read.
    const uint64_t rowBytes = (uint64_t{w} + 16) * sizeof(int32_t);
    alloc::Block current;
    alloc::Block following;
    // The size is checked in 64 bits before narrowing. For example, w = 1000 gives (1000 + 16) x 4
    // = 4064 bytes per row.
    if (rowBytes <= UINT32_MAX) {
        current.reset(alloc::Allocator::alloc(static_cast<unsigned>(rowBytes)));
        // The second row is requested only when the first succeeded; either missing row refuses
        // the pass before any pixel is written.
        if (current)
            following.reset(alloc::Allocator::alloc(static_cast<unsigned>(rowBytes)));
    }
    if (!current || !following) {
        InternalLog::print(log::Error, L"[RAWPROCESSOR] [FloydRasterOperation::apply] [ERROR - Allocation Error - return false]");
        return false;
    }
    auto* e = reinterpret_cast<int32_t*>(current.get());
    auto* n = reinterpret_cast<int32_t*>(following.get());
    // Zeroed so that the first row starts with no carried error.
    std::memset(e, 0, static_cast<std::size_t>(rowBytes));
    std::memset(n, 0, static_cast<std::size_t>(rowBytes));

    const bool readTarget = readsTarget(operation, source, _target);
    withDevices(source, _target, [&](auto* from, auto* to) {
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                IPixel* s = from->getPixel(static_cast<int>(first(x, y, w, h)), static_cast<int>(second(x, y, w, h)));
                // A null source pixel counts as grey 0 plus the carried error. `v` can fall
                // outside 0..255 once errors accumulate.
                const int32_t v = (s != nullptr ? s->getC() : 0) + e[x];
                const bool dot = v > 127;
                // `m` is what the decision misses: v = 200 prints with m = -55, and v = 100 stays
                // white with m = 100.
                const int32_t m = dot ? v - 255 : v;
                if (s != nullptr)
                    mark(*s, dot);
                const int tx = static_cast<int>(x);
                const int ty = static_cast<int>(y);
                to->setPixel(tx, ty, operation(readTarget ? to->getPixel(tx, ty) : nullptr, s));
                // Shares truncated toward zero; the 1/16 share is what the others leave.
                const int32_t right = 7 * m / 16;
                const int32_t below = 5 * m / 16;
                const int32_t belowLeft = 3 * m / 16;
                n[x] += below;
                // At x = w - 1 this writes index w, inside the 16-entry margin; the row loop never
                // reads it.
                e[x + 1] += right;
                n[x + 1] += m - belowLeft - below - right;
                // At column 0 the below-left share has no pixel and is dropped.
                if (x > 0)
                    n[x - 1] += belowLeft;
            }
            // The row that gathered errors for the next row becomes the current one, and the old
            // row is cleared to gather again.
            std::swap(e, n);
            std::memset(n, 0, static_cast<std::size_t>(rowBytes));
        }
        return true;
    });
    return true;
}

} // namespace tavprn::processor::raw::goperation
