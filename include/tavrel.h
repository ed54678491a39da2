/* libtavrel: drive plastic-card printers and their modules. */
#ifndef TAVREL_H
#define TAVREL_H

#include "tavrel/tavrel_export.h"
#include "tavrel/tavrel_rc.h"
#include "tavrel/tavrel_log.h"

#endif
