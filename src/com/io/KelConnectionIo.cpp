#include "src/com/io/KelConnectionIo.h"

namespace tavrel {

KelConnectionIo* KelConnectionIo::build(const std::string& /*uri*/)
{
    // The second family's transports are not part of this build: none.
    return nullptr;
}

} // namespace tavrel
