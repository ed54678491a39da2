/*
 * Holds one `InternalBufferAggregator` per printing tag in a fixed array of eight. `cleanUp`
 * replaces every place with a fresh, empty aggregator and records whether all eight could be made.
 * `clear` destroys one place, leaving it null until the next `cleanUp`. `complete` combines the
 * allocation result with each remaining aggregator's lost flag.
 */
#include "rasterprocessor/output/ExternalBufferAggregator.h"

#include "rasterprocessor/log/InternalLog.h"

#include <new>

namespace tavprn::processor::raw::output {

ExternalBufferAggregator::ExternalBufferAggregator()
{
    log::lifeLine(L"ExternalBufferAggregator", this, true);
    // The constructor relies on `cleanUp`, so a failed allocation here only shows later through
    // `complete`.
    cleanUp();
}

ExternalBufferAggregator::~ExternalBufferAggregator()
{
    destroyAll();
    log::lifeLine(L"ExternalBufferAggregator", this, false);
}

void ExternalBufferAggregator::destroyAll()
{
    for (InternalBufferAggregator*& aggregator : _aggregators) {
        // Deleting a null place does nothing, so cleared places need no test.
        delete aggregator;
        aggregator = nullptr;
    }
}

void ExternalBufferAggregator::cleanUp()
{
    destroyAll();
    _made = true;
    for (InternalBufferAggregator*& aggregator : _aggregators) {
        aggregator = new (std::nothrow) InternalBufferAggregator();
        // One failed `new` makes `_made` false, while the other places keep their new aggregators.
        _made = _made && aggregator != nullptr;
    }
}

bool ExternalBufferAggregator::complete() const
{
    if (!_made)
        return false;
    for (const InternalBufferAggregator* aggregator : _aggregators)
        if (aggregator != nullptr && aggregator->lost())
            return false;
    return true;
}

InternalBufferAggregator* ExternalBufferAggregator::taggedRestrictedAggregator(tavprn::type::PrintingTagsType tag) const
{
    return tag >= 0 && tag < kTags ? _aggregators[tag] : nullptr;
}

void ExternalBufferAggregator::clear(tavprn::type::PrintingTagsType tag)
{
    // Out-of-range tags are ignored rather than indexing outside the array.
    if (tag < 0 || tag >= kTags)
        return;
    delete _aggregators[tag];
    _aggregators[tag] = nullptr;
}

} // namespace tavprn::processor::raw::output
