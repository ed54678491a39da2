/* Printer states: a major state (0 OFF, 1 READY, 2 WARNING, 3 ERROR) and a
 * minor state (0 to 121) naming the condition that matters most, e.g.
 * "DEF_NO_RIBBON". */
#ifndef TAVREL_STATE_H
#define TAVREL_STATE_H

#include "tavrel/tavrel_export.h"
#include "tavrel/tavrel_io.h"

TAVREL_BEGIN_DECLS

/* The name of a state (static text); NULL for a number without a name. */
TAVREL_API const char* tavrel_get_major_string(int major);
TAVREL_API const char* tavrel_get_minor_string(int minor);
/* Reads the printer's current states. -1 for a NULL handle or a handle
 * without a printer, -6 for a NULL output; otherwise the printer's answer
 * (the states written stand even when it is a failure). */
TAVREL_API int tavrel_get_state(tavrel_t* ctx, int* major, int* minor);

TAVREL_END_DECLS

#endif
