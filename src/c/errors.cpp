#include "tavrel/tavrel_rc.h"

#include "src/ReturnCodes.h"

#include <map>

extern "C" const char* tavrel_get_error_name(int code)
{
    static const std::map<int, const char*> names = [] {
        std::map<int, const char*> m;
        for (const tavrel::ReturnCodeName& rc : tavrel::kReturnCodes)
            m.emplace(rc.code, rc.name);
        return m;
    }();
    const auto it = names.find(code);
    return it == names.end() ? "Unknown error" : it->second;
}
