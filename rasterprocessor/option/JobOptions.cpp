/*
 * Creates, empties and checks a job's four option sets: document, card, front and back. Each set
 * is allocated with nothrow new, so a failed allocation leaves that pointer null. cleanUp and
 * setBothFacesOptions skip null sets, and complete reports a null set as incomplete. The
 * destructor deletes all four, which does nothing for a null pointer.
 */
#include "rasterprocessor/option/JobOptions.h"

#include "rasterprocessor/log/InternalLog.h"

#include <new>

namespace tavprn::processor::raw::option {

namespace {

IGDataOptions* buildOptions()
{
    IGDataOptions* options = new (std::nothrow) GDataOptions();
    tavprn::log::InternalLog::print(log::Trace,
                                    L"[RAWPROCESSOR] [DataOptionsFactory::build] [MEM] [ALLOC - NEW IGDataOptions \tPTR: %lx]",
                                    tavprn::log::addr(options));
    return options;
}

} // namespace

JobOptions::JobOptions() : _document(buildOptions()), _card(buildOptions()), _front(buildOptions()), _back(buildOptions())
{
    log::lifeLine(L"JobOptions", this, true);
}

JobOptions::~JobOptions()
{
    delete _document;
    delete _card;
    delete _front;
    delete _back;
    log::lifeLine(L"JobOptions", this, false);
}

void JobOptions::cleanUp()
{
    for (IGDataOptions* set : {_document, _card, _front, _back})
        if (set != nullptr)
            set->cleanUp();
}

bool JobOptions::complete() const
{
    for (const IGDataOptions* set : {_document, _card, _front, _back})
        if (set == nullptr || set->lost())
            return false;
    return true;
}

bool JobOptions::setBothFacesOptions(TavGdiOptions::Keys key, int value)
{
    // The back set is written even when the front set is missing or refused the value. Both
    // results are computed before they are combined.
    const bool front = _front != nullptr && _front->setOption(key, value);
    const bool back = _back != nullptr && _back->setOption(key, value);
    return front && back;
}

} // namespace tavprn::processor::raw::option
