#include "rasterprocessor/gprocessor/StandardSmoothingProcessor.h"

#include "rasterprocessor/alloc/Block.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/option/OptionOf.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

// A plane's loops are built twice where the compiler can: for AVX2 (twice
// the lanes) and for the baseline, the copy chosen at the first plane from
// what the processor has. Both compute the same bytes: every step is an
// integer operation or a single-precision one rounded as IEEE 754
// prescribes, none fused.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define TAVPRN_WIDE_PLANES 1
#else
#define TAVPRN_WIDE_PLANES 0
#endif

namespace tavprn::processor::raw::gprocessor {

using tavprn::log::addr;
using tavprn::log::InternalLog;
using option::TavGdiOptions;

namespace {

struct Kernel {
    int algorithm;
    int size;
    int defaultWeight;
    const char* name;
};

constexpr Kernel kKernels[] = {
    {TavGdiOptions::Kernel5x5, 5, 49, "Smoothing algorithm 1"},
    {TavGdiOptions::Kernel7x7, 7, 85, "Smoothing algorithm 2"},
    {TavGdiOptions::Kernel9x9, 9, 200, "Smoothing algorithm 3"},
};

} // namespace

StandardSmoothingProcessor::StandardSmoothingProcessor(option::IGDataOptions* options, IGDataProcessor* next)
    : GenericCompositeProcessor(next)
{
    _algorithm = option::optionOf(options, TavGdiOptions::SmoothingKernel);
    _weight = option::optionOf(options, TavGdiOptions::SmoothingKernelValue);
    const char* name = "";
    for (const Kernel& k : kKernels)
        if (k.algorithm == _algorithm) {
            _size = k.size;
            name = k.name;
            if (_weight == 0)
                _weight = k.defaultWeight;
        }
    _centre = _weight;
    InternalLog::print(log::Trace,
                       L"[RAWPROCESSOR] [StandardSmoothingProcessor::StandardSmoothingProcessor] [algo: %hs] [Object LifeLine] [+StandardSmoothingProcessor (%lx)]",
                       name, addr(this));
}

StandardSmoothingProcessor::~StandardSmoothingProcessor()
{
    log::lifeLine(L"StandardSmoothingProcessor", this, false);
}

unsigned char StandardSmoothingProcessor::quotient(int64_t numerator, int64_t divisor)
{
    const int64_t q = numerator / divisor;
    return static_cast<unsigned char>(q < 0 ? 0 : q > 255 ? 255 : q);
}

namespace {

// x = s * (1 / e) + 2^-13 in single precision lies within 1.7e-4 above s / e:
// never below an integer the exact quotient reaches, never up to the next one
// while 1 / e > 1.7e-4. So trunc(x), limited, is the rule's value, without a
// branch or a division, in loops the compiler widens.
constexpr float kQuotientBias = 1.0f / 8192;

inline unsigned char rowQuotient(float numerator, float inverse)
{
    float x = numerator * inverse + kQuotientBias;
    x = x < 0.0f ? 0.0f : x;
    x = x > 255.0f ? 255.0f : x;
    return static_cast<unsigned char>(static_cast<int>(x));
}

// One row of the usual kernels: per pixel the window of N column sums, the
// numerator c x P - window and its quotient. Every term is an integer below
// 2^24, so the numerator in single precision is exact: the value
// `rowQuotients` takes. The pointers never overlap (the sums are work
// memory, the centre row in the ring, the output in the plane), which lets
// the compiler widen the loop.
template <unsigned N>
[[gnu::always_inline]] inline void smoothRow(const uint16_t* __restrict sums, const unsigned char* __restrict centre, unsigned char* __restrict out,
               unsigned count, float weight, float inverse)
{
    for (std::size_t j = 0; j < count; ++j) {
        uint16_t w = 0;
        for (std::size_t t = 0; t < N; ++t)
            w = static_cast<uint16_t>(w + sums[j + t]);
        out[j] = rowQuotient(weight * static_cast<float>(centre[j]) - static_cast<float>(w), inverse);
    }
}

} // namespace

void StandardSmoothingProcessor::rowQuotients(const int32_t* numerators, unsigned char* out, unsigned count,
                                              int32_t divisor)
{
    const float inverse = 1.0f / static_cast<float>(divisor);
    for (unsigned j = 0; j < count; ++j)
        out[j] = rowQuotient(static_cast<float>(numerators[j]), inverse);
}

namespace {

// One plane smoothed in place (see smoothPlane). N is the kernel size for the
// row path of the usual kernels (5, 7, 9: column and window sums fit 16 bits,
// a window is N loads, every loop widened by the compiler), 0 for any other
// kernel or divisor: sums in 32 bits, running along the row, and the
// quotient per pixel.
template <unsigned N>
[[gnu::always_inline]] inline void smoothInPlace(unsigned char* plane, unsigned rows, unsigned length, unsigned n,
                                                 int64_t centre, int64_t divisor, unsigned char* ring, int* work)
{
    using Sum = std::conditional_t<N != 0, uint16_t, int>;
    const unsigned r = n / 2;
    const unsigned inner = length - 2 * r;
    auto* columnSums = reinterpret_cast<Sum*>(work); // over rows i - r .. i + r
    int* prefix = work + length;                     // N = 0: columnSums[0] + .. + columnSums[j - 1]
    const float inverse = 1.0f / static_cast<float>(divisor); // N != 0
    // Row k as it was before smoothing: rows below r are never written, rows
    // past i not yet; row k of r .. i is kept in the ring, saved just before
    // it was written, until the window has passed it.
    const unsigned slots = StandardSmoothingProcessor::ringRows(static_cast<int>(n));
    const auto original = [&](unsigned k, unsigned i) -> const unsigned char* {
        return k < r || k > i ? plane + std::size_t(k) * length : ring + std::size_t(k % slots) * length;
    };
    std::fill(columnSums, columnSums + length, Sum(0));
    for (unsigned k = 0; k < n; ++k) {
        const unsigned char* row = plane + std::size_t(k) * length;
        for (unsigned j = 0; j < length; ++j)
            columnSums[j] = static_cast<Sum>(columnSums[j] + row[j]);
    }
    for (unsigned i = r; i + r < rows; ++i) {
        unsigned char* target = plane + std::size_t(i) * length;
        unsigned char* saved = ring + std::size_t(i % slots) * length;
        std::memcpy(saved, target, length);
        if (i > r) {
            const unsigned char* in = original(i + r, i);
            const unsigned char* out = original(i - r - 1, i);
            for (unsigned j = 0; j < length; ++j)
                columnSums[j] = static_cast<Sum>(columnSums[j] + in[j] - out[j]);
        }
        const unsigned char* centreRow = saved + r;
        if constexpr (N != 0) {
            smoothRow<N>(columnSums, centreRow, target + r, inner, static_cast<float>(centre), inverse);
        } else {
            prefix[0] = 0;
            for (unsigned j = 0; j < length; ++j)
                prefix[j + 1] = prefix[j] + columnSums[j];
            for (unsigned j = 0; j < inner; ++j)
                target[r + j] =
                    StandardSmoothingProcessor::quotient(centre * centreRow[j] - (prefix[j + n] - prefix[j]), divisor);
        }
    }
}

template <unsigned N>
void smoothBaseline(unsigned char* plane, unsigned rows, unsigned length, unsigned n, int64_t centre, int64_t divisor,
                    unsigned char* ring, int* work)
{
    smoothInPlace<N>(plane, rows, length, n, centre, divisor, ring, work);
}

#if TAVPRN_WIDE_PLANES
template <unsigned N>
__attribute__((target("avx2"))) void smoothWide(unsigned char* plane, unsigned rows, unsigned length, unsigned n,
                                                 int64_t centre, int64_t divisor, unsigned char* ring, int* work)
{
    smoothInPlace<N>(plane, rows, length, n, centre, divisor, ring, work);
}
#endif

// smoothInPlace<N> built for the processor at hand.
template <unsigned N>
void smooth(unsigned char* plane, unsigned rows, unsigned length, unsigned n, int64_t centre, int64_t divisor,
            unsigned char* ring, int* work)
{
#if TAVPRN_WIDE_PLANES
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) {
        smoothWide<N>(plane, rows, length, n, centre, divisor, ring, work);
        return;
    }
#endif
    smoothBaseline<N>(plane, rows, length, n, centre, divisor, ring, work);
}

} // namespace

