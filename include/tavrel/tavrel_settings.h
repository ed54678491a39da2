/* Driver settings: the setting keys, the stores and roles that carry a
 * setting, and the value types. Each key has one case-sensitive name (the part
 * after TAVSETTINGS_KEY_, "GRibbonType" ...) used by every settings store and
 * export; the numbers are the interface. */
#ifndef TAVREL_SETTINGS_H
#define TAVREL_SETTINGS_H

#include "tavrel/tavrel_device.h"
#include "tavrel/tavrel_export.h"
#include "tavrel/tavrel_face.h"
#include "tavrel/tavrel_io.h"

typedef enum tavsettings_key_e TAVREL_ENUM_BASE {
    TAVSETTINGS_KEY_Unknown = 0,
    TAVSETTINGS_KEY_BBlackManagement = 1,
    TAVSETTINGS_KEY_BColorBrightness = 2,
    TAVSETTINGS_KEY_BColorContrast = 3,
    TAVSETTINGS_KEY_BDualDeposite = 4,
    TAVSETTINGS_KEY_BHalftoning = 5,
    TAVSETTINGS_KEY_BMonochromeContrast = 6,
    TAVSETTINGS_KEY_BOverlayContrast = 7,
    TAVSETTINGS_KEY_BOverlayManagement = 8,
    TAVSETTINGS_KEY_BOverlaySecondManagement = 9,
    TAVSETTINGS_KEY_BPageRotate180 = 10,
    TAVSETTINGS_KEY_BRwErasingSpeed = 11,
    TAVSETTINGS_KEY_BRwErasingTemperature = 12,
    TAVSETTINGS_KEY_BRwManagement = 13,
    TAVSETTINGS_KEY_BRwPrintingSpeed = 14,
    TAVSETTINGS_KEY_BRwPrintingTemperature = 15,
    TAVSETTINGS_KEY_BUvBrightness = 16,
    TAVSETTINGS_KEY_BUvContrast = 17,
    TAVSETTINGS_KEY_BUvManagement = 18,
    TAVSETTINGS_KEY_Duplex = 19,
    TAVSETTINGS_KEY_FBlackManagement = 20,
    TAVSETTINGS_KEY_FColorBrightness = 21,
    TAVSETTINGS_KEY_FColorContrast = 22,
    TAVSETTINGS_KEY_FDualDeposite = 23,
    TAVSETTINGS_KEY_FHalftoning = 24,
    TAVSETTINGS_KEY_FMonochromeContrast = 25,
    TAVSETTINGS_KEY_FOverlayContrast = 26,
    TAVSETTINGS_KEY_FOverlayManagement = 27,
    TAVSETTINGS_KEY_FOverlaySecondManagement = 28,
    TAVSETTINGS_KEY_FPageRotate180 = 29,
    TAVSETTINGS_KEY_FRwErasingSpeed = 30,
    TAVSETTINGS_KEY_FRwErasingTemperature = 31,
    TAVSETTINGS_KEY_FRwManagement = 32,
    TAVSETTINGS_KEY_FRwPrintingSpeed = 33,
    TAVSETTINGS_KEY_FRwPrintingTemperature = 34,
    TAVSETTINGS_KEY_FUvBrightness = 35,
    TAVSETTINGS_KEY_FUvContrast = 36,
    TAVSETTINGS_KEY_FUvManagement = 37,
    TAVSETTINGS_KEY_GCardPreloading = 38,
    TAVSETTINGS_KEY_GDigitalScrambling = 39,
    TAVSETTINGS_KEY_GDuplexType = 40,
    TAVSETTINGS_KEY_GFeederCfg = 41,
    TAVSETTINGS_KEY_GFeederPos = 42,
    TAVSETTINGS_KEY_GHighQualityMode = 43,
    TAVSETTINGS_KEY_GInputTray = 44,
    TAVSETTINGS_KEY_GMagCoercivity = 45,
    TAVSETTINGS_KEY_GMagT1Encoding = 46,
    TAVSETTINGS_KEY_GMagT2Encoding = 47,
    TAVSETTINGS_KEY_GMagT3Encoding = 48,
    TAVSETTINGS_KEY_GOutputTray = 49,
    TAVSETTINGS_KEY_GPipeDetection = 50,
    TAVSETTINGS_KEY_GRejectBox = 51,
    TAVSETTINGS_KEY_GRibbonType = 52,
    TAVSETTINGS_KEY_GRwCard = 53,
    TAVSETTINGS_KEY_GPrintingMode = 54,
    TAVSETTINGS_KEY_GShortPanelManagement = 55,
    TAVSETTINGS_KEY_GSmoothing = 56,
    TAVSETTINGS_KEY_GUvPremium = 57,
    TAVSETTINGS_KEY_IBBlackCustom = 58,
    TAVSETTINGS_KEY_IBBlackLevelValue = 59,
    TAVSETTINGS_KEY_IBColorProfile = 60,
    TAVSETTINGS_KEY_IBColorProfileCustom = 61,
    TAVSETTINGS_KEY_IBColorProfileContent = 62,
    TAVSETTINGS_KEY_IBColorProfileMode = 63,
    TAVSETTINGS_KEY_IBDarkLevelValue = 64,
    TAVSETTINGS_KEY_IBImageDensity = 65,
    TAVSETTINGS_KEY_IBIqla = 66,
    TAVSETTINGS_KEY_IBHeatLevel = 67,
    TAVSETTINGS_KEY_IBNoTransferAreas = 68,
    TAVSETTINGS_KEY_IBOverlayCustom = 69,
    TAVSETTINGS_KEY_IBOverlayDefaultContent = 70,
    TAVSETTINGS_KEY_IBOverlaySecondCustom = 71,
    TAVSETTINGS_KEY_IBOverlaySecondDefaultContent = 72,
    TAVSETTINGS_KEY_IBRegionPrintingMode = 73,
    TAVSETTINGS_KEY_IBRwCustom = 74,
    TAVSETTINGS_KEY_IBRwCustomBitmap = 75,
    TAVSETTINGS_KEY_IBSendIQLA = 76,
    TAVSETTINGS_KEY_IBTextRegion = 77,
    TAVSETTINGS_KEY_IBThresholdValue = 78,
    TAVSETTINGS_KEY_IBUvContent = 79,
    TAVSETTINGS_KEY_IBUvCustom = 80,
    TAVSETTINGS_KEY_IFBlackCustom = 81,
    TAVSETTINGS_KEY_IFBlackLevelValue = 82,
    TAVSETTINGS_KEY_IFColorProfile = 83,
    TAVSETTINGS_KEY_IFColorProfileCustom = 84,
    TAVSETTINGS_KEY_IFColorProfileContent = 85,
    TAVSETTINGS_KEY_IFColorProfileMode = 86,
    TAVSETTINGS_KEY_IFDarkLevelValue = 87,
    TAVSETTINGS_KEY_IFImageDensity = 88,
    TAVSETTINGS_KEY_IFIqla = 89,
    TAVSETTINGS_KEY_IFHeatLevel = 90,
    TAVSETTINGS_KEY_IFNoTransferAreas = 91,
    TAVSETTINGS_KEY_IFOverlayCustom = 92,
    TAVSETTINGS_KEY_IFOverlayDefaultContent = 93,
    TAVSETTINGS_KEY_IFOverlaySecondCustom = 94,
    TAVSETTINGS_KEY_IFOverlaySecondDefaultContent = 95,
    TAVSETTINGS_KEY_IFRegionPrintingMode = 96,
    TAVSETTINGS_KEY_IFRwCustom = 97,
    TAVSETTINGS_KEY_IFRwCustomBitmap = 98,
    TAVSETTINGS_KEY_IFSendIQLA = 99,
    TAVSETTINGS_KEY_IFTextRegion = 100,
    TAVSETTINGS_KEY_IFUvContent = 101,
    TAVSETTINGS_KEY_IFUvCustom = 102,
    TAVSETTINGS_KEY_IFThresholdValue = 103,
    TAVSETTINGS_KEY_IGBlackSub = 104,
    TAVSETTINGS_KEY_IG10milCardThickness = 105,
    TAVSETTINGS_KEY_IGDuplexPreset = 106,
    TAVSETTINGS_KEY_IGIQLABC = 107,
    TAVSETTINGS_KEY_IGIQLABM = 108,
    TAVSETTINGS_KEY_IGIQLABY = 109,
    TAVSETTINGS_KEY_IGIQLACC = 110,
    TAVSETTINGS_KEY_IGIQLACM = 111,
    TAVSETTINGS_KEY_IGIQLACY = 112,
    TAVSETTINGS_KEY_IGMonoReaderType = 113,
    TAVSETTINGS_KEY_IGMonochromeSpeed = 114,
    TAVSETTINGS_KEY_IGRegionOrientation = 115,
    TAVSETTINGS_KEY_IGSendIQLA = 116,
    TAVSETTINGS_KEY_IGSendSpoolerSession = 117,
    TAVSETTINGS_KEY_IGDisableAutoEject = 118,
    TAVSETTINGS_KEY_IGStrictPageSetup = 119,
    TAVSETTINGS_KEY_IGTextRectErr = 120,
    TAVSETTINGS_KEY_IOverlayCustomContentAfnor = 121,
    TAVSETTINGS_KEY_IOverlayCustomContentIso = 122,
    TAVSETTINGS_KEY_IOverlayCustomContentMag = 123,
    TAVSETTINGS_KEY_IPipeDefinition = 124,
    TAVSETTINGS_KEY_IPostSmoothing = 125,
    TAVSETTINGS_KEY_ISendBlankPanel = 126,
    TAVSETTINGS_KEY_IShortPanelShift = 127,
    TAVSETTINGS_KEY_Orientation = 128,
    TAVSETTINGS_KEY_RawData = 129,
    TAVSETTINGS_KEY_Resolution = 130,
    TAVSETTINGS_KEY_Track1Data = 131,
    TAVSETTINGS_KEY_Track2Data = 132,
    TAVSETTINGS_KEY_Track3Data = 133,
    TAVSETTINGS_KEY_PrinterIsManaged = 134,
    TAVSETTINGS_KEY_srvAddress = 135,
    TAVSETTINGS_KEY_UIMagTrackSettingMode = 136,
    TAVSETTINGS_KEY_UIRibbonMode = 137,
    TAVSETTINGS_KEY_UpdatedByDrv = 138,
    TAVSETTINGS_KEY_UpdatedBySrv = 139,
    TAVSETTINGS_KEY_GColorProfileMode = 140,
    TAVSETTINGS_KEY_GColorProfile = 141,
    TAVSETTINGS_KEY_GColorProfileRendering = 142,
    TAVSETTINGS_KEY_IGColorProfileCustom = 143,
    TAVSETTINGS_KEY_IGColorProfileContent = 144,
    TAVSETTINGS_KEY_UIColorProfileName = 145,
    TAVSETTINGS_KEY_UIBColorProfileName = 146,
    TAVSETTINGS_KEY_UIFColorProfileName = 147,
    TAVSETTINGS_KEY_QIScanImageDepth = 148,
    TAVSETTINGS_KEY_QIScanImageResolution = 149,
    TAVSETTINGS_KEY_QIScanImageFileFormat = 150,
    TAVSETTINGS_KEY_QIScanSpeed = 151,
    TAVSETTINGS_KEY_QIScanOffset = 152,
    TAVSETTINGS_KEY_QIScanCardSides = 153,
    TAVSETTINGS_KEY_passthrough = 154,
    TAVSETTINGS_KEY_PaperSize = 155,
    TAVSETTINGS_KEY_FGamma = 156,
    TAVSETTINGS_KEY_FGammaFactor = 157,
    TAVSETTINGS_KEY_BGamma = 158,
    TAVSETTINGS_KEY_BGammaFactor = 159,
    TAVSETTINGS_KEY_FBlackPrinting = 160,
    TAVSETTINGS_KEY_BBlackPrinting = 161,
    TAVSETTINGS_KEY_FSilverManagement = 162,
    TAVSETTINGS_KEY_IFSilverCustom = 163,
    TAVSETTINGS_KEY_BSilverManagement = 164,
    TAVSETTINGS_KEY_IBSilverCustom = 165,
    TAVSETTINGS_KEY_UIScannerActivation = 166
} tavsettings_key_e;

