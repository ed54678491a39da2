/*
 * Turns a card size in 300-dpi dots and a resolution into pixel sizes and checks rasters against
 * them. setResolution stores the inputs and rounds each side up with dotsToPixels. It fills the
 * sizes only when withinCap accepts both sides; otherwise every size is 0, so isValid fails and
 * isCompatibleFormat rejects every raster.
 */
#include "rasterprocessor/graphic/MediaDefinition.h"

#include "rasterprocessor/log/InternalLog.h"

namespace tavprn::processor::raw::graphic {

using tavprn::log::addr;
using tavprn::log::InternalLog;

namespace {

uint64_t dotsToPixels(uint64_t dpi, uint64_t dots)
{
    // Rounds up: 400 dpi over 1013 dots gives (405200 + 299) / 300 = 1351, where the exact value
    // is 1350.67.
    return (dpi * dots + 299) / 300;
}

} // namespace

bool MediaDefinition::withinCap(uint64_t width, uint64_t height)
{
    // Each side is below 2^28 before the product is formed, so nothing wraps.
    return width != 0 && height != 0 && width <= kMaxColorLength && height <= kMaxColorLength &&
           3 * width * height <= kMaxColorLength;
}

void MediaDefinition::setResolution(uint32_t x, uint32_t y, uint32_t crWidth, uint32_t crHeight)
{
    InternalLog::print(log::Debug,
                       L"[RAWPROCESSOR] [MediaDefinition::setResolution] [ptr:%lx, dpiX:%lu, dpiY:%lu, CRWidth:%lu, CRHeight:%lu]",
                       addr(this), static_cast<unsigned long>(x), static_cast<unsigned long>(y),
                       static_cast<unsigned long>(crWidth), static_cast<unsigned long>(crHeight));
    dpiX = x;
    dpiY = y;
    CRWidth = crWidth;
    CRHeight = crHeight;
    const uint64_t width = dotsToPixels(x, crWidth);
    const uint64_t height = dotsToPixels(y, crHeight);
    if (withinCap(width, height)) {
        Width = static_cast<uint32_t>(width);
        Height = static_cast<uint32_t>(height);
    } else {
        // Zero sides also make length, colorLength and monoLength 0.
        Width = 0;
        Height = 0;
        InternalLog::print(log::Warning,
                           L"[RAWPROCESSOR] [MediaDefinition::setResolution] [WARNING - no media of %llu x %llu pixels]",
                           static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
    }
    // Fits 32 bits because withinCap limited three times this product to 2^28.
    length = Width * Height;
    colorLength = 3 * length;
    // Rounds down: 10 pixels give 1 byte.
    monoLength = length / 8;
    // Logs the computed sides, which differ from Width and Height when the cap rejected them.
    InternalLog::print(log::Debug,
                       L"[RAWPROCESSOR] [MediaDefinition::setResolution] [Length Computation from DPI - Width:%lu Height:%lu]",
                       static_cast<unsigned long>(width), static_cast<unsigned long>(height));
}

bool MediaDefinition::isCompatibleFormat(uint32_t width, uint32_t height) const
{
    // Either orientation matches, and an invalid media matches nothing.
    if (isValid() && ((width == Width && height == Height) || (width == Height && height == Width)))
        return true;
    InternalLog::print(log::Warning,
                       L"[RAWPROCESSOR] [MediaDefinition::isCompatibleFormat] [WARNING - return FALSE - Width:%lu Height:%lu]",
                       static_cast<unsigned long>(width), static_cast<unsigned long>(height));
    return false;
}

} // namespace tavprn::processor::raw::graphic
