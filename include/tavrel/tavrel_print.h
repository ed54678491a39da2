/* Printing: the print job of a handle (its settings, forced settings and one
 * image per card face and panel), printed on the printer, written as a PRN
 * into a file or a buffer, or measured.
 *
 * A handle has at most one print job. The tavrel_print_init functions start
 * a new one; any other function makes one when there is none (its settings
 * are then initialised from the printer's defaults on first use). Each
 * function logs its call first. Without a print job (a null handle, a handle
 * whose printer has no print job of its own) a function answers the value
 * its comment gives "without a job". Faces are TAVREL_FACE_FRONT and
 * TAVREL_FACE_BACK; a back image makes the job two-sided.
 *
 * Texts handed out (tavrel_print_get_setting, tavrel_print_get_forced_setting,
 * tavrel_print_get_forced_setting_key) belong to the job: they stay valid
 * until that entry changes or is removed, the settings are cleared or
 * initialised again, or the job is cleared or replaced, or the handle closed.
 *
 * A job that fails part-way answers its negative code (memory running out
 * gives -1 or -20), never another card as a success; it is not kept, so the
 * next call makes the job again from the settings and images the handle
 * holds.
 *
 * A handle is used by one thread at a time. A process may fork while other
 * threads print, or use Little CMS themselves: the child may print (the fork
 * waits for a colour transform being built on another thread, which the
 * first card with a profile does; a forked child builds its own transforms
 * in Little CMS's global context). */
#ifndef TAVREL_PRINT_H
#define TAVREL_PRINT_H

#include "tavrel/tavrel_export.h"
#include "tavrel/tavrel_face.h"
#include "tavrel/tavrel_io.h"
#include "tavrel/tavrel_settings.h"

TAVREL_BEGIN_DECLS

/* Set to 1 by an application to let the tavrel_print_init functions start a
 * print job on a printer that cannot be opened (to write PRN files offline).
 * 0 when the library is loaded; the library never writes it. */
TAVREL_API extern bool _tavrel_are_offline_sessions_enabled;

/* ---- The job ----
 * The initialisations open the printer when needed (unless offline jobs are
 * enabled), always replace the handle's job (settings, forced settings,
 * images and PRN are dropped) and answer -1, logging "<function> failed",
 * when no job can be made. */
/* The printer's defaults and rules; 0 (whatever the rules report), or -1. */
TAVREL_API int tavrel_print_init(tavrel_t* ctx);
/* The defaults for a ribbon type code; 0, -25 (TAVREL_RC_PRINT_EUNKNOWNRIBBON)
 * when the ribbon is unknown or refused by the model, or -1.
 * On the second family it always answers -25: its models take only the six
 * ribbon texts ending in "_A" ("RC_YMCK_A", "RC_YMCFK_A"...), which no ribbon
 * type code of the catalogue stands for. There, start the job with
 * tavrel_print_init and set the ribbon with tavrel_print_set_setting
 * (TAVSETTINGS_KEY_GRibbonType, "RC_YMCFK_A"). */
TAVREL_API int tavrel_print_init_with_ribbon(tavrel_t* ctx, int ribbon);
/* The defaults for a rewritable card kind (0 MBLACK, 1 MBLUE, 2 CUSTOM_FRONT,
 * 3 CUSTOM_DUPLEX); 0, -5 (TAVREL_RC_EUNSUPPORTED) when the model refuses
 * it, or -1. */
TAVREL_API int tavrel_print_init_with_rw_card(tavrel_t* ctx, int rwCard);
/* The driver's stored settings over the defaults; 0, -27
 * (TAVREL_RC_PRINT_WSETTING) when some could not be read (the job keeps those
 * that could), or -1. */
TAVREL_API int tavrel_print_init_from_driver_settings(tavrel_t* ctx);
/* Empties the settings and forced settings (the images stay); no default is
 * brought back later. */
TAVREL_API void tavrel_print_clear_settings(tavrel_t* ctx);
/* Drops the handle's job: settings, images and PRN. */
TAVREL_API void tavrel_print_clear(tavrel_t* ctx);

