/*
 * Turns a GPD code into the type number of its catalogued ribbon, or UNKNOWN for a null code or
 * any exception.
 */
#include "src/c/ribbons.h"

#include "src/ribbons/Ribbons.h"

extern "C" int _tavrel_ribbon_by_gpd_code(const char* gpdCode)
{
    if (!gpdCode)
        return tavrel::Ribbon::UNKNOWN;
    try {
        return tavrel::Ribbons::findByGpdCode(gpdCode).type;
    } catch (...) {
        return tavrel::Ribbon::UNKNOWN; // out of memory
    }
}
