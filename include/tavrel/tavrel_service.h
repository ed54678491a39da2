/* The local supervision service: selection, control, requests and printer events. */
#ifndef TAVREL_SERVICE_H
#define TAVREL_SERVICE_H

#include "tavrel/tavrel_device.h"
#include "tavrel/tavrel_export.h"
#include "tavrel/tavrel_io.h"

#include <stdarg.h>

typedef enum tavrel_service_action_e TAVREL_ENUM_BASE {
    TAVREL_SERVICE_ACTION_NONE = 0,
    TAVREL_SERVICE_ACTION_OK = 1,
    TAVREL_SERVICE_ACTION_RETRY = 2,
    TAVREL_SERVICE_ACTION_CANCEL = 4
} tavrel_service_action_e;

TAVREL_BEGIN_DECLS

/* When set to a folder, every request and reply of the service is also
 * written to a file there (mode 0600), full payloads included. */
TAVREL_API extern const char* _tavrel_service_dbg_folder;

/* When set, every print job handed to the service asks for this job session
 * (sent as it is, next to the printer's name). NULL by default. */
TAVREL_API extern const char* _tavrel_service_hardcoded_job;

/* Socket path and name of the service client used by these functions. The
 * texts stay valid until the path or name changes. */
TAVREL_API const char* tavrel_service_get_url(void);
TAVREL_API const char* tavrel_service_get_name(void);
/* Takes the service of the model's brand (name and path); true when it has
 * a name. tavrel_service_select_with_url then sets the socket path. */
TAVREL_API bool tavrel_service_select(tavrel_model_e model);
TAVREL_API bool tavrel_service_select_with_url(tavrel_model_e model, const char* url);
TAVREL_API bool tavrel_service_start(void);
TAVREL_API bool tavrel_service_stop(void);
TAVREL_API bool tavrel_service_restart(void);
TAVREL_API bool tavrel_service_is_running(void);

/* Sends a JSON-RPC request `method` and copies its text result into `reply`
 * (at most `replySize` bytes; a result of replySize bytes or more leaves no
 * NUL). `paramTypes` has one character per parameter; the arguments hold per
 * character a key (text) and a value: a text for 's', an int otherwise. A
 * NULL paramTypes sends no parameters. Result: 0, -1 when the service gave
 * no usable answer, or the service's own negative error code; -6 for a NULL
 * method or a NULL reply with a non-zero replySize. `timeout` in ms, 0 for
 * 30000. */
TAVREL_API int tavrel_service_requestvt(int timeout, char* reply, size_t replySize, const char* method,
                                        const char* paramTypes, va_list args);
TAVREL_API int tavrel_service_requestv(char* reply, size_t replySize, const char* method, const char* paramTypes,
                                       va_list args);
TAVREL_API int tavrel_service_requestt(int timeout, char* reply, size_t replySize, const char* method,
                                       const char* paramTypes, ...);
TAVREL_API int tavrel_service_request(char* reply, size_t replySize, const char* method, const char* paramTypes,
                                      ...);

/* The event that the service reports for the context's printer: the bit
 * set of the allowed actions (0 or more) with the event text in `reply`
 * (always NUL-terminated), -10004 with "NONE" when there is none, -6 for a
 * missing or too small buffer (the cut text is left), -5 when the printer is
 * not reached through the service, -60 when it cannot be connected. */
TAVREL_API int tavrel_service_get_printer_event(tavrel_t* ctx, char* reply, size_t replySize);
/* Answers the printer's current event `eventName` with one action: 0, or
 * -10001 to -10006 (-5, -60 as above). */
TAVREL_API int tavrel_service_set_printer_event(tavrel_t* ctx, const char* eventName, tavrel_service_action_e action);

/* True when `action` (a single action) is allowed by `actionsMask`; for any
 * other value, when the mask equals it. */
TAVREL_API bool tavrel_service_is_action_available(int actionsMask, tavrel_service_action_e action);

TAVREL_END_DECLS

#endif
