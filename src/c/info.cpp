#include "tavrel/tavrel_info.h"

#include "src/ribbons/Ribbons.h"

extern "C" const char* tavrel_get_ribbon_name(int type)
{
    try {
        const auto it = tavrel::Ribbons::itByType(static_cast<tavrel::Ribbon::Type>(type));
        return it == tavrel::Ribbons::allRibbons().end() ? nullptr : it->second.gpdCode.c_str();
    } catch (...) {
        return nullptr; // the catalogue could not be built (out of memory)
    }
}
