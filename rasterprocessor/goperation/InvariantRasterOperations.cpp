/*
 * Two operations that walk the target medium's rectangles and feed each pixel to an invariant
 * processor, after resetting its counters. The Standard variant reads the source into one reused
 * `ColorPixel`, feeds it to the processor, then writes the pixel function's result into the
 * target. The Trivial variant ignores the source: it reads the target itself at the projected
 * coordinates and only feeds the processor. Where the processor is a composite chain that takes
 * columns and the target has a view, `ColumnFeed` hands each rectangle's columns to the chain in
 * one call per column instead of pixel by pixel.
 */
#include "rasterprocessor/goperation/InvariantRasterOperations.h"

#include "rasterprocessor/alloc/Block.h"
#include "rasterprocessor/goperation/DirectViews.h"
#include "rasterprocessor/goperation/OperationSupport.h"
#include "rasterprocessor/log/InternalLog.h"

#include <optional>

namespace tavprn::processor::raw::goperation {

using graphic::pixel::ColorPixel;
using tavprn::log::addr;
using tavprn::log::InternalLog;

namespace {

// The column path of the invariant feed: when the device has a view, the
// projections are two of the four and the chain takes columns, each column
// of a rectangle is read into three ink arrays in the walk's order and handed
// to the chain at once.
class ColumnFeed {
public:
    // Needs all of the following: the processor must be a composite chain that takes columns, the
    // height must be nonzero, the device must have a view, and the three-ink buffer must be
    // allocated. If any step fails, `_inks` stays empty and `feeds` always answers false.
    ColumnFeed(IGDataSupervisor* device, invariant::IGDInvariantProcessor* processor, Projection first,
               Projection second, uint32_t width, uint32_t height)
        : _chain(dynamic_cast<invariant::GenericCompositeInvariantProcessor*>(processor))
    {
        if (_chain == nullptr || !_chain->takesColumns() || height == 0)
            return;
        if (const std::optional<direct::View> view = direct::viewOf(device))
            _walk = direct::walkOf(*view, first, second, width, height);
        // The buffer is requested only after `_walk` is set, so a non-empty `_inks` implies a set
        // `_walk`; `feeds` relies on this when it dereferences `_walk`.
        if (_walk && uint64_t{height} * 3 <= UINT32_MAX)
            _inks.reset(alloc::Allocator::alloc(height * 3));
        _height = height;
    }

