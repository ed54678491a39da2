// Walks over text rectangles for the raster operations. An iterator never
// owns its list and runs once (there is no rewind); the standard iterator
// rewrites the rectangles it transforms in place, and sets the process-wide
// black level to each rectangle's own while it is processed, restoring the
// level it found at `init` when the walk ends.
#pragma once

#include "rasterprocessor/graphic/Rectangle.h"
#include "rasterprocessor/processor/PrinterFamily.h"
#include "rasterprocessor/utils/Types.h"

namespace tavprn::processor::raw::graphic::rectangle {

class ILGRectIterator {
public:
    /// Logs the rectangles; always true.
    virtual bool init() = 0;
    /// Whether a rectangle remains.
    virtual bool isUncompleted() = 0;
    /// The current rectangle, null when none.
    virtual GRect* getRect() = 0;
    virtual void next() = 0;
    /// Rewrites every rectangle from the current one on into card
    /// coordinates for a face turned by `orientation`.
    virtual void orientationTransform(tavprn::type::CardOrientation orientation, unsigned width, unsigned height) = 0;
    /// Turns every rectangle from the current one on upside down in a raster of `height` rows.
    virtual void standardTransform(unsigned height) = 0;
    virtual void debug() = 0;
    virtual ~ILGRectIterator() = default;
};

class StdLGRectIterator final : public ILGRectIterator {
public:
    StdLGRectIterator(StdLGRect* list, PrinterFamily::PrinterFamilyName family);
    ~StdLGRectIterator() override;

    bool init() override;
    bool isUncompleted() override;
    GRect* getRect() override;
    void next() override;
    void orientationTransform(tavprn::type::CardOrientation orientation, unsigned width, unsigned height) override;
    void standardTransform(unsigned height) override;
    void debug() override;

private:
    GrectListNode* _current;
    unsigned char _savedBlackLevel;
    PrinterFamily::PrinterFamilyName _family;
};

/// One rectangle covering a whole raster.
class TrivialLGRectIterator final : public ILGRectIterator {
public:
    /// The rectangle (0, width) × (0, height), negative sizes taken as 0, band -1.
    TrivialLGRectIterator(int width, int height);
    ~TrivialLGRectIterator() override;

    bool init() override;
    bool isUncompleted() override { return _uncompleted; }
    GRect* getRect() override { return _uncompleted ? &_rect : nullptr; }
    void next() override { _uncompleted = false; }
    void orientationTransform(tavprn::type::CardOrientation, unsigned, unsigned) override {}
    void standardTransform(unsigned) override {}
    void debug() override;

private:
    GRect _rect;
    bool _uncompleted = true;
};

} // namespace tavprn::processor::raw::graphic::rectangle
