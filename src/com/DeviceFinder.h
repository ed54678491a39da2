// The search for the printers that the system knows by name (print queues).
#pragma once

#include "src/com/Device.h"

#include <string>

namespace tavrel {

class DeviceFinder {
public:
    DeviceFinder() = delete;

    /// The first device, over all device enumerators, whose queue name is
    /// `name` and whose model is known; an empty device when there is none.
    static Device findOne(const std::string& name);
};

} // namespace tavrel
