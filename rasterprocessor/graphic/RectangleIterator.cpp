/*
 * Implements the two rectangle iterators. The standard one walks a face's list from its head and
 * sets the shared BlackLevel to each rectangle's own as getRect hands it out. Once isUncompleted
 * finds the end, it restores the level saved at init. The trivial one yields its single
 * whole-raster rectangle once and never touches BlackLevel. The transforms rewrite the remaining
 * rectangles of the list itself, so they take effect only for rectangles the walk has not yet
 * passed.
 */
#include "rasterprocessor/graphic/RectangleIterator.h"

#include "rasterprocessor/graphic/Pixel.h"
#include "rasterprocessor/log/InternalLog.h"

#include <algorithm>
#include <cstdint>

namespace tavprn::processor::raw::graphic::rectangle {

using pixel::IPixel;
using tavprn::log::addr;
using tavprn::log::InternalLog;

namespace {

// Coordinates are computed signed: a rectangle touching the far edge of the
// raster maps to -1 before it is limited, instead of wrapping to a huge value
// that would empty it.
uint32_t limit(int64_t value, int64_t last)
{
    // Clamps into [0, last]. With last 799, -1 gives 0 and 900 gives 799; a negative last, from an
    // empty raster, gives 0.
    return static_cast<uint32_t>(std::max<int64_t>(0, std::min(value, last)));
}

void logRect(const wchar_t* format, const GRect& r)
{
    InternalLog::print(log::Debug, format, long(r.left), long(r.top), long(r.right), long(r.bottom),
                       unsigned(r.blackLevel), int(r.bandId));
}

} // namespace

StdLGRectIterator::StdLGRectIterator(StdLGRect* list, PrinterFamily::PrinterFamilyName family)
    : _current(list != nullptr ? list->head() : nullptr), _savedBlackLevel(IPixel::BlackLevel), _family(family)
{
    log::lifeLine(L"StdLGRectIterator", this, true);
}

StdLGRectIterator::~StdLGRectIterator()
{
    log::lifeLine(L"StdLGRectIterator", this, false);
}

bool StdLGRectIterator::init()
{
    debug();
    // The level is read again here, so the level restored at the end is the one current at init,
    // not at construction.
    _savedBlackLevel = IPixel::BlackLevel;
    return true;
}

bool StdLGRectIterator::isUncompleted()
{
    if (_current != nullptr)
        return true;
    // The level is restored only when the walk is asked past its end; a caller that stops early
    // leaves the last rectangle's level in force.
    IPixel::setBlackLevel(_savedBlackLevel);
    return false;
}

GRect* StdLGRectIterator::getRect()
{
    if (_current == nullptr || _current->rect == nullptr)
        return nullptr;
    const GRect& rect = *_current->rect;
    // A rectangle level of 0 means the job's own level, the one saved at init.
    IPixel::setBlackLevel(rect.blackLevel != 0 ? rect.blackLevel : _savedBlackLevel);
    logRect(L"[RAWPROCESSOR] [StdLGRectIterator::getRect] [RECT(%ld, %ld, %ld, %ld), BlackLevel(%u), Band ID (%d)]",
            rect);
    return _current->rect;
}

void StdLGRectIterator::next()
{
    if (_current != nullptr)
        _current = _current->next;
}

void StdLGRectIterator::orientationTransform(tavprn::type::CardOrientation orientation, unsigned width,
                                             unsigned height)
{
    const int64_t w = width;
    const int64_t h = height;
    const int64_t w1 = w - 1;
    const int64_t h1 = h - 1;
    // Portrait and Portrait180 swap a rectangle's rows and columns. For a non-Kel family,
    // Landscape with height 600 maps rows 10..50 to 549..589. Kel keeps them at 10..50, because
    // its second row flip undoes the first.
    const bool turned = orientation == tavprn::type::Portrait || orientation == tavprn::type::Portrait180;
    const bool second = _family == PrinterFamily::Kel;
    // Starts at the current node, so rectangles already passed stay as they were.
    for (GrectListNode* node = _current; node != nullptr; node = node->next) {
        if (node->rect == nullptr)
            continue;
        GRect& r = *node->rect;
        const int64_t l = r.left, rt = r.right, t = r.top, b = r.bottom;
        int64_t a, b2, c, d;
        switch (orientation) {
        case tavprn::type::Landscape:
            a = h1 - t, b2 = h1 - b, c = l, d = rt;
            break;
        case tavprn::type::Landscape180:
            a = t, b2 = b, c = w1 - l, d = w1 - rt;
            break;
        case tavprn::type::Portrait:
            a = h1 - l, b2 = h1 - rt, c = w1 - t, d = w1 - b;
            break;
        default:
            a = l, b2 = rt, c = t, d = b;
            break;
        }
        // The corners (c, a) and (d, b2) through the family's projections.
        auto column = [&](int64_t x) { return turned ? w - x - 1 : x; };
        auto row = [&](int64_t y) { return turned != second ? h - y - 1 : y; };
        const int64_t x1 = column(c), x2 = column(d), y1 = row(a), y2 = row(b2);
        // A flip reverses each pair of sides, so min and max put the left and top sides back in
        // front before limiting.
        r.left = limit(std::min(x1, x2), w1);
        r.right = limit(std::max(x1, x2), w1);
        r.top = limit(std::min(y1, y2), h1);
        r.bottom = limit(std::max(y1, y2), h1);
    }
    debug();
}

void StdLGRectIterator::standardTransform(unsigned height)
{
    // Flips rows only. With height 600, rows 10..50 become 549..589, and top and bottom trade
    // places so that top stays the smaller. A height of 0 gives h1 = -1, which limits every row to
    // 0.
    const int64_t h1 = int64_t(height) - 1;
    for (GrectListNode* node = _current; node != nullptr; node = node->next) {
        if (node->rect == nullptr)
            continue;
        GRect& r = *node->rect;
        const int64_t top = h1 - r.bottom;
        const int64_t bottom = h1 - r.top;
        r.top = limit(top, std::max<int64_t>(h1, 0));
        r.bottom = limit(bottom, std::max<int64_t>(h1, 0));
    }
}

void StdLGRectIterator::debug()
{
    // The log starts at the current node, so after a partial walk it shows only what remains.
    if (_current == nullptr) {
        InternalLog::print(log::Debug, L"[RAWPROCESSOR] [StdLGRectIterator::debug] [Rect list (NULL)]");
        return;
    }
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [StdLGRectIterator::debug] [Rect list (%lx)]", addr(_current));
    for (const GrectListNode* node = _current; node != nullptr; node = node->next)
        if (node->rect != nullptr)
            logRect(L"[RAWPROCESSOR] [StdLGRectIterator::debug] [RECT(%ld, %ld, %ld, %ld), BlackLevel(%u), Band ID (%d)]",
                    *node->rect);
}

TrivialLGRectIterator::TrivialLGRectIterator(int width, int height)
    : _rect(0, static_cast<uint32_t>(std::max(width, 0)), 0, static_cast<uint32_t>(std::max(height, 0)), 0, -1)
{
    log::lifeLine(L"TrivialLGRectIterator", this, true);
}

TrivialLGRectIterator::~TrivialLGRectIterator()
{
    log::lifeLine(L"TrivialLGRectIterator", this, false);
}

bool TrivialLGRectIterator::init()
{
    debug();
    return true;
}

void TrivialLGRectIterator::debug()
{
    InternalLog::print(log::Debug,
                       L"[RAWPROCESSOR] [TrivialLGRectIterator::debug] [Trivial Rect list - RECT(%ld, %ld, %ld, %ld)]",
                       long(_rect.left), long(_rect.top), long(_rect.right), long(_rect.bottom));
}

} // namespace tavprn::processor::raw::graphic::rectangle
