// Debug tracking of chosen pixels through the raster operations and image
// processors: each tracked (x, y) pair is read from a panel device or a data
// manager and logged with its inks and its dark and black tests. Nothing in
// the library adds pixels by itself, so tracking normally logs one line. The
// list is process-wide and unguarded, like the other state of a job (jobs are
// serialised by the job processor).
#pragma once

#include "rasterprocessor/graphic/Pixel.h"
#include "rasterprocessor/log/InternalLog.h"

#include <type_traits>
#include <utility>
#include <vector>

namespace tavprn::processor::raw {
namespace workflow {
class IGDataSupervisor;
}
namespace datamanager {
class IGDataManager;
}
} // namespace tavprn::processor::raw

namespace tavprn::log {

class PixelTracker {
public:
    PixelTracker() = delete;

    using IPixel = processor::raw::graphic::pixel::IPixel;
    /// Reads the pixel (x, y) of `source` into `pixel`.
    using PixelReader = void (*)(void* source, int x, int y, IPixel* pixel);

    static void addTrackedPixel(int x, int y);
    static void clearTrackedPixels();
    static std::vector<std::pair<int, int>> trackedPixels();

    /// Logs the tracked pixels of a panel device ("with IGDataSupervisor") or
    /// of a data manager ("with IGDataManager"): pass the interface pointer
    /// itself; its three-argument `getPixel(x, y, IPixel*)` reads each pixel.
    template <typename Source>
        requires std::is_same_v<Source, processor::raw::workflow::IGDataSupervisor> ||
                 std::is_same_v<Source, processor::raw::datamanager::IGDataManager>
    static void trackPixels(Source* source, const wchar_t* label)
    {
        constexpr bool device = std::is_same_v<Source, processor::raw::workflow::IGDataSupervisor>;
        trackPixels(device ? L"IGDataSupervisor" : L"IGDataManager", source,
                    [](void* s, int x, int y, IPixel* pixel) { static_cast<Source*>(s)->getPixel(x, y, pixel); },
                    label);
    }

    /// The same for any source: `kind` names it in the first line.
    static void trackPixels(const wchar_t* kind, void* source, PixelReader read, const wchar_t* label);

    /// "[RAWPROCESSOR] [PixelTracker] [label] pixel (x=.., y=..) ==> Y=.., M=.., C=.., Dark=.., Black=.."
    static void trackSinglePixel(int x, int y, IPixel& pixel, const wchar_t* label);
};

} // namespace tavprn::log
