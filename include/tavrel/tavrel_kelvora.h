/* Printers of the second family (Kelvora): their status, sense and
 * system-information blocks, settings bytes, resets and card moves, and the
 * kelvora_ names of the main interface's functions.
 *
 * The own functions below answer 0 (or the value read) on success and -1 for
 * every failure: a null handle, a handle opened on a printer of the main
 * family, a printer that cannot be opened, a null required pointer or an
 * exchange that did not complete. */
#ifndef TAVREL_KELVORA_H
#define TAVREL_KELVORA_H

#include "tavrel/tavrel_export.h"
#include "tavrel/tavrel_cards.h"
#include "tavrel/tavrel_devices.h"
#include "tavrel/tavrel_face.h"
#include "tavrel/tavrel_info.h"
#include "tavrel/tavrel_io.h"

/* Card side byte of the ribbon, film and card settings (the same byte serves
 * as the side on which cards are ejected). Its values are the printer's; the
 * library passes the byte through. */
typedef enum kelvora_card_side_e TAVREL_ENUM_BASE {
    KELVORA_CARD_SIDE_0 = 0,
    KELVORA_CARD_SIDE_1 = 1
} kelvora_card_side_e;

/* Power-save mode byte of the user set; its values are the printer's. */
typedef enum kelvora_power_save_mode_e TAVREL_ENUM_BASE {
    KELVORA_POWER_SAVE_MODE_0 = 0,
    KELVORA_POWER_SAVE_MODE_1 = 1
} kelvora_power_save_mode_e;

/* Bits of the first status byte (`status` of KelStatusInfo and KelStatusInfo2). */
#define KELVORA_STATUS_MRDY 0x01
#define KELVORA_STATUS_MBSY 0x02
#define KELVORA_STATUS_MERR 0x04 /* the printer is in error */
#define KELVORA_STATUS_MPRT 0x08 /* the printer is printing */
#define KELVORA_STATUS_IRDY 0x10
#define KELVORA_STATUS_IBSY 0x20

/* Values of `cardWait` (KelStatusInfo2). */
#define KELVORA_CARD_WAIT_INSERT 1 /* waits for a card to be inserted */
#define KELVORA_CARD_WAIT_TAKE 2   /* waits for the printed card to be taken */

/* Print states answered by kelvora_print_status. */
#define KELVORA_PRINT_STATUS_IDLE 0
#define KELVORA_PRINT_STATUS_WAIT_INSERT 1
#define KELVORA_PRINT_STATUS_PRINTING 2
#define KELVORA_PRINT_STATUS_WAIT_TAKE 3

/* The blocks as the printer sends them. Only the named bytes are read by the
 * library; the others are the printer's. */

/* Status information, short form (32 bytes). */
typedef struct KelStatusInfo {
    unsigned char status; /* KELVORA_STATUS_* bits */
    unsigned char data[31];
} KelStatusInfo;

/* Status information, long form (60 bytes). */
typedef struct KelStatusInfo2 {
    unsigned char status; /* KELVORA_STATUS_* bits */
    unsigned char data1[40];
    unsigned char cardWait; /* byte 41: KELVORA_CARD_WAIT_* or 0 */
    unsigned char data2[18];
} KelStatusInfo2;

/* Sense (22 bytes). */
typedef struct KelSenseInfo {
    unsigned char data[22];
} KelSenseInfo;

/* Status information (long form) followed by the sense: 82 bytes. */
typedef struct KelStatus {
    KelStatusInfo2 info;
    KelSenseInfo sense;
} KelStatus;

/* System information (52 bytes). The texts are not NUL-terminated. */
typedef struct KelSystemInfo {
    unsigned char data[34];
    char firmwareVersion1[4]; /* bytes 34-37 */
    char firmwareVersion2[4]; /* bytes 38-41 */
    char serialNumber[8];     /* bytes 42-49 */
    unsigned char data2[2];
} KelSystemInfo;

/* Ribbon, film and card settings (11 bytes). */
typedef struct KelRibbonFilmCardSettings {
    unsigned char data[5];
    unsigned char debowingFront; /* byte 5: 0 to 10 */
    unsigned char debowingBack;  /* byte 6: 0 to 10 */
    unsigned char data2[3];
    unsigned char cardSide; /* byte 10 */
} KelRibbonFilmCardSettings;

