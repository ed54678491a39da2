// The second family's panel output builders, by data type:
//
//   KelCR80YMCOutputBuilder     0        colour planes y, m, c
//   KelCR80MonoDbOutputBuilder  1 and 4  black k, silver s
//   KelCR80UvDbOutputBuilder    2 and 3  overlay o
//
// The second family's panel blocks are not written by this library yet:
// these builders take their final arguments but fail `init` (logged), and
// then answer no block, so that a face supervisor sees the failure before
// any frame and fails the face instead of sending it without its panel.
#pragma once

#include "rasterprocessor/datamanager/Data.h"
#include "rasterprocessor/option/GDataOptions.h"
#include "rasterprocessor/output/OutputBuilder.h"

namespace tavprn::processor::raw::output {

class AbstractKelGDataOutputBuilder : public IGDataOutputBuilder {
public:
    AbstractKelGDataOutputBuilder(const AbstractKelGDataOutputBuilder&) = delete;
    AbstractKelGDataOutputBuilder& operator=(const AbstractKelGDataOutputBuilder&) = delete;
    ~AbstractKelGDataOutputBuilder() override;

    /// Fails: nothing to run the chain for.
    bool init(gprocessor::IGDataProcessor* chain) override;
    const char* getBuffer() override;
    unsigned getSize() override { return 0; }
    unsigned getOutputSize() override { return 0; }
    bool next() override { return false; }
    IGDataOutputBuilder* clone() override { return this; }
    State getState() const override { return _state; }

    option::IGDataOptions* getOptions() const { return _options; }
    datamanager::IGDataMemoryManager* getMemoryManager() const { return _memory; }
    graphic::MediaDefinition* getMedia() const { return _media; }

protected:
    AbstractKelGDataOutputBuilder(const wchar_t* name, option::IGDataOptions* options,
                                  datamanager::IGDataMemoryManager* memory, graphic::MediaDefinition* media);

    const wchar_t* _name;
    option::IGDataOptions* _options;
    datamanager::IGDataMemoryManager* _memory;
    graphic::MediaDefinition* _media;
    State _state = New;
};

class KelCR80YMCOutputBuilder final : public AbstractKelGDataOutputBuilder {
public:
    KelCR80YMCOutputBuilder(option::IGDataOptions* options, datamanager::IGDataMemoryManager* memory,
                            graphic::MediaDefinition* media);
};

class KelCR80MonoDbOutputBuilder final : public AbstractKelGDataOutputBuilder {
public:
    /// Kind 1 (black) or 4 (silver).
    KelCR80MonoDbOutputBuilder(datamanager::Data::DataType kind, option::IGDataOptions* options,
                               datamanager::IGDataMemoryManager* memory, graphic::MediaDefinition* media);
    datamanager::Data::DataType getKind() const { return _kind; }

private:
    datamanager::Data::DataType _kind;
};

class KelCR80UvDbOutputBuilder final : public AbstractKelGDataOutputBuilder {
public:
    KelCR80UvDbOutputBuilder(option::IGDataOptions* options, datamanager::IGDataMemoryManager* memory,
                             graphic::MediaDefinition* media);
};

} // namespace tavprn::processor::raw::output
