// Image processors and their chains.
//
// A chain is a singly linked list of processors, each owning the next one.
// `process` runs a processor's own work (`_process`) between two passes of
// the pixel tracker; a processor that succeeds hands the same three arguments
// on to its successor and answers the successor's result, one that fails
// answers false and stops the chain. Processors work in place on the memory
// manager of a panel device or of an output builder's copy, and keep no state
// between runs besides what their constructor took from the options.
//
// The colour output builders pass no data manager: gamma correction,
// smoothing and 7-bit packing work on the memory and the medium alone.
#pragma once

#include "rasterprocessor/datamanager/DataManager.h"
#include "rasterprocessor/datamanager/GDMemoryManager.h"
#include "rasterprocessor/graphic/MediaDefinition.h"

namespace tavprn::processor::raw::gprocessor {

class IGDataProcessor {
public:
    using IGDataManager = datamanager::IGDataManager;
    using IGDataMemoryManager = datamanager::IGDataMemoryManager;
    using MediaDefinition = graphic::MediaDefinition;

    /// Runs this processor and, after its success, the rest of the chain.
    virtual bool process(IGDataManager* data, IGDataMemoryManager* memory, MediaDefinition* media) = 0;
    /// Destroys the rest of the chain too.
    virtual ~IGDataProcessor() = default;
    /// The processor's own work, then its successor's `process`.
    virtual bool _process(IGDataManager* data, IGDataMemoryManager* memory, MediaDefinition* media) = 0;
    virtual const char* getName() const = 0;
};

/// `process` once for every processor: debug lines and the pixel tracker
/// (with the processor's name) around `_process`.
class GDataProcessorBase : public IGDataProcessor {
public:
    bool process(IGDataManager* data, IGDataMemoryManager* memory, MediaDefinition* media) final;
};

/// The base of every concrete processor: owns its successor (may be null).
class GenericCompositeProcessor : public GDataProcessorBase {
public:
    /// With `lifeName`, creation and destruction are logged as that class's life-line.
    explicit GenericCompositeProcessor(IGDataProcessor* next, const wchar_t* lifeName = nullptr);
    GenericCompositeProcessor(const GenericCompositeProcessor&) = delete;
    GenericCompositeProcessor& operator=(const GenericCompositeProcessor&) = delete;
    ~GenericCompositeProcessor() override;

    IGDataProcessor* getNext() const { return _next; }

protected:
    /// The successor's `process`, or true without one.
    bool handOn(IGDataManager* data, IGDataMemoryManager* memory, MediaDefinition* media)
    {
        return _next == nullptr || _next->process(data, memory, media);
    }

private:
    IGDataProcessor* _next;
    const wchar_t* _lifeName;
};

} // namespace tavprn::processor::raw::gprocessor
