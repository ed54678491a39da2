/* Printer models, marks and links of libtavrel. */
#ifndef TAVREL_DEVICE_H
#define TAVREL_DEVICE_H

#include "tavrel/tavrel_export.h"

/* The enumerations are 32-bit signed; in C++ they take any int value, so
 * that a number outside the lists below can be passed and answered safely. */
#ifdef __cplusplus
#define TAVREL_DEVICE_ENUM_BASE : int
#else
#define TAVREL_DEVICE_ENUM_BASE
#endif

/* Printer model: the row of the library's model table. The names read
 * TAVREL_MODEL_ + mark + model; the numbers are the interface. */
typedef enum tavrel_model_e TAVREL_DEVICE_ENUM_BASE {
    TAVREL_MODEL_INVALID = 0,
    TAVREL_MODEL_TAVREL_JT100 = 1,
    TAVREL_MODEL_TAVREL_JT100B = 2,
    TAVREL_MODEL_TAVREL_JT200 = 3,
    TAVREL_MODEL_TAVREL_JT200B = 4,
    TAVREL_MODEL_TAVREL_JV500B = 5,
    TAVREL_MODEL_TAVREL_JV2000B = 6,
    TAVREL_MODEL_TAVREL_NORVANE = 7,
    TAVREL_MODEL_TAVREL_FENLOW = 8,
    TAVREL_MODEL_TAVREL_FENLOW_CREST = 9,
    TAVREL_MODEL_HELMRIDGE_TRAMBLE = 10,
    TAVREL_MODEL_HELMRIDGE_QRV5000 = 11,
    TAVREL_MODEL_RUNE_MILL_NORVANE = 12,
    TAVREL_MODEL_KESA_MAREND_KS_R3 = 13,
    TAVREL_MODEL_TAVREL_PV_380 = 14,
    TAVREL_MODEL_TAVREL_TARMIN = 15,
    TAVREL_MODEL_RUNE_MILL_TARMIN = 16,
    TAVREL_MODEL_TAVREL_PELMAR = 17,
    TAVREL_MODEL_RUNE_MILL_PELMAR = 18,
    TAVREL_MODEL_RSV_RSV300 = 19,
    TAVREL_MODEL_TAVREL_DOLVA = 20,
    TAVREL_MODEL_HELMRIDGE_TRAMBLE_MILD = 21,
    TAVREL_MODEL_HARNELL_HARNCARD_ID_300 = 22,
    TAVREL_MODEL_URSANO_PORTIS = 23,
    TAVREL_MODEL_URSANO_LOOM = 24,
    TAVREL_MODEL_URSANO_TWINOR = 25,
    TAVREL_MODEL_TAVREL_POMLY100 = 26,
    TAVREL_MODEL_TAVREL_POMLY200 = 27,
    TAVREL_MODEL_SULKA_POMLY100X = 28,
    TAVREL_MODEL_SULKA_POMLY200X = 29,
    TAVREL_MODEL_TAVREL_LAMINATION_MODULE = 30,
    TAVREL_MODEL_TAVREL_JT_CORNERITE = 31,
    TAVREL_MODEL_TAVREL_JT_SUMMA = 32,
    TAVREL_MODEL_RSV_RSV310 = 33,
    TAVREL_MODEL_TAVREL_JT_QIX = 34,
    TAVREL_MODEL_TAVREL_NORVANE_2 = 35,
    TAVREL_MODEL_TAVREL_OKET = 36,
    TAVREL_MODEL_HELMRIDGE_QRVCREST = 37,
    TAVREL_MODEL_HELMRIDGE_TRAMBLE_PLUS = 38,
    TAVREL_MODEL_RUNE_MILL_NORVANE_SOLMARCH = 39,
    TAVREL_MODEL_VINTRO_NORVANE_2_TX = 40,
    TAVREL_MODEL_QUENDERBY_NORVANE_2_TY = 41,
    TAVREL_MODEL_MORUN_PV_3300 = 42,
    TAVREL_MODEL_TAVREL_HVT300 = 43,
    TAVREL_MODEL_TAVREL_KELVORA = 44,
    TAVREL_MODEL_TAVREL_OBRISA = 45,
    TAVREL_MODEL_RSV_RSV600 = 46,
    TAVREL_MODEL_TAVREL_KELVORA2 = 47,
    TAVREL_MODEL_TAVREL_VOSTRAL2 = 48,
    TAVREL_MODEL_TAVREL_PELMAR_2_BREVANT = 49,
    TAVREL_MODEL_TAVREL_PELMAR_2_VIRTUO = 50,
    TAVREL_MODEL_TAVREL_HVT200 = 51
} tavrel_model_e;

/* Mark under which a model is sold. Mark 2 belongs to no model. */
typedef enum tavrel_mark_e TAVREL_DEVICE_ENUM_BASE {
    TAVREL_MARK_INVALID = 0,
    TAVREL_MARK_TAVREL = 1,
    TAVREL_MARK_RESERVED = 2,
    TAVREL_MARK_URSANO = 3,
    TAVREL_MARK_HELMRIDGE = 4,
    TAVREL_MARK_RUNE_MILL = 5,
    TAVREL_MARK_HARNELL = 6,
    TAVREL_MARK_VINTRO = 7,
    TAVREL_MARK_QUENDERBY = 8,
    TAVREL_MARK_SULKA = 9,
    TAVREL_MARK_MORUN = 10,
    TAVREL_MARK_RSV = 11,
    TAVREL_MARK_KESA_MAREND = 12
} tavrel_mark_e;

/* How a printer is attached. */
typedef enum tavrel_link_e TAVREL_DEVICE_ENUM_BASE {
    TAVREL_LINK_NONE = 0,
    TAVREL_LINK_TCP = 1,
    TAVREL_LINK_USB = 2
} tavrel_link_e;

#undef TAVREL_DEVICE_ENUM_BASE

TAVREL_BEGIN_DECLS

/* Name of a mark ("Tavrel"); "InvalidMark" for a mark no model has. The text
 * belongs to the library and stays valid while it is loaded. */
TAVREL_API const char* tavrel_get_mark_name(tavrel_mark_e mark);
/* Name of a model without its mark ("Norvane"); "InvalidModel" for an unknown
 * model. The text belongs to the library and stays valid while it is loaded. */
TAVREL_API const char* tavrel_get_model_name(tavrel_model_e model);

TAVREL_END_DECLS

#endif