/* Bit flags of the stores and roles that carry a setting; a setting's
 * connectors are an int mask of them. PRINTER and DRIVER are aliases, widened
 * to the stores they stand for before stores are selected. */
typedef enum tavsettings_connector_e TAVREL_ENUM_BASE {
    TAVSETTINGS_CONNECTOR_UNKNOWN = 0,
    TAVSETTINGS_CONNECTOR_COMPOSITE = 1,
    TAVSETTINGS_CONNECTOR_PRINTER = 2,
    TAVSETTINGS_CONNECTOR_DRIVER = 4,
    TAVSETTINGS_CONNECTOR_PRN = 8,
    TAVSETTINGS_CONNECTOR_DRV = 16,
    TAVSETTINGS_CONNECTOR_DRVP = 32,
    TAVSETTINGS_CONNECTOR_DEV = 64,
    TAVSETTINGS_CONNECTOR_DEVG = 128,
    TAVSETTINGS_CONNECTOR_REG = 256,
    TAVSETTINGS_CONNECTOR_REG2 = 512,
    TAVSETTINGS_CONNECTOR_PC1 = 1024,
    TAVSETTINGS_CONNECTOR_CUPS = 2048,
    TAVSETTINGS_CONNECTOR_CONF = 4096,
    TAVSETTINGS_CONNECTOR_SOLO = 8192,
    TAVSETTINGS_CONNECTOR_HTTP = 16384
} tavsettings_connector_e;

