/* Network discovery of printers: the library sends one UDP multicast query
 * (group 224.84.65.86, port 9100) from every network interface that is up, and
 * each printer that hears it connects back to TCP port 9100 of this host and
 * sends one record describing itself.
 *
 * Records are unauthenticated hints: any host that can reach TCP port 9100 of
 * this machine while discovery runs can send one, and the query reaches routed
 * networks too (time-to-live 32). Check a printer by talking to it before
 * trusting what its record says. */
#ifndef TAVREL_DISCOVERY_H
#define TAVREL_DISCOVERY_H

#include "tavrel/tavrel_export.h"

/* One discovery reply. Fields that the reply does not carry are zero; the
 * texts are always NUL-terminated within their fields. The meaning of the
 * values and texts is the printer's. */
typedef struct tavrel_netdevice_s {
    int version;        /* record version, 1 or 2 (other versions: only this field is set) */
    int value16;        /* a 16-bit value */
    char text1[128];    /* first text */
    char text2[128];    /* second text */
    char text3[32];     /* third text */
    char ipAddress[32]; /* an IPv4 address as dotted decimal text */
    bool flag;          /* a boolean */
    int value8;         /* an 8-bit value of a version 2 record; 0 in a version 1 record */
} tavrel_netdevice_s;

/* Receives one reply. It runs on one of the discovery server's threads, possibly
 * several at a time; `device` lives only for the duration of the call, so the
 * call-back copies what it keeps. */
typedef void (*tavrel_discovery_cb_t)(tavrel_netdevice_s* device, void* userData);

TAVREL_BEGIN_DECLS

/* Starts discovery: replies go to `callback` with `userData` until
 * tavrel_discovery_stop. While discovery already runs, only a new query is sent
 * and the first call-back keeps receiving the replies. 0 when the query went
 * out on at least one interface; -1 when it went out on none or the discovery
 * server cannot listen (TCP port 9100 taken); -6 for a NULL callback. */
TAVREL_API int tavrel_discovery_start(tavrel_discovery_cb_t callback, void* userData);

/* Stops discovery. When it returns, no call-back runs any more. */
TAVREL_API void tavrel_discovery_stop(void);

/* Collects replies into the caller's records: `devices` holds `max` pointers to
 * records the caller owns. Returns as soon as `max` replies arrived (checked
 * every 250 ms) or when `timeoutMs` has passed (0 means 30000 ms), with the
 * number of records filled; it stops discovery before returning, also a
 * discovery started by tavrel_discovery_start. -503 (TAVREL_RC_SYSTEM_ENETWORK)
 * when the query went out on no interface or the discovery server cannot
 * listen; -6 when `devices` or one of its first `max` pointers is NULL. */
TAVREL_API int tavrel_discovery_get_devices(tavrel_netdevice_s** devices, size_t max, int timeoutMs);

TAVREL_END_DECLS

#endif
