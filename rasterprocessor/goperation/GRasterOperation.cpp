/*
 * Runs the steps every raster operation shares around its own `_apply`, and supplies the three
 * pixel functions the face supervisors pass in. `apply` records the source's tracked pixels before
 * and after the pass under the operation's name. When exclusion is asked, it builds a byte mask
 * over the source medium from the rectangles, runs `_apply` over the whole medium, and then frees
 * the mask. While `_apply` runs, `isExcludedPixel` reads that mask. `logCreated` writes the
 * creation trace that the constructors of the operations emit.
 */
#include "rasterprocessor/goperation/GRasterOperation.h"

#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/goperation/OperationSupport.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/log/PixelTracker.h"

#include <cstring>

namespace tavprn::processor::raw::goperation {

using graphic::pixel::PixelColor;
using tavprn::log::addr;
using tavprn::log::InternalLog;
using tavprn::log::PixelTracker;

namespace {

// The tracker's label: the operation's name widened (names are ASCII).
struct WideName {
    // Copies at most 63 characters, so the terminator always fits in `text`. A null name gives an
    // empty label. Each byte goes through unsigned char so that a byte above 127 widens to a
    // positive value instead of a sign-extended one.
    explicit WideName(const char* name)
    {
        std::size_t i = 0;
        for (; name != nullptr && name[i] != '\0' && i + 1 < sizeof text / sizeof text[0]; ++i)
            text[i] = static_cast<unsigned char>(name[i]);
        // `i` stops at 63 at most, so this index always stays inside `text`.
        text[i] = L'\0';
    }
    wchar_t text[64];
};

} // namespace

void GRasterOperationBase::logCreated(const wchar_t* className, const wchar_t* deviceKind, bool withInvariant,
                                      const void* invariant) const
{
    // The second format adds the invariant processor's address; both formats name the class three
    // times and the target device's kind once.
    if (withInvariant)
        InternalLog::print(log::Trace,
                           L"[RAWPROCESSOR] [%ls::%ls] [Object LifeLine] [+%ls (%lx) \tDependancy: %ls(%lx), "
                           L"IGDInvariantProcessor(%lx)]",
                           className, className, className, addr(this), deviceKind, addr(_target), addr(invariant));
    else
        InternalLog::print(log::Trace, L"[RAWPROCESSOR] [%ls::%ls] [Object LifeLine] [+%ls (%lx) \tDependancy: %ls(%lx)]",
                           className, className, className, addr(this), deviceKind, addr(_target));
}

bool GRasterOperationBase::buildMask(ILGRectIterator* rects, uint32_t width, uint32_t height)
{
    // The product is formed in 64 bits so it cannot wrap. For example, 70000 x 70000 gives 4.9e9,
    // which is over UINT32_MAX, so the mask is refused instead of being allocated at a truncated
    // size.
    const uint64_t bytes = uint64_t{width} * height;
    // `_mask` stays null here, so `_apply` then runs with no exclusion and `isExcludedPixel`
    // answers false everywhere.
    if (bytes == 0)
        return true; // nothing to mark on an empty medium
    if (bytes > UINT32_MAX || (_mask = alloc::Allocator::alloc(static_cast<unsigned>(bytes))) == nullptr) {
        InternalLog::print(log::Error,
                           L"[RAWPROCESSOR] [GRasterOperationBase::apply] [ERROR - Allocation Error - return false]");
        return false;
    }
    std::memset(_mask, 0, static_cast<std::size_t>(bytes));
    // The bounds are set only after a successful allocation; `isExcludedPixel` checks x and y
    // against them before indexing.
    _maskWidth = width;
    _maskHeight = height;
    // The iterator's answer changes nothing here: the rectangles it hands out are marked.
    forEachLimitedRect(rects, width, height, [this](uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
        // Each x owns one column of `_maskHeight` bytes, so a rectangle's y range is a single
        // contiguous run. With height 100 and a rectangle x 2..4, y 10..20, bytes 210..219 and
        // 310..319 are set.
        for (uint32_t x = x0; x < x1; ++x)
            std::memset(_mask + std::size_t{x} * _maskHeight + y0, 1, y1 - y0);
    });
    return true;
}

// This resets the bounds with the pointer, so no stale width or height can let `isExcludedPixel`
// index a freed mask.
void GRasterOperationBase::freeMask()
{
    alloc::Allocator::dealloc(_mask);
    _mask = nullptr;
    _maskWidth = _maskHeight = 0;
}

bool GRasterOperationBase::apply(IGDataSupervisor* source, PixelFunction operation, ILGRectIterator* rects,
                                 Projection first, Projection second, bool exclude)
{
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [GRasterOperationBase::apply] START");
    const WideName label(getName());
    PixelTracker::trackPixels(source, label.text);
    // Any mask still held is dropped before the pass, so only this call's rectangles can exclude
    // pixels.
    freeMask();

    bool result;
    graphic::MediaDefinition* media = source != nullptr ? source->getMedia() : nullptr;
    // Exclusion needs all three. Otherwise the rectangles, or null for the whole medium, go to
    // `_apply` as the area to process, and `exclude` with null rectangles simply walks everything.
    if (rects != nullptr && exclude && media != nullptr) {
        InternalLog::print(log::Debug, L"[RAWPROCESSOR] [GRasterOperationBase::apply] [Excluded regions will be defined]");
        // Short-circuit: `_apply` never runs when the mask cannot be built. It gets null
        // rectangles, so it covers the whole medium and consults the mask per pixel.
        result = buildMask(rects, media->Width, media->Height) && _apply(source, operation, nullptr, first, second);
        // Freed on both outcomes, so `hasMask` is false again once `apply` returns.
        freeMask();
    } else {
        result = _apply(source, operation, rects, first, second);
    }

    PixelTracker::trackPixels(source, label.text);
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [GRasterOperationBase::apply] END");
    return result;
}

// The target is ignored. Returning the source pixel object makes the target device's `setPixel`
// receive the source's pixel itself.
IPixel* PixelOperation::copy(IPixel*, IPixel* source)
{
    return source;
}

// Only black source pixels change the target; every other target pixel keeps its value. A null
// target comes back null.
IPixel* PixelOperation::copyBlackPoint(IPixel* target, IPixel* source)
{
    if (target != nullptr && source != nullptr && source->isBlack())
        target->set(PixelColor::Black);
    return target;
}

// Inverts a one-bit decision: a black source gives a white target, and any other source gives
// black.
IPixel* PixelOperation::copyColorBW(IPixel* target, IPixel* source)
{
    if (target != nullptr && source != nullptr)
        target->set(source->isBlack() ? PixelColor::White : PixelColor::Black);
    return target;
}

} // namespace tavprn::processor::raw::goperation
