/* The magnetic-stripe encoder. */
#ifndef TAVREL_MAG_H
#define TAVREL_MAG_H

#include "tavrel/tavrel_export.h"
#include "tavrel/tavrel_io.h"

/* Coercivity of the stripe; the values are character codes. */
typedef enum tavrel_mag_coercivity_e TAVREL_ENUM_BASE {
    TAVREL_MAG_COERCIVITY_PRINTER = 'p', /* keep the printer's own setting */
    TAVREL_MAG_COERCIVITY_AUTO = 'a',
    TAVREL_MAG_COERCIVITY_LOCO = 'l', /* low coercivity */
    TAVREL_MAG_COERCIVITY_HICO = 'h'  /* high coercivity */
} tavrel_mag_coercivity_e;

/* Format of one track. */
typedef enum tavrel_mag_format_e TAVREL_ENUM_BASE {
    TAVREL_MAG_FORMAT_UNKNOWN = 0,
    TAVREL_MAG_FORMAT_ISO1 = 1,
    TAVREL_MAG_FORMAT_ISO2 = 2,
    TAVREL_MAG_FORMAT_ISO3 = 3,
    TAVREL_MAG_FORMAT_SIPASS = 4,
    TAVREL_MAG_FORMAT_CUSTOM2 = 5,
    TAVREL_MAG_FORMAT_JIS2 = 6,
    TAVREL_MAG_FORMAT_CUSTOM4 = 7
} tavrel_mag_format_e;

/* The three tracks of one card (800 bytes). */
typedef struct tavrel_mag_tracks_s {
    /* Text of tracks 1 to 3, NUL-terminated: the data to write, or the data
     * read (after a failed read, the printer's error text). */
    char data[3][256];
    tavrel_mag_format_e format[3];
    /* Set before a read or a write; TAVREL_MAG_COERCIVITY_PRINTER keeps the
     * printer's own setting. */
    tavrel_mag_coercivity_e coercivity;
    /* Per track, the outcome of the last read or write that handled it: the
     * length of the printer's reply, or a negative return code. */
    int32_t result[3];
    /* Tracks to read, or tracks to write. */
    bool selected[3];
} tavrel_mag_tracks_s;

TAVREL_BEGIN_DECLS

/* Clears the structure: formats ISO1, ISO2, ISO3, the printer's coercivity,
 * no track selected. */
TAVREL_API void tavrel_mag_init(tavrel_mag_tracks_s* tracks);
/* -1 when the printer cannot be reached. */
TAVREL_API int tavrel_mag_get_coercivity(tavrel_t* ctx, tavrel_mag_coercivity_e* c);
TAVREL_API int tavrel_mag_set_coercivity(tavrel_t* ctx, tavrel_mag_coercivity_e c);
/* The result of track `track` (0 to 2) and, when it is 0 or more, its text in
 * `*data` (NULL otherwise); -6 for a NULL structure or a track above 2. */
TAVREL_API int tavrel_mag_get_track(tavrel_mag_tracks_s* tracks, unsigned int track, char** data);
/* Selects track `track` (0 to 2) for writing with its format and text (at
 * most 255 characters are kept; NULL is an empty text). */
TAVREL_API int tavrel_mag_set_track(tavrel_mag_tracks_s* tracks, unsigned int track, tavrel_mag_format_e fmt,
                                    const char* data);
/* Encodes the selected and the non-empty tracks. A track to be sent must be
 * printable ASCII (0x20 to 0x7E) and NUL-terminated, and must not still hold
 * the error text of a failed read: otherwise -6 and nothing is sent.
 * -60 when the printer cannot be reached. */
TAVREL_API int tavrel_mag_writet(tavrel_t* ctx, tavrel_mag_tracks_s* tracks, int timeout);
TAVREL_API int tavrel_mag_write(tavrel_t* ctx, tavrel_mag_tracks_s* tracks);
/* Reads the asked tracks into the structure (-6 when none is asked). */
TAVREL_API int tavrel_mag_read_trackst(tavrel_t* ctx, tavrel_mag_tracks_s* tracks, bool track1, bool track2,
                                       bool track3, int timeout);
TAVREL_API int tavrel_mag_read_tracks(tavrel_t* ctx, tavrel_mag_tracks_s* tracks, bool track1, bool track2,
                                      bool track3);
TAVREL_API int tavrel_mag_read(tavrel_t* ctx, tavrel_mag_tracks_s* tracks);
TAVREL_API int tavrel_mag_readt(tavrel_t* ctx, tavrel_mag_tracks_s* tracks, int timeout);

TAVREL_END_DECLS

#endif