    /// Feeds [x0, x1) x [y0, y1) by columns; false (nothing fed) when it cannot.
    bool feeds(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1)
    {
        if (!_inks || !_walk->covers(x0, x1, y0, y1))
            return false;
        // One buffer is split into three arrays of `_height` bytes each: y, then m at offset
        // height, then c at offset 2 x height.
        unsigned char* y = _inks.get();
        unsigned char* m = y + _height;
        unsigned char* c = m + _height;
        for (uint32_t x = x0; x < x1; ++x) {
            direct::readColumn(*_walk, x, y0, y1 - y0, y, m, c);
            // Each column goes to the chain in one call. With a rectangle x 3..5, y 10..40, there
            // are two calls, for x 3 and x 4, each starting at y 10 with 30 bytes per ink.
            _chain->updateInvariantByColumn(static_cast<int>(x), static_cast<int>(y0), static_cast<int>(y1 - y0), y, m,
                                            c);
        }
        return true;
    }

private:
    // Null when the processor is not a composite chain, which leaves the feed inactive.
    invariant::GenericCompositeInvariantProcessor* _chain;
    std::optional<direct::Walk> _walk;
    alloc::Block _inks;
    uint32_t _height = 0;
};

} // namespace

GRasterOperationWithInvariant::GRasterOperationWithInvariant(const wchar_t* className, IGDataSupervisor* target,
                                                             invariant::IGDInvariantProcessor* processor)
    : GRasterOperationBase(target), _processor(processor)
{
    // Every invariant operation writes its creation trace with the processor's address.
    logCreated(className, L"IGDataSupervisor", true, processor);
}

StandardRasterOperationWithInvariant::StandardRasterOperationWithInvariant(IGDataSupervisor* target,
                                                                           invariant::IGDInvariantProcessor* processor)
    : GRasterOperationWithInvariant(L"StandardRasterOperationWithInvariant", target, processor)
{
}

StandardRasterOperationWithInvariant::~StandardRasterOperationWithInvariant()
{
    log::lifeLine(L"StandardRasterOperationWithInvariant", this, false);
}

bool StandardRasterOperationWithInvariant::_apply(IGDataSupervisor* source, PixelFunction operation,
                                                  ILGRectIterator* rects, Projection first, Projection second)
{
    // These refusals are silent; only a missing medium is logged.
    if (source == nullptr || operation == nullptr || _target == nullptr || _processor == nullptr)
        return false;
    graphic::MediaDefinition* media = _target->getMedia();
    if (media == nullptr) {
        InternalLog::print(log::Warning,
                           L"[RAWPROCESSOR] [StandardRasterOperationWithInvariant::apply] [WARNING - NULL media - return false]");
        return false;
    }
    // Reset before the walk, so the counters reflect only this pass.
    _processor->resetCounters();
    const uint32_t w = media->Width;
    const uint32_t h = media->Height;
    const bool readTarget = readsTarget(operation, source, _target);
    ColorPixel pixel;
    return walkRectangles(rects, w, h, [&](uint32_t x, uint32_t y) {
        // Cleared for every pixel, so a read that fills nothing gives zero inks instead of the
        // previous pixel's.
        pixel.set(0, 0, 0);
        source->getPixel(static_cast<int>(first(x, y, w, h)), static_cast<int>(second(x, y, w, h)), &pixel);
        const int tx = static_cast<int>(x);
        const int ty = static_cast<int>(y);
        // The processor sees the pixel before the pixel function gets it as the source.
        _processor->updateInvariantByPixel(tx, ty, &pixel);
        _target->setPixel(tx, ty, operation(readTarget ? _target->getPixel(tx, ty) : nullptr, &pixel));
    });
}

TrivialRasterOperationWithInvariant::TrivialRasterOperationWithInvariant(IGDataSupervisor* target,
                                                                         invariant::IGDInvariantProcessor* processor)
    : GRasterOperationWithInvariant(L"TrivialRasterOperationWithInvariant", target, processor)
{
}

TrivialRasterOperationWithInvariant::~TrivialRasterOperationWithInvariant()
{
    log::lifeLine(L"TrivialRasterOperationWithInvariant", this, false);
}

// The source is not used; this pass reads the target device and writes nothing to any device.
bool TrivialRasterOperationWithInvariant::_apply(IGDataSupervisor*, PixelFunction operation, ILGRectIterator* rects,
                                                 Projection first, Projection second)
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [TrivialRasterOperationWithInvariant::apply] [TrivialLGRectIterator \tPTR: %lx]",
                       addr(rects));
    if (_target == nullptr || operation == nullptr || _processor == nullptr)
        return false;
    graphic::MediaDefinition* media = _target->getMedia();
    if (media == nullptr) {
        InternalLog::print(log::Warning,
                           L"[RAWPROCESSOR] [TrivialRasterOperationWithInvariant::apply] [WARNING - NULL Parameter - return false]");
        return false;
    }
    _processor->resetCounters();
    const uint32_t w = media->Width;
    const uint32_t h = media->Height;
    // Built once per pass, so the column buffer is allocated once and reused for every rectangle.
    ColumnFeed columns(_target, _processor, first, second, w, h);
    ColorPixel pixel;
    // The area callback tries the column feed first; a rectangle it refuses is walked pixel by
    // pixel with the lambda above.
    return walkRectangles(
        rects, w, h,
        [&](uint32_t x, uint32_t y) {
            pixel.set(0, 0, 0);
            // Read at the projected coordinates, but fed to the processor at the unprojected (x,
            // y).
            _target->getPixel(static_cast<int>(first(x, y, w, h)), static_cast<int>(second(x, y, w, h)), &pixel);
            _processor->updateInvariantByPixel(static_cast<int>(x), static_cast<int>(y), &pixel);
        },
        [&](uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) { return columns.feeds(x0, x1, y0, y1); });
}

} // namespace tavprn::processor::raw::goperation
