#include "src/com/DeviceFinder.h"

namespace tavrel {

Device DeviceFinder::findOne(const std::string& /*name*/)
{
    // No device enumerator (print queues) is part of this build yet.
    return Device();
}

} // namespace tavrel
