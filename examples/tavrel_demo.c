/* A tour of libtavrel: run by scripts/demo with a scratch folder. */
#define _POSIX_C_SOURCE 200809L
#include "tavrel.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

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

/* A card-sized 24-bit BMP file in memory (1016 x 648 pixels, 300 dpi):
 * colour bands left to right, darker towards the bottom (for a back: bands
 * top to bottom, darker towards the left). Its size goes into `size`; free()
 * it. NULL when out of memory. */
static char* make_card_image(size_t* size, int back)
{
    enum { WIDTH = 1016, HEIGHT = 648, HEADERS = 54 };
    const size_t stride = ((size_t)WIDTH * 3 + 3) & ~(size_t)3;
    const size_t total = HEADERS + stride * HEIGHT;
    unsigned char* bmp = calloc(1, total);
    size_t x, y;
    if (!bmp)
        return NULL;
#define PUT32(at, v)                                                                                                   \
    do {                                                                                                               \
        bmp[(at)] = (unsigned char)((v) & 0xff);                                                                       \
        bmp[(at) + 1] = (unsigned char)(((v) >> 8) & 0xff);                                                            \
        bmp[(at) + 2] = (unsigned char)(((v) >> 16) & 0xff);                                                           \
        bmp[(at) + 3] = (unsigned char)(((v) >> 24) & 0xff);                                                           \
    } while (0)
    bmp[0] = 'B';
    bmp[1] = 'M';
    PUT32(2, (unsigned)total);
    PUT32(10, (unsigned)HEADERS);
    PUT32(14, 40u);
    PUT32(18, (unsigned)WIDTH);
    PUT32(22, (unsigned)HEIGHT);
    bmp[26] = 1;  /* planes */
    bmp[28] = 24; /* bits per pixel */
    PUT32(34, (unsigned)(stride * HEIGHT));
    PUT32(38, 11811u); /* 300 dpi in pixels per metre */
    PUT32(42, 11811u);
#undef PUT32
    for (y = 0; y < HEIGHT; ++y) {
        unsigned char* row = bmp + HEADERS + stride * y; /* bottom row first */
        for (x = 0; x < WIDTH; ++x) {
            const unsigned band = back ? (unsigned)(y * 6 / HEIGHT) : (unsigned)(x * 6 / WIDTH);
            const unsigned light = 80 + (unsigned)(back ? 175 * x / WIDTH : 175 * y / HEIGHT);
            row[3 * x] = (unsigned char)((band & 1) ? light : 0);      /* blue */
            row[3 * x + 1] = (unsigned char)((band & 2) ? light : 0);  /* green */
            row[3 * x + 2] = (unsigned char)((band & 4) ? light : 40); /* red */
        }
    }
    *size = total;
    return (char*)bmp;
}

/* A new print job: the card image in memory on the front and, with a
 * back_path, that file on the back; the last result. */
static int set_card(tavrel_t* ctx, const char* card, size_t size, const char* back_path)
{
    int rc = tavrel_print_init(ctx);
    printf("  print init      -> %d (%s)\n", rc, tavrel_get_error_name(rc));
    if (rc != 0)
        return rc;
    rc = tavrel_print_set_imageb(ctx, TAVREL_FACE_FRONT, card, size);
    printf("  front image     -> %d (from memory, %zu bytes)\n", rc, size);
    if (rc == 0 && back_path) {
        rc = tavrel_print_set_imagep(ctx, TAVREL_FACE_BACK, back_path);
        printf("  back image      -> %d (from %s)\n", rc, back_path);
    }
    return rc;
}

/* The card's PRN into a file, offline, on a printer model: what
 * tavrel_print_to_file answered, or -1. */
static int prn_tour(const char* dir, const char* card, size_t size, const char* back_path)
{
    char uri[256];
    char prn_path[1024];
    FILE* f;
    long written = -1;
    int rc = -1;
    tavrel_t* ctx;

    snprintf(uri, sizeof uri, "model://Tavrel Norvane 2");
    snprintf(prn_path, sizeof prn_path, "%s/card.prn", dir);
    printf("== a card's PRN on %s\n", uri);
    ctx = tavrel_open(uri);
    if (!ctx) {
        printf("  could not open it\n");
        return -1;
    }
    if (set_card(ctx, card, size, back_path) == 0) {
        rc = tavrel_print_get_prn_size(ctx);
        printf("  PRN size        -> %d%s\n", rc, rc > 0 ? " bytes" : "");
        rc = tavrel_print_to_file(ctx, prn_path);
        f = fopen(prn_path, "rb");
        if (f && fseek(f, 0, SEEK_END) == 0)
            written = ftell(f);
        if (f)
            fclose(f);
        printf("  PRN to file     -> %d (%s), %s holds %ld bytes\n", rc, tavrel_get_error_name(rc), prn_path, written);
    }
    tavrel_close(ctx);
    return rc;
}

/* Open, one raw command, reserve, release, print the card, close. */
static void printer_tour(const char* uri, const char* card, size_t size)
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
    if (card) {
        set_card(ctx, card, size, NULL);
        rc = tavrel_print_exec(ctx); /* without a print job: -1 */
        printf("  print           -> %d (%s)\n", rc, tavrel_get_error_name(rc));
    }
    tavrel_close(ctx);
    printf("  closed\n");
}

/* Writes the tour's output (card images, PRN, log) into the folder given,
 * /tmp by default; exits with 1 when the card's PRN could not be written. */
int main(int argc, char** argv)
{
    const char* dir = argc > 1 ? argv[1] : "/tmp";
    char log_path[1024];
    static const int codes[] = {TAVREL_RC_OK, TAVREL_RC_EPARAMS, TAVREL_RC_PRINTER_ENOCOM, TAVREL_RC_SESSION_EBUSY,
                                -9};
    size_t i;
    char uri[256];
    char card_path[1024];
    char back_path[1024];
    size_t card_size = 0;
    size_t back_size = 0;
    char* card;
    char* back;
    int rc = -1;
    pid_t printer;

    snprintf(log_path, sizeof log_path, "%s/tavrel-demo.log", dir);
    tavrel_log_set_path(log_path);
    tavrel_log_set_level(TAVREL_LOG_DEBUG);
    tavrel_log_set_console(false); /* logs its own call into the file */

    printf("== return codes\n");
    for (i = 0; i < sizeof codes / sizeof codes[0]; ++i)
        printf("  %6d  %s\n", codes[i], tavrel_get_error_name(codes[i]));

    /* Both faces are kept as files too (scripts/demo prints them again). */
    card = make_card_image(&card_size, 0);
    back = make_card_image(&back_size, 1);
    snprintf(card_path, sizeof card_path, "%s/card.bmp", dir);
    snprintf(back_path, sizeof back_path, "%s/card-back.bmp", dir);
    if (card && back && tavrel_file_write(card_path, card, card_size) == 0 &&
        tavrel_file_write(back_path, back, back_size) == 0)
        rc = prn_tour(dir, card, card_size, back_path);
    else
        printf("== no card images in %s\n", dir);

    printer = start_printer(argv[0], uri, sizeof uri);
    if (printer > 0) {
        printer_tour(uri, card, card_size);
        kill(printer, SIGTERM);
        waitpid(printer, NULL, 0);
    }

    free(card);
    free(back);
    printf("== the library's log: %s\n", log_path);
    return rc == 0 ? 0 : 1;
}