/* How a setting's value (always text) is typed and checked: BLOB large
 * content, LIST one of the allowed texts, INT a whole number within two
 * bounds, TEXT free text. */
typedef enum tavsettings_type_e TAVREL_ENUM_BASE {
    TAVSETTINGS_TYPE_UNKNOWN = 0,
    TAVSETTINGS_TYPE_BLOB = 1,
    TAVSETTINGS_TYPE_LIST = 2,
    TAVSETTINGS_TYPE_INT = 3,
    TAVSETTINGS_TYPE_TEXT = 4
} tavsettings_type_e;

/* Groups of settings rules; a rules level is the OR of its bits, as int. A
 * group runs only when all its bits are set. */
typedef enum tavrel_settings_rules_level_e TAVREL_ENUM_BASE {
    TAVREL_RL_DUPLEX_PRESETS = 0x0001, /* duplex kind and preset from the ribbon's presets */
    TAVREL_RL_PANELS = 0x0002,         /* panel settings switched on for the ribbon's panels */
    TAVREL_RL_MAG_TRACKS = 0x0010,     /* track encodings from the encoder kind (with PRINTER_INFO) */
    TAVREL_RL_PRINTING_MODE = 0x0020,  /* printing mode from the printer (with PRINTER_INFO) */
    TAVREL_RL_DETECT_RIBBON = 0x4000,  /* the ribbon setting from the ribbon the printer reports */
    TAVREL_RL_PRINTER_INFO = 0x8000    /* ask the printer for its flipper, encoder and mode */
} tavrel_settings_rules_level_e;

