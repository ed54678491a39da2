/*
 * Implements the invariant processors, each of which watches the ink of every pixel of a panel and
 * finally writes a short escape-framed record: ink coverage for Pida, the printed x extent for
 * Psp, and the x and y extent for Pspolc. Processors are linked head to tail and each owns its
 * successor. A pixel or column given to the head runs down the unbroken run of composite
 * processors through their `update` or `updateColumn`, and a successor of another kind receives
 * the pixel itself. The caller resets the counters, feeds every pixel, then asks the head for the
 * text, which joins each processor's own text in chain order.
 */
#include "rasterprocessor/goperation/invariant/InvariantProcessors.h"

#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/option/TavGdiOptions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tavprn::processor::raw::goperation::invariant {

using tavprn::log::addr;
using tavprn::log::InternalLog;
using Values = option::TavGdiOptions;

namespace {

constexpr int kCustom = Values::Custom;
constexpr int kAuto = Values::Auto;

// Formats into a processor's own text; null when the text would not fit.
template <typename... Args>
const char* ownFormat(char (&text)[GenericCompositeInvariantProcessor::kOwnText], const char* format, Args... args)
{
    // snprintf returns the length it wanted; a negative result or one that reaches the buffer size
    // means the text was cut, and the null this returns then makes the whole chain text null.
    const int n = std::snprintf(text, sizeof text, format, args...);
    return n >= 0 && n < static_cast<int>(sizeof text) ? text : nullptr;
}

// Widens [min, max] to v; after the first pixels it rarely moves, so the
// members are written only when it does.
inline void extend(int& min, int& max, int v)
{
    if (v < min)
        min = v;
    if (v > max)
        max = v;
}

const char* emptyText(char (&text)[GenericCompositeInvariantProcessor::kOwnText])
{
    text[0] = '\0';
    return text;
}

} // namespace

// --- chain ------------------------------------------------------------------

GenericCompositeInvariantProcessor::GenericCompositeInvariantProcessor(IGDInvariantProcessor* next)
    : _next(next), _nextComposite(dynamic_cast<GenericCompositeInvariantProcessor*>(next))
{
}

GenericCompositeInvariantProcessor::~GenericCompositeInvariantProcessor()
{
    if (_next != nullptr) {
        InternalLog::print(log::Trace,
                           L"[RAWPROCESSOR] [GenericCompositeInvariantProcessor::~GenericCompositeInvariantProcessor] "
                           L"[MEM] [IGDInvariantProcessor FREE - \tPTR: %lx]",
                           addr(_next));
        // Each processor deletes its successor, so deleting the head frees the whole chain through
        // the nested destructors.
        delete _next;
    }
}

void GenericCompositeInvariantProcessor::updateInvariantByPixel(int x, int y, graphic::pixel::IPixel* pixel)
{
    if (pixel == nullptr)
        return;
    // The ink is read from the pixel once and shared by the whole composite run, which is walked
    // through the cached `_nextComposite` links instead of by recursion.
    const Ink ink{pixel->getY(), pixel->getM(), pixel->getC()};
    GenericCompositeInvariantProcessor* p = this;
    for (;;) {
        p->update(x, y, ink);
        if (p->_nextComposite == nullptr)
            break;
        p = p->_nextComposite;
    }
    if (p->_next != nullptr) // a processor of another kind goes on with the pixel itself
        p->_next->updateInvariantByPixel(x, y, pixel);
}

// Columns are taken only when the composite run reaches the end of the chain, because the column
// walk below hands nothing to a processor of another kind.
bool GenericCompositeInvariantProcessor::takesColumns() const
{
    const GenericCompositeInvariantProcessor* p = this;
    while (p->_nextComposite != nullptr)
        p = p->_nextComposite;
    return p->_next == nullptr;
}

bool GenericCompositeInvariantProcessor::updateInvariantByColumn(int x, int y0, int count, const unsigned char* yInk,
                                                                 const unsigned char* mInk, const unsigned char* cInk)
{
    // False tells the caller that nothing was consumed, so it must feed these pixels one by one.
    if (!takesColumns())
        return false;
    for (GenericCompositeInvariantProcessor* p = this; p != nullptr; p = p->_nextComposite)
        p->updateColumn(x, y0, count, yInk, mInk, cInk);
    return true;
}