void StandardSmoothingProcessor::smoothPlane(unsigned char* plane, unsigned rows, unsigned length, int size, int weight,
                                             unsigned char* ring, int* work)
{
    const unsigned n = static_cast<unsigned>(size);
    const int64_t divisor = int64_t{weight} - (int64_t{n} * n - 1);
    if (rows < n || length < n || divisor == 0)
        return;
    const int64_t centre = int64_t{weight} + 1; // c P - (W - P), W the window's sum
    // Small positive divisors (every default kernel) keep the numerators far
    // inside 32 bits: the row path, chosen once per plane.
    const bool rowPath = divisor > 0 && divisor < kRowDivisorLimit;
    switch (rowPath ? n : 0) {
    case 5:
        smooth<5>(plane, rows, length, n, centre, divisor, ring, work);
        break;
    case 7:
        smooth<7>(plane, rows, length, n, centre, divisor, ring, work);
        break;
    case 9:
        smooth<9>(plane, rows, length, n, centre, divisor, ring, work);
        break;
    default:
        smooth<0>(plane, rows, length, n, centre, divisor, ring, work);
        break;
    }
}

bool StandardSmoothingProcessor::_process(IGDataManager* data, IGDataMemoryManager* memory, MediaDefinition* media)
{
    if (memory == nullptr || media == nullptr)
        return false;
    const unsigned n = media->length;
    if (uint64_t(memory->getSize()) != 3ull * n)
        return false;
    const bool second = media->Width == 2048 && media->Height == 1300;
    const unsigned rows = second ? 1300 : media->Width;
    const unsigned length = second ? 2048 : media->Height;
    if (_centre == double(_size) * _size - 1) {
        InternalLog::print(log::Warning,
                           L"[RAWPROCESSOR] [StandardSmoothingProcessor::process] [WARNING - centre weight %d over %d x %d makes a kernel of sum 0: planes unchanged]",
                           _weight, _size, _size);
        return handOn(data, memory, media);
    }
    if (n == 0)
        return handOn(data, memory, media);
    // One block for the three planes: the ring of rows, then the work rows
    // (the media's cap keeps it far below 2^32 bytes).
    const std::size_t ringBytes = std::size_t(ringRows(_size)) * length;
    const std::size_t workAt = (ringBytes + alignof(int) - 1) / alignof(int) * alignof(int);
    alloc::Block block(static_cast<unsigned>(workAt + sizeof(int) * (2 * std::size_t(length) + 1)));
    unsigned char* ring = block.get();
    if (ring == nullptr) {
        // Planes left unsmoothed would print another card.
        InternalLog::print(log::Error, L"[RAWPROCESSOR] [StandardSmoothingProcessor::process] [Invalid data]");
        return false;
    }
    int* work = reinterpret_cast<int*>(ring + workAt);
    unsigned char* planes = memory->getBuffer(0);
    for (unsigned k = 0; k < 3; ++k)
        smoothPlane(planes + std::size_t(k) * n, rows, length, _size, _weight, ring, work);
    return handOn(data, memory, media);
}

} // namespace tavprn::processor::raw::gprocessor
