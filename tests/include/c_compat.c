/* Compiled as strict C99: the public headers must stay plain C. */
#include "tavrel.h"

int tavrel_c_compat_probe(void);

int tavrel_c_compat_probe(void)
{
    tavrel_return_code_e rc = TAVREL_RC_PRINTER_ENOCOM;
    tavrel_log_e level = TAVREL_LOG_ERROR;
    const char* (*name)(int) = tavrel_get_error_name;
    return (int)rc + (int)level + (name != NULL);
}
