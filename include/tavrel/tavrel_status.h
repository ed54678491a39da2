/* Printer status: reading it into a plain record, testing its flags, and
 * turning it into text and back. A flag is named by its id (tavrel_flag_e);
 * the functions of the extension words take the bit mask of their word
 * instead (tavrel_ex1_flag_e to tavrel_ex4_flag_e; bit 31 is written as the
 * int of the same bits). The record tavrel_status_s is declared with the
 * connection functions. */
#ifndef TAVREL_STATUS_H
#define TAVREL_STATUS_H

#include "tavrel/tavrel_export.h"
#include "tavrel/tavrel_flags.h"
#include "tavrel/tavrel_io.h"

/* Single-bit masks of the extension words, by bit number. */
typedef enum tavrel_ex1_flag_e TAVREL_ENUM_BASE {
    TAVREL_EX1_FLAG_31 = (-0x7FFFFFFF - 1) /* 0x80000000 */,
    TAVREL_EX1_FLAG_30 = 0x40000000,
    TAVREL_EX1_FLAG_29 = 0x20000000,
    TAVREL_EX1_FLAG_28 = 0x10000000,
    TAVREL_EX1_FLAG_27 = 0x08000000,
    TAVREL_EX1_FLAG_26 = 0x04000000,
    TAVREL_EX1_FLAG_25 = 0x02000000,
    TAVREL_EX1_FLAG_24 = 0x01000000,
    TAVREL_EX1_FLAG_23 = 0x00800000,
    TAVREL_EX1_FLAG_22 = 0x00400000,
    TAVREL_EX1_FLAG_21 = 0x00200000,
    TAVREL_EX1_FLAG_20 = 0x00100000,
    TAVREL_EX1_FLAG_19 = 0x00080000,
    TAVREL_EX1_FLAG_18 = 0x00040000,
    TAVREL_EX1_FLAG_17 = 0x00020000,
    TAVREL_EX1_FLAG_16 = 0x00010000,
    TAVREL_EX1_FLAG_15 = 0x00008000,
    TAVREL_EX1_FLAG_14 = 0x00004000,
    TAVREL_EX1_FLAG_13 = 0x00002000,
    TAVREL_EX1_FLAG_12 = 0x00001000,
    TAVREL_EX1_FLAG_11 = 0x00000800,
    TAVREL_EX1_FLAG_10 = 0x00000400,
    TAVREL_EX1_FLAG_09 = 0x00000200,
    TAVREL_EX1_FLAG_08 = 0x00000100,
    TAVREL_EX1_FLAG_07 = 0x00000080,
    TAVREL_EX1_FLAG_06 = 0x00000040,
    TAVREL_EX1_FLAG_05 = 0x00000020,
    TAVREL_EX1_FLAG_04 = 0x00000010,
    TAVREL_EX1_FLAG_03 = 0x00000008,
    TAVREL_EX1_FLAG_02 = 0x00000004,
    TAVREL_EX1_FLAG_01 = 0x00000002,
    TAVREL_EX1_FLAG_00 = 0x00000001
} tavrel_ex1_flag_e;

typedef enum tavrel_ex2_flag_e TAVREL_ENUM_BASE {
    TAVREL_EX2_FLAG_31 = (-0x7FFFFFFF - 1) /* 0x80000000 */,
    TAVREL_EX2_FLAG_30 = 0x40000000,
    TAVREL_EX2_FLAG_29 = 0x20000000,
    TAVREL_EX2_FLAG_28 = 0x10000000,
    TAVREL_EX2_FLAG_27 = 0x08000000,
    TAVREL_EX2_FLAG_26 = 0x04000000,
    TAVREL_EX2_FLAG_25 = 0x02000000,
    TAVREL_EX2_FLAG_24 = 0x01000000,
    TAVREL_EX2_FLAG_23 = 0x00800000,
    TAVREL_EX2_FLAG_22 = 0x00400000,
    TAVREL_EX2_FLAG_21 = 0x00200000,
    TAVREL_EX2_FLAG_20 = 0x00100000,
    TAVREL_EX2_FLAG_19 = 0x00080000,
    TAVREL_EX2_FLAG_18 = 0x00040000,
    TAVREL_EX2_FLAG_17 = 0x00020000,
    TAVREL_EX2_FLAG_16 = 0x00010000,
    TAVREL_EX2_FLAG_15 = 0x00008000,
    TAVREL_EX2_FLAG_14 = 0x00004000,
    TAVREL_EX2_FLAG_13 = 0x00002000,
    TAVREL_EX2_FLAG_12 = 0x00001000,
    TAVREL_EX2_FLAG_11 = 0x00000800,
    TAVREL_EX2_FLAG_10 = 0x00000400,
    TAVREL_EX2_FLAG_09 = 0x00000200,
    TAVREL_EX2_FLAG_08 = 0x00000100,
    TAVREL_EX2_FLAG_07 = 0x00000080,
    TAVREL_EX2_FLAG_06 = 0x00000040,
    TAVREL_EX2_FLAG_05 = 0x00000020,
    TAVREL_EX2_FLAG_04 = 0x00000010,
    TAVREL_EX2_FLAG_03 = 0x00000008,
    TAVREL_EX2_FLAG_02 = 0x00000004,
    TAVREL_EX2_FLAG_01 = 0x00000002,
    TAVREL_EX2_FLAG_00 = 0x00000001
} tavrel_ex2_flag_e;

