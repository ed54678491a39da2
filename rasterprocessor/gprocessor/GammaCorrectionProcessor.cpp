/*
 * Turns the job's options into a GammaTable once, at construction, and on each run maps the three
 * colour planes through lookups taken from that table. The first run's inkTables call folds the
 * recorded adjustments into the table. Later runs find nothing pending and reuse the folded
 * values.
 */
#include "rasterprocessor/gprocessor/GammaCorrectionProcessor.h"

#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/option/OptionOf.h"

namespace tavprn::processor::raw::gprocessor {

using tavprn::log::addr;
using tavprn::log::InternalLog;
using option::optionOf;
using option::TavGdiOptions;

namespace {

/// Option levels 0..20 to -50..50, in single precision.
float level(int v)
{
    // Example: 0 gives -50, 10 gives 0, and 20 gives 50.
    return static_cast<float>(v) * 100.0f / 20.0f - 50.0f;
}

/// Runs `lut` over `count` bytes in place.
void mapBytes(unsigned char* bytes, unsigned count, const unsigned char* lut)
{
    for (unsigned i = 0; i < count; ++i)
        bytes[i] = lut[bytes[i]];
}

} // namespace

GammaCorrectionProcessor::GammaCorrectionProcessor(IGDataProcessor* next, option::IGDataOptions* options)
    : GenericCompositeProcessor(next, L"GammaCorrectionProcessor")
{
    InternalLog::print(log::Trace, L"[RAWPROCESSOR] [gammatable::GammaTableBuilder] [MEM] [ALLOC - NEW GammaTable \tPTR: %lx]",
                       addr(&_table));
    // A zero option is skipped rather than mapped, because level(0) would be the strongest
    // reduction, -50.
    if (const int v = optionOf(options, TavGdiOptions::ColorContrast); v != 0)
        _table.applyContrast(level(v));
    if (const int v = optionOf(options, TavGdiOptions::ColorBrightness); v != 0)
        _table.applyBrightness(level(v));
    const int factor = optionOf(options, TavGdiOptions::GammaFactor);
    // A factor below 5 yields less than 0.4, and applyGamma clamps it: a factor of 1 gives -0.08,
    // which is kept as 0.4.
    if (optionOf(options, TavGdiOptions::GammaCorrection) == 1 && factor != 0)
        _table.applyGamma((static_cast<float>(factor) - 5.0f) *
                              (gammatable::GammaTable::MAX_GAMMA_FACTOR - gammatable::GammaTable::MIN_GAMMA_FACTOR) /
                              15.0f +
                          gammatable::GammaTable::MIN_GAMMA_FACTOR);
}

bool GammaCorrectionProcessor::_process(IGDataManager* data, IGDataMemoryManager* memory, MediaDefinition* media)
{
    if (memory == nullptr || media == nullptr)
        return false;
    const unsigned n = media->length;
    // An invalid table stops the chain instead of passing the planes on unchanged.
    if (uint64_t(memory->getSize()) < 3ull * n || !_table.isValid())
        return false;
    // One fold, then a bare lookup per byte.
    unsigned char y[256];
    unsigned char m[256];
    unsigned char c[256];
    _table.inkTables(y, m, c);
    if (n != 0) {
        unsigned char* planes = memory->getBuffer(0);
        mapBytes(planes, n, c);
        mapBytes(planes + n, n, m);
        mapBytes(planes + 2 * n, n, y);
    }
    return handOn(data, memory, media);
}

} // namespace tavprn::processor::raw::gprocessor
