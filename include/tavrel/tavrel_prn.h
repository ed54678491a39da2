/* The raster processor's own log (separate from the library's log). */
#ifndef TAVREL_PRN_H
#define TAVREL_PRN_H

#include "tavrel/tavrel_export.h"

TAVREL_BEGIN_DECLS

/* Switches the raster processor's log on or off. */
TAVREL_API void tavprn_log_set_enabled(bool enabled);

TAVREL_END_DECLS

#endif