/* The colour presets of one card face; they exist for some models only. */
typedef enum tavrel_color_config_e TAVREL_ENUM_BASE {
    TAVREL_COLOR_CONFIG_INVALID = -1,
    TAVREL_COLOR_CONFIG_STANDARD = 0,
    TAVREL_COLOR_CONFIG_INTENSE_COLORS = 1,
    TAVREL_COLOR_CONFIG_COLOR_HARMONY = 2,
    TAVREL_COLOR_CONFIG_SOLID_COLORS = 3,
    TAVREL_COLOR_CONFIG_GREY_SHADES = 4,
    TAVREL_COLOR_CONFIG_ID_PICTURE_STD = 5,
    TAVREL_COLOR_CONFIG_ID_PICTURE_ADOBE = 6
} tavrel_color_config_e;

/* ---- The settings handle ----
 *
 * A settings handle holds the driver settings of one printer (made from a
 * CUPS queue name, a URI or an opened printer) or of one model, and moves
 * them between memory and the stores that keep them: the printer, the CUPS
 * queue and the printer's configuration files. These functions return
 * booleans, counts, texts, keys or -1 rather than return codes (only
 * TavSettings_ApplyColorConfig returns one); a null handle or null pointer
 * gives a fixed result and does nothing else; they never open a connection.
 * The reason of a failure is in the library's log.
 *
 * One thread at a time per handle; the functions whose names end in 2 read
 * the per-model catalogue only and may be called from any thread.
 *
 * Texts returned point into the library: names, types and defaults live as
 * long as the library; a value from TavSettings_GetValue lives until that
 * setting changes or the handle is deleted. */

