/* Printer information of libtavrel. */
#ifndef TAVREL_INFO_H
#define TAVREL_INFO_H

#include "tavrel/tavrel_export.h"

TAVREL_BEGIN_DECLS

/* The driver's code of the catalogued ribbon of that type number (such as
 * "RC_YMCKO"), or NULL when no catalogued ribbon has that type. The text
 * belongs to the library and stays valid while it is loaded. */
TAVREL_API const char* tavrel_get_ribbon_name(int type);

TAVREL_END_DECLS

#endif
