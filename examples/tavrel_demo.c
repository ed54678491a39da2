/* A tour of libtavrel: run by scripts/demo with a scratch folder. */
#include "tavrel.h"

#include <stdio.h>
#include <string.h>

static void show_log(const char* path)
{
    char line[512];
    FILE* f = fopen(path, "r");
    if (!f)
        return;
    printf("log file %s:\n", path);
    while (fgets(line, sizeof line, f))
        printf("  %s", line);
    fclose(f);
}

int main(int argc, char** argv)
{
    const char* dir = argc > 1 ? argv[1] : "/tmp";
    char log_path[1024];
    static const int codes[] = {TAVREL_RC_OK, TAVREL_RC_EPARAMS, TAVREL_RC_PRINTER_ENOCOM, TAVREL_RC_SESSION_EBUSY,
                                -9};
    size_t i;

    snprintf(log_path, sizeof log_path, "%s/tavrel-demo.log", dir);
    tavrel_log_set_path(log_path);
    tavrel_log_set_level(TAVREL_LOG_DEBUG);
    tavrel_log_set_console(false); /* logs its own call into the file */

    printf("== return codes\n");
    for (i = 0; i < sizeof codes / sizeof codes[0]; ++i)
        printf("  %6d  %s\n", codes[i], tavrel_get_error_name(codes[i]));

    show_log(log_path);
    return 0;
}
