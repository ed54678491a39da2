/*
 * Holds the process-wide pixel levels with their starting values and the setters that store a new
 * level; the black and dark setters also log it. The pixel constructors and destructors only
 * record each object's life in the log.
 */
#include "rasterprocessor/graphic/Pixel.h"

#include "rasterprocessor/log/InternalLog.h"

namespace tavprn::processor::raw::graphic::pixel {

using tavprn::log::InternalLog;

std::atomic<unsigned char> IPixel::Threshold{126};
std::atomic<unsigned char> IPixel::DarkLevel{200};
std::atomic<unsigned char> IPixel::BlackLevel{253};

void IPixel::setThreshold(unsigned char level)
{
    // Plain assignment to an atomic is a sequentially consistent store. The pixel tests read the
    // levels with relaxed loads, so a level change is not ordered with other memory.
    Threshold = level;
}

void IPixel::setBlackLevel(unsigned char level)
{
    BlackLevel = level;
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [IPixel::setBlackLevel] [BlackLevel - %u]", unsigned(level));
}

void IPixel::setDarkLevel(unsigned char level)
{
    DarkLevel = level;
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [IPixel::setDarkLevel] [DarkLevel - %u]", unsigned(level));
}

ColorPixel::ColorPixel(unsigned char y, unsigned char m, unsigned char c) : _y(y), _m(m), _c(c)
{
    log::lifeLine(L"ColorPixel", this, true);
}

ColorPixel::~ColorPixel()
{
    log::lifeLine(L"ColorPixel", this, false);
}

// The enum value is 0 or 1, and it is stored as it is, so the pixel starts white or black.
MonochromePixel::MonochromePixel(PixelColor::PixelColorType type) : _value(static_cast<unsigned char>(type))
{
    log::lifeLine(L"MonochromePixel", this, true);
}

MonochromePixel::~MonochromePixel()
{
    log::lifeLine(L"MonochromePixel", this, false);
}

} // namespace tavprn::processor::raw::graphic::pixel
