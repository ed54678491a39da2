// The raster processor's allocator: every buffer that changes owners inside
// the processor (bundles, aggregator entries, rasters, output blocks) comes
// from `alloc` and goes back through `dealloc`, so that one side never frees
// what the other allocated with something else.
//
// It also keeps the bytes it has handed out (live and high-water mark, from
// the C library's usable sizes) for benchmarks and tests, and has a failure
// hook for tests: `failFrom(n)` makes the n-th allocation from now fail (0 is
// the next one), alone or with every later one, as if memory had run out.
// `realloc` counts as an allocation. All of it is process-wide and atomic.
#pragma once

#include <cstddef>

namespace tavprn::alloc {

class Allocator {
public:
    Allocator() = delete;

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

    /// Test hook: allocation number `n` from now fails (0 the next one), and
    /// with `everyLater` every allocation after it too; a negative `n` fails none.
    static void failFrom(long n, bool everyLater = false);
    /// Allocations attempted since the hook was last set.
    static long attemptsSinceHook();
};

} // namespace tavprn::alloc
