/* A tour of libtavrel: run by scripts/demo with a scratch folder. */
#define _POSIX_C_SOURCE 200809L
#include "tavrel.h"

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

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

/* Starts the test suite's simulated printer (127.0.0.1 only) built next to
 * this program; its URI goes into `uri`. The process id, or -1. */
static pid_t start_printer(const char* self, char* uri, size_t size)
{
    char path[1024];
    const char* slash = strrchr(self, '/');
    int fds[2];
    pid_t pid;
    FILE* out;

    snprintf(path, sizeof path, "%.*s/../tests/tavrel_simulator", slash ? (int)(slash - self) : 1,
             slash ? self : ".");
    if (pipe(fds) != 0)
        return -1;
    pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(path, path, (char*)NULL);
        _exit(127);
    }
    close(fds[1]);
    out = fdopen(fds[0], "r");
    if (pid < 0 || !out || !fgets(uri, (int)size, out)) {
        if (out)
            fclose(out);
        else
            close(fds[0]);
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, NULL, 0);
        }
        return -1;
    }
    fclose(out);
    uri[strcspn(uri, "\n")] = '\0';
    return pid;
}

/* Open, one raw command, reserve, release, close. */
static void printer_tour(const char* uri)
{
    char reply[64];
    int rc;
    tavrel_t* ctx = tavrel_open(uri); /* no family in the URI: the printer is probed */

    printf("== a printer at %s\n", uri);
    if (!ctx) {
        printf("  could not open it\n");
        return;
    }
    rc = tavrel_command(ctx, "Rok", 3, reply, sizeof reply);
    printf("  command \"Rok\"   -> %d, reply \"%s\"\n", rc, rc > 0 ? reply : "");
    rc = tavrel_reserve(ctx, 0, 2000);
    printf("  reserve         -> session %d\n", rc);
    rc = tavrel_release(ctx);
    printf("  release         -> %d (%s)\n", rc, tavrel_get_error_name(rc));
    tavrel_close(ctx);
    printf("  closed\n");
}

int main(int argc, char** argv)
{
    const char* dir = argc > 1 ? argv[1] : "/tmp";
    char log_path[1024];
    static const int codes[] = {TAVREL_RC_OK, TAVREL_RC_EPARAMS, TAVREL_RC_PRINTER_ENOCOM, TAVREL_RC_SESSION_EBUSY,
                                -9};
    size_t i;
    char uri[256];
    pid_t printer;

    snprintf(log_path, sizeof log_path, "%s/tavrel-demo.log", dir);
    tavrel_log_set_path(log_path);
    tavrel_log_set_level(TAVREL_LOG_DEBUG);
    tavrel_log_set_console(false); /* logs its own call into the file */

    printf("== return codes\n");
    for (i = 0; i < sizeof codes / sizeof codes[0]; ++i)
        printf("  %6d  %s\n", codes[i], tavrel_get_error_name(codes[i]));

    printer = start_printer(argv[0], uri, sizeof uri);
    if (printer > 0) {
        printer_tour(uri);
        kill(printer, SIGTERM);
        waitpid(printer, NULL, 0);
    }

    show_log(log_path);
    return 0;
}
