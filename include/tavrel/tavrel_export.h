/* Export and linkage helpers of the libtavrel C interface. */
#ifndef TAVREL_EXPORT_H
#define TAVREL_EXPORT_H

#if defined(__GNUC__)
#define TAVREL_API __attribute__((visibility("default")))
#else
#define TAVREL_API
#endif

#ifdef __cplusplus
#define TAVREL_BEGIN_DECLS extern "C" {
#define TAVREL_END_DECLS }
#else
#define TAVREL_BEGIN_DECLS
#define TAVREL_END_DECLS
#endif

/* The enumerations are 32-bit signed; in C++ they take any int value, so
 * that numbers outside the lists (-1 for "none", a printer's own values, a
 * caller's mistake) are valid values that the library can refuse. */
#ifdef __cplusplus
#define TAVREL_ENUM_BASE : int
#else
#define TAVREL_ENUM_BASE
#endif

#ifndef __cplusplus
#include <stdbool.h>
#endif
#include <stddef.h>
#include <stdint.h>

#endif
