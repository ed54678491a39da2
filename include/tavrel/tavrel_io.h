/* Opening a printer, raw exchanges with it, its printer session and the
 * handle's switches. Every function taking a tavrel_t* answers -6
 * (TAVREL_RC_EPARAMS) for a null handle unless told otherwise. */
#ifndef TAVREL_IO_H
#define TAVREL_IO_H

#include "tavrel/tavrel_export.h"

/* The context handle: one per opened printer, made by the open functions and
 * released by tavrel_close. */
typedef struct tavrel_s tavrel_t;

/* How a printer found by name is reached. */
typedef enum tavrel_open_mode_e TAVREL_ENUM_BASE {
    TAVREL_OPEN_MODE_DEFAULT = 0,   /* the library chooses */
    TAVREL_OPEN_MODE_DIRECT = 1,    /* talk to the printer itself */
    TAVREL_OPEN_MODE_SUPERVISED = 2 /* through the local supervision service */
} tavrel_open_mode_e;

/* Printer family. */
typedef enum tavrel_type_e TAVREL_ENUM_BASE {
    TAVREL_TYPE_ANY = 0,    /* unknown: probe the printer */
    TAVREL_TYPE_TAVREL = 1, /* the main family */
    TAVREL_TYPE_KELVORA = 2 /* the second family */
} tavrel_type_e;

/* Who handles printer errors. Printers may report other values; they are
 * passed through as numbers. */
typedef enum tavrel_error_management_e TAVREL_ENUM_BASE {
    TAVREL_EM_PRINTER = 0,     /* the printer itself */
    TAVREL_EM_APPLICATION = 2, /* the application (the library during its operations) */
    TAVREL_EM_REPORT = 38      /* reported by the printer, handled by the application */
} tavrel_error_management_e;


/* One printer status as plain words (see the status functions). */
typedef struct tavrel_status_s {
    uint32_t cfg;
    uint32_t inf;
    uint32_t war;
    uint32_t err;
    uint32_t ex1;
    uint32_t ex2;
    uint32_t ex3;
    uint32_t ex4;
    uint16_t sid; /* printer-session id */
} tavrel_status_s;

TAVREL_BEGIN_DECLS

/* The library's version text (static, never freed). */
TAVREL_API const char* tavrel_version(void);

/* Opening and closing. `name` is a printer (print-queue) name or a URI; NULL
 * when it cannot be opened. The URI forms, by transport:
 *   "socket://HOST[:PORT]"  TCP, port 9100 when none is given. The main family
 *                           takes a host name or an IPv4 address, the second
 *                           family a dotted IPv4 address only.
 *   "usb:///dev/usb/lpN"    the printer-class device node of a USB printer
 *                           (any path to it, a link to it included). Only a
 *                           character device is opened, never created; a path
 *                           with a ".." component, or one that is no device
 *                           (a file, a folder, a FIFO), is refused like a
 *                           missing printer.
 *   "usb://MAKER/MODEL?serial=..."  (main family) a CUPS device URI: the
 *                           connected printer of that USB identity.
 *   "model://MODEL NAME"    (main family) no printer: a model's offline
 *                           features (PRN files, settings); every exchange
 *                           fails. MODEL NAME is all the text after
 *                           "model://", query and blanks included, compared
 *                           without regard to case with the model's full
 *                           name: its mark and model name as
 *                           tavrel_printer_info_s.modelName holds them
 *                           ("Tavrel Norvane 2"; with the manufacturer's
 *                           name in front, and for most models of the mark
 *                           Tavrel the name without the mark, "Norvane 2",
 *                           are found too). Any other non-empty text (a
 *                           misspelling, a "?type=" query, a trailing blank)
 *                           still opens, as model 0, which has no print
 *                           settings: tavrel_print_init answers 0 (the log
 *                           has the error line "No settings definition found
 *                           for model 0"), and the first failing result comes
 *                           when the job is built: a back image is refused
 *                           (-1), tavrel_print_get_prn_size and
 *                           tavrel_print_to_file answer -25.
 *                           tavrel_get_model answering 0 tells at once.
 *                           The handle is always of the main family, even
 *                           for a second-family model ("model://Tavrel
 *                           Kelvora" opens model 44 as a main-family
 *                           printer, whose every job answers -25). An
 *                           offline second-family job takes a second-family
 *                           URI ("socket://HOST?type=kelvora"), opened
 *                           without its printer while
 *                           _tavrel_are_offline_sessions_enabled is 1
 *                           (tavrel_print.h).
 * Query keys:
 *   "type=tavrel"           the main family, without probing;
 *   "type=kelvora"          the second family, without probing;
 *   no "type", or any other value (a warning names it): the open probes the
 *                           printer, the second family first, then the main
 *                           one; the family that answers is kept.
 *   "model=NAME", "modelId=N"  (main family, meaning "type=tavrel" when they
 *                           come before any "type") the printer's model, so
 *                           that it need not be asked;
 *   "disableStatus=1"       (main family) the printer sends no status blocks.
 * A URI cannot be opened in TAVREL_OPEN_MODE_SUPERVISED: only a print queue
 * can be reached through the local supervision service. */
