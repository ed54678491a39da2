// The eight command aggregators of a job, one per place, indexed by
// `tavprn::type::PrintingTagsType`. A cleared place has no aggregator (null)
// until the next `cleanUp`: callers check the pointer before adding.
#pragma once

#include "rasterprocessor/output/InternalBufferAggregator.h"
#include "rasterprocessor/utils/Types.h"

namespace tavprn::processor::raw::output {

class ExternalBufferAggregator {
public:
    static constexpr int kTags = 8;

    /// Eight empty aggregators.
    ExternalBufferAggregator();
    ExternalBufferAggregator(const ExternalBufferAggregator&) = delete;
    ExternalBufferAggregator& operator=(const ExternalBufferAggregator&) = delete;
    virtual ~ExternalBufferAggregator();

    /// The aggregator of a place; null for a cleared place or a value outside 0 to 7.
    InternalBufferAggregator* taggedRestrictedAggregator(tavprn::type::PrintingTagsType tag) const;
    /// Destroys the eight aggregators and makes eight empty ones.
    void cleanUp();
    /// Whether the last `cleanUp` made all eight and no aggregator there now
    /// lost a command (`InternalBufferAggregator::lost`); a place cleared
    /// since counts as whole.
    bool complete() const;
    /// Destroys the aggregator of one place; adding there is no longer possible.
    void clear(tavprn::type::PrintingTagsType tag);

private:
    void destroyAll();

    InternalBufferAggregator* _aggregators[kTags] = {};
    bool _made = false; ///< the last `cleanUp` made all eight
};

} // namespace tavprn::processor::raw::output
