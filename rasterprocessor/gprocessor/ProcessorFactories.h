// The processor factories of the panel devices and the one table that picks
// a device's factory by panel kind and printer family.
//
// A factory builds a new chain (owned by the caller) for the input side (run
// after a raster is loaded) or the output side (run by the output builder on
// its copy), or none. Chains are built tail first; the head runs first:
//
//   input  (YMC)  smoothing x0..2 (option 9: 7 one pass, 8 two), then
//                 7-to-8-bit unpacking when option 1 is 4
//   output (YMC)  gamma correction (second family only), smoothing x0..2
//                 (option 8: 7 one, 8 two), then 8-to-7-bit packing when
//                 option 7 is 4
//   input  grey   RGBToGrayProcessor
//   output 1-bit bitmap   RasterToMonoBmpProcessor
//   output monochrome     Convert1to8bitsProcessor
#pragma once

#include "rasterprocessor/datamanager/Data.h"
#include "rasterprocessor/gprocessor/DataProcessor.h"
#include "rasterprocessor/option/GDataOptions.h"
#include "rasterprocessor/processor/PrinterFamily.h"

namespace tavprn::processor::raw::gprocessor {

class GDProcessorIFactory {
public:
    enum ProcessorType : int {
        Input = 0,
        Output = 1,
    };

    /// The head of a new chain, or null when there is nothing to run (also for
    /// any other type) or when memory ran out (`lastBuildFailed`). `options`
    /// may be null (every option then reads 0).
    virtual IGDataProcessor* build(option::IGDataOptions* options, ProcessorType type) = 0;
    virtual ~GDProcessorIFactory() = default;

    /// Whether the last build had a chain to make and memory ran out: its
    /// null then is a failure, never "nothing to run".
    bool lastBuildFailed() const { return _failed; }

protected:
    /// What a build answers for `head`, the chain it made of `wanted`
    /// processors (a failure when some were wanted and none came).
    IGDataProcessor* built(IGDataProcessor* head, bool wanted)
    {
        _failed = wanted && head == nullptr;
        return head;
    }

private:
    bool _failed = false;
};

class NullProcessorFactory final : public GDProcessorIFactory {
public:
    IGDataProcessor* build(option::IGDataOptions* options, ProcessorType type) override;
};

/// Input: RGBToGrayProcessor.
class GrayBmpProcessorFactory final : public GDProcessorIFactory {
public:
    IGDataProcessor* build(option::IGDataOptions* options, ProcessorType type) override;
};

/// Output: RasterToMonoBmpProcessor.
class CR80BmpMonoProcessorFactory final : public GDProcessorIFactory {
public:
    IGDataProcessor* build(option::IGDataOptions* options, ProcessorType type) override;
};

/// Output: Convert1to8bitsProcessor.
class CR80MonochromeProcessorFactory final : public GDProcessorIFactory {
public:
    IGDataProcessor* build(option::IGDataOptions* options, ProcessorType type) override;
};

/// The colour planes' chains; `gamma` (the second family) puts a gamma
/// correction at the head of the output chain.
class CR80YMCProcessorFactory final : public GDProcessorIFactory {
public:
    explicit CR80YMCProcessorFactory(bool gamma) : _gamma(gamma) {}
    IGDataProcessor* build(option::IGDataOptions* options, ProcessorType type) override;

    IGDataProcessor* inputBuild(option::IGDataOptions* options);
    IGDataProcessor* outputBuild(option::IGDataOptions* options);
    bool hasGamma() const { return _gamma; }

private:
    bool _gamma;
};

/// The factory of a panel device, owned by the caller (null for a kind above
/// 9, or for a family other than 0 and 1 where the kind's factory depends on
/// the family):
///
///   kind                 main family (0)               second family (1)
///   0 YMC planes         CR80YMCProcessorFactory       CR80YMCProcessorFactory with gamma
///   1 black              NullProcessorFactory          CR80MonochromeProcessorFactory
///   4 silver             CR80MonochromeProcessorFactory (either family)
///   8 one-ink input      GrayBmpProcessorFactory       NullProcessorFactory
///   9 1-bit input        CR80BmpMonoProcessorFactory (either family)
///   2, 3, 5, 6, 7        NullProcessorFactory (either family)
GDProcessorIFactory* buildProcessorFactory(datamanager::Data::DataType type, PrinterFamily::PrinterFamilyName family);
/// Whether the kind and family have a factory (`buildProcessorFactory` then
/// answers null only when memory runs out).
bool hasProcessorFactory(datamanager::Data::DataType type, PrinterFamily::PrinterFamilyName family);

} // namespace tavprn::processor::raw::gprocessor