/* ---- Settings ----
 * Values are checked against the printer model's table: a key the model does
 * not offer for printing, or a value it refuses, changes nothing (false).
 * Line breaks (CR, LF) are kept like any other byte of a value. The value of
 * a setting carrying card data (Track1Data to Track3Data, RawData,
 * passthrough) is logged as "<hidden>".
 * A value that cannot reach the printer fails the job when it is built
 * (tavrel_print_exec, _to_file, _to_buffer, _get_prn_size answer -20,
 * TAVREL_RC_PRINT_EDATA, with an error line naming the setting), so that no
 * card is printed without data its caller set: magnetic track data
 * (Track1Data to Track3Data) holding a byte outside 0x20-0x7E (a CR or LF as
 * a card reader ends a track with, among them) on the main family, or more
 * than 247 bytes on the second family; and, for a job handed to the local
 * service, any name holding '=', ';' or a control character and any value
 * holding ';' or a control character. */
/* The number of settings in the job; 0 without a job. */
TAVREL_API int tavrel_print_get_setting_count(tavrel_t* ctx);
/* The key at that position (key order); 0 out of range or without a job. */
TAVREL_API tavsettings_key_e tavrel_print_get_setting_key(tavrel_t* ctx, int index);
/* Whether the model offers the key for printing (whatever the job holds). */
TAVREL_API bool tavrel_print_is_setting_valid(tavrel_t* ctx, tavsettings_key_e key);
/* Stores the value; a NULL value removes the setting (true when one was). */
TAVREL_API bool tavrel_print_set_setting(tavrel_t* ctx, tavsettings_key_e key, const char* value);
TAVREL_API bool tavrel_print_set_int_setting(tavrel_t* ctx, tavsettings_key_e key, int value);
TAVREL_API bool tavrel_print_set_bool_setting(tavrel_t* ctx, tavsettings_key_e key, bool value);
/* True with the value in *value; false, *value untouched, when the job lacks
 * the key, value is NULL or without a job. */
TAVREL_API bool tavrel_print_get_setting(tavrel_t* ctx, tavsettings_key_e key, const char** value);
TAVREL_API bool tavrel_print_get_int_setting(tavrel_t* ctx, tavsettings_key_e key, int* value);
TAVREL_API bool tavrel_print_get_bool_setting(tavrel_t* ctx, tavsettings_key_e key, bool* value);
/* True when the job held the key. */
TAVREL_API bool tavrel_print_remove_setting(tavrel_t* ctx, tavsettings_key_e key);
/* Runs the settings rules of the given level (tavrel_settings_rules_level_e
 * bits, OR-ed) on the job's settings. */
TAVREL_API bool tavrel_print_apply_settings_rules(tavrel_t* ctx, int rulesToApply);
/* The number of keys the last rules run on the job's settings changed (an
 * initialisation, a colour preset, a ribbon stored, an explicit run, the
 * preparation of a print). When keys is not NULL they are written there: ask
 * first with NULL, then pass room for that many keys. 0 without a job. */
TAVREL_API int tavrel_print_get_keys_updated_by_rules(tavrel_t* ctx, int* keys);
/* Applies a colour preset to a face: 0, -5 when the model has no such
 * preset, -1 on a refused value or without a job. */
TAVREL_API int tavrel_print_apply_color_config(tavrel_t* ctx, tavrel_color_config_e cfg, tavrel_face_e face);

/* ---- Forced settings: free name and value texts handed to the raster
 * processor unchecked, ordered by name, line breaks included (a "passthrough"
 * value read from a command file, one command a line with LF or CR LF, is
 * kept as it is; its grammar reads line breaks as blanks). A value that
 * cannot reach the printer fails the job as told for the settings. Card data
 * is logged as for the settings, the name compared regardless of case. ---- */
TAVREL_API int tavrel_print_get_forced_setting_count(tavrel_t* ctx);
/* The name at that position; NULL out of range or without a job. */
TAVREL_API const char* tavrel_print_get_forced_setting_key(tavrel_t* ctx, int index);
/* True with the value in *value; false when absent, for a NULL key or value,
 * or without a job. */
