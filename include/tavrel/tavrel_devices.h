/* The printers the system knows by name: the print queues of the local CUPS
 * installation served by the maker's driver, and the mark and model of an
 * open printer. */
#ifndef TAVREL_DEVICES_H
#define TAVREL_DEVICES_H

#include "tavrel/tavrel_device.h"
#include "tavrel/tavrel_export.h"
#include "tavrel/tavrel_io.h"

/* One printer found as a print queue. Every text is NUL-terminated within its
 * field (a longer text is cut). */
typedef struct tavrel_device_s {
    char id[128];            /* the queue name */
    char name[256];          /* the queue name */
    char displayName[256];   /* the display name, or the queue name */
    char uri[512];           /* the queue's device URI */
    tavrel_mark_e mark;      /* the mark of the model */
    tavrel_model_e model;    /* the model */
    bool supervised;         /* the local supervision service manages the printer */
    bool online;             /* CUPS does not report the printer offline */
    tavrel_link_e link;      /* TAVREL_LINK_TCP or TAVREL_LINK_USB */
    char driverVersion[128]; /* the driver version from the queue's make and model; may be empty */
} tavrel_device_s;

TAVREL_BEGIN_DECLS

/* Lists the printers declared as print queues. The variable arguments are
 * tavrel_model_e values ending with 0: only printers of those models are
 * listed; a 0 right away lists every model. Returns the number of printers
 * and stores in *devices one array of them, to be released with
 * tavrel_free_devices; 0 (with *devices NULL) when there is none or CUPS is
 * not installed. -1 for a NULL `devices`, -500 (TAVREL_RC_SYSTEM_ERROR) when
 * the array cannot be allocated. */
TAVREL_API int tavrel_get_devices(tavrel_device_s** devices, ...);

/* Releases an array returned by tavrel_get_devices; NULL does nothing. */
TAVREL_API void tavrel_free_devices(tavrel_device_s* devices);

/* The mark and the model of the handle's printer, as its connection knows
 * them; 0 for a NULL handle or a handle without connection. The printer is
 * not opened for this. */
TAVREL_API tavrel_mark_e tavrel_get_mark(tavrel_t* ctx);
TAVREL_API tavrel_model_e tavrel_get_model(tavrel_t* ctx);

TAVREL_END_DECLS

#endif
