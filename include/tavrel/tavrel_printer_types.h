/* Enumerations of the printer features shared by several groups of functions
 * (information reads, bezel, feeder, cleaning). The functions themselves are
 * declared with their groups. */
#ifndef TAVREL_PRINTER_TYPES_H
#define TAVREL_PRINTER_TYPES_H

#include "tavrel/tavrel_export.h"

/* Where information reads take their answer from. */
typedef enum tavrel_cache_e TAVREL_ENUM_BASE {
    TAVREL_CACHE_REFRESH = 0,  /* ask the printer and refresh the cache */
    TAVREL_CACHE_FALLBACK = 1, /* ask the printer, fall back to the cache */
    TAVREL_CACHE_ONLY = 2      /* the cache only */
} tavrel_cache_e;

typedef enum tavrel_network_interface_type_e TAVREL_ENUM_BASE {
    TAVREL_NETWORK_INTERFACE_WIRED = 0,
    TAVREL_NETWORK_INTERFACE_WIRELESS = 1
} tavrel_network_interface_type_e;

typedef enum tavrel_bezel_behavior_e TAVREL_ENUM_BASE {
    TAVREL_BEZEL_BEHAVIOR_REJECT = 1,
    TAVREL_BEZEL_BEHAVIOR_NONE = 2,
    TAVREL_BEZEL_BEHAVIOR_DEFAULT = 3
} tavrel_bezel_behavior_e;

typedef enum tavrel_feeder_e TAVREL_ENUM_BASE {
    TAVREL_FEEDER_A = 1,
    TAVREL_FEEDER_B = 2,
    TAVREL_FEEDER_C = 3,
    TAVREL_FEEDER_D = 4
} tavrel_feeder_e;

typedef enum tavrel_clean_sequence_e TAVREL_ENUM_BASE {
    TAVREL_CLEAN_SEQUENCE_0 = 0,
    TAVREL_CLEAN_SEQUENCE_1 = 1,
    TAVREL_CLEAN_SEQUENCE_2 = 2,
    TAVREL_CLEAN_SEQUENCE_3 = 3,
    TAVREL_CLEAN_SEQUENCE_4 = 4
} tavrel_clean_sequence_e;


#endif
