/* Printer information of libtavrel. */
#ifndef TAVREL_INFO_H
#define TAVREL_INFO_H

#include "tavrel/tavrel_export.h"
#include "tavrel/tavrel_io.h"
#include "tavrel/tavrel_printer_types.h"

/* Texts are NUL-terminated and cut to their width less one byte. Numbers are
 * 32-bit; the layouts are part of the library's binary interface. */

/* A printer's description. */
typedef struct tavrel_printer_info_s {
    char name[128];     /* queue name, or URI of a printer opened by URI */
    uint32_t type;      /* tavrel_type_e */
    uint32_t mark;      /* tavrel_mark_e */
    char markName[32];
    uint32_t model;     /* tavrel_model_e */
    char modelName[32]; /* mark and model name */
    uint32_t modelId;   /* the printer's own model number */
    char firmwareVersion[16];
    char serialNumber[16];
    char printHeadKitNumber[16];
    char zone[16];
    bool hasFlip;
    bool hasEthernet;
    bool hasWifi;
    bool hasLaminator;
    bool hasLaminator2;
    bool hasMagEnc;
    bool hasJisMagEnc;
    bool hasContactEnc;
    bool hasContactLessEnc;
    bool hasLcd;
    bool hasDravinet;
    bool hasLock;
    bool hasScanner;
    uint32_t insertionCaps; /* bit set of tavrel_intray_e */
    uint32_t ejectionCaps;  /* bit set of tavrel_outtray_e */
    uint32_t rejectionCaps; /* bit set of tavrel_outtray_e */
    char lcdFwVersion[16];
    char lcdGraphVersion[16];
    char scannerFwVersion[64];
} tavrel_printer_info_s;

/* A colour ribbon or a retransfer film. */
typedef struct tavrel_ribbon_s {
    char description[64];
    char zone[8];
    int32_t type; /* ribbon type (see tavrel_get_ribbon_name); -1 unknown */
    int32_t capacity;
    int32_t remaining;
    int32_t progress;
    char productCode[16];
    uint32_t batchNumber;
    char buildAt[24]; /* "YYYY-MM-DDTHH:MM:SS GMT" */
    char serialNumber[24];
    char internalCode[24];
} tavrel_ribbon_s;

/* Cleaning counters of the print head. */
typedef struct tavrel_cleaning_s {
    int32_t totalCardCount;              /* cards since the print head was fitted */
    int32_t cardCount;                   /* cards since the last cleaning */
    int32_t cardCountBeforeWarning;      /* cards left before a cleaning is advised */
    int32_t cardCountBeforeWarrantyLost; /* cards left before the head's warranty is lost */
    int32_t cardCountAtLastCleaning;     /* totalCardCount at the last cleaning */
    int32_t regularCleaningCount;
    int32_t advancedCleaningCount;
    bool printHeadUnderWarranty;
    int32_t warningThreshold;      /* cards between two advised cleanings */
    int32_t warrantyLostThreshold; /* cards after a cleaning beyond which the warranty is lost */
} tavrel_cleaning_s;

/* One network interface of a printer. */
typedef struct tavrel_network_interface_s {
    uint32_t type; /* tavrel_network_interface_type_e */
    char ip[16];
    char mask[16];
    char gateway[16];
    char mip[16];
    char reserved1[64];
    char reserved2[64];
    char reserved3[64];
    char mac[24];
} tavrel_network_interface_s;

TAVREL_BEGIN_DECLS

/* The information reads answer 0 and fill the structure, or a negative
 * TAVREL_RC_ code and leave it zeroed (a ribbon with type -1); -1 for a null
 * structure or a context that cannot be used. The functions ending in 2 take
 * a cache mode: TAVREL_CACHE_REFRESH asks the printer and keeps its answer,
 * TAVREL_CACHE_FALLBACK also answers from the last kept copy when the printer
 * cannot, TAVREL_CACHE_ONLY answers from the kept copy only (a printer opened
 * by URI keeps none). The others use TAVREL_CACHE_FALLBACK. */
TAVREL_API int tavrel_get_info2(tavrel_t* ctx, tavrel_printer_info_s* info, tavrel_cache_e cache);
TAVREL_API int tavrel_get_info(tavrel_t* ctx, tavrel_printer_info_s* info);
TAVREL_API int tavrel_get_ribbon2(tavrel_t* ctx, tavrel_ribbon_s* ribbon, tavrel_cache_e cache);
TAVREL_API int tavrel_get_ribbon(tavrel_t* ctx, tavrel_ribbon_s* ribbon);
TAVREL_API int tavrel_get_retransfer_film2(tavrel_t* ctx, tavrel_ribbon_s* ribbon, tavrel_cache_e cache);
TAVREL_API int tavrel_get_retransfer_film(tavrel_t* ctx, tavrel_ribbon_s* ribbon);
/* May also answer a positive count when the printer's counters cannot be
 * read; the structure then stays zeroed. */
TAVREL_API int tavrel_get_cleaning2(tavrel_t* ctx, tavrel_cleaning_s* cleaning, tavrel_cache_e cache);
TAVREL_API int tavrel_get_cleaning(tavrel_t* ctx, tavrel_cleaning_s* cleaning);
/* The wired or wireless interface; needs the printer. */
TAVREL_API int tavrel_get_network_interface(tavrel_t* ctx, tavrel_network_interface_type_e nit,
                                            tavrel_network_interface_s* netInterface);

/* The driver's code of the catalogued ribbon of that type number (such as
 * "RC_YMCKO"), or NULL when no catalogued ribbon has that type. The text
 * belongs to the library and stays valid while it is loaded. */
TAVREL_API const char* tavrel_get_ribbon_name(int type);

TAVREL_END_DECLS

#endif
