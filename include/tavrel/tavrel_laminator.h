/* Lamination modules: a module behind a printer (index 1 or 2) or a module
 * reached directly (index 0). The functions ending in 't' take a time-out in
 * milliseconds; their twins use the handle's time-out.
 *
 * Results: 0 on success; -40 module not seen or not a lamination module
 * behind a printer, -41 the device reached directly is not one, -42 the module
 * answered with an error, -43 an unexpected value or a value out of range,
 * -5 not available on this printer family, -60 no communication, -7 time-out. */
#ifndef TAVREL_LAMINATOR_H
#define TAVREL_LAMINATOR_H

#include "tavrel/tavrel_export.h"
#include "tavrel/tavrel_face.h"
#include "tavrel/tavrel_io.h"

/* Which module a call addresses. */
typedef enum tavrel_laminator_index_e TAVREL_ENUM_BASE {
    TAVREL_LAMINATOR_INDEX_DEVICE = 0, /* the connected device itself */
    TAVREL_LAMINATOR_INDEX_1 = 1,      /* the first module behind the printer */
    TAVREL_LAMINATOR_INDEX_2 = 2       /* the second module behind the printer */
} tavrel_laminator_index_e;

typedef enum tavrel_laminator_mode_e TAVREL_ENUM_BASE {
    TAVREL_LAMINATOR_MODE_UNKNOWN = 0,
    TAVREL_LAMINATOR_MODE_EJECT = 1,            /* eject only */
    TAVREL_LAMINATOR_MODE_FRONT = 2,            /* laminate front only */
    TAVREL_LAMINATOR_MODE_BACK = 3,             /* laminate back only */
    TAVREL_LAMINATOR_MODE_BOTH = 4,             /* laminate both sides */
    TAVREL_LAMINATOR_MODE_BACK_THEN_FRONT = 5,  /* laminate back first, then front */
    TAVREL_LAMINATOR_MODE_FRONT_THEN_FLIP = 6,  /* laminate front only, then flip */
    TAVREL_LAMINATOR_MODE_BACK_THEN_FLIP = 7    /* laminate back only, then flip */
} tavrel_laminator_mode_e;

typedef enum tavrel_laminator_film_type_e TAVREL_ENUM_BASE {
    TAVREL_LAMINATOR_FILM_NONE = 0,
    TAVREL_LAMINATOR_FILM_CLEAR_PATCH_1_0 = 500,
    TAVREL_LAMINATOR_FILM_HOLO_PATCH_1_0 = 501,
    TAVREL_LAMINATOR_FILM_CLEAR_SMART_CUT_1_0 = 502,
    TAVREL_LAMINATOR_FILM_CLEAR_MAG_CUT_1_0 = 503,
    TAVREL_LAMINATOR_FILM_CLEAR_PATCH_0_5 = 504,
    TAVREL_LAMINATOR_FILM_HOLO_PATCH_0_6 = 505,
    TAVREL_LAMINATOR_FILM_CLEAR_SMART_CUT_0_5 = 506,
    TAVREL_LAMINATOR_FILM_CLEAR_MAG_CUT_0_5 = 507,
    TAVREL_LAMINATOR_FILM_HOLO_CONTINUOUS = 508,
    TAVREL_LAMINATOR_FILM_HOLO_REGISTERED = 509,
    TAVREL_LAMINATOR_FILM_CLEAR_VARNISH = 510,
    TAVREL_LAMINATOR_FILM_ALT_SMART_FULL_1_0 = 511,
    TAVREL_LAMINATOR_FILM_ALT_SMART_MAG_1_0 = 512,
    TAVREL_LAMINATOR_FILM_ALT_FULL_MAG_1_0 = 513,
    TAVREL_LAMINATOR_FILM_ALT_FULL_0_6_HOLO = 514,
    TAVREL_LAMINATOR_FILM_ALT_HOLO_VARNISH = 515
} tavrel_laminator_film_type_e;

/* One module (112 bytes). An integer field holds the value read, or the
 * negative return code of its command. */
