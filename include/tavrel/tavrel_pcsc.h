/* The printer's smart-card encoder, reached through PC/SC.
 *
 * No printer connection of this library drives the encoder yet: every
 * function answers -5 (TAVREL_RC_EUNSUPPORTED) once the printer connection
 * is open, and -60 (TAVREL_RC_PRINTER_ENOCOM) when it cannot be opened or
 * the handle is null. Nothing is sent to the printer. */
#ifndef TAVREL_PCSC_H
#define TAVREL_PCSC_H

#include "tavrel/tavrel_export.h"
#include "tavrel/tavrel_io.h"

typedef enum tavrel_pcsc_protocol_e TAVREL_ENUM_BASE {
    TAVREL_PCSC_PROTOCOL_NONE = 0,
    TAVREL_PCSC_PROTOCOL_T0 = 1,
    TAVREL_PCSC_PROTOCOL_T1 = 2,
    TAVREL_PCSC_PROTOCOL_RAW = 3,
    TAVREL_PCSC_PROTOCOL_ANY = 4
} tavrel_pcsc_protocol_e;

/* What happens to the card when the connection to it ends. */
typedef enum tavrel_pcsc_disposition_e TAVREL_ENUM_BASE {
    TAVREL_PCSC_DISPOSITION_NONE = 0,
    TAVREL_PCSC_DISPOSITION_LEAVE = 1,
    TAVREL_PCSC_DISPOSITION_RESET = 2,
    TAVREL_PCSC_DISPOSITION_UNPOWER = 3
} tavrel_pcsc_disposition_e;

/* One encoder of the printer. */
typedef struct tavrel_pcsc_encoder_s {
    unsigned short uid; /* the encoder's id in the other functions */
    char name[64];      /* reader name, NUL-terminated */
} tavrel_pcsc_encoder_s;

/* The state of one encoder and of the card in it. */
typedef struct tavrel_pcsc_status_s {
    unsigned short uid;
    bool card_present;
    bool connected;
    tavrel_pcsc_protocol_e protocol; /* of the current card connection */
    char atr[33];                    /* the card's answer to reset, NUL-terminated */
} tavrel_pcsc_status_s;

TAVREL_BEGIN_DECLS

TAVREL_API int tavrel_pcsc_list(tavrel_t* ctx, tavrel_pcsc_encoder_s* encoders, size_t max_size);
TAVREL_API int tavrel_pcsc_status(tavrel_t* ctx, tavrel_pcsc_status_s* status, size_t max_size);
TAVREL_API int tavrel_pcsc_encoder_status(tavrel_t* ctx, unsigned short uid, tavrel_pcsc_status_s* status);
TAVREL_API int tavrel_pcsc_read_atr(tavrel_t* ctx, unsigned short uid, char (*atr)[33]);
TAVREL_API int tavrel_pcsc_wait_card_presentt(tavrel_t* ctx, unsigned short uid, int timeout_ms);
TAVREL_API int tavrel_pcsc_wait_card_present(tavrel_t* ctx, unsigned short uid);
TAVREL_API int tavrel_pcsc_wait_card_absentt(tavrel_t* ctx, unsigned short uid, int timeout_ms);
TAVREL_API int tavrel_pcsc_wait_card_absent(tavrel_t* ctx, unsigned short uid);
TAVREL_API int tavrel_pcsc_connect(tavrel_t* ctx, unsigned short uid, tavrel_pcsc_protocol_e protocol);
TAVREL_API int tavrel_pcsc_send_apdu(tavrel_t* ctx, unsigned short uid, char* apdu, size_t apdu_size, char* apdu_reply,
                                     size_t reply_max_size);
TAVREL_API int tavrel_pcsc_disconnect(tavrel_t* ctx, unsigned short uid, tavrel_pcsc_disposition_e disposition);

TAVREL_END_DECLS

#endif