TAVREL_API tavrel_t* tavrel_open(const char* name);
TAVREL_API tavrel_t* tavrel_open_with_mode(const char* name, tavrel_open_mode_e mode);
/* Appends the family to a device text that names none. */
TAVREL_API tavrel_t* tavrel_open2(const char* device, tavrel_type_e type);
TAVREL_API int tavrel_get_open_mode(tavrel_t* ctx, tavrel_open_mode_e* mode);
TAVREL_API void tavrel_close(tavrel_t* ctx);

/* Time-out in milliseconds of the functions without a time-out argument
 * (default 30000; 0 means 30000). It bounds their own exchanges with the
 * printer, but these waits are fixed and neither it nor a time-out argument
 * shortens them:
 *   - main family: each printer status or state read, each check of a
 *     printer feature, the reading of the model, of the printer's
 *     information and settings: up to 30 s per exchange;
 *   - main family: reserving the printer session that a command or an
 *     operation runs in, before its own time-out starts: each attempt up to
 *     5 s for a status read, 5 s for the session command and 5 s for the
 *     printer to show the session, attempts repeated for 5 s while another
 *     client holds the printer: about 20 s at most (5 s when the printer
 *     does not answer);
 *   - second family: every exchange, whatever the function: up to 30 s;
 *   - through the local supervision service: every request: up to 30 s;
 *   - USB: a transfer that overruns its time-out is cancelled within 15 s,
 *     and a printer reset then is waited for up to 15 s more;
 *   - an open that probes the family: up to 30 s for each family tried, so
 *     up to two such waits.
 * A printer that answers slowly, a byte at a time, is still bounded by
 * these: one deadline covers a whole reply. */
TAVREL_API int tavrel_get_timeout(tavrel_t* ctx);
TAVREL_API void tavrel_set_timeout(tavrel_t* ctx, int ms);

/* Raw exchange: bytes read or written, or a negative code; never 0. */
TAVREL_API int tavrel_readt(tavrel_t* ctx, char* data, size_t maxSize, int timeout);
TAVREL_API int tavrel_read(tavrel_t* ctx, char* data, size_t maxSize);
TAVREL_API int tavrel_writet(tavrel_t* ctx, const char* data, size_t size, int timeout);
TAVREL_API int tavrel_write(tavrel_t* ctx, const char* data, size_t size);
/* One printer command; the result is the length of the reply text in `reply`. */
TAVREL_API int tavrel_commandt(tavrel_t* ctx, const char* cmd, size_t cmdSize, char* reply, size_t replyMaxSize,
                               int timeout);
TAVREL_API int tavrel_command(tavrel_t* ctx, const char* cmd, size_t cmdSize, char* reply, size_t replyMaxSize);

/* Printer session: reserve answers the reserved session id (0 draws one). */
TAVREL_API int tavrel_reserve(tavrel_t* ctx, int session, int waitMs);
TAVREL_API int tavrel_release(tavrel_t* ctx);
TAVREL_API int tavrel_reset(tavrel_t* ctx, int timeout, char* timeouted);
TAVREL_API int tavrel_get_error_management(tavrel_t* ctx, tavrel_error_management_e* em);
TAVREL_API int tavrel_set_error_management(tavrel_t* ctx, tavrel_error_management_e em);
TAVREL_API bool tavrel_get_session_management(tavrel_t* ctx);
TAVREL_API void tavrel_set_session_management(tavrel_t* ctx, bool on);
TAVREL_API int tavrel_clear_mechanical_errors(tavrel_t* ctx);