typedef struct tavsettings_s tavsettings_t;

/* An extra option of an XML export or import: two NUL-terminated texts. */
typedef struct tavsettings_option_s {
    char name[256];
    char value[256];
} tavsettings_option_s;

TAVREL_BEGIN_DECLS

/* Names. */
TAVREL_API const char* TavSettings_GetVersion(void);
/* The key's name; NULL for an unknown key. */
TAVREL_API const char* TavSettings_KeyToString(tavsettings_key_e key);
/* The key of a name; TAVSETTINGS_KEY_Unknown for an unknown or NULL name. */
TAVREL_API tavsettings_key_e TavSettings_KeyFromString(const char* name);
/* The name of one connector flag; NULL for any other value. */
TAVREL_API const char* TavSettings_ConnectorToString(int connector);
/* The connector of a name; TAVSETTINGS_CONNECTOR_UNKNOWN for an unknown or NULL name. */
TAVREL_API tavsettings_connector_e TavSettings_ConnectorFromString(const char* name);

/* A handle for a CUPS queue name or a URI, with the opened printer of `ctx`
 * (or NULL) for its printer store; NULL when the name is NULL, names no known
 * printer, or its model has no settings. Release it with TavSettings_Delete.
 * A URI names no model by itself: its model comes from `ctx` alone, so give
 * the handle that tavrel_open made for that URI; without one the answer is
 * NULL, for a "model://" name too. A model's handle holds the model's
 * defaults from the start and needs no TavSettings_Pull (which reads the
 * CUPS queue and configuration files of that name, which a model lacks):
 * TavSettings_Export writes them, TavSettings_GetDefaultValue reads one. */
TAVREL_API tavsettings_t* TavSettings_Create(const char* printerName, tavrel_t* ctx);
TAVREL_API void TavSettings_Delete(tavsettings_t* settings);

/* Store selection (a tavsettings_connector_e mask; DRIVER, the default, is
 * CUPS and the configuration files; PRINTER is the printer) and transfers. */
TAVREL_API void TavSettings_SelectReaders(tavsettings_t* settings, int connectors);
TAVREL_API void TavSettings_SelectWriters(tavsettings_t* settings, int connectors);
/* Reads every setting a selected store keeps; true when all reads went through. */
TAVREL_API bool TavSettings_Pull(tavsettings_t* settings);
/* Writes every setting a selected store keeps; stops at the first failure. */
TAVREL_API bool TavSettings_Push(tavsettings_t* settings);
/* Reads and writes back every setting; true when all went through. */
TAVREL_API bool TavSettings_Sync(tavsettings_t* settings);
/* Every value back to its default, then pushed. */
TAVREL_API void TavSettings_ResetToDefault(tavsettings_t* settings);

/* The collection: -1 for a NULL handle; keys in ascending order, 0 for an
 * index out of range. */
