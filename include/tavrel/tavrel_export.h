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

#ifndef __cplusplus
#include <stdbool.h>
#endif
#include <stddef.h>
#include <stdint.h>

#endif
