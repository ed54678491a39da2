/* Card handling: input and output trays and card positions. */
#ifndef TAVREL_CARDS_H
#define TAVREL_CARDS_H

#include "tavrel/tavrel_export.h"

/* Input trays; bit values, combined in capability masks. */
typedef enum tavrel_intray_e {
    TAVREL_INTRAY_FEEDER = 1,
    TAVREL_INTRAY_MANUAL = 2,
    TAVREL_INTRAY_MANUALANDCMD = 4, /* manual insertion and command */
    TAVREL_INTRAY_BEZEL = 8,
    TAVREL_INTRAY_BOTH = 16,
    TAVREL_INTRAY_NOFEEDER = 32,
    TAVREL_INTRAY_REAR = 64
} tavrel_intray_e;

/* Output trays; bit values, combined in capability masks. */
typedef enum tavrel_outtray_e {
    TAVREL_OUTTRAY_STANDARD = 1,
    TAVREL_OUTTRAY_STANDARDSTANDBY = 2,
    TAVREL_OUTTRAY_MANUAL = 4,
    TAVREL_OUTTRAY_ERROR = 8,
    TAVREL_OUTTRAY_ERRORSTANDBY = 16,
    TAVREL_OUTTRAY_EJECT = 32,
    TAVREL_OUTTRAY_BEZEL = 64,
    TAVREL_OUTTRAY_ERRORSLOT = 128,
    TAVREL_OUTTRAY_LOCKED = 256
} tavrel_outtray_e;

/* Card positions. */
typedef enum tavrel_pos_e {
    TAVREL_POS_INSERT = 0,
    TAVREL_POS_INSERTBACK = 1,  /* insert at the back */
    TAVREL_POS_INSERTEJECT = 2, /* insert and eject */
    TAVREL_POS_EJECT = 3,
    TAVREL_POS_REJECT = 4,
    TAVREL_POS_CONTACT = 5,     /* contact smart-card encoding */
    TAVREL_POS_CONTACTLESS = 6, /* contactless encoding */
    TAVREL_POS_SCAN = 7,
    TAVREL_POS_MAG = 8, /* magnetic encoding */
    TAVREL_POS_PRINT = 9
} tavrel_pos_e;

#endif