TAVREL_API int TavSettings_GetCollectionSize(tavsettings_t* settings);
TAVREL_API tavsettings_key_e TavSettings_GetKey(tavsettings_t* settings, int index);
TAVREL_API bool TavSettings_ContainsKey(tavsettings_t* settings, tavsettings_key_e key);
TAVREL_API bool TavSettings_IsReadable(tavsettings_t* settings, tavsettings_key_e key);
TAVREL_API bool TavSettings_IsWritable(tavsettings_t* settings, tavsettings_key_e key);
/* The setting's connector mask; -1 when the handle has no such key. */
TAVREL_API int TavSettings_GetConnectors(tavsettings_t* settings, tavsettings_key_e key);
/* When the stored UpdatedByDrv flag is on, runs the settings rules; true
 * when they changed a setting. */
TAVREL_API bool TavSettings_CheckIfUpdatedByDrv(tavsettings_t* settings);

/* Values, read from the selected stores: false (outputs untouched) when the
 * key is not held or not read. A stored value that a setting may not hold
 * (see below) is not read: the handle keeps what it held. */
TAVREL_API bool TavSettings_GetValue(tavsettings_t* settings, tavsettings_key_e key, const char** value);
TAVREL_API bool TavSettings_GetBoolValue(tavsettings_t* settings, tavsettings_key_e key, bool* value);
TAVREL_API bool TavSettings_GetIntValue(tavsettings_t* settings, tavsettings_key_e key, int* value);
/* Values, checked and written to the selected stores. A false answer leaves
 * the handle holding:
 * - the old value, when the key is not held or no selected store writes it,
 *   or when the value is refused: not one the setting takes (outside its
 *   list or range), one no settings document could carry (a byte below
 *   0x20 other than tab, line feed and carriage return, bytes that are not
 *   UTF-8, or more than 3 MiB), or one that would take the handle's
 *   settings past what one export document holds (64 MiB less 64 KiB, each
 *   value counted as the document writes it; far more than the stores give
 *   back: every content of a single file at its largest fits);
 * - the new value, in memory only, when a store could not write it (no
 *   queue, folder or printer to write to, a queue that prints, a store that
 *   refuses it): an export shows it and a push tries again, while a read
 *   from the stores replaces it. */
TAVREL_API bool TavSettings_SetValue(tavsettings_t* settings, tavsettings_key_e key, const char* value);
TAVREL_API bool TavSettings_SetBoolValue(tavsettings_t* settings, tavsettings_key_e key, bool value);
TAVREL_API bool TavSettings_SetIntValue(tavsettings_t* settings, tavsettings_key_e key, int value);
/* The same, then the settings rules (automatic for GRibbonType); true when
 * the value was written, whatever the rules did. */
TAVREL_API bool TavSettings_SetValue_WithRules(tavsettings_t* settings, tavsettings_key_e key, const char* value);
TAVREL_API bool TavSettings_SetBoolValue_WithRules(tavsettings_t* settings, tavsettings_key_e key, bool value);
TAVREL_API bool TavSettings_SetIntValue_WithRules(tavsettings_t* settings, tavsettings_key_e key, int value);

/* The catalogue of a model (the forms ending in 2) or of the handle's model. */
/* TAVSETTINGS_TYPE_UNKNOWN when the model has no such key. */
TAVREL_API tavsettings_type_e TavSettings_GetValueType2(tavrel_model_e model, tavsettings_key_e key);
TAVREL_API tavsettings_type_e TavSettings_GetValueType(tavsettings_t* settings, tavsettings_key_e key);
/* For a LIST setting: with NULL `values` or `count` < 1, the number of allowed
 * values; otherwise up to `count` pointers to them written and that number
 * minus one returned. -1 for any other setting. */
TAVREL_API int TavSettings_GetValueRange2(tavrel_model_e model, tavsettings_key_e key, const char** values,
                                          int count);
TAVREL_API int TavSettings_GetValueRange(tavsettings_t* settings, tavsettings_key_e key, const char** values,
                                         int count);
