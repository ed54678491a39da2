#include "tavrel/tavrel_rc.h"

#include "src/ReturnCodes.h"

#include <map>

extern "C" const char* tavrel_get_error_name(int code)
{
    // Never destroyed: threads may still use it while the process exits.
    static const auto& names = *new const std::map<int, const char*>([] {
        std::map<int, const char*> m;
        for (const tavrel::ReturnCodeName& rc : tavrel::kReturnCodes)
            m.emplace(rc.code, rc.name);
        return m;
    }());
    const auto it = names.find(code);
    return it == names.end() ? "Unknown error" : it->second;
}
