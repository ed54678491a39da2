/* The card scanner of a printer: acquisition options, acquired images, raw
 * scanner commands and the scanner's firmware update.
 *
 * A handle has at most one scan session, made by tavrel_scan_init or by the
 * first function that needs one. A printer without a scanner, a printer of
 * the second family or a printer whose status cannot be read has none: the
 * functions then answer -1 (tavrel_scan_get_option answers 0). Scanning
 * itself goes through the local supervision service: on a printer reached
 * directly, acquisitions, commands and firmware updates answer -1. */
#ifndef TAVREL_SCAN_H
#define TAVREL_SCAN_H

#include "tavrel/tavrel_export.h"
#include "tavrel/tavrel_io.h"

/* Acquisition options. A new session starts with WIDTH 540, HEIGHT 860 and
 * DPI 600; the card offset, length and speed come from the printer. */
typedef enum tavrel_scan_opt_e TAVREL_ENUM_BASE {
    TAVREL_SCAN_OPT_WIDTH = 0,
    TAVREL_SCAN_OPT_HEIGHT = 1,
    /* Setting 0 stores 300, 1 stores 600, 2 is refused; any other value is
     * stored as it is (in dots per inch). */
    TAVREL_SCAN_OPT_DPI = 2,
    TAVREL_SCAN_OPT_CARD_OFFSET = 3,
    TAVREL_SCAN_OPT_CARD_LENGTH = 4,
    TAVREL_SCAN_OPT_CARD_SPEED = 5
} tavrel_scan_opt_e;

/* The images of an acquisition, each kept as the image file the scanner sent. */
typedef enum tavrel_scan_image_e TAVREL_ENUM_BASE {
    TAVREL_SCAN_IMAGE_TOP = 0,
    TAVREL_SCAN_IMAGE_BOTTOM = 1,
    TAVREL_SCAN_IMAGE_TOP_IR = 2,
    TAVREL_SCAN_IMAGE_BOTTOM_IR = 3
} tavrel_scan_image_e;

TAVREL_BEGIN_DECLS

/* The path of the scanner module library: always empty (no module is loaded
 * from a library); the text lives as long as the library. */
TAVREL_API const char* tavrel_scan_get_library_path(void);
/* Always -1: the module library path cannot be set. */
TAVREL_API int tavrel_scan_set_library_path(const char* path);

/* Opens the printer when needed and starts a new scan session (defaults, no
 * images); 0, or -1 when the printer cannot be opened or has no scanner. */
TAVREL_API int tavrel_scan_init(tavrel_t* ctx);

/* 1 with the option's value in *value; 0 when value is null, there is no
 * session or the option has no value (*value is then left alone). */
TAVREL_API int tavrel_scan_get_option(tavrel_t* ctx, int key, int* value);
/* 0 when stored; -1 when refused (DPI 2) or without a session. */
TAVREL_API int tavrel_scan_set_option(tavrel_t* ctx, int key, int value);

/* Sends cmdSize bytes of cmd to the scanner. When the scanner answers with
 * data, at most replyMaxSize - 1 bytes of it and a NUL go into reply, and
 * the answer is the number of bytes copied; otherwise the scanner's code (0
 * or negative). -1 for a null reply, a replyMaxSize of 0, a null cmd with a
 * size, or without a session (nothing is sent). */
TAVREL_API int tavrel_scan_command(tavrel_t* ctx, const unsigned char* cmd, size_t cmdSize, unsigned char* reply,
                                   size_t replyMaxSize);

/* Acquires the images of both faces; 0, or -1. Images of kinds the scanner
 * did not send keep what an earlier acquisition gave. */
TAVREL_API int tavrel_scan_acquire(tavrel_t* ctx);

/* 0 when the session holds an image of that type, else -1. With a size
 * pointer, *size receives the image's size; with a buffer, the whole image
 * is copied into it. The buffer must hold *size bytes: call first without a
 * buffer to learn the size, then again with a buffer of that size. */
TAVREL_API int tavrel_scan_get_image(tavrel_t* ctx, int type, char* buffer, size_t* size);
/* Writes the image of that type to the file `path` (created, or a regular
 * file rewritten in place, as tavrel_file_write writes it, tavrel_io.h; a
 * symbolic link or a FIFO there is refused); 0, or -1 without image, with a
 * null or empty path or when the file cannot be written. */
TAVREL_API int tavrel_scan_save_image(tavrel_t* ctx, int type, const char* path);

/* Has the service update the scanner's firmware from the file `path`, which
 * must be an absolute path to a regular file the caller can read; 0, or -1
 * (nothing is sent for a refused path). */
TAVREL_API int tavrel_scan_firmware_update(tavrel_t* ctx, const char* path);

TAVREL_END_DECLS

#endif