void GenericCompositeInvariantProcessor::updateColumn(int x, int y0, int count, const unsigned char* yInk,
                                                      const unsigned char* mInk, const unsigned char* cInk)
{
    // The default replays the column as pixels at y0, y0+1, ..., y0+count-1, so a processor
    // without its own column path gets the same result as on the pixel path.
    for (int k = 0; k < count; ++k)
        update(x, y0 + k, Ink{yInk[k], mInk[k], cInk[k]});
}

void GenericCompositeInvariantProcessor::resetCounters()
{
    reset();
    if (_next != nullptr)
        _next->resetCounters();
}

const char* GenericCompositeInvariantProcessor::getInvariant()
{
    const char* own = ownText();
    // A null own text makes the whole result null, and the last processor returns its own buffer
    // directly without copying.
    if (own == nullptr || _next == nullptr)
        return own;
    const char* rest = _next->getInvariant();
    if (rest == nullptr)
        return nullptr;
    const std::size_t ownLength = std::strlen(own);
    const std::size_t restLength = std::strlen(rest);
    // The >= leaves room for the terminator: with a buffer of 10, own and rest texts of 4 and 5
    // characters fit (9 plus the terminator), while 4 and 6 do not.
    if (ownLength + restLength >= kChainText)
        return nullptr;
    std::memmove(_chainText, own, ownLength);
    std::memmove(_chainText + ownLength, rest, restLength + 1);
    return _chainText;
}

// --- Pida -------------------------------------------------------------------

GdInvariantPIDAProcessor::GdInvariantPIDAProcessor(IGDInvariantProcessor* next, uint32_t area)
    : GenericCompositeInvariantProcessor(next), _area(area)
{
    // Each pixel's contribution is looked up instead of divided: ink 255 over an area of 1000 adds
    // 0.255, so each sum ends as the panel's mean ink of that colour. An area of 0 makes every
    // share 0.0 rather than dividing by zero.
    for (int ink = 0; ink < 256; ++ink)
        _share[ink] = area != 0 ? ink / static_cast<double>(area) : 0.0;
    InternalLog::print(log::Debug, L"[GdInvariantPIDAProcessor::GdInvariantPIDAProcessor] [w:%d area:%lu]", _w,
                       static_cast<unsigned long>(_area));
}

void GdInvariantPIDAProcessor::update(int, int, Ink ink)
{
    // Every pixel counts toward the total; a pixel not printed over `_w` counts as blank and adds
    // nothing to the sums.
    ++_npt;
    if (ink.printedOver(_w)) {
        _sumY += _share[ink.y];
        _sumM += _share[ink.m];
        _sumC += _share[ink.c];
    } else {
        ++_npb;
    }
}

void GdInvariantPIDAProcessor::updateColumn(int x, int y0, int count, const unsigned char* yInk,
                                            const unsigned char* mInk, const unsigned char* cInk)
{
    // The blank test below is used only when `_w` is 0; any other `_w` replays the column through
    // `update` one pixel at a time.
    if (_w != 0) {
        GenericCompositeInvariantProcessor::updateColumn(x, y0, count, yInk, mInk, cInk);
        return;
    }
    // A blank pixel adds the share of ink 0, which is 0.0: the sums are those
    // of the pixel path, added in the same order.
    uint32_t blank = 0;
    // The sums are carried in locals and stored once per column; `blank` adds 1 for each pixel
    // whose three inks are all 0.
    double sumY = _sumY, sumM = _sumM, sumC = _sumC;
    for (int k = 0; k < count; ++k) {
        sumY += _share[yInk[k]];
        sumM += _share[mInk[k]];
        sumC += _share[cInk[k]];
        blank += (yInk[k] | mInk[k] | cInk[k]) == 0;
    }
    _sumY = sumY;
    _sumM = sumM;
    _sumC = sumC;
    _npb += blank;
    _npt += static_cast<uint32_t>(count);
}

void GdInvariantPIDAProcessor::reset()
{
    _npb = 0;
    _sumY = _sumM = _sumC = 0;
    _npt = 0;
}

const char* GdInvariantPIDAProcessor::ownText()
{
    // With no pixel seen nothing was printed: the whole panel is blank.
    const double pcpb = _npt != 0 ? static_cast<double>(_npb) / _npt * 100 : 100.0;
    InternalLog::print(log::Debug, L"[GdInvariantPIDAProcessor::getInvariant] [Pida - PcPB:%.0lf ; Y:%.0lf ; M:%.0lf ; C:%.0lf]",
                       pcpb, _sumY, _sumM, _sumC);
    InternalLog::print(log::Debug, L"[GdInvariantPIDAProcessor::getInvariant] [Pida - NPB:%lu ; NPT:%lu]",
                       static_cast<unsigned long>(_npb), static_cast<unsigned long>(_npt));
    // PcPB is the blank share in percent, e.g. 30 blank pixels of 200 give 15. All four values are
    // rounded to whole numbers, and a text too long for the own buffer yields null.
    return ownFormat(_ownText, "\x1bPida;%.0lf;%.0lf;%.0lf;%.0lf\r", pcpb, _sumY, _sumM, _sumC);
}

