#include "rasterprocessor/goperation/InvariantRasterOperations.h"

#include "rasterprocessor/goperation/OperationSupport.h"
#include "rasterprocessor/log/InternalLog.h"

namespace tavprn::processor::raw::goperation {

using graphic::pixel::ColorPixel;
using tavprn::log::addr;
using tavprn::log::InternalLog;

GRasterOperationWithInvariant::GRasterOperationWithInvariant(const wchar_t* className, IGDataSupervisor* target,
                                                             invariant::IGDInvariantProcessor* processor)
    : GRasterOperationBase(target), _processor(processor)
{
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
    if (source == nullptr || operation == nullptr || _target == nullptr || _processor == nullptr)
        return false;
    graphic::MediaDefinition* media = _target->getMedia();
    if (media == nullptr) {
        InternalLog::print(log::Warning,
                           L"[RAWPROCESSOR] [StandardRasterOperationWithInvariant::apply] [WARNING - NULL media - return false]");
        return false;
    }
    _processor->resetCounters();
    const uint32_t w = media->Width;
    const uint32_t h = media->Height;
    const bool readTarget = readsTarget(operation, source, _target);
    ColorPixel pixel;
    return walkRectangles(rects, w, h, [&](uint32_t x, uint32_t y) {
        pixel.set(0, 0, 0);
        source->getPixel(static_cast<int>(first(x, y, w, h)), static_cast<int>(second(x, y, w, h)), &pixel);
        const int tx = static_cast<int>(x);
        const int ty = static_cast<int>(y);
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
    ColorPixel pixel;
    return walkRectangles(rects, w, h, [&](uint32_t x, uint32_t y) {
        pixel.set(0, 0, 0);
        _target->getPixel(static_cast<int>(first(x, y, w, h)), static_cast<int>(second(x, y, w, h)), &pixel);
        _processor->updateInvariantByPixel(static_cast<int>(x), static_cast<int>(y), &pixel);
    });
}

} // namespace tavprn::processor::raw::goperation
