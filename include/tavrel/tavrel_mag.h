/* The magnetic-stripe encoder. */
#ifndef TAVREL_MAG_H
#define TAVREL_MAG_H

#include "tavrel/tavrel_export.h"

/* Coercivity of the stripe; the values are character codes. */
typedef enum tavrel_mag_coercivity_e {
    TAVREL_MAG_COERCIVITY_PRINTER = 'p', /* keep the printer's own setting */
    TAVREL_MAG_COERCIVITY_AUTO = 'a',
    TAVREL_MAG_COERCIVITY_LOCO = 'l', /* low coercivity */
    TAVREL_MAG_COERCIVITY_HICO = 'h'  /* high coercivity */
} tavrel_mag_coercivity_e;

/* Format of one track. */
typedef enum tavrel_mag_format_e {
    TAVREL_MAG_FORMAT_UNKNOWN = 0,
    TAVREL_MAG_FORMAT_ISO1 = 1,
    TAVREL_MAG_FORMAT_ISO2 = 2,
    TAVREL_MAG_FORMAT_ISO3 = 3,
    TAVREL_MAG_FORMAT_SIPASS = 4,
    TAVREL_MAG_FORMAT_CUSTOM2 = 5,
    TAVREL_MAG_FORMAT_JIS2 = 6,
    TAVREL_MAG_FORMAT_CUSTOM4 = 7
} tavrel_mag_format_e;

#endif
