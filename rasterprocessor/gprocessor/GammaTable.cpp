/*
 * Builds the calibration table at compile time from measured anchor rows, checks it with
 * static_assert, and implements GammaTable over three heap tables seeded from it. The apply
 * setters only store a clamped value and mark the tables dirty. Each lookup first calls transform,
 * which applies contrast, brightness and gamma, in that order, to all three tables once and then
 * clears the mark.
 */
#include "rasterprocessor/gprocessor/GammaTable.h"

#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/log/InternalLog.h"

#include <cmath>

namespace tavprn::processor::raw::gprocessor::gammatable {

using tavprn::alloc::Allocator;
using tavprn::log::InternalLog;

namespace {

struct Anchor {
    int row;
    unsigned char value[3];
};

// The calibration measured at these rows; the rows between are interpolated.
constexpr Anchor kAnchors[] = {
    {0, {58, 40, 30}},       {37, {58, 40, 30}},      {38, {60, 40, 30}},      {64, {89, 71, 45}},
    {128, {147, 131, 113}},  {192, {198, 184, 177}},  {249, {248, 233, 237}},  {250, {255, 235, 255}},
    {251, {255, 255, 255}},  {255, {255, 255, 255}},
};

struct Table {
    unsigned char rows[256][3];
};

constexpr Table interpolate()
{
    Table t{};
    for (std::size_t a = 0; a + 1 < std::size(kAnchors); ++a) {
        const Anchor& lo = kAnchors[a];
        const Anchor& hi = kAnchors[a + 1];
        const int span = hi.row - lo.row;
        for (int i = lo.row; i <= hi.row; ++i)
            for (int k = 0; k < 3; ++k) {
                const int rise = hi.value[k] - lo.value[k];
                // Each segment is linear, rounded half up. For column 0 between rows 38 (60) and
                // 64 (89), row 51 gets 60 + (2 x 29 x 13 + 26) / 52 = 75. A row shared by two
                // segments is written twice, both times with its anchor value.
                t.rows[i][k] = static_cast<unsigned char>(lo.value[k] + (2 * rise * (i - lo.row) + span) / (2 * span));
            }
    }
    return t;
}

constexpr Table kCalibration = interpolate();

constexpr bool nonDecreasing(const Table& t)
{
    for (int i = 1; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            if (t.rows[i][k] < t.rows[i - 1][k])
                return false;
    return true;
}
// If an anchor is changed so that a column falls, or a measured row is no longer reproduced, the
// build stops.
static_assert(nonDecreasing(kCalibration));
constexpr bool keepsAnchors(const Table& t)
{
    for (const Anchor& a : kAnchors)
        for (int k = 0; k < 3; ++k)
            if (t.rows[a.row][k] != a.value[k])
                return false;
    return true;
}
static_assert(keepsAnchors(kCalibration));

float limit(float x, float low, float high)
{
    // NaN compares false both ways, so it becomes low.
    return x > high ? high : (x > low ? x : low);
}

} // namespace

const unsigned char (&gammaArray1)[256][3] = kCalibration.rows;

GammaTable::GammaTable()
{
    log::lifeLine(L"GammaTable", this, true);
    // If the tables cannot be allocated, they stay invalid and every lookup returns the ink as
    // given.
    setTable(&gammaArray1[0][0], 256, 3);
}

GammaTable::~GammaTable()
{
    Allocator::dealloc(_y);
    Allocator::dealloc(_m);
    Allocator::dealloc(_c);
    log::lifeLine(L"GammaTable", this, false);
}

void GammaTable::setIdentityTable()
{
    // Only missing tables are allocated, so existing ones are reused. One failed allocation leaves
    // isValid false while the others are still filled.
    for (unsigned char** table : {&_y, &_m, &_c}) {
        if (*table == nullptr)
            *table = Allocator::alloc(256);
        if (*table != nullptr)
            for (int i = 0; i < 256; ++i)
                (*table)[i] = static_cast<unsigned char>(i);
    }
}

void GammaTable::setTable(const unsigned char* table, int rows, int columns)
{
    if (table == nullptr || rows != 256 || columns != 3) {
        InternalLog::print(log::Debug,
                           L"[RAWPROCESSOR] [GammaTable::setTable] [fail to set the gamma table (rowCount:%d columnCount:%d)]",
                           rows, columns);
        return;
    }
    setIdentityTable();
    if (isValid())
        for (int i = 0; i < 256; ++i) {
            _c[i] = table[3 * i];
            _m[i] = table[3 * i + 1];
            _y[i] = table[3 * i + 2];
        }
    else
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [GammaTable::setTable] [WARNING - no memory for the tables]");
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [GammaTable::setTable] [gamma table updated]");
    // A fold still pending from earlier apply calls is dropped, not applied to the new table.
    _dirty = false;
}

void GammaTable::applyContrast(float contrast)
{
    _contrast = limit(contrast, -50, 50);
    _dirty = true;
}

void GammaTable::applyBrightness(float brightness)
{
    _brightness = limit(brightness, -50, 50);
    _dirty = true;
}

void GammaTable::applyGamma(float gamma)
{
    _gamma = limit(gamma, MIN_GAMMA_FACTOR, MAX_GAMMA_FACTOR);
    _dirty = true;
}

void GammaTable::transform()
{
    if (!_dirty)
        return;
    // The mark is cleared before the validity check, so without tables the fold is attempted only
    // once.
    _dirty = false;
    if (!isValid())
        return;
    unsigned char* const tables[3] = {_y, _m, _c};

    // Contrast: the half of a negative value in single precision, the rest in double.
    const float k = _contrast;
    // Example: k = 50 gives f = 1.5 squared = 2.25, so entry 200 becomes 290, clipped to 255. For
    // k = -50, half is -25, giving f = 0.5625.
    double f = k > 0 ? (static_cast<double>(k) + 100) / 100 : (static_cast<double>(0.5f * k) + 100) / 100;
    f = f * f;
    for (int i = 0; i < 256; ++i) {
        if (k < 0 && i >= 253)
            continue;
        for (unsigned char* t : tables)
            t[i] = static_cast<unsigned char>(clipByte(static_cast<int>(((t[i] / 255.0 - 0.5) * f + 0.5) * 255)));
    }

    // Brightness: twice the whole part when positive; a negative one spares the three lightest entries.
    const int whole = static_cast<int>(std::trunc(_brightness));
    for (int i = 0; i < 256; ++i) {
        // Example: brightness 12.7 adds 24 to every entry, while -12.7 subtracts 12 from entries
        // 0..252 only.
        const int d = _brightness > 0 ? 2 * whole : (i > 252 ? 0 : whole);
        for (unsigned char* t : tables)
            t[i] = static_cast<unsigned char>(clipByte(t[i] + d));
    }

    // Gamma.
    const double g = _gamma;
    for (int i = 0; i < 256; ++i)
        for (unsigned char* t : tables) {
            // Values are rounded half up. A value in 0..1 raised to any power in range stays in
            // 0..1, so only the upper cap is needed; with gamma 2.2, entry 128 becomes 56.
            const int v = static_cast<int>(std::pow(t[i] / 255.0, g) * 255 + 0.5);
            t[i] = static_cast<unsigned char>(v < 255 ? v : 255);
        }
}

void GammaTable::inkTables(unsigned char y[256], unsigned char m[256], unsigned char c[256])
{
    for (int ink = 0; ink < 256; ++ink) {
        // Each lookup reads its table from the far end. With the calibration alone, C ink 255
        // reads row 0 (58) and gives 197, while ink 0 gives 0.
        y[ink] = static_cast<unsigned char>(getNewY(ink));
        m[ink] = static_cast<unsigned char>(getNewM(ink));
        c[ink] = static_cast<unsigned char>(getNewC(ink));
    }
}

} // namespace tavprn::processor::raw::gprocessor::gammatable
