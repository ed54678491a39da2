// The colour transforms of the process, built once: making a transform from
// sRGB into a printer profile costs Little CMS more than converting a whole
// face with it, and every face of every job with the same profile asks for the
// same one.
//
// A transform is kept by what makes it: the output profile's bytes (compared
// whole, not by a name or a hash), the rendering intent and the input and
// output pixel formats; the input profile is always Little CMS's built-in
// sRGB. At most `kCapacity` transforms are kept; the least recently used one
// goes first. The transforms are built with cmsFLAGS_NOCACHE, so that several
// threads may convert with one at the same time (Little CMS then keeps no
// per-transform state of the last pixel), and a holder keeps its transform
// alive even after the cache let it go. The cache itself is never destroyed,
// so that jobs still running on other threads while the process exits find
// it whole: what it keeps goes with the process.
//
// A profile Little CMS cannot read, or no transform into it, is not kept: the
// next request tries again. Nor is a transform built while memory ran out,
// which Little CMS may have made without its optimised tables (other bytes):
// the caller gets none. When memory runs out for keeping a transform, the
// caller still gets one, built for its own use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tavprn::processor::raw::gprocessor {

class ColorTransformCache {
public:
    ColorTransformCache() = delete;

    static constexpr std::size_t kCapacity = 8;

    enum class Refusal {
        None,
        Profiles,  ///< the output profile (or the built-in sRGB one) could not be opened
        Transform, ///< Little CMS built no transform between them
        Memory,    ///< memory ran out while it was built
    };

    /// A Little CMS transform (cmsHTRANSFORM) shared by its holders.
    using Transform = std::shared_ptr<void>;

    /// The transform from sRGB into the `size` bytes of `profile` with
    /// `intent`, `inputFormat` and `outputFormat` (Little CMS values), kept or
    /// built now; null with the reason in `refusal` when Little CMS refuses.
    /// Throws std::bad_alloc only when no transform can be had at all.
    static Transform get(const unsigned char* profile, unsigned size, uint32_t intent, uint32_t inputFormat,
                         uint32_t outputFormat, Refusal* refusal);

    /// Drops every kept transform (those held elsewhere stay valid).
    static void clear();
    /// Transforms kept now.
    static std::size_t size();
    /// Transforms built since the process started, kept or not.
    static uint64_t builds();
};

} // namespace tavprn::processor::raw::gprocessor
