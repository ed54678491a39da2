/*
 * Turns a requested operation type into a new operation for a target device, allocated without
 * exceptions. `make` logs either the failure or the new pointer, so every construction appears in
 * the trace. Only the black-extraction type looks at the target's options to choose between two
 * implementations; only the two invariant types receive the invariant processor.
 */
#include "rasterprocessor/goperation/GRasterOperationFactory.h"

#include "rasterprocessor/goperation/BlackRasterOperations.h"
#include "rasterprocessor/goperation/HalftoningRasterOperations.h"
#include "rasterprocessor/goperation/InvariantRasterOperations.h"
#include "rasterprocessor/log/InternalLog.h"

#include <new>

namespace tavprn::processor::raw::goperation {

using tavprn::log::addr;
using tavprn::log::InternalLog;

namespace {

// The arguments are passed by value to the operation's constructor. The result is null after a
// logged allocation failure, and otherwise the new operation upcast to its interface.
template <typename Operation, typename... Args>
IGRasterOperation* make(const wchar_t* name, Args... args)
{
    // The nothrow form turns an allocation failure into a null result for the caller to test,
    // instead of an exception.
    IGRasterOperation* operation = new (std::nothrow) Operation(args...);
    if (operation == nullptr)
        InternalLog::print(log::Error, L"[RAWPROCESSOR] [GRasterOperationFactory::build] [ERROR - ALLOC %ls failed]", name);
    else
        InternalLog::print(log::Trace, L"[RAWPROCESSOR] [GRasterOperationFactory::build] [MEM] [ALLOC - NEW %ls \tPTR: %lx]",
                           name, addr(operation));
    return operation;
}

} // namespace

IGRasterOperation* GRasterOperationFactory::build(IGDataSupervisor* target, Type type,
                                                  invariant::IGDInvariantProcessor* invariant)
{
    switch (type) {
    case TrivialWithInvariant:
        return make<TrivialRasterOperationWithInvariant>(L"TrivialRasterOperationWithInvariant", target, invariant);
    case BlackExtraction: {
        // A null target also yields null options, which leads to the WithMem operation built with
        // null options.
        option::IGDataOptions* options = target != nullptr ? target->getIGDataOptions() : nullptr;
        // Only an option value of exactly 1 selects the fixed-colour operation. Any other value,
        // or missing options, falls through to the WithMem operation.
        if (options != nullptr && options->getOption(option::TavGdiOptions::BlackSubstitution) == 1)
            return make<StandardRasterOperationWithFixedColor>(L"StandardRasterOperationWithFixedColor", target);
        return make<StandardRasterOperationWithMem>(L"StandardRasterOperationWithMem", target, options);
    }
    case StandardWithInvariant:
        // The invariant processor is only passed along; the operation keeps it without owning it.
        return make<StandardRasterOperationWithInvariant>(L"StandardRasterOperationWithInvariant", target, invariant);
    case Floyd:
        return make<FloydRasterOperation>(L"FloydRasterOperation", target);
    case Dithering:
        return make<DitheringRasterOperation>(L"DitheringRasterOperation", target);
    case Thresholding:
        return make<ThresholdingRasterOperation>(L"ThresholdingRasterOperation", target);
    case ClusteredDot:
        return make<OrderedClusteredDotDitheringRasterOperation>(L"OrderedClusteredDotDitheringRasterOperation", target);
    // Covers Default, Standard and any value outside the enumeration. The invariant processor is
    // not used here.
    default:
        return make<StandardRasterOperation>(L"StandardRasterOperation", target);
    }
}

} // namespace tavprn::processor::raw::goperation