typedef enum tavrel_ex3_flag_e TAVREL_ENUM_BASE {
    TAVREL_EX3_FLAG_31 = (-0x7FFFFFFF - 1) /* 0x80000000 */,
    TAVREL_EX3_FLAG_30 = 0x40000000,
    TAVREL_EX3_FLAG_29 = 0x20000000,
    TAVREL_EX3_FLAG_28 = 0x10000000,
    TAVREL_EX3_FLAG_27 = 0x08000000,
    TAVREL_EX3_FLAG_26 = 0x04000000,
    TAVREL_EX3_FLAG_25 = 0x02000000,
    TAVREL_EX3_FLAG_24 = 0x01000000,
    TAVREL_EX3_FLAG_23 = 0x00800000,
    TAVREL_EX3_FLAG_22 = 0x00400000,
    TAVREL_EX3_FLAG_21 = 0x00200000,
    TAVREL_EX3_FLAG_20 = 0x00100000,
    TAVREL_EX3_FLAG_19 = 0x00080000,
    TAVREL_EX3_FLAG_18 = 0x00040000,
    TAVREL_EX3_FLAG_17 = 0x00020000,
    TAVREL_EX3_FLAG_16 = 0x00010000,
    TAVREL_EX3_FLAG_15 = 0x00008000,
    TAVREL_EX3_FLAG_14 = 0x00004000,
    TAVREL_EX3_FLAG_13 = 0x00002000,
    TAVREL_EX3_FLAG_12 = 0x00001000,
    TAVREL_EX3_FLAG_11 = 0x00000800,
    TAVREL_EX3_FLAG_10 = 0x00000400,
    TAVREL_EX3_FLAG_09 = 0x00000200,
    TAVREL_EX3_FLAG_08 = 0x00000100,
    TAVREL_EX3_FLAG_07 = 0x00000080,
    TAVREL_EX3_FLAG_06 = 0x00000040,
    TAVREL_EX3_FLAG_05 = 0x00000020,
    TAVREL_EX3_FLAG_04 = 0x00000010,
    TAVREL_EX3_FLAG_03 = 0x00000008,
    TAVREL_EX3_FLAG_02 = 0x00000004,
    TAVREL_EX3_FLAG_01 = 0x00000002,
    TAVREL_EX3_FLAG_00 = 0x00000001
} tavrel_ex3_flag_e;

