// An option read from a set that may be absent: a missing set reads like a
// missing key, 0.
#pragma once

#include "rasterprocessor/option/GDataOptions.h"

namespace tavprn::processor::raw::option {

inline int optionOf(IGDataOptions* options, TavGdiOptions::Keys key)
{
    return options != nullptr ? options->getOption(key) : 0;
}

} // namespace tavprn::processor::raw::option