TAVREL_API int tavrel_login(tavrel_t* ctx, const char* username, const char* password);
TAVREL_API int tavrel_logout(tavrel_t* ctx);

/* HTTP switches: this library has no HTTP transport; the getters answer false. */
TAVREL_API bool tavrel_http_get_allow_unsafe(tavrel_t* ctx);
TAVREL_API void tavrel_http_set_allow_unsafe(tavrel_t* ctx, bool allow);
TAVREL_API bool tavrel_http_get_allow_unchecked_cert(tavrel_t* ctx);
TAVREL_API void tavrel_http_set_allow_unchecked_cert(tavrel_t* ctx, bool allow);

/* Firmware update from a file or a buffer (time-out 0: each kind of update
 * chooses its own). The file must be a regular file of at most 64 MiB (-1
 * otherwise); reading it counts against the time-out. */
TAVREL_API int tavrel_firmware_updatet(tavrel_t* ctx, const char* path, int timeout);
TAVREL_API int tavrel_firmware_update(tavrel_t* ctx, const char* path);
TAVREL_API int tavrel_firmware_updatebt(tavrel_t* ctx, const char* data, size_t size, int timeout);
TAVREL_API int tavrel_firmware_updateb(tavrel_t* ctx, const char* data, size_t size);

/* Whole files: 0 or -1. tavrel_file_read takes a regular file of at most
 * 64 MiB (never a folder, a FIFO or a device). A buffer from tavrel_file_read
 * is released with tavrel_file_free. tavrel_file_read, and every function
 * that reads a file at a path its caller gives (settings import, images,
 * firmware), holds the file's shared lock (flock) while it reads, so a file
 * that writers rewrite meanwhile (below) is read with one writer's bytes,
 * whole; a read that waits more than 2 seconds for the lock fails with an
 * error line.
 * tavrel_file_write, and every function that writes a file at a path its
 * caller gives (PRN, job configuration, settings export, scan image), works
 * wherever opening that file for writing would: a regular file there is
 * rewritten in place, so it keeps its owner, group, mode and hard links (one
 * the caller may not write is refused and left as it was); a missing one is
 * made, 0666 less the umask. Nothing else is made in its folder. A symbolic
 * link, a FIFO, a device or a folder at the path is refused, never followed
 * or opened. The file is touched only once all its bytes are ready; the
 * process's file size limit (RLIMIT_FSIZE) is checked and room for them
 * reserved first where the file system can: a failed job, bytes past the
 * limit, a full disk or quota leave the old file as it was. A write that
 * fails after that (an I/O error) leaves the old file empty and removes a
 * new one; a process killed while writing leaves a partial file.
 * Writers of one path at once (threads, jobs, processes) each take the
 * file's exclusive lock (flock) before it changes and hold it until their
 * bytes are in: the file ends with one writer's bytes, whole, the last to
 * take the lock. A writer that waits more than 2 seconds for the lock (held
 * by a long write or read, or by anyone who may open the file and keeps a
 * lock on it) fails with an error line and leaves the file as it was. A
 * child forked while a thread of its parent reads or writes a file keeps no
 * lock on it (its copy of the open file is closed).
 * Shared folders: a path in a folder other users may write (/tmp) names
 * whatever file another user put there first. The library opens an existing
 * file with O_CREAT, so where the kernel's fs.protected_regular is on (1 or
 * 2, the default of most distributions) a file another user planted in a
 * sticky world-writable folder is refused, also to root; without it such a
 * file is written and stays its owner's, who may read it. Write files that
 * may hold card data (PRN, track data) into a folder only you may write. */
TAVREL_API int tavrel_file_read(const char* filename, char** data, size_t* size);
TAVREL_API int tavrel_file_write(const char* filename, const char* data, size_t size);
TAVREL_API void tavrel_file_free(char* p);

TAVREL_END_DECLS

#endif
