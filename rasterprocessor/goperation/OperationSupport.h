// What the raster operations' source files share (for them only): the two
// rectangle walks, two choices made once per pass, and the life-lines.
//
// The walks take the given iterator or, without one, a whole-medium
// `TrivialLGRectIterator` of their own, and both limit every rectangle to the
// medium, so that a walk never goes past width x height positions per
// rectangle whatever the rectangle holds.
//
//   - `walkRectangles`: ranges as given (left <= x < right, top <= y < bottom;
//     an empty or inverted rectangle does nothing), x outer, y inner, one
//     `step(x, y)` per pixel. The halftoning, plain and invariant operations.
//     An operation with a row or column path (DirectViews.h) hands it each
//     rectangle first, as `area(x0, x1, y0, y1)` (ranges as limited): when it
//     answers true it has done the whole rectangle, exactly as the steps would.
//   - `forEachLimitedRect`: ranges normalised (min to max of each pair) and
//     limited, handed whole to `area(x0, x1, y0, y1)`. The black extractions,
//     which walk them in their own ways.
//
// `getRect` comes before each rectangle's work: a text-rectangle iterator sets
// the process-wide black level of that rectangle there.
//
// The choices made once per pass for the per-pixel steps: `readsTarget` (the
// target pixel is not read for `PixelOperation::copy`, which ignores it) and
// `withDevices` (devices of the one implementation called as such).
//
// `TAVPRN_OPERATION_LIFELINE(Class, kind)` defines the constructor (from the
// target device) and destructor of an operation without further member: its
// life-line texts, naming the device as `kind`.
#pragma once

#include "rasterprocessor/goperation/GRasterOperation.h"
#include "rasterprocessor/graphic/RectangleIterator.h"
#include "rasterprocessor/workflow/MonoDeviceSupervisor.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace tavprn::processor::raw::goperation {

template <typename Area>
bool forEachRect(graphic::rectangle::ILGRectIterator* rects, uint32_t width, uint32_t height, Area area)
{
    using graphic::rectangle::TrivialLGRectIterator;
    // A medium wider than an int (never, within the media cap) is walked as
    // far as an int goes.
    const auto clampInt = [](uint32_t v) { return static_cast<int>(std::min<uint32_t>(v, INT32_MAX)); };
    std::optional<TrivialLGRectIterator> own;
    if (rects == nullptr)
        rects = &own.emplace(clampInt(width), clampInt(height));
    if (!rects->init())
        return false;
    while (rects->isUncompleted()) {
        if (const graphic::rectangle::GRect* rect = rects->getRect())
            area(*rect);
        rects->next();
    }
    return true;
}

/// No row or column path: every rectangle goes pixel by pixel.
struct PixelByPixel {
    bool operator()(uint32_t, uint32_t, uint32_t, uint32_t) const { return false; }
};

template <typename Step, typename Area = PixelByPixel>
bool walkRectangles(graphic::rectangle::ILGRectIterator* rects, uint32_t width, uint32_t height, Step step,
                    Area area = {})
{
    return forEachRect(rects, width, height, [&](const graphic::rectangle::GRect& rect) {
        const uint32_t x1 = std::min(rect.right, width);
        const uint32_t y1 = std::min(rect.bottom, height);
        if (area(rect.left, x1, rect.top, y1))
            return;
        for (uint32_t x = rect.left; x < x1; ++x)
            for (uint32_t y = rect.top; y < y1; ++y)
                step(x, y);
    });
}

template <typename Area>
bool forEachLimitedRect(graphic::rectangle::ILGRectIterator* rects, uint32_t width, uint32_t height, Area area)
{
    return forEachRect(rects, width, height, [&](const graphic::rectangle::GRect& rect) {
        const uint32_t x0 = std::min({rect.left, rect.right, width});
        const uint32_t x1 = std::min(std::max(rect.left, rect.right), width);
        const uint32_t y0 = std::min({rect.top, rect.bottom, height});
        const uint32_t y1 = std::min(std::max(rect.top, rect.bottom), height);
        area(x0, x1, y0, y1);
    });
}

/// Whether the per-pixel step must read the target pixel for `operation`:
/// `copy` answers the source pixel whatever the target holds, so its target
/// is not read, unless both are one device (whose one pixel object that read
/// would overwrite).
inline bool readsTarget(PixelFunction operation, workflow::IGDataSupervisor* source, workflow::IGDataSupervisor* target)
{
    return operation != PixelOperation::copy || source == target;
}

/// Calls `body(source, target)` with both devices as `MonoDeviceSupervisor`
/// (final: its pixel calls are direct and inline) when they are, else as the
/// interface; a body written once runs as either.
template <typename Body>
bool withDevices(workflow::IGDataSupervisor* source, workflow::IGDataSupervisor* target, Body body)
{
    auto* monoSource = dynamic_cast<workflow::MonoDeviceSupervisor*>(source);
    auto* monoTarget = dynamic_cast<workflow::MonoDeviceSupervisor*>(target);
    if (monoSource != nullptr && monoTarget != nullptr)
        return body(monoSource, monoTarget);
    return body(source, target);
}

} // namespace tavprn::processor::raw::goperation

#define TAVPRN_OPERATION_LIFELINE(Class, kind)                                                                         \
    Class::Class(IGDataSupervisor* target) : GRasterOperationBase(target)                                             \
    {                                                                                                                  \
        logCreated(L## #Class, kind);                                                                                  \
    }                                                                                                                  \
    Class::~Class()                                                                                                    \
    {                                                                                                                  \
        log::lifeLine(L## #Class, this, false);                                                                        \
    }