TAVREL_BEGIN_DECLS

/* Second names of the main interface's functions: same parameters, same
 * results. kelvora_get_devices lists the printers of the second family only. */
TAVREL_API int kelvora_get_devices(tavrel_device_s** devices);
TAVREL_API void kelvora_free_devices(tavrel_device_s* devices);
TAVREL_API tavrel_t* kelvora_open(const char* name);
TAVREL_API tavrel_t* kelvora_open2(const char* device, tavrel_type_e type);
TAVREL_API void kelvora_close(tavrel_t* ctx);
TAVREL_API int kelvora_read(tavrel_t* ctx, char* data, size_t maxSize);
TAVREL_API int kelvora_readt(tavrel_t* ctx, char* data, size_t maxSize, int timeout);
TAVREL_API int kelvora_write(tavrel_t* ctx, const char* data, size_t size);
TAVREL_API int kelvora_writet(tavrel_t* ctx, const char* data, size_t size, int timeout);
/* `timeout` in milliseconds; the printer's reset counts whole seconds. */
TAVREL_API int kelvora_reset(tavrel_t* ctx, int timeout, char* timeouted);
TAVREL_API int kelvora_get_error_management(tavrel_t* ctx, tavrel_error_management_e* em);
TAVREL_API int kelvora_set_error_management(tavrel_t* ctx, tavrel_error_management_e em);
TAVREL_API int kelvora_clear_mechanical_errors(tavrel_t* ctx);
TAVREL_API int kelvora_get_info(tavrel_t* ctx, tavrel_printer_info_s* info);
TAVREL_API int kelvora_set_input_tray(tavrel_t* ctx, tavrel_intray_e tray);
TAVREL_API int kelvora_get_input_tray(tavrel_t* ctx, tavrel_intray_e* tray);
TAVREL_API int kelvora_set_output_tray(tavrel_t* ctx, tavrel_outtray_e tray);
TAVREL_API int kelvora_get_output_tray(tavrel_t* ctx, tavrel_outtray_e* tray);
TAVREL_API int kelvora_set_error_tray(tavrel_t* ctx, tavrel_outtray_e tray);
TAVREL_API int kelvora_get_error_tray(tavrel_t* ctx, tavrel_outtray_e* tray);
TAVREL_API int kelvora_insert(tavrel_t* ctx);
TAVREL_API int kelvora_eject(tavrel_t* ctx);
TAVREL_API int kelvora_reject(tavrel_t* ctx);

/* Second names of the print functions (tavrel_print.h): same parameters, same
 * results; kelvora_print_set_option and kelvora_print_get_option are
 * tavrel_print_set_forced_setting and tavrel_print_get_forced_setting. */
TAVREL_API int kelvora_print_test_card(tavrel_t* ctx, int type);
TAVREL_API int kelvora_print_init(tavrel_t* ctx);
TAVREL_API void kelvora_print_set_option(tavrel_t* ctx, const char* key, const char* value);
TAVREL_API bool kelvora_print_get_option(tavrel_t* ctx, const char* key, const char** value);
TAVREL_API void kelvora_print_set_prnlog(tavrel_t* ctx, bool enabled, const char* dirPath);
TAVREL_API bool kelvora_print_get_prnlog(tavrel_t* ctx);
TAVREL_API int kelvora_print_set_imagep(tavrel_t* ctx, tavrel_face_e face, const char* path);
TAVREL_API int kelvora_print_set_imageb(tavrel_t* ctx, tavrel_face_e face, const char* data, size_t size);
TAVREL_API int kelvora_print_set_blackp(tavrel_t* ctx, tavrel_face_e face, const char* path);
TAVREL_API int kelvora_print_set_blackb(tavrel_t* ctx, tavrel_face_e face, const char* data, size_t size);
TAVREL_API int kelvora_print_set_silverp(tavrel_t* ctx, tavrel_face_e face, const char* path);
TAVREL_API int kelvora_print_set_silverb(tavrel_t* ctx, tavrel_face_e face, const char* data, size_t size);
TAVREL_API int kelvora_print_exec(tavrel_t* ctx);
TAVREL_API int kelvora_print_to_file(tavrel_t* ctx, const char* path);

