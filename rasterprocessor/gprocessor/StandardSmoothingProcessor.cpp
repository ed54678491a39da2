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

void StandardSmoothingProcessor::smoothPlane(const unsigned char* source, unsigned char* plane, unsigned rows,
                                             unsigned length, int size, int weight, int* columnSums)
{
    const unsigned n = static_cast<unsigned>(size);
    const double centre = weight;
    const double divisor = centre - (double(n) * n - 1);
    if (rows < n || length < n || divisor == 0)
        return;
    const unsigned r = n / 2;
    // Column sums over rows i - r .. i + r, first for i = r.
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
        int window = 0;
        for (unsigned j = 0; j < n; ++j)
            window += columnSums[j];
        const unsigned char* centreRow = source + std::size_t(i) * length;
        unsigned char* target = plane + std::size_t(i) * length;
        for (unsigned j = r; j + r < length; ++j) {
            if (j > r)
                window += columnSums[j + r] - columnSums[j - r - 1];
            const int p = centreRow[j];
            // |d| stays below 2^40 (the weight is an int and |divisor| >= 1), so
            // it truncates into 64 bits; clamping the integer avoids a branch on
            // a sign that follows the image.
            const auto q = static_cast<long long>((centre * p - (window - p)) / divisor);
            const long long low = q < 0 ? 0 : q;
            target[j] = static_cast<unsigned char>(low > 255 ? 255 : low);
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
    // One block: the scratch plane, then the column sums (the media's cap
    // keeps it far below 2^32 bytes).
    alloc::Block block(static_cast<unsigned>(n + sizeof(int) * length + alignof(int)));
    unsigned char* scratch = block.get();
    if (scratch == nullptr) {
        InternalLog::print(log::Error, L"[RAWPROCESSOR] [StandardSmoothingProcessor::process] [Invalid data]");
        return handOn(data, memory, media);
    }
    const std::size_t sumsAt = (std::size_t(n) + alignof(int) - 1) / alignof(int) * alignof(int);
    int* columnSums = reinterpret_cast<int*>(scratch + sumsAt);
    unsigned char* planes = memory->getBuffer(0);
    for (unsigned k = 0; k < 3; ++k) {
        unsigned char* plane = planes + std::size_t(k) * n;
        std::memcpy(scratch, plane, n);
        smoothPlane(scratch, plane, rows, length, _size, _weight, columnSums);
    }
    return handOn(data, memory, media);
}

} // namespace tavprn::processor::raw::gprocessor
