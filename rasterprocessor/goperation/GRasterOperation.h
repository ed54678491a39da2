// Raster operations: one pass that moves the pixels of a face from a source
// panel device to a target panel device, pixel by pixel, over a list of
// rectangles, halftoning them, splitting off their black, or feeding them to
// an invariant processor on the way. A face supervisor builds one operation
// per pass (GRasterOperationFactory.h), calls `apply` once and deletes it.
//
// Rules every operation keeps:
//   - `apply` is written once, here: it builds the excluded-pixel mask when
//     asked (the rectangles then mark what is left alone and the operation
//     walks the whole medium), calls the operation's own `_apply` and frees
//     the mask on every path;
//   - the walk is x outer, y inner, over the given rectangles or the whole
//     medium; the target pixel is at (x, y), the other device's at
//     (first(x, y, W, H), second(x, y, W, H)); every pixel goes through the
//     devices' `getPixel`/`setPixel` and one pixel-operation call (the target
//     pixel is read first, except for `PixelOperation::copy`, which ignores
//     it), and nothing is allocated, logged or formatted inside the walk;
//   - where the devices are the library's own and the operation allows it,
//     a row or column path (DirectViews.h) does a whole rectangle on the
//     devices' bytes instead, with exactly the bytes the walk would leave;
//   - an operation owns neither its devices, nor its invariant processor, nor
//     its options; it keeps no copy of a raster.
#pragma once

#include "rasterprocessor/graphic/MediaDefinition.h"
#include "rasterprocessor/graphic/Pixel.h"
#include "rasterprocessor/graphic/RectangleIterator.h"
#include "rasterprocessor/workflow/IGDataSupervisor.h"

#include <cstdint>

namespace tavprn::processor::raw::goperation {

using graphic::Projection;
using graphic::pixel::IPixel;
using graphic::rectangle::ILGRectIterator;
using workflow::IGDataSupervisor;

/// A pixel operation: given the target pixel and the source pixel, the pixel
/// to write into the target device.
using PixelFunction = IPixel* (*)(IPixel* target, IPixel* source);

/// Virtual operations in slot order: `apply`, the destructor, `_apply`,
/// `getName`, `isExcludedPixel`.
class IGRasterOperation {
public:
    /// Runs the operation from `source` into the target device; a null
    /// `rects` means the whole medium (the caller keeps a given iterator).
    /// With `exclude`, the rectangles mark pixels to leave alone instead.
    virtual bool apply(IGDataSupervisor* source, PixelFunction operation, ILGRectIterator* rects, Projection first,
                       Projection second, bool exclude) = 0;
    virtual ~IGRasterOperation() = default;

protected:
    /// The operation's own work, over `rects` or the whole medium.
    virtual bool _apply(IGDataSupervisor* source, PixelFunction operation, ILGRectIterator* rects, Projection first,
                        Projection second) = 0;

public:
    /// The class name.
    virtual const char* getName() const = 0;
    /// Whether (x, y) of the source medium is excluded by the mask of the
    /// `apply` in progress; false without mask or outside it.
    virtual bool isExcludedPixel(int x, int y) = 0;
};

/// The excluded-pixel mask and the target device, shared by every operation.
class GRasterOperationBase : public IGRasterOperation {
public:
    GRasterOperationBase(const GRasterOperationBase&) = delete;
    GRasterOperationBase& operator=(const GRasterOperationBase&) = delete;

    /// START, the tracked pixels of the source, the mask when `exclude` and
    /// rectangles and a source with a medium are given (then `_apply` walks
    /// the whole medium), `_apply`, the tracked pixels again, END. False when
    /// the mask cannot be allocated (logged; nothing touched).
    bool apply(IGDataSupervisor* source, PixelFunction operation, ILGRectIterator* rects, Projection first,
               Projection second, bool exclude) final;
    bool isExcludedPixel(int x, int y) final
    {
        return _mask != nullptr && static_cast<unsigned>(x) < _maskWidth && static_cast<unsigned>(y) < _maskHeight &&
               _mask[static_cast<std::size_t>(x) * _maskHeight + static_cast<unsigned>(y)] != 0;
    }

    IGDataSupervisor* getTarget() const { return _target; }
    /// Whether a mask is in place (only inside `apply`).
    bool hasMask() const { return _mask != nullptr; }

protected:
    explicit GRasterOperationBase(IGDataSupervisor* target) : _target(target) {}

    /// "[+Class (this) \tDependancy: deviceKind(target)]" at trace level, with
    /// ", IGDInvariantProcessor(invariant)" when `withInvariant`.
    void logCreated(const wchar_t* className, const wchar_t* deviceKind, bool withInvariant = false,
                    const void* invariant = nullptr) const;

    /// Mask: one column of `_maskHeight` bytes per x of the source medium,
    /// mask[x][y] at x * height + y; 1 excluded, 0 processed.
    unsigned char* _mask = nullptr;
    IGDataSupervisor* _target;

private:
    /// Marks the rectangles, normalised and limited to width x height.
    bool buildMask(ILGRectIterator* rects, uint32_t width, uint32_t height);
    void freeMask();

    uint32_t _maskWidth = 0;
    uint32_t _maskHeight = 0;
};

/// The three pixel operations of the face supervisors.
class PixelOperation {
public:
    PixelOperation() = delete;

    /// The source pixel itself.
    static IPixel* copy(IPixel* target, IPixel* source);
    /// The target set to full ink where the source is black, else unchanged.
    static IPixel* copyBlackPoint(IPixel* target, IPixel* source);
    /// The target set to no ink where the source is black and to ink
    /// elsewhere (a halftoning marks "no dot" as black); unchanged for a null
    /// source.
    static IPixel* copyColorBW(IPixel* target, IPixel* source);
};

} // namespace tavprn::processor::raw::goperation
