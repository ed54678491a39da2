// Sharpening of the three colour planes with an N x N kernel: a pixel becomes
// (c x P - sum of its N² - 1 neighbours) / (c - (N² - 1)), clipped to 0..255,
// where N and the centre weight c come from options 10 and 11 (5 x 5 with 49,
// 7 x 7 with 85, 9 x 9 with 200 by default). The outer N / 2 rows and columns
// of every side keep their values; a flat area keeps its value.
//
// Each plane is treated as rows of bytes as it is stored: Width rows of
// Height bytes (main family), or 1300 rows of 2048 bytes for the second
// family's 2048 x 1300 medium. Window sums come from column sums updated by
// one row per row and their running sums along the row, so a pixel costs the
// same whatever N. A plane is smoothed in place: the rows the window still
// needs once they are written are kept in a ring of N / 2 + 2 rows, which is
// all the scratch memory the three planes need. The arithmetic is in
// integers (and, for the usual divisors, one single-precision product per
// pixel), with the values of the rule's division in double precision.
//
// A centre weight equal to N² - 1 would divide by zero: the planes are then
// left unchanged (logged) and the chain goes on.
#pragma once

#include "rasterprocessor/gprocessor/DataProcessor.h"
#include "rasterprocessor/option/GDataOptions.h"

#include <cstdint>

namespace tavprn::processor::raw::gprocessor {

class StandardSmoothingProcessor final : public GenericCompositeProcessor {
public:
    StandardSmoothingProcessor(option::IGDataOptions* options, IGDataProcessor* next);
    ~StandardSmoothingProcessor() override;

    /// False, the chain stopped, without memory or medium or when the memory
    /// is not exactly three planes. Without scratch memory the planes stay as
    /// they are (logged) and the chain goes on.
    bool _process(IGDataManager* data, IGDataMemoryManager* memory, MediaDefinition* media) override;
    const char* getName() const override { return "StandardSmoothingProcessor"; }

    int getAlgorithm() const { return _algorithm; }
    int getKernelSize() const { return _size; }
    double getCentreWeight() const { return _centre; }

    /// Smooths one plane of `rows` x `length` bytes with centre weight
    /// `weight` in place: the inner pixels of `plane` get the values the rule
    /// computes from the plane as it was; nothing when the kernel sums to 0.
    /// `ring` holds ringRows(size) rows of `length` bytes, `work` 2 x
    /// `length` + 1 ints.
    static void smoothPlane(unsigned char* plane, unsigned rows, unsigned length, int size, int weight,
                            unsigned char* ring, int* work);
    /// The rows of the plane as it was that smoothing keeps while it writes:
    /// those the window still needs once they are written.
    static constexpr unsigned ringRows(int size) { return static_cast<unsigned>(size) / 2 + 2; }

    /// A pixel's value from its numerator s = c x P - (sum of the others)
    /// and the divisor e = c - (N² - 1): trunc(s / e) limited to 0..255. In
    /// integers, this is the value of the division in double precision (the
    /// quotients are never close enough to an integer for its rounding to
    /// cross one: |e| < 2^31 against numerators below 2^40).
    static unsigned char quotient(int64_t numerator, int64_t divisor);
    /// Divisors from 1 to kRowDivisorLimit - 1 (every default kernel) take
    /// the row path: `rowQuotients` gives the same values as `quotient` for
    /// numerators below 2^24 in magnitude, a whole row at once.
    static constexpr int64_t kRowDivisorLimit = 4096;
    static void rowQuotients(const int32_t* numerators, unsigned char* out, unsigned count, int32_t divisor);

private:
    int _algorithm = -1;
    int _size = 5;
    double _centre = 0;
    [[maybe_unused]] double _neighbour = -1;
    int _weight = 0;
};

} // namespace tavprn::processor::raw::gprocessor
