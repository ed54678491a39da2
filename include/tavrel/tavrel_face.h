/* A card face, shared by the laminator, the second family and the settings. */
#ifndef TAVREL_FACE_H
#define TAVREL_FACE_H

#include "tavrel/tavrel_export.h"

/* A card face: 0 the front; any other value is the back, except for the
 * print image setters, which refuse values other than 0 and 1. */
typedef enum tavrel_face_e TAVREL_ENUM_BASE {
    TAVREL_FACE_FRONT = 0,
    TAVREL_FACE_BACK = 1
} tavrel_face_e;

#endif