// --- Psp --------------------------------------------------------------------

GdInvariantPspProcessor::GdInvariantPspProcessor(IGDInvariantProcessor* next, int k, uint32_t mediaWidth, int mode,
                                                 int xs, int xe, const char* startName, const char* endName)
    : GenericCompositeInvariantProcessor(next), _k(k), _minX(static_cast<int>(mediaWidth)), _mode(mode), _xs(xs),
      _xe(xe), _endLimitX(int64_t{mediaWidth} - xe), _startName(startName != nullptr ? startName : ""),
      _endName(endName), _tracking(mode != kCustom)
{
    InternalLog::print(log::Debug,
                       L"[RAWPROCESSOR] [GdInvariantPspProcessor::GdInvariantPspProcessor] [k:%d w:%d pspxs:%d pspxe:%d "
                       L"mediaW:%lu endLimitShitfX:%ld]",
                       _k, _w, _xs, _xe, static_cast<unsigned long>(mediaWidth), static_cast<long>(_endLimitX));
}

void GdInvariantPspProcessor::update(int x, int, Ink ink)
{
    // Only printed pixels inside the x window [_xs, width - _xe) move the extent, e.g. with width
    // 5000 and _xe 100, x 4900 is outside. In Custom mode `_tracking` is false and nothing is
    // recorded.
    if (_tracking && ink.printedOver(_w) && x >= _xs && x < _endLimitX)
        extend(_minX, _maxX, x);
}

namespace {

// The first printed pixel of a column from the front or the back, or -1.
int firstPrinted(int count, const unsigned char* y, const unsigned char* m, const unsigned char* c, int w, bool back)
{
    for (int i = 0; i < count; ++i) {
        const int k = back ? count - 1 - i : i;
        // The three inks are summed as int, so 255 + 255 + 255 cannot wrap; a pixel counts as
        // printed when the sum exceeds 3 * w, that is, when its mean ink is above w.
        if (int(y[k]) + m[k] + c[k] > 3 * w)
            return k;
    }
    return -1;
}

} // namespace

void GdInvariantPspProcessor::updateColumn(int x, int, int count, const unsigned char* yInk, const unsigned char* mInk,
                                           const unsigned char* cInk)
{
    // The whole column extends the x range when any of its pixels passes the test; its y values
    // play no part in this processor.
    if (_tracking && x >= _xs && x < _endLimitX && firstPrinted(count, yInk, mInk, cInk, _w, false) >= 0)
        extend(_minX, _maxX, x);
}

const char* GdInvariantPspProcessor::ownText()
{
    // When `_maxX` is -1, no pixel widened the range (the first one sets both ends), so the end
    // reports `_minX`, which is then still the media width set at construction.
    const int xs = _mode == kCustom ? _xs : _minX;
    const int xe = _mode == kCustom ? _xe : (_maxX == -1 ? _minX : _maxX);
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [GdInvariantPspProcessor::getInvariant] [%hs - Mgt : %d - Value : xs:%ld]",
                       _startName, _mode, static_cast<long>(xs));
    if (_endName != nullptr)
        InternalLog::print(log::Debug,
                           L"[RAWPROCESSOR] [GdInvariantPspProcessor::getInvariant] [%hs - Mgt : %d - Value : xe:%ld]",
                           _endName, _mode, static_cast<long>(xe));
    // The values are logged whatever the mode. Any mode other than Custom or Auto contributes an
    // empty text, which still lets the chain text go on.
    if (_mode != kCustom && _mode != kAuto)
        return emptyText(_ownText);
    if (_endName == nullptr)
        return ownFormat(_ownText, "\x1b%s;%d\r", _startName, xs);
    return ownFormat(_ownText, "\x1b%s;%d\r\x1b%s;%d\r", _startName, xs, _endName, xe);
}

// --- Pspolc -----------------------------------------------------------------

