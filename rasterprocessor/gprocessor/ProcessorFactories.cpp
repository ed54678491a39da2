/*
 * Builds processor chains for panel devices and picks the factory that a panel kind and a printer
 * family get. Every build returns its answer through `built`, which records whether a chain that
 * was wanted came back null. The YMC factory assembles its chains tail first: an optional
 * bit-depth converter, then smoothing passes in front of it, then on the output side an optional
 * gamma stage at the head. buildProcessorFactory checks hasProcessorFactory first, then looks the
 * factory up in the kind-by-family table.
 */
#include "rasterprocessor/gprocessor/ProcessorFactories.h"

#include "rasterprocessor/gprocessor/FormatConverters.h"
#include "rasterprocessor/gprocessor/GammaCorrectionProcessor.h"
#include "rasterprocessor/gprocessor/StandardSmoothingProcessor.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/option/OptionOf.h"

#include <new>

namespace tavprn::processor::raw::gprocessor {

using tavprn::log::addr;
using tavprn::log::InternalLog;
using option::optionOf;
using option::TavGdiOptions;

namespace {

/// Puts `count` smoothing passes in front of `tail`; null (the tail destroyed)
/// when memory runs out.
IGDataProcessor* withSmoothing(option::IGDataOptions* options, int count, IGDataProcessor* tail)
{
    // Each pass gets the previous head as its next, so the last pass made runs first: with count 2
    // and tail T the result is P2 → P1 → T. With count 0 the tail comes back unchanged, null
    // included.
    IGDataProcessor* head = tail;
    for (int i = 0; i < count; ++i) {
        IGDataProcessor* pass = new (std::nothrow) StandardSmoothingProcessor(options, head);
        if (pass == nullptr) {
            // The chain built so far is deleted through its head, so the caller must not use
            // `tail` after a null answer.
            delete head;
            return nullptr;
        }
        head = pass;
    }
    return head;
}

int passes(int smoothing)
{
    // Any value other than StdSmooth or AdvSmooth gives no pass.
    return smoothing == TavGdiOptions::StdSmooth ? 1 : (smoothing == TavGdiOptions::AdvSmooth ? 2 : 0);
}

template <typename Processor>
IGDataProcessor* single(GDProcessorIFactory::ProcessorType type, GDProcessorIFactory::ProcessorType wanted)
{
    // The callers pass `type == wanted` as the wanted flag, so this null counts as nothing to run,
    // not a failure.
    return type == wanted ? new (std::nothrow) Processor() : nullptr;
}

} // namespace

IGDataProcessor* NullProcessorFactory::build(option::IGDataOptions*, ProcessorType)
{
    return built(nullptr, false);
}

IGDataProcessor* GrayBmpProcessorFactory::build(option::IGDataOptions*, ProcessorType type)
{
    return built(single<RGBToGrayProcessor>(type, Input), type == Input);
}

IGDataProcessor* CR80BmpMonoProcessorFactory::build(option::IGDataOptions*, ProcessorType type)
{
    return built(single<RasterToMonoBmpProcessor>(type, Output), type == Output);
}

IGDataProcessor* CR80MonochromeProcessorFactory::build(option::IGDataOptions*, ProcessorType type)
{
    return built(single<Convert1to8bitsProcessor>(type, Output), type == Output);
}

IGDataProcessor* CR80YMCProcessorFactory::build(option::IGDataOptions* options, ProcessorType type)
{
    switch (type) {
    case Input:
        return inputBuild(options);
    case Output:
        return outputBuild(options);
    }
    // Any other type builds nothing and is not a failure.
    return built(nullptr, false);
}

IGDataProcessor* CR80YMCProcessorFactory::inputBuild(option::IGDataOptions* options)
{
    const bool unpack = optionOf(options, TavGdiOptions::InputDataDepth) == TavGdiOptions::SevenBitData;
    const int count = passes(optionOf(options, TavGdiOptions::InputSmoothing));
    IGDataProcessor* tail = nullptr;
    if (unpack) {
        tail = new (std::nothrow) Convert7to8bitProcessor();
        if (tail == nullptr)
            return built(nullptr, true);
    }
    // With no converter and no passes the answer is null and not a failure. A null while either
    // one was wanted is a failure.
    return built(withSmoothing(options, count, tail), unpack || count != 0);
}

IGDataProcessor* CR80YMCProcessorFactory::outputBuild(option::IGDataOptions* options)
{
    const bool pack = optionOf(options, TavGdiOptions::OutputDataDepth) == TavGdiOptions::SevenBitData;
    const int count = passes(optionOf(options, TavGdiOptions::OutputSmoothing));
    IGDataProcessor* tail = nullptr;
    if (pack) {
        tail = new (std::nothrow) Convert8to7bitProcessor();
        if (tail == nullptr)
            return built(nullptr, true);
    }
    IGDataProcessor* head = withSmoothing(options, count, tail);
    // Past this check, a null head means nothing was wanted, so the gamma stage may get a null
    // next.
    if ((count != 0 || pack) && head == nullptr)
        return built(nullptr, true);
    if (!_gamma)
        return built(head, pack || count != 0);
    IGDataProcessor* gamma = new (std::nothrow) GammaCorrectionProcessor(head, options);
    // The gamma stage was wanted, so the result is reported with wanted true in both cases. A
    // failed allocation deletes the rest of the chain first.
    if (gamma == nullptr)
        delete head;
    return built(gamma, true);
}

namespace {

// None never appears in the table. make answers null for it and leaves the name as it was.
enum class Factory : unsigned char { None, Null, Gray, BmpMono, Monochrome, Ymc, YmcGamma };

// Row = panel kind; column = family.
constexpr Factory kFactories[10][2] = {
    {Factory::Ymc, Factory::YmcGamma},
    {Factory::Null, Factory::Monochrome},
    {Factory::Null, Factory::Null},
    {Factory::Null, Factory::Null},
    {Factory::Monochrome, Factory::Monochrome},
    {Factory::Null, Factory::Null},
    {Factory::Null, Factory::Null},
    {Factory::Null, Factory::Null},
    {Factory::Gray, Factory::Null},
    {Factory::BmpMono, Factory::BmpMono},
};

GDProcessorIFactory* make(Factory factory, const wchar_t*& name)
{
    switch (factory) {
    case Factory::None:
        break;
    case Factory::Null:
        name = L"NullProcessorFactory";
        return new (std::nothrow) NullProcessorFactory();
    case Factory::Gray:
        name = L"GrayBmpProcessorFactory";
        return new (std::nothrow) GrayBmpProcessorFactory();
    case Factory::BmpMono:
        name = L"CR80BmpMonoProcessorFactory";
        return new (std::nothrow) CR80BmpMonoProcessorFactory();
    case Factory::Monochrome:
        name = L"CR80MonochromeProcessorFactory";
        return new (std::nothrow) CR80MonochromeProcessorFactory();
    case Factory::Ymc:
    case Factory::YmcGamma:
        name = L"CR80YMCProcessorFactory";
        return new (std::nothrow) CR80YMCProcessorFactory(factory == Factory::YmcGamma);
    }
    return nullptr;
}

} // namespace

bool hasProcessorFactory(datamanager::Data::DataType type, PrinterFamily::PrinterFamilyName family)
{
    if (type < 0 || type > 9)
        return false;
    const Factory* row = kFactories[type];
    // Tav and Kel always have a factory. Any other family has one only where both columns agree:
    // kind 4 (Monochrome twice) qualifies, kind 0 (Ymc against YmcGamma) does not.
    return family == PrinterFamily::Tav || family == PrinterFamily::Kel || row[0] == row[1];
}

GDProcessorIFactory* buildProcessorFactory(datamanager::Data::DataType type, PrinterFamily::PrinterFamilyName family)
{
    if (!hasProcessorFactory(type, family))
        return nullptr;
    const wchar_t* name = L"";
    // Only Kel takes the second column. For a family other than Tav and Kel, the first column
    // equals the second, since the check above passed.
    GDProcessorIFactory* factory = make(kFactories[type][family == PrinterFamily::Kel ? 1 : 0], name);
    if (factory != nullptr)
        InternalLog::print(log::Trace, L"[RAWPROCESSOR] [SquareGDProcessorFactory::build] [MEM] [ALLOC - NEW %ls \tPTR: %lx]",
                           name, addr(factory));
    return factory;
}

} // namespace tavprn::processor::raw::gprocessor
