// The four option sets of a job: document, card, front face, back face. The
// sets are shared and mutable: callers keep the pointers for the job.
#pragma once

#include "rasterprocessor/option/GDataOptions.h"

namespace tavprn::processor::raw::option {

class JobOptions {
public:
    /// Creates four empty sets (a set that cannot be had is null).
    JobOptions();
    JobOptions(const JobOptions&) = delete;
    JobOptions& operator=(const JobOptions&) = delete;
    virtual ~JobOptions();

    IGDataOptions* getDocumentOptions() const { return _document; }
    IGDataOptions* getCardOptions() const { return _card; }
    IGDataOptions* getFrontFaceOptions() const { return _front; }
    IGDataOptions* getBackFaceOptions() const { return _back; }

    /// Empties all four sets.
    void cleanUp();
    /// Whether all four sets exist and none lost a value since its last
    /// `cleanUp`.
    bool complete() const;
    /// Sets the key on the front set, then on the back set; true only when both
    /// sets exist and both accepted it.
    bool setBothFacesOptions(TavGdiOptions::Keys key, int value);

private:
    IGDataOptions* _document;
    IGDataOptions* _card;
    IGDataOptions* _front;
    IGDataOptions* _back;
};

} // namespace tavprn::processor::raw::option
