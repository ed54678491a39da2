/* The raster processor's own log (separate from the library's log). */
#ifndef TAVREL_PRN_H
#define TAVREL_PRN_H

#include "tavrel/tavrel_export.h"

TAVREL_BEGIN_DECLS

/* Switches the raster processor's log on or off; once called, the printer
 * driver's configuration file no longer decides. */
TAVREL_API void tavprn_log_set_enabled(bool enabled);
/* Stores the console switch of the raster processor's log. Lines go to the
 * log file "/var/spool/cups/tmp/tavprn.log" when it exists and to standard
 * error otherwise, whatever this switch says. */
TAVREL_API void tavprn_log_set_console(bool console);
/* Lowest level written: 0 trace, 1 debug (the default), 2 information,
 * 3 warning, 4 error; a higher value writes nothing. */
TAVREL_API void tavprn_log_set_level(int level);

TAVREL_END_DECLS

#endif
