// The raster processor's allocator: every buffer that changes owners inside
// the processor (bundles, aggregator entries, rasters, output blocks) comes
// from `alloc` and goes back through `dealloc`, so that one side never frees
// what the other allocated with something else.
//
// It keeps large blocks between jobs. A job allocates its whole-face buffers
// afresh, and the C library maps such blocks anew and unmaps them at their
// free, so that every job would pay the first touch of all its pages again.
// While a user of the library holds a `KeptBlocks` (one per open handle), a
// block of at least `kKeepFrom` bytes given back is kept instead, up to
// `kKeptMax` bytes in all (the blocks kept longest go first), and an `alloc`
// takes the smallest kept block that holds it without being more than twice
// as large. When the last user goes, or the process ends, every kept
// block goes back to the C library. The kept blocks' record is never
// destroyed: a job that runs on another thread while the process exits finds
// it empty, never gone.
//
// It also keeps the bytes it has handed out (live and high-water mark, from
// the C library's usable sizes; a kept block counts as kept, not live) for
// benchmarks and tests, and has a failure hook for tests: `failFrom(n)` makes
// the n-th allocation from now fail (0 is the next one), alone or with every
// later one, as if memory had run out. `realloc` counts as an allocation. All
// of it is process-wide and thread-safe.
#pragma once

#include <cstddef>

namespace tavprn::alloc {

class Allocator {
public:
    Allocator() = delete;

    /// Blocks at least this large are kept between jobs.
    static constexpr std::size_t kKeepFrom = std::size_t{128} << 10;
    /// At most this many bytes are kept, in at most `kKeptBlocks` blocks.
    static constexpr std::size_t kKeptMax = std::size_t{96} << 20;
    static constexpr int kKeptBlocks = 64;

    static bool create();
    static void destroy(bool);

    /// `size` new bytes (uninitialised), or null (logged as a warning).
    static unsigned char* alloc(unsigned size);
    /// Releases a block of `alloc` or `realloc`; null is ignored.
    static void dealloc(unsigned char* block);
    /// The C library's realloc: null on failure, `block` then unchanged.
    static unsigned char* realloc(unsigned char* block, unsigned size);

    /// Bytes held now in blocks of this allocator, and the most held at once
    /// since the last `resetPeak`.
    static std::size_t liveBytes();
    static std::size_t peakBytes();
    static void resetPeak();
    /// Bytes kept now for later jobs.
    static std::size_t keptBytes();
    /// Gives every kept block back to the C library.
    static void releaseKept();

    /// Test hook: allocation number `n` from now fails (0 the next one), and
    /// with `everyLater` every allocation after it too; a negative `n` fails none.
    static void failFrom(long n, bool everyLater = false);
    /// Allocations attempted since the hook was last set.
    static long attemptsSinceHook();
};

/// Large blocks are kept between jobs while one of these lives; the last
/// one's end gives them back.
class KeptBlocks {
public:
    KeptBlocks();
    KeptBlocks(const KeptBlocks&) = delete;
    KeptBlocks& operator=(const KeptBlocks&) = delete;
    ~KeptBlocks();
};

} // namespace tavprn::alloc