typedef enum tavrel_ex4_flag_e TAVREL_ENUM_BASE {
    TAVREL_EX4_FLAG_31 = (-0x7FFFFFFF - 1) /* 0x80000000 */,
    TAVREL_EX4_FLAG_30 = 0x40000000,
    TAVREL_EX4_FLAG_29 = 0x20000000,
    TAVREL_EX4_FLAG_28 = 0x10000000,
    TAVREL_EX4_FLAG_27 = 0x08000000,
    TAVREL_EX4_FLAG_26 = 0x04000000,
    TAVREL_EX4_FLAG_25 = 0x02000000,
    TAVREL_EX4_FLAG_24 = 0x01000000,
    TAVREL_EX4_FLAG_23 = 0x00800000,
    TAVREL_EX4_FLAG_22 = 0x00400000,
    TAVREL_EX4_FLAG_21 = 0x00200000,
    TAVREL_EX4_FLAG_20 = 0x00100000,
    TAVREL_EX4_FLAG_19 = 0x00080000,
    TAVREL_EX4_FLAG_18 = 0x00040000,
    TAVREL_EX4_FLAG_17 = 0x00020000,
    TAVREL_EX4_FLAG_16 = 0x00010000,
    TAVREL_EX4_FLAG_15 = 0x00008000,
    TAVREL_EX4_FLAG_14 = 0x00004000,
    TAVREL_EX4_FLAG_13 = 0x00002000,
    TAVREL_EX4_FLAG_12 = 0x00001000,
    TAVREL_EX4_FLAG_11 = 0x00000800,
    TAVREL_EX4_FLAG_10 = 0x00000400,
    TAVREL_EX4_FLAG_09 = 0x00000200,
    TAVREL_EX4_FLAG_08 = 0x00000100,
    TAVREL_EX4_FLAG_07 = 0x00000080,
    TAVREL_EX4_FLAG_06 = 0x00000040,
    TAVREL_EX4_FLAG_05 = 0x00000020,
    TAVREL_EX4_FLAG_04 = 0x00000010,
    TAVREL_EX4_FLAG_03 = 0x00000008,
    TAVREL_EX4_FLAG_02 = 0x00000004,
    TAVREL_EX4_FLAG_01 = 0x00000002,
    TAVREL_EX4_FLAG_00 = 0x00000001
} tavrel_ex4_flag_e;

TAVREL_BEGIN_DECLS

/* Asks the printer to send its status with every reply. */
TAVREL_API int tavrel_status_enable(tavrel_t* ctx);
/* Reads the printer's status into `status`: 0, or the failure of the read
 * (-64 when the printer reports no status). -60 for a NULL record or a
 * printer that cannot be reached. */
TAVREL_API int tavrel_status(tavrel_t* ctx, tavrel_status_s* status);
/* The same, asking the printer anew; -14 while session management is on. */
TAVREL_API int tavrel_status_send_request(tavrel_t* ctx, tavrel_status_s* status);

/* The record's printer-session id (2 while printing); 0 for NULL. */
TAVREL_API int tavrel_status_get_sid(const tavrel_status_s* status);
/* 1 when the flag is on, else 0 (also for NULL or an unknown id). The
 * word-named forms test any id, like tavrel_status_is_on. */
TAVREL_API int tavrel_status_is_on(const tavrel_status_s* status, tavrel_flag_e flag);
TAVREL_API int tavrel_status_is_on_cfg(const tavrel_status_s* status, tavrel_flag_e flag);
TAVREL_API int tavrel_status_is_on_inf(const tavrel_status_s* status, tavrel_flag_e flag);
TAVREL_API int tavrel_status_is_on_war(const tavrel_status_s* status, tavrel_flag_e flag);
TAVREL_API int tavrel_status_is_on_err(const tavrel_status_s* status, tavrel_flag_e flag);
/* The bit of an extension word given by its mask; 0 for a value that is not
 * one single bit. */
TAVREL_API int tavrel_status_is_on_ex1(const tavrel_status_s* status, tavrel_ex1_flag_e mask);
TAVREL_API int tavrel_status_is_on_ex2(const tavrel_status_s* status, tavrel_ex2_flag_e mask);
TAVREL_API int tavrel_status_is_on_ex3(const tavrel_status_s* status, tavrel_ex3_flag_e mask);
TAVREL_API int tavrel_status_is_on_ex4(const tavrel_status_s* status, tavrel_ex4_flag_e mask);

/* The text form: 64 hexadecimal digits (the eight words), ':' and the
 * session id. Writes at most size - 1 characters and a NUL and answers the
 * length of the whole text; with a NULL buffer or size 0 writes nothing and
 * answers the buffer size needed. 0 for a NULL record. */
TAVREL_API int64_t tavrel_status_to_string(const tavrel_status_s* status, char* buffer, size_t size);
/* Reads the text form into `status`: 1, or 0 when the text cannot be read
 * (no ':', fewer than 32 hexadecimal digits before it) or a pointer is NULL. */
TAVREL_API int tavrel_status_from_string(const char* text, tavrel_status_s* status);

TAVREL_END_DECLS

#endif