TAVREL_API bool tavrel_print_get_forced_setting(tavrel_t* ctx, const char* key, const char** value);
/* Inserts or overwrites; a NULL value removes the entry; a NULL key does
 * nothing. A change that cannot be made (memory ran out: this function
 * answers nothing, nor does tavrel_print_set_prnlog, whose switches are
 * forced settings too) is not printed without: the job answers -1
 * (tavrel_print_exec, _to_file, _to_buffer, _get_prn_size; false from
 * tavrel_print_export_config), with an error line, until the settings are
 * emptied (tavrel_print_clear_settings) or the job initialised again. */
TAVREL_API void tavrel_print_set_forced_setting(tavrel_t* ctx, const char* key, const char* value);
TAVREL_API bool tavrel_print_remove_forced_setting(tavrel_t* ctx, const char* key);
/* Writes the prepared job's settings to the file, one "name<sep>value" line
 * each, ended by LF, whatever the texts hold: in names and values a
 * backslash is written as two backslashes, a CR as "\r" and an LF as "\n",
 * and sep in a name as "\x" and its two upper-case hex digits, so a reader
 * that splits each line at its first sep and undoes these escapes has every
 * name and value back (with a sep that is no letter, digit, backslash, CR
 * or LF). False when there is none, the path is NULL or the write failed.
 * The file is written as tavrel_file_write writes it (tavrel_io.h): only a
 * regular file, rewritten in place. */
TAVREL_API bool tavrel_print_export_config(tavrel_t* ctx, const char* filepath, char sep);
/* With enabled and a folder, the raster processor keeps a copy of each PRN
 * and face bitmap there; otherwise it stops (the folder is kept). */
TAVREL_API void tavrel_print_set_prnlog(tavrel_t* ctx, bool enabled, const char* dirPath);
TAVREL_API bool tavrel_print_get_prnlog(tavrel_t* ctx);

/* ---- Images: a BMP file by path (...p) or in memory (...b, size bytes at
 * data); 0 when taken, -6 (TAVREL_RC_EPARAMS) for a face other than
 * TAVREL_FACE_FRONT and TAVREL_FACE_BACK, else -1 (also without a job). A
 * panel other than the colour image needs its setting in the job. The bytes
 * are checked when the job is built: a BMP file whose header fields break the
 * format's rules (compression, planes, header size, depth, pixel offset)
 * makes the job answer -20 (TAVREL_RC_PRINT_EDATA). A job handed to the
 * local service is the exception: the service decodes the images itself and
 * gets every BMP file as it is (BI_BITFIELDS files with a 124-byte header, as
 * common tools write images with alpha, included).
 * A UV image (tavrel_print_set_uvp, tavrel_print_set_uvb) is a mask, read as
 * one grey byte a pixel: 1-, 4- and 8-bit images through their palette (each
 * entry the mean of its red, green and blue; a raw 1-bit bitmap reads 0 as
 * black and 1 as white, a raw 8-bit one its bytes as greys), 24-bit images as
 * the mean of each pixel's red, green and blue; 16- and 32-bit images make
 * the job answer -20. Like the colour image, a UV image of another size than
 * the card is resized to it. The main family prints UV where the mask is
 * dark, the second family where it is light (a job handed to the local
 * service sends the file as it is). ---- */
TAVREL_API int tavrel_print_set_imagep(tavrel_t* ctx, tavrel_face_e face, const char* path);
TAVREL_API int tavrel_print_set_imageb(tavrel_t* ctx, tavrel_face_e face, const char* data, size_t size);
TAVREL_API int tavrel_print_set_blackp(tavrel_t* ctx, tavrel_face_e face, const char* path);
TAVREL_API int tavrel_print_set_blackb(tavrel_t* ctx, tavrel_face_e face, const char* data, size_t size);
TAVREL_API int tavrel_print_set_overlayp(tavrel_t* ctx, tavrel_face_e face, const char* path);
TAVREL_API int tavrel_print_set_overlayb(tavrel_t* ctx, tavrel_face_e face, const char* data, size_t size);
TAVREL_API int tavrel_print_set_second_overlayp(tavrel_t* ctx, tavrel_face_e face, const char* path);
TAVREL_API int tavrel_print_set_second_overlayb(tavrel_t* ctx, tavrel_face_e face, const char* data, size_t size);
TAVREL_API int tavrel_print_set_silverp(tavrel_t* ctx, tavrel_face_e face, const char* path);
TAVREL_API int tavrel_print_set_silverb(tavrel_t* ctx, tavrel_face_e face, const char* data, size_t size);
TAVREL_API int tavrel_print_set_rw_areasp(tavrel_t* ctx, tavrel_face_e face, const char* path);
TAVREL_API int tavrel_print_set_rw_areasb(tavrel_t* ctx, tavrel_face_e face, const char* data, size_t size);
TAVREL_API int tavrel_print_set_uvp(tavrel_t* ctx, tavrel_face_e face, const char* path);
TAVREL_API int tavrel_print_set_uvb(tavrel_t* ctx, tavrel_face_e face, const char* data, size_t size);
/* A blank colour image for the face (-6 for no face, as above). */
TAVREL_API int tavrel_print_set_blank_image(tavrel_t* ctx, tavrel_face_e face);

