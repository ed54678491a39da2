/* Card handling: input and output trays, card positions, the feeder, the
 * card flipper and the bezel.
 *
 * Unlike most functions, these answer their failure preset (-60,
 * TAVREL_RC_PRINTER_ENOCOM) for a null handle, and pass a null output pointer
 * on to the printer connection, which answers -6 (TAVREL_RC_EPARAMS). */
#ifndef TAVREL_CARDS_H
#define TAVREL_CARDS_H

#include "tavrel/tavrel_export.h"
#include "tavrel/tavrel_io.h"
#include "tavrel/tavrel_printer_types.h"

/* Input trays; bit values, combined in capability masks. */
typedef enum tavrel_intray_e TAVREL_ENUM_BASE {
    TAVREL_INTRAY_FEEDER = 1,
    TAVREL_INTRAY_MANUAL = 2,
    TAVREL_INTRAY_MANUALANDCMD = 4, /* manual insertion and command */
    TAVREL_INTRAY_BEZEL = 8,
    TAVREL_INTRAY_BOTH = 16,
    TAVREL_INTRAY_NOFEEDER = 32,
    TAVREL_INTRAY_REAR = 64
} tavrel_intray_e;

/* Output trays; bit values, combined in capability masks. */
typedef enum tavrel_outtray_e TAVREL_ENUM_BASE {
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
typedef enum tavrel_pos_e TAVREL_ENUM_BASE {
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


TAVREL_BEGIN_DECLS

/* Trays. A setter that succeeds also brings the matching print setting of
 * the handle's current print session in line with the printer. */
TAVREL_API int tavrel_set_input_tray(tavrel_t* ctx, tavrel_intray_e tray);
TAVREL_API int tavrel_get_input_tray(tavrel_t* ctx, tavrel_intray_e* tray);
TAVREL_API int tavrel_set_output_tray(tavrel_t* ctx, tavrel_outtray_e tray);
TAVREL_API int tavrel_get_output_tray(tavrel_t* ctx, tavrel_outtray_e* tray);
TAVREL_API int tavrel_set_error_tray(tavrel_t* ctx, tavrel_outtray_e tray);
TAVREL_API int tavrel_get_error_tray(tavrel_t* ctx, tavrel_outtray_e* tray);

/* Moves the card; TAVREL_RC_CARD_EINSERTION (-201) or TAVREL_RC_CARD_ERROR
 * (-200) when the printer reports a card or mechanical fault. */
TAVREL_API int tavrel_set_card_pos(tavrel_t* ctx, tavrel_pos_e pos);
TAVREL_API int tavrel_insert(tavrel_t* ctx); /* TAVREL_POS_INSERT */
TAVREL_API int tavrel_eject(tavrel_t* ctx);  /* TAVREL_POS_EJECT */
TAVREL_API int tavrel_reject(tavrel_t* ctx); /* TAVREL_POS_REJECT */

/* Turns the card over (printers with a card flipper). */
TAVREL_API int tavrel_card_flip(tavrel_t* ctx);

/* The feeder cards are taken from. */
TAVREL_API int tavrel_get_feeder(tavrel_t* ctx, tavrel_feeder_e* f);
TAVREL_API int tavrel_set_feeder(tavrel_t* ctx, tavrel_feeder_e f);

/* The bezel (printers with one): behaviour, delay in seconds (5 to 100) and
 * offset in millimetres (17 to 68). */
TAVREL_API int tavrel_bezel_get_behavior(tavrel_t* ctx, tavrel_bezel_behavior_e* bb);
TAVREL_API int tavrel_bezel_set_behavior(tavrel_t* ctx, tavrel_bezel_behavior_e bb);
TAVREL_API int tavrel_bezel_get_delay(tavrel_t* ctx, int* seconds);
TAVREL_API int tavrel_bezel_set_delay(tavrel_t* ctx, int seconds);
TAVREL_API int tavrel_bezel_get_offset(tavrel_t* ctx, int* mm);
TAVREL_API int tavrel_bezel_set_offset(tavrel_t* ctx, int mm);

TAVREL_END_DECLS

#endif
