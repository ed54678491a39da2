/*
 * Keeps a process-wide list of (x, y) pairs and logs the listed pixels of a source through a
 * reader callback. trackPixels logs one line naming the source, then reads every pair into one
 * reused pixel and logs it through trackSinglePixel.
 */
#include "rasterprocessor/log/PixelTracker.h"

namespace tavprn::log {

namespace {

std::vector<std::pair<int, int>>& tracked()
{
    // Never destroyed: threads may still use it while the process exits.
    static auto& pixels = *new std::vector<std::pair<int, int>>();
    return pixels;
}

} // namespace

void PixelTracker::addTrackedPixel(int x, int y)
{
    try {
        tracked().emplace_back(x, y);
    } catch (...) {
        // Only a failed append, such as one out of memory, lands here: the pair is dropped and the
        // caller goes on.
        InternalLog::print(Warning, L"[RAWPROCESSOR] [PixelTracker::addTrackedPixel] [WARNING - not tracked]");
    }
}

void PixelTracker::clearTrackedPixels()
{
    tracked().clear();
}

std::vector<std::pair<int, int>> PixelTracker::trackedPixels()
{
    // Returns a copy, so the caller may keep it while the list changes.
    return tracked();
}

void PixelTracker::trackPixels(const wchar_t* kind, void* source, PixelReader read, const wchar_t* label)
{
    InternalLog::print(Debug, L"[RAWPROCESSOR] [PixelTracker::trackPixel] with %ls %ld", kind,
                       static_cast<long>(addr(source)));
    // The line naming the source is written even when there is nothing to read.
    if (source == nullptr || read == nullptr || tracked().empty())
        return;
    processor::raw::graphic::pixel::ColorPixel pixel;
    for (const auto& [x, y] : tracked()) {
        // The same pixel object is refilled for each pair.
        read(source, x, y, &pixel);
        trackSinglePixel(x, y, pixel, label);
    }
}

void PixelTracker::trackSinglePixel(int x, int y, IPixel& pixel, const wchar_t* label)
{
    InternalLog::print(Debug,
                       L"[RAWPROCESSOR] [PixelTracker] [%ls] pixel (x=%d, y=%d) ==> Y=%u, M=%u, C=%u, Dark=%d, Black=%d",
                       label != nullptr ? label : L"", x, y, unsigned(pixel.getY()), unsigned(pixel.getM()),
                       unsigned(pixel.getC()), int(pixel.isDark()), int(pixel.isBlack()));
}

} // namespace tavprn::log
