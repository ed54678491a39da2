/* libtavrel: drive plastic-card printers and their modules. */
#ifndef TAVREL_H
#define TAVREL_H

#include "tavrel/tavrel_export.h"
#include "tavrel/tavrel_rc.h"
#include "tavrel/tavrel_log.h"
#include "tavrel/tavrel_mag.h"
#include "tavrel/tavrel_laminator.h"
#include "tavrel/tavrel_cards.h"
#include "tavrel/tavrel_pcsc.h"
#include "tavrel/tavrel_flags.h"
#include "tavrel/tavrel_device.h"
#include "tavrel/tavrel_info.h"
#include "tavrel/tavrel_service.h"
#include "tavrel/tavrel_io.h"
#include "tavrel/tavrel_status.h"
#include "tavrel/tavrel_state.h"
#include "tavrel/tavrel_printer_types.h"
#include "tavrel/tavrel_settings.h"
#include "tavrel/tavrel_prn.h"
#include "tavrel/tavrel_discovery.h"
#include "tavrel/tavrel_devices.h"
#include "tavrel/tavrel_kelvora.h"
#include "tavrel/tavrel_maintenance.h"
#include "tavrel/tavrel_scan.h"
#include "tavrel/tavrel_print.h"

#endif