/* Presses the printer's SET button. */
TAVREL_API int kelvora_press_set_button(tavrel_t* ctx);
/* Writes the card side byte (the low byte of `acs`). */
TAVREL_API int kelvora_set_card_side(tavrel_t* ctx, int acs);
/* Reads the short status information into `info`, then the sense into
 * `sense`; -1 when `sense` is NULL (the status has been read). */
TAVREL_API int kelvora_get_printer_status_info(tavrel_t* ctx, KelStatusInfo* info, KelSenseInfo* sense);
/* Asks for `infoReqSize` bytes of status information and `senseReqSize`
 * bytes of sense; the buffers must hold them. `*infoRepSize` and
 * `*senseRepSize` (when given) receive the sizes the printer announced. */
TAVREL_API int kelvora_get_printer_status_info2(tavrel_t* ctx, KelStatusInfo2* info, size_t infoReqSize,
                                                size_t* infoRepSize, KelSenseInfo* sense, size_t senseReqSize,
                                                size_t* senseRepSize);
TAVREL_API int kelvora_get_printer_system_info(tavrel_t* ctx, KelSystemInfo* info);
TAVREL_API int kelvora_get_ribbon_film_card_params(tavrel_t* ctx, KelRibbonFilmCardSettings* params);
/* The printer offers no way to write the whole record: always -1. */
TAVREL_API int kelvora_set_ribbon_film_card_params(tavrel_t* ctx, const KelRibbonFilmCardSettings* params);
TAVREL_API int kelvora_move_card_ic_encoder(tavrel_t* ctx, int params);
TAVREL_API int kelvora_notify_ic_encoder(tavrel_t* ctx, bool params);
TAVREL_API int kelvora_get_eject_card_side(tavrel_t* ctx, kelvora_card_side_e* side);
TAVREL_API int kelvora_set_eject_card_side(tavrel_t* ctx, kelvora_card_side_e mode);
/* The debowing value of a face (0 to 10), or -1. */
TAVREL_API int kelvora_get_debowing(tavrel_t* ctx, tavrel_face_e face);
/* A low byte of `value` above 10 answers -1 without talking to the printer. */
TAVREL_API int kelvora_set_debowing(tavrel_t* ctx, tavrel_face_e face, int value);
TAVREL_API int kelvora_get_power_save_mode(tavrel_t* ctx, kelvora_power_save_mode_e* mode);
TAVREL_API int kelvora_set_power_save_mode(tavrel_t* ctx, kelvora_power_save_mode_e mode);
/* The power-save time byte, or -1. */
TAVREL_API int kelvora_get_power_save_time(tavrel_t* ctx);
TAVREL_API int kelvora_set_power_save_time(tavrel_t* ctx, int time);
TAVREL_API int kelvora_eject_card_without_print(tavrel_t* ctx);
/* Resets the printer and waits until it is ready again, at most `timeout`
 * seconds (0 or less: 240 s); `*timeouted` becomes 1 when the wait ran out. */
TAVREL_API int kelvora_hw_reset(tavrel_t* ctx, int timeout, char* timeouted);
TAVREL_API int kelvora_sw_reset(tavrel_t* ctx, int timeout, char* timeouted);
/* Waits until the printer of the handle's current print session has stopped
 * printing: 0, or -22, -23, -24, -60; -1 without a print session. It does not
 * open the printer. */
TAVREL_API int kelvora_wait_for_printing_done(tavrel_t* ctx);
/* Status information (60 bytes) and sense (22 bytes) in one record. */
TAVREL_API int kelvora_status(tavrel_t* ctx, KelStatus* status);
/* KELVORA_PRINT_STATUS_*; 0 also when the status cannot be read. */
TAVREL_API int kelvora_print_status(tavrel_t* ctx);

TAVREL_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(KelStatusInfo) == 32, "status information, short form");
static_assert(sizeof(KelStatusInfo2) == 60, "status information, long form");
static_assert(sizeof(KelSenseInfo) == 22, "sense");
static_assert(sizeof(KelStatus) == 82, "status and sense");
static_assert(sizeof(KelSystemInfo) == 52, "system information");
static_assert(sizeof(KelRibbonFilmCardSettings) == 11, "ribbon, film and card settings");
#endif

#endif
