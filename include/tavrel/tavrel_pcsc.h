/* The printer's smart-card encoder, reached through PC/SC. */
#ifndef TAVREL_PCSC_H
#define TAVREL_PCSC_H

#include "tavrel/tavrel_export.h"

typedef enum tavrel_pcsc_protocol_e {
    TAVREL_PCSC_PROTOCOL_NONE = 0,
    TAVREL_PCSC_PROTOCOL_T0 = 1,
    TAVREL_PCSC_PROTOCOL_T1 = 2,
    TAVREL_PCSC_PROTOCOL_RAW = 3,
    TAVREL_PCSC_PROTOCOL_ANY = 4
} tavrel_pcsc_protocol_e;

/* What happens to the card when the connection to it ends. */
typedef enum tavrel_pcsc_disposition_e {
    TAVREL_PCSC_DISPOSITION_NONE = 0,
    TAVREL_PCSC_DISPOSITION_LEAVE = 1,
    TAVREL_PCSC_DISPOSITION_RESET = 2,
    TAVREL_PCSC_DISPOSITION_UNPOWER = 3
} tavrel_pcsc_disposition_e;

#endif
