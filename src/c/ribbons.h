// Private ribbon helper of the exported interface.
#pragma once

#include "tavrel/tavrel_export.h"

TAVREL_BEGIN_DECLS

/* The type number of the catalogued ribbon with that GPD code; -1 when none
 * (or for NULL). */
TAVREL_API int _tavrel_ribbon_by_gpd_code(const char* gpdCode);

TAVREL_END_DECLS