/* ---- Printing ---- */
/* Prints the job within `timeout` ms: 0 or a negative code; -60 when the
 * printer cannot be opened (no job is made), -1 without a job.
 * On the main family a job holds printer session 2 while it prints, which
 * keeps other clients out: a job kept out for the whole wait for the printer
 * answers -11 (TAVREL_RC_SESSION_EBUSY) having sent nothing. Every print job
 * reserves that same id, so the printer cannot tell two jobs apart: two
 * clients that find the printer free at the same instant both reserve it,
 * and their cards can interleave while both answer 0. Applications that
 * share a printer print through one spooler (its CUPS queue) or keep their
 * jobs apart themselves. */
TAVREL_API int tavrel_print_exect(tavrel_t* ctx, int timeout);
/* tavrel_print_exect with 300000 ms (not the handle's time-out). */
TAVREL_API int tavrel_print_exec(tavrel_t* ctx);
/* Prints one of the printer's test cards; -1 without a job. */
TAVREL_API int tavrel_print_test_card(tavrel_t* ctx, int type);
/* The size of the job's PRN in bytes, or the job's negative code; -1
 * without a job. The PRN is made once and kept until the job changes. A card
 * whose raster would pass the raster processor's limit (a custom card of
 * 9460 x 9460 dots at 300 dpi, or its equal in pixels) is refused with -20
 * before any of it is made: a PRN stays far below 2 GiB (about 560 MB for
 * the largest two-sided card). */
TAVREL_API int tavrel_print_get_prn_size(tavrel_t* ctx);
/* Writes the PRN as the whole file at the path: 0, -1 when it cannot be
 * written (or without a job), or the job's code. The file is written as
 * tavrel_file_write writes it (tavrel_io.h): a regular file there is
 * rewritten in place once the whole PRN is made (a failed job leaves it as it
 * was), a symbolic link, a FIFO or anything else at the path is refused (-1),
 * never followed or opened. */
TAVREL_API int tavrel_print_to_file(tavrel_t* ctx, const char* path);
/* Copies the PRN to the start of the buffer: 0; -1 when the buffer is NULL
 * or smaller than tavrel_print_get_prn_size (nothing copied) or without a
 * job; or the job's code. */
TAVREL_API int tavrel_print_to_buffer(tavrel_t* ctx, char* buffer, size_t bufferSize);
/* Whether the printer ejects the card after printing (the
 * IGDisableAutoEject setting, inverted); the getter answers true when the
 * job has no such setting or there is no job. */
TAVREL_API bool tavrel_print_set_auto_eject(tavrel_t* ctx, bool on);
TAVREL_API bool tavrel_print_get_auto_eject(tavrel_t* ctx);

/* ---- Older names: each logs a warning and calls its newer twin ---- */
TAVREL_API int tavrel_print_get_option_count(tavrel_t* ctx);                 /* get_forced_setting_count */
TAVREL_API const char* tavrel_print_get_option_key(tavrel_t* ctx, int index); /* get_forced_setting_key */
TAVREL_API void tavrel_print_set_option(tavrel_t* ctx, const char* key, const char* value);
TAVREL_API bool tavrel_print_get_option(tavrel_t* ctx, const char* key, const char** value);
TAVREL_API bool tavrel_print_remove_option(tavrel_t* ctx, const char* key);
TAVREL_API bool tavrel_print_export_options(tavrel_t* ctx, const char* filepath, char sep);

TAVREL_END_DECLS

#endif
