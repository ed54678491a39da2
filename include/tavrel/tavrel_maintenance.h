/* Printer maintenance: the printer lock, the special-effect print feature,
 * power timers and shutdown, and cleaning sequences.
 *
 * Unlike most functions, these answer their failure preset for a null handle
 * or a printer connection that cannot be opened: -1 (TAVREL_RC_EUNDEFINED)
 * for the standby, automatic-shutdown, shutdown and cleaning functions, -60
 * (TAVREL_RC_PRINTER_ENOCOM) for the others. A feature the printer lacks
 * answers -5 (TAVREL_RC_EUNSUPPORTED) without sending anything. */
#ifndef TAVREL_MAINTENANCE_H
#define TAVREL_MAINTENANCE_H

#include "tavrel/tavrel_export.h"
#include "tavrel/tavrel_io.h"
#include "tavrel/tavrel_printer_types.h"

TAVREL_BEGIN_DECLS

/* Printer lock. The unlock time is 1 to 4094; tavrel_unlock_get_time answers
 * it as a non-negative result. tavrel_lock_is_enabled answers -6 for a null
 * `enabled`. */
TAVREL_API int tavrel_unlock_set_time(tavrel_t* ctx, unsigned short time);
TAVREL_API int tavrel_unlock_get_time(tavrel_t* ctx);
TAVREL_API int tavrel_unlock(tavrel_t* ctx);
TAVREL_API int tavrel_lock(tavrel_t* ctx);
TAVREL_API int tavrel_lock_enable(tavrel_t* ctx);
TAVREL_API int tavrel_lock_disable(tavrel_t* ctx);
TAVREL_API int tavrel_lock_is_enabled(tavrel_t* ctx, bool* enabled);

/* The special-effect print feature: on or off and its number of passes (0 to
 * 100, answered by the getter as a non-negative result).
 * tavrel_dravinet_is_enabled answers -6 for a null `enabled` and, on
 * success, a positive number (the length of the printer's reply). */
TAVREL_API int tavrel_dravinet_enable(tavrel_t* ctx);
TAVREL_API int tavrel_dravinet_disable(tavrel_t* ctx);
TAVREL_API int tavrel_dravinet_set_number_of_passes(tavrel_t* ctx, unsigned char value);
TAVREL_API int tavrel_dravinet_get_number_of_passes(tavrel_t* ctx);
TAVREL_API int tavrel_dravinet_is_enabled(tavrel_t* ctx, bool* enabled);

/* Power timers in seconds, 0 to disable: standby 60 to 3600, automatic
 * shutdown 300 to 7200. The getters answer the time as a non-negative
 * result. */
TAVREL_API int tavrel_set_time_to_standby(tavrel_t* ctx, unsigned short seconds);
TAVREL_API int tavrel_get_time_to_standby(tavrel_t* ctx);
TAVREL_API int tavrel_set_time_to_auto_shutdown(tavrel_t* ctx, unsigned short parameter);
TAVREL_API int tavrel_get_time_to_auto_shutdown(tavrel_t* ctx);
/* Switches the printer off now. */
TAVREL_API int tavrel_shutdown(tavrel_t* ctx);

/* Runs a cleaning sequence: 0, or for a printer reply other than "OK" that
 * reply's length; -8 (TAVREL_RC_ENEEDACTION) when the printer cannot clean
 * now, -5 for a sequence the printer does not offer. */
TAVREL_API int tavrel_cleaning_sequence(tavrel_t* ctx, tavrel_clean_sequence_e sequence);

TAVREL_END_DECLS

#endif
