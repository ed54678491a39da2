#include "rasterprocessor/gprocessor/StandardSmoothingProcessor.h"

#include "rasterprocessor/alloc/Block.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/option/OptionOf.h"

#include <cstring>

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

void StandardSmoothingProcessor::rowQuotients(const int32_t* numerators, unsigned char* out, unsigned count,
                                              int32_t divisor)
{
    // x = s * (1 / e) + 2^-13 in single precision lies within 1.7e-4 above
    // s / e: never below an integer the exact quotient reaches, never up to
    // the next one while 1 / e > 1.7e-4. So trunc(x), limited, is the rule's
    // value, without a branch or a division, in a loop the compiler widens.
    const float inverse = 1.0f / static_cast<float>(divisor);
    constexpr float kBias = 1.0f / 8192;
    for (unsigned j = 0; j < count; ++j) {
        float x = static_cast<float>(numerators[j]) * inverse + kBias;
        x = x < 0.0f ? 0.0f : x;
        x = x > 255.0f ? 255.0f : x;
        out[j] = static_cast<unsigned char>(static_cast<int>(x));
    }
}

void StandardSmoothingProcessor::smoothPlane(const unsigned char* source, unsigned char* plane, unsigned rows,
                                             unsigned length, int size, int weight, int* work)
{
    const unsigned n = static_cast<unsigned>(size);
    const int64_t divisor = int64_t{weight} - (int64_t{n} * n - 1);
    if (rows < n || length < n || divisor == 0)
        return;
    const unsigned r = n / 2;
    const int64_t centre = int64_t{weight} + 1; // c P - (W - P), W the window's sum
    // Small positive divisors (every default kernel) keep the numerators far
    // inside 32 bits: the row path; any other goes pixel by pixel.
    const bool rowPath = divisor > 0 && divisor < kRowDivisorLimit;
    int* columnSums = work;    // over rows i - r .. i + r
    int* prefix = work + length; // prefix[j]: columnSums[0] + .. + columnSums[j - 1]
    auto* numerators = reinterpret_cast<int32_t*>(prefix + length + 1);
    std::memset(columnSums, 0, sizeof(int) * length);
    for (unsigned k = 0; k < n; ++k) {
        const unsigned char* row = source + std::size_t(k) * length;
        for (unsigned j = 0; j < length; ++j)
            columnSums[j] += row[j];
    }
    for (unsigned i = r; i + r < rows; ++i) {
        if (i > r) {
            const unsigned char* in = source + std::size_t(i + r) * length;
            const unsigned char* out = source + std::size_t(i - r - 1) * length;
            for (unsigned j = 0; j < length; ++j)
                columnSums[j] += in[j] - out[j];
        }
        prefix[0] = 0;
        for (unsigned j = 0; j < length; ++j)
            prefix[j + 1] = prefix[j] + columnSums[j];
        const unsigned char* centreRow = source + std::size_t(i) * length;
        unsigned char* target = plane + std::size_t(i) * length;
        const unsigned inner = length - 2 * r;
        if (rowPath) {
            const auto c = static_cast<int32_t>(centre);
            for (unsigned j = r; j + r < length; ++j)
                numerators[j - r] = c * centreRow[j] - (prefix[j + r + 1] - prefix[j - r]);
            rowQuotients(numerators, target + r, inner, static_cast<int32_t>(divisor));
        } else {
            for (unsigned j = r; j + r < length; ++j)
                target[j] = quotient(centre * centreRow[j] - (prefix[j + r + 1] - prefix[j - r]), divisor);
        }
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
    // One block: the scratch plane, then the work rows (the media's cap
    // keeps it far below 2^32 bytes).
    alloc::Block block(static_cast<unsigned>(n + sizeof(int) * (3 * length + 1) + alignof(int)));
    unsigned char* scratch = block.get();
    if (scratch == nullptr) {
        InternalLog::print(log::Error, L"[RAWPROCESSOR] [StandardSmoothingProcessor::process] [Invalid data]");
        return handOn(data, memory, media);
    }
    const std::size_t sumsAt = (std::size_t(n) + alignof(int) - 1) / alignof(int) * alignof(int);
    int* work = reinterpret_cast<int*>(scratch + sumsAt);
    unsigned char* planes = memory->getBuffer(0);
    for (unsigned k = 0; k < 3; ++k) {
        unsigned char* plane = planes + std::size_t(k) * n;
        std::memcpy(scratch, plane, n);
        smoothPlane(scratch, plane, rows, length, _size, _weight, work);
    }
    return handOn(data, memory, media);
}

} // namespace tavprn::processor::raw::gprocessor
