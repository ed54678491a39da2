#include "src/Utils.h"

#include "src/ReturnCodes.h"

namespace tavrel {

std::string Utils::rcCodeToString(int code)
{
    for (const ReturnCodeName& rc : kReturnCodes)
        if (rc.code == code)
            return rc.name;
    return "TAVREL_RC_EUDEFINED(" + std::to_string(code) + ")";
}

} // namespace tavrel