GdInvariantPspOverlayProcessor::GdInvariantPspOverlayProcessor(IGDInvariantProcessor* next, int k, uint32_t mediaWidth,
                                                               uint32_t mediaHeight, int mode, int xs, int xe, int ys,
                                                               int ye)
    : GenericCompositeInvariantProcessor(next), _k(k), _minX(static_cast<int>(mediaWidth)),
      _minY(static_cast<int>(mediaHeight)), _mode(mode), _xs(xs), _xe(xe), _ys(ys), _ye(ye),
      _endLimitX(int64_t{mediaWidth} - xe), _endLimitY(int64_t{mediaHeight} - ye), _tracking(mode != kCustom)
{
    InternalLog::print(log::Debug,
                       L"[RAWPROCESSOR] [GdInvariantPspOverlayProcessor::GdInvariantPspOverlayProcessor] [k:%d w:%d "
                       L"pspxs:%d pspxe:%d pspys:%d pspye:%d mediaW:%lu mediaH:%lu endLimitShitfX:%ld endLimitShitfY:%ld]",
                       _k, _w, _xs, _xe, _ys, _ye, static_cast<unsigned long>(mediaWidth),
                       static_cast<unsigned long>(mediaHeight), static_cast<long>(_endLimitX),
                       static_cast<long>(_endLimitY));
}

void GdInvariantPspOverlayProcessor::update(int x, int y, Ink ink)
{
    if (!_tracking || !ink.printedOver(_w))
        return;
    // The x and y windows are tested separately, so a printed pixel outside the y window can still
    // widen the x range.
    if (x >= _xs && x < _endLimitX)
        extend(_minX, _maxX, x);
    if (y >= _ys && y < _endLimitY)
        extend(_minY, _maxY, y);
}

void GdInvariantPspOverlayProcessor::updateColumn(int x, int y0, int count, const unsigned char* yInk,
                                                  const unsigned char* mInk, const unsigned char* cInk)
{
    if (!_tracking)
        return;
    const int first = firstPrinted(count, yInk, mInk, cInk, _w, false);
    if (first < 0)
        return;
    if (x >= _xs && x < _endLimitX)
        extend(_minX, _maxX, x);
    // The y window cut to the column: the first and last printed y inside it.
    const int64_t from = std::max<int64_t>(_ys, y0), to = std::min<int64_t>(_endLimitY, int64_t{y0} + count);
    // Example: a column with y0 0 and 100 pixels, _ys 10 and _endLimitY 90 gives from 10 and to
    // 90; an empty window ends the column here.
    if (from >= to)
        return;
    const int offset = static_cast<int>(from - y0), length = static_cast<int>(to - from);
    // `low` and `high` index the cut range, so the y values are `from` plus them. Only the first
    // and last printed pixels matter, since extend keeps just the minimum and maximum.
    const int low = firstPrinted(length, yInk + offset, mInk + offset, cInk + offset, _w, false);
    if (low < 0)
        return;
    const int high = firstPrinted(length, yInk + offset, mInk + offset, cInk + offset, _w, true);
    extend(_minY, _maxY, static_cast<int>(from) + low);
    extend(_minY, _maxY, static_cast<int>(from) + high);
}

const char* GdInvariantPspOverlayProcessor::ownText()
{
    const bool custom = _mode == kCustom;
    const int xs = custom ? _xs : _minX;
    // As in Psp, -1 in `_maxX` or `_maxY` marks an axis that no pixel widened, and its end then
    // repeats its start.
    const int xe = custom ? _xe : (_maxX == -1 ? _minX : _maxX);
    const int ys = custom ? _ys : _minY;
    const int ye = custom ? _ye : (_maxY == -1 ? _minY : _maxY);
    InternalLog::print(log::Debug,
                       L"[RAWPROCESSOR] [GdInvariantPspOverlayProcessor::getInvariant] [Pspolc - Mgt : %d - Value : "
                       L"xs:%ld xe:%ld ys:%ld ye:%ld]",
                       _mode, static_cast<long>(xs), static_cast<long>(xe), static_cast<long>(ys), static_cast<long>(ye));
    if (_mode != kCustom && _mode != kAuto)
        return emptyText(_ownText);
    // At most 4 x 24 characters: the cut to the own text's size never bites.
    std::snprintf(_ownText, sizeof _ownText, "\x1bPspolc;x;s;%d\r\x1bPspolc;x;e;%d\r\x1bPspolc;y;s;%d\r\x1bPspolc;y;e;%d\r",
                  xs, xe, ys, ye);
    return _ownText;
}

} // namespace tavprn::processor::raw::goperation::invariant
