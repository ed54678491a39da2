/* Prints one two-sided card and keeps what was sent:
 *
 *   tavrel_print_card URI FRONT.bmp BACK.bmp CARD.prn SETTINGS.xml
 *
 * opens the printer at URI (or print queue), reads its status and its
 * information, prints FRONT.bmp on the front and BACK.bmp on the back of one
 * card, writes the same job's PRN into CARD.prn and the printer's driver
 * settings into SETTINGS.xml. Every result is checked; the first failure
 * ends the program with status 1.
 *
 * scripts/demo runs it against the simulated printer (the target
 * tavrel_simulator, built with the tests), which prints its URI on its first
 * line and runs until SIGTERM or SIGINT; by hand:
 *
 *   cd build/release
 *   tests/tavrel_simulator &                    (socket://127.0.0.1:PORT)
 *   examples/tavrel_print_card socket://127.0.0.1:PORT f.bmp b.bmp c.prn s.xml
 *   kill %1 */
#include "tavrel.h"

#include <stdio.h>
#include <stdlib.h>

/* Prints what a call answered; nonzero when it failed (a negative code). */
static int failed(const char* what, int rc)
{
    printf("  %-16s -> %d (%s)\n", what, rc, tavrel_get_error_name(rc));
    return rc < 0;
}

/* The printer's driver settings as XML into `path`; nonzero on failure. */
static int export_settings(const char* uri, tavrel_t* ctx, const char* path)
{
    size_t size = 0;
    char* xml = NULL;
    FILE* f = NULL;
    int bad = 1;
    /* A URI names no driver settings of its own: the model comes from the
     * open handle. */
    tavsettings_t* settings = TavSettings_Create(uri, ctx);

    if (!settings) {
        printf("  settings handle  -> NULL\n");
        return 1;
    }
    /* The size first, then a buffer one byte longer than the text (for its
     * NUL): a buffer just as long as the text is refused. */
    if (!TavSettings_Export(settings, &size, NULL, 0) || !(xml = malloc(size + 1)) ||
        !TavSettings_Export(settings, NULL, xml, size + 1))
        printf("  settings export  -> failed\n");
    else if (!(f = fopen(path, "w")) || fwrite(xml, 1, size, f) != size)
        printf("  settings export  -> cannot write %s\n", path);
    else {
        printf("  settings export  -> %zu bytes into %s\n", size, path);
        bad = 0;
    }
    if (f && fclose(f) != 0)
        bad = 1;
    free(xml);
    TavSettings_Delete(settings);
    return bad;
}

int main(int argc, char** argv)
{
    tavrel_status_s status;
    tavrel_printer_info_s info;
    char text[128];
    tavrel_t* ctx;
    int bad;

    if (argc != 6) {
        fprintf(stderr, "usage: %s URI FRONT.bmp BACK.bmp CARD.prn SETTINGS.xml\n", argv[0]);
        return 2;
    }
    printf("== one card on %s\n", argv[1]);
    ctx = tavrel_open(argv[1]);
    if (!ctx) {
        printf("  open             -> NULL\n");
        return 1;
    }
    bad = failed("status", tavrel_status(ctx, &status));
    if (!bad && tavrel_status_to_string(&status, text, sizeof text) > 0)
        printf("  %-16s    %s\n", "", text);
    bad = bad || failed("information", tavrel_get_info(ctx, &info));
    if (!bad)
        printf("  %-16s    %s, serial %s, firmware %s\n", "", info.modelName, info.serialNumber,
               info.firmwareVersion);
    /* The printer's defaults; a back image makes the job two-sided. */
    bad = bad || failed("print init", tavrel_print_init(ctx));
    bad = bad || failed("front image", tavrel_print_set_imagep(ctx, TAVREL_FACE_FRONT, argv[2]));
    bad = bad || failed("back image", tavrel_print_set_imagep(ctx, TAVREL_FACE_BACK, argv[3]));
    bad = bad || failed("print", tavrel_print_exec(ctx));
    bad = bad || failed("PRN to file", tavrel_print_to_file(ctx, argv[4]));
    bad = bad || export_settings(argv[1], ctx, argv[5]);
    tavrel_close(ctx);
    printf("  %s\n", bad ? "failed" : "done");
    return bad;
}
