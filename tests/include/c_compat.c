/* Compiled as strict C99: the public headers must stay plain C. */
#include "tavrel.h"

/* Declared with a prototype so the C compiler checks the definition below against it; the C++ test
   calls it through extern "C". */
int tavrel_c_compat_probe(void);

/* The function only has to compile as C99 and link. Each declaration names a type, enumerator or
   function of the public headers, and each (void) cast keeps an unused variable from warning. */
int tavrel_c_compat_probe(void)
{
    tavrel_return_code_e rc = TAVREL_RC_PRINTER_ENOCOM;
    tavrel_log_e level = TAVREL_LOG_ERROR;
    tavrel_flag_e flag = TAVREL_FLAG_EX1_19; tavrel_esv_flag_e esv = TAVREL_ESV_FLAG_UNREACHABLE; (void)flag; (void)esv;
    tavrel_mag_format_e fmt = TAVREL_MAG_FORMAT_JIS2; tavrel_mag_coercivity_e co = TAVREL_MAG_COERCIVITY_HICO; tavrel_intray_e in = TAVREL_INTRAY_REAR; tavrel_outtray_e out = TAVREL_OUTTRAY_LOCKED; tavrel_pos_e pos = TAVREL_POS_PRINT; tavrel_pcsc_protocol_e pr = TAVREL_PCSC_PROTOCOL_ANY; tavrel_pcsc_disposition_e di = TAVREL_PCSC_DISPOSITION_UNPOWER; (void)fmt; (void)co; (void)in; (void)out; (void)pos; (void)pr; (void)di;
    tavrel_model_e model = TAVREL_MODEL_TAVREL_NORVANE; tavrel_mark_e mark = TAVREL_MARK_KESA_MAREND; tavrel_link_e link = TAVREL_LINK_USB; const char* (*modelName)(tavrel_model_e) = tavrel_get_model_name; const char* (*markName)(tavrel_mark_e) = tavrel_get_mark_name; const char* (*ribbonName)(int) = tavrel_get_ribbon_name; (void)model; (void)mark; (void)link; (void)modelName; (void)markName; (void)ribbonName;
    tavrel_service_action_e action = TAVREL_SERVICE_ACTION_CANCEL; int (*serviceRequest)(char*, size_t, const char*, const char*, ...) = tavrel_service_request; const char** dbgFolder = &_tavrel_service_dbg_folder; (void)action; (void)serviceRequest; (void)dbgFolder;
    /* Storing function addresses in pointers of the expected C type turns any change of a public
       signature into a compile error. For example, tavrel_service_request must stay variadic after
       char*, size_t and two const char* parameters. */
    tavrel_t* (*openFn)(const char*) = tavrel_open; tavrel_status_s st = {0, 0, 0, 0, 0, 0, 0, 0, 0}; tavrel_open_mode_e om = TAVREL_OPEN_MODE_SUPERVISED; tavrel_type_e ty = TAVREL_TYPE_KELVORA; tavrel_error_management_e em = TAVREL_EM_PRINTER; tavrel_cache_e cache = TAVREL_CACHE_ONLY; tavrel_network_interface_type_e nit = TAVREL_NETWORK_INTERFACE_WIRELESS; tavrel_bezel_behavior_e bb = TAVREL_BEZEL_BEHAVIOR_DEFAULT; tavrel_feeder_e fd = TAVREL_FEEDER_D; tavrel_clean_sequence_e cs = TAVREL_CLEAN_SEQUENCE_4; tavsettings_key_e key = TAVSETTINGS_KEY_UIScannerActivation; void (*prnLog)(bool) = tavprn_log_set_enabled; (void)openFn; (void)st; (void)om; (void)ty; (void)em; (void)cache; (void)nit; (void)bb; (void)fd; (void)cs; (void)key; (void)prnLog;
    /* Initialising with {0} checks that the struct is an aggregate a C compiler can build. */
    tavrel_netdevice_s netdevice = {0}; tavrel_discovery_cb_t discoveryCb = NULL; int (*discoveryGet)(tavrel_netdevice_s**, size_t, int) = tavrel_discovery_get_devices; (void)netdevice; (void)discoveryCb; (void)discoveryGet;
    const char* (*name)(int) = tavrel_get_error_name;
    /* Only rc, level and the non-null name pointer feed the result. The C++ test compares it with
       a fixed sum, which ties those two enumerator values down. */
    return (int)rc + (int)level + (name != NULL);
}
