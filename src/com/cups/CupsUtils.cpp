#include "src/com/cups/CupsUtils.h"

namespace tavrel {

// Until the library binds to CUPS at run time, no queue is known: no queue
// owns a URI and none is printing.

std::string CupsUtils::findName(const std::string& /*uri*/)
{
    return std::string();
}

bool CupsUtils::hasRunningJob(const std::string& /*queue*/)
{
    return false;
}

} // namespace tavrel