typedef struct tavrel_laminator_info_s {
    char firmwareVersion[16];
    char serialNumber[16];
    char cpuSerialNumber[16];
    char zone[16];
    bool standAloneMode;
    int laminatedSides;
    int insertedCards;
    tavrel_laminator_mode_e laminationMode;
    bool firstPatchSide; /* true: the first patch goes on the front */
    int defaultFrontSpeed;
    int defaultBackSpeed;
    int defaultTemperature;
    int frontSpeedConfig;
    int backSpeedConfig;
    int frontTemperatureConfig;
    int backTemperatureConfig;
} tavrel_laminator_info_s;

/* The film loaded in a module (244 bytes). */
typedef struct tavrel_laminator_film_s {
    char description[64];
    char zone[8];
    tavrel_laminator_film_type_e type;
    char productCode[32];
    int capacity;
    int remaining;
    char buildAt[32]; /* build date in universal time, empty when unknown */
    char serialNumber[32];
    char internalCode[32];
    char batchNumber[32];
} tavrel_laminator_film_s;

TAVREL_BEGIN_DECLS

/* Whether the module is there and answers. */
TAVREL_API int tavrel_laminator_is_validt(tavrel_t* ctx, tavrel_laminator_index_e index, int timeout);
TAVREL_API int tavrel_laminator_is_valid(tavrel_t* ctx, tavrel_laminator_index_e index);
/* The record is cleared first, also when the printer cannot be reached. */
TAVREL_API int tavrel_laminator_infot(tavrel_t* ctx, tavrel_laminator_index_e index, tavrel_laminator_info_s* info,
                                      int timeout);
TAVREL_API int tavrel_laminator_info(tavrel_t* ctx, tavrel_laminator_index_e index, tavrel_laminator_info_s* info);
TAVREL_API int tavrel_laminator_filmt(tavrel_t* ctx, tavrel_laminator_index_e index, tavrel_laminator_film_s* film,
                                      int timeout);
TAVREL_API int tavrel_laminator_film(tavrel_t* ctx, tavrel_laminator_index_e index, tavrel_laminator_film_s* film);
/* The printer's parallel lamination mode. */
TAVREL_API int tavrel_laminator_is_parallel_mode_enabledt(tavrel_t* ctx, bool* enabled, int timeout);
TAVREL_API int tavrel_laminator_is_parallel_mode_enabled(tavrel_t* ctx, bool* enabled);
TAVREL_API int tavrel_laminator_enable_parallel_modet(tavrel_t* ctx, bool enable, int timeout);
TAVREL_API int tavrel_laminator_enable_parallel_mode(tavrel_t* ctx, bool enable);
/* Configured speed and temperature of one face, 1 to 20. */
TAVREL_API int tavrel_laminator_set_speed_cfgt(tavrel_t* ctx, tavrel_laminator_index_e index, tavrel_face_e face,
                                               unsigned short value, int timeout);
TAVREL_API int tavrel_laminator_set_speed_cfg(tavrel_t* ctx, tavrel_laminator_index_e index, tavrel_face_e face,
                                              unsigned short value);
TAVREL_API int tavrel_laminator_set_temp_cfgt(tavrel_t* ctx, tavrel_laminator_index_e index, tavrel_face_e face,
                                              unsigned short value, int timeout);
TAVREL_API int tavrel_laminator_set_temp_cfg(tavrel_t* ctx, tavrel_laminator_index_e index, tavrel_face_e face,
                                             unsigned short value);
TAVREL_API int tavrel_laminator_set_modet(tavrel_t* ctx, tavrel_laminator_index_e index,
                                          tavrel_laminator_mode_e mode, int timeout);
TAVREL_API int tavrel_laminator_set_mode(tavrel_t* ctx, tavrel_laminator_index_e index, tavrel_laminator_mode_e mode);
/* Which face gets the first patch: the front when `front` is true. */
TAVREL_API int tavrel_laminator_set_first_patcht(tavrel_t* ctx, tavrel_laminator_index_e index, bool front,
                                                 int timeout);
TAVREL_API int tavrel_laminator_set_first_patch(tavrel_t* ctx, tavrel_laminator_index_e index, bool front);

TAVREL_END_DECLS

#endif