/* For an INT setting: its bounds, smaller first. */
TAVREL_API bool TavSettings_GetIntValueRange2(tavrel_model_e model, tavsettings_key_e key, int* min, int* max);
TAVREL_API bool TavSettings_GetIntValueRange(tavsettings_t* settings, tavsettings_key_e key, int* min, int* max);
/* The default text; NULL when the model has no such key. */
TAVREL_API const char* TavSettings_GetDefaultValue2(tavrel_model_e model, tavsettings_key_e key);
TAVREL_API const char* TavSettings_GetDefaultValue(tavsettings_t* settings, tavsettings_key_e key);
TAVREL_API bool TavSettings_GetDefaultBoolValue2(tavrel_model_e model, tavsettings_key_e key);
TAVREL_API bool TavSettings_GetDefaultBoolValue(tavsettings_t* settings, tavsettings_key_e key);
/* The default of an INT setting; 0 for any other. */
TAVREL_API int TavSettings_GetDefaultIntValue2(tavrel_model_e model, tavsettings_key_e key);
TAVREL_API int TavSettings_GetDefaultIntValue(tavsettings_t* settings, tavsettings_key_e key);

/* Rules and colour presets. */
TAVREL_API bool TavSettings_ApplyRules(tavsettings_t* settings);
/* The number of keys the last rules run changed; when `keys` is not NULL they
 * are written there (ask for the number first and provide that room). */
TAVREL_API int TavSettings_GetKeysUpdatedByRules(tavsettings_t* settings, int* keys);
/* TAVREL_RC_OK, -5 when the model has no such preset, -1 on a failed write
 * or a NULL handle. */
TAVREL_API int TavSettings_ApplyColorConfig(tavsettings_t* settings, tavrel_color_config_e config,
                                            tavrel_face_e face);

/* XML export and import, in memory: values imported are stored by a push.
 * TavSettings_Export with a NULL buffer or size 0 writes the text's length
 * (without NUL) into `size`; with a buffer longer than the text it copies
 * the text and pads the rest with NUL bytes. So the buffer needs one byte
 * more than that length: one as long as the text, or shorter, gives false
 * and leaves both the buffer and `size` as they were (only the length query
 * writes `size`). An export that the import could not take back (over
 * 64 MiB, or over 16384 elements with the options) answers false; the
 * setters and imports keep the settings within it (see above). An export
 * that memory runs out for answers false: never a part of the document (the
 * file functions below then leave the file as it was). An import
 * reads a document in the encoding its declaration names: UTF-8 (also
 * "utf8"), UTF-16, US-ASCII, ISO-8859-1, -2 and -15 (also "latin9"),
 * windows-1250, -1251 and -1252 (also "cp1252"); UTF-16 also without a byte
 * order mark (a zero byte among the first two tells it). A document opening
 * with the UTF-8 byte order mark is read as UTF-8 whatever its declaration
 * names (a warning line says so when it names another encoding). It
 * refuses, setting nothing, a text over 64 MiB, one with more than 16384
 * elements or 65536 attributes, elements nested deeper than 16, a value
 * over 3 MiB, a document type declaration in any encoding ("<!DOCTYPE" in a
 * comment, a CDATA section or a value is text), and values that would take
 * the settings past the export's cap. */
TAVREL_API bool TavSettings_Export(tavsettings_t* settings, size_t* size, char* buffer, size_t bufferSize);
TAVREL_API bool TavSettings_Import(tavsettings_t* settings, const char* xml);
/* Files, with `count` extra options: exported after the settings (an option
 * no document could carry, as above, writes nothing and answers false);
 * imported into the records (at most `count`, in byte order of their names).
 * The import answers the number of options in the document, or -1 on
 * failure. The export writes the file as tavrel_file_write writes it
 * (tavrel_io.h): a regular file rewritten in place once the whole document
 * is made, under the file's lock, so concurrent writers leave one whole
 * document; false for a symbolic link, a FIFO or anything else at the path,
 * never followed or opened. */
TAVREL_API bool TavSettings_ExportFile2(tavsettings_t* settings, const char* path,
                                        const tavsettings_option_s* options, int count);
TAVREL_API bool TavSettings_ExportFile(tavsettings_t* settings, const char* path);
TAVREL_API int TavSettings_ImportFile2(tavsettings_t* settings, const char* path, tavsettings_option_s* options,
                                       int count);
TAVREL_API bool TavSettings_ImportFile(tavsettings_t* settings, const char* path);

TAVREL_END_DECLS

#endif
