/* A stand-in for the CUPS client library, loaded by the library's run-time
 * binding in tests. Its destinations come from a fixture file named by the
 * environment variable TAVTEST_FAKE_CUPS_FIXTURE, read again whenever it changed:
 *
 *     dest <name>            starts a destination (the rest of the line, blanks included)
 *     option <key>=<value>   one option of the current destination
 *     gone                   listed by cupsGetDests, unknown to cupsGetNamedDest
 *     ppd <path>             the current destination's PPD, which cupsGetPPD copies
 *     knob notemp            cupsTempFile2 makes no file
 *     knob writefail         cupsFilePrintf and cupsFileClose fail
 *     knob status <n> <text> the status (decimal) and text of every request
 *
 * The settings functions work as far as the settings store needs: a PPD is
 * copied into the temporary folder ($TMPDIR, else /tmp), ppdFindOption knows
 * every "*Default<keyword>: <choice>" line, temporary files are real, and
 * requests and saved destinations are recorded (fakeCupsRecord). Every call is
 * counted by name (fakeCupsCalls).
 *
 * Built in several variants: LACK_<function> leaves that function out. Every
 * other function the binding looks up exists; those the library does not
 * call do nothing. */
#include <cups/cups.h>
#include <cups/file.h>
#include <cups/ppd.h>

#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Default visibility keeps these symbols exported even in a build that hides symbols by default,
   so the run-time binding can find each one by name. */
#define FAKE_EXPORT __attribute__((visibility("default")))

/* Each live counter rises when the fake hands out an object and falls when the matching free or
   close call takes it back, so a balanced test ends at zero. */
static int liveDests = 0;
static int livePpds = 0;
static int liveFiles = 0;
static int liveIpps = 0;

/* Destinations still allocated (array or single), for leak checks. */
FAKE_EXPORT int fakeCupsLiveDests(void);
FAKE_EXPORT int fakeCupsLiveDests(void)
{
    return liveDests;
}

/* Other objects still open: "ppd" (ppdOpenFile), "file" (cupsTempFile2),
 * "ipp" (requests and responses). */
FAKE_EXPORT int fakeCupsLive(const char* what);
FAKE_EXPORT int fakeCupsLive(const char* what)
{
    if (what && strcmp(what, "ppd") == 0)
        return livePpds;
    if (what && strcmp(what, "file") == 0)
        return liveFiles;
    if (what && strcmp(what, "ipp") == 0)
        return liveIpps;
    /* -1 for a null or unknown name keeps "no such kind" apart from a real count of zero. */
    return -1;
}

/* Calls per function name. */
static const char* const countedNames[] = {
    "cupsDoFileRequest", "cupsEncodeOptions", "cupsFileClose",  "cupsFilePrintf",   "cupsFreeDests",
    "cupsFreeJobs",      "cupsGetDest",       "cupsGetDests",   "cupsGetIntegerOption", "cupsGetJobs2",
    "cupsGetNamedDest",  "cupsGetOption",     "cupsGetPPD",     "cupsLastError",    "cupsLastErrorString",
    "cupsRemoveOption",  "cupsSetDests",      "cupsTempFile2",  "cupsUser",         "httpAssembleURIf",
    "ippAddString",      "ippDelete",         "ippNewRequest",  "ippPort",          "ppdOpenFile",
    "ppdFindOption",     "ppdClose",
};
/* Element count of countedNames, fixed at compile time. */
#define COUNTED (int)(sizeof countedNames / sizeof countedNames[0])
/* Parallel to countedNames; starts at zero and is only ever incremented, so counts add up over the
   whole run. */
static int counts[COUNTED];

/* A linear scan by name; a name missing from the table is silently not counted. */
static void count(const char* function)
{
    for (int i = 0; i < COUNTED; ++i)
        if (strcmp(countedNames[i], function) == 0)
            ++counts[i];
}
/* __func__ is the enclosing function's own name, so each entry point counts itself with no string
   literal to keep in step with the table. */
#define COUNT() count(__func__)

FAKE_EXPORT int fakeCupsCalls(const char* function);
FAKE_EXPORT int fakeCupsCalls(const char* function)
{
    for (int i = 0; function && i < COUNTED; ++i)
        if (strcmp(countedNames[i], function) == 0)
            return counts[i];
    /* -1 for a null or unknown name, as in fakeCupsLive. */
    return -1;
}

/* Calls of every function so far. */
FAKE_EXPORT int fakeCupsAllCalls(void);
FAKE_EXPORT int fakeCupsAllCalls(void)
{
    int sum = 0;
    for (int i = 0; i < COUNTED; ++i)
        sum += counts[i];
    return sum;
}

/* dest is the part handed out as copies; gone and ppd exist only in the fixture cache and copyDest
   never carries them over. */
typedef struct {
    cups_dest_t dest;
    /* Set by a "gone" line: cupsGetDests still lists the destination, cupsGetNamedDest skips it. */
    int gone;
    /* Owned path from the last "ppd" line of this destination, or NULL. */
    char* ppd;
} fake_dest_t;

/* Copies exactly size bytes and adds a NUL, e.g. copyText("key=v", 3) gives "key"; allocation
   failure aborts, so callers never get NULL. */
static char* copyText(const char* text, size_t size)
{
    char* copy = malloc(size + 1);
    if (!copy)
        abort();
    memcpy(copy, text, size);
    copy[size] = '\0';
    return copy;
}

/* ---- Records: texts that grow by lines ---- */

typedef struct {
    /* NUL-terminated when not NULL; NULL means the record is empty. */
    char* text;
    /* Length without the terminating NUL. */
    size_t size;
} record_t;

static record_t recRequest;    /* "op 0x4003" per request, then "resource /admin" */
static record_t recAttributes; /* "<group> 0x<tag> <name>=<value>" per attribute */
static record_t recOptions;    /* "<name>=<value>" per encoded option */
static record_t recPpd;        /* the file sent with the last request */
static record_t recSaved;      /* cupsSetDests: "dest <name>" then "option <k>=<v>" lines */
static record_t recFiles;      /* every file the fake made, one path a line */

static void recordClear(record_t* r)
{
    free(r->text);
    r->text = NULL;
    r->size = 0;
}

/* Appends one printf-formatted piece, growing the buffer by the piece's length plus one. */
static void recordAppend(record_t* r, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char* piece = NULL;
    const int n = vasprintf(&piece, format, args);
    va_end(args);
    if (n < 0)
        abort();
    char* grown = realloc(r->text, r->size + (size_t)n + 1);
    if (!grown)
        abort();
    /* Copying n+1 bytes brings the piece's NUL along, so text stays terminated after every append;
       e.g. size 5 plus "ab\n" makes a 9-byte buffer with size 8. */
    memcpy(grown + r->size, piece, (size_t)n + 1);
    r->text = grown;
    r->size += (size_t)n;
    free(piece);
}

/* What the fake recorded: "request", "attributes", "options", "ppd", "saved"
 * or "files"; "" when nothing. "clear" empties every record. */
FAKE_EXPORT const char* fakeCupsRecord(const char* what);
/* The returned pointer aims into the record itself, so it is valid only until the next append or
   clear of that record, which may move or free it. */
FAKE_EXPORT const char* fakeCupsRecord(const char* what)
{
    const record_t* r = NULL;
    if (!what)
        return "";
    if (strcmp(what, "clear") == 0) {
        recordClear(&recRequest);
        recordClear(&recAttributes);
        recordClear(&recOptions);
        recordClear(&recPpd);
        recordClear(&recSaved);
        recordClear(&recFiles);
        return "";
    }
    if (strcmp(what, "request") == 0)
        r = &recRequest;
    else if (strcmp(what, "attributes") == 0)
        r = &recAttributes;
    else if (strcmp(what, "options") == 0)
        r = &recOptions;
    else if (strcmp(what, "ppd") == 0)
        r = &recPpd;
    else if (strcmp(what, "saved") == 0)
        r = &recSaved;
    else if (strcmp(what, "files") == 0)
        r = &recFiles;
    /* An unknown name, like an empty record, yields "". */
    return r && r->text ? r->text : "";
}

/* ---- Knobs ---- */

static int knobNoTemp = 0;
/* The knobs come only from the fixture: dropCache resets them, so a fixture without knob lines
   turns them all off again. */
static int knobWriteFail = 0;
static int knobStatus = 0;
static char* knobStatusText = NULL;
/* Set by cupsDoFileRequest and read by cupsLastError and cupsLastErrorString; dropCache leaves it
   untouched. */
static int lastStatus = 0;

/* Splits at the first '=', so "a=b=c" becomes name "a" and value "b=c"; a line without '=' adds
   nothing. */
static void addOption(cups_dest_t* dest, const char* line)
{
    const char* eq = strchr(line, '=');
    if (!eq)
        return;
    cups_option_t* options = realloc(dest->options, (size_t)(dest->num_options + 1) * sizeof(cups_option_t));
    if (!options)
        abort();
    dest->options = options;
    options[dest->num_options].name = copyText(line, (size_t)(eq - line));
    options[dest->num_options].value = copyText(eq + 1, strlen(eq + 1));
    dest->num_options++;
}

/* Frees what the destination owns but not the struct itself, which belongs to an array or to a
   single allocation. */
static void freeDest(cups_dest_t* dest)
{
    for (int i = 0; i < dest->num_options; ++i) {
        free(dest->options[i].name);
        free(dest->options[i].value);
    }
    free(dest->options);
    free(dest->name);
    free(dest->instance);
}

/* The fixture as last parsed, kept while the file is unchanged. */
static fake_dest_t* cached = NULL;
static int cachedCount = 0;
static char* cachedPath = NULL;
static struct stat cachedStat;

/* Device and inode catch a file replaced by rename, while size and nanosecond mtime catch one
   rewritten in place. */
static int sameFile(const struct stat* a, const struct stat* b)
{
    return a->st_dev == b->st_dev && a->st_ino == b->st_ino && a->st_size == b->st_size &&
           a->st_mtim.tv_sec == b->st_mtim.tv_sec && a->st_mtim.tv_nsec == b->st_mtim.tv_nsec;
}

/* Resets the knobs and status text as well, because they were read from the same fixture as the
   destinations. */
static void dropCache(void)
{
    for (int i = 0; i < cachedCount; ++i) {
        freeDest(&cached[i].dest);
        free(cached[i].ppd);
    }
    free(cached);
    free(cachedPath);
    free(knobStatusText);
    cached = NULL;
    cachedCount = 0;
    cachedPath = NULL;
    knobNoTemp = 0;
    knobWriteFail = 0;
    knobStatus = 0;
    knobStatusText = NULL;
}

/* Strips one trailing newline per line; unknown lines are ignored, and option, gone and ppd lines
   before the first dest line have no destination to attach to and are ignored too. */
static void parseFixture(FILE* file)
{
    char* line = NULL;
    size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&line, &capacity, file)) >= 0) {
        if (length > 0 && line[length - 1] == '\n')
            line[--length] = '\0';
        if (strncmp(line, "dest ", 5) == 0) {
            fake_dest_t* grown = realloc(cached, (size_t)(cachedCount + 1) * sizeof(fake_dest_t));
            if (!grown)
                abort();
            cached = grown;
            memset(&cached[cachedCount], 0, sizeof cached[cachedCount]);
            /* The whole rest of the line is the name, blanks included; "dest " alone gives an
               empty name. */
            cached[cachedCount].dest.name = copyText(line + 5, strlen(line + 5));
            ++cachedCount;
        } else if (cachedCount > 0 && strncmp(line, "option ", 7) == 0) {
            addOption(&cached[cachedCount - 1].dest, line + 7);
        } else if (cachedCount > 0 && strcmp(line, "gone") == 0) {
            cached[cachedCount - 1].gone = 1;
        } else if (cachedCount > 0 && strncmp(line, "ppd ", 4) == 0) {
            /* A second ppd line for the same destination replaces the first. */
            free(cached[cachedCount - 1].ppd);
            cached[cachedCount - 1].ppd = copyText(line + 4, strlen(line + 4));
        } else if (strcmp(line, "knob notemp") == 0) {
            knobNoTemp = 1;
        } else if (strcmp(line, "knob writefail") == 0) {
            knobWriteFail = 1;
        } else if (strncmp(line, "knob status ", 12) == 0) {
            char* rest = NULL;
            /* strtol reads the decimal status, and the text is whatever follows one space after
               it: "knob status 7 busy" gives 7 and "busy", "knob status 7" gives 7 and "". */
            knobStatus = (int)strtol(line + 12, &rest, 10);
            free(knobStatusText);
            knobStatusText = copyText(rest && *rest == ' ' ? rest + 1 : "", strlen(rest && *rest == ' ' ? rest + 1 : ""));
        }
    }
    free(line);
}

/* The fixture's destinations (owned by the cache); their number. */
static int readFixture(const fake_dest_t** out)
{
    *out = NULL;
    /* A missing variable or a file that cannot be stat'ed drops the cache, so removing the fixture
       empties every destination list. */
    const char* path = getenv("TAVTEST_FAKE_CUPS_FIXTURE");
    struct stat now;
    if (!path || stat(path, &now) != 0) {
        dropCache();
        return 0;
    }
    /* Re-parses when nothing is cached, the path changed, or the file changed on disk; otherwise
       the cached array is reused unchanged. */
    if (!cachedPath || strcmp(cachedPath, path) != 0 || !sameFile(&now, &cachedStat)) {
        dropCache();
        FILE* file = fopen(path, "r");
        /* cachedPath is still NULL here, so the next call tries to read the file again. */
        if (!file)
            return 0;
        parseFixture(file);
        fclose(file);
        cachedPath = copyText(path, strlen(path));
        cachedStat = now;
    }
    *out = cached;
    /* The array stays valid only until a later readFixture finds the file changed and re-parses
       it. */
    return cachedCount;
}

/* A deep copy of one destination. */
static cups_dest_t copyDest(const cups_dest_t* from)
{
    /* Zeroing first leaves instance and every field not copied below at zero. */
    cups_dest_t to;
    memset(&to, 0, sizeof to);
    to.name = copyText(from->name, strlen(from->name));
    to.num_options = from->num_options;
    if (from->num_options > 0) {
        to.options = calloc((size_t)from->num_options, sizeof(cups_option_t));
        if (!to.options)
            abort();
        for (int i = 0; i < from->num_options; ++i) {
            to.options[i].name = copyText(from->options[i].name, strlen(from->options[i].name));
            to.options[i].value = copyText(from->options[i].value, strlen(from->options[i].value));
        }
    }
    return to;
}

/* ---- Files, PPDs and requests ---- */

struct _cups_file_s {
    FILE* fp;
};

struct _ipp_s {
    /* 1 for a request made by ippNewRequest, 0 for a response from cupsDoFileRequest. */
    int request;
};

typedef struct {
    ppd_file_t file; /* first: the handle is the address of the whole */
    /* Number of parsed "*Default" lines, each one entry of options. */
    int count;
    ppd_option_t* options;
} fake_ppd_t;

static const char* tempFolder(void)
{
    const char* folder = getenv("TMPDIR");
    /* An empty TMPDIR counts as unset. */
    return folder && *folder ? folder : "/tmp";
}

/* A new file in the temporary folder: its descriptor, its path in `path`. */
static int makeTempFile(char* path, size_t size, const char* stem)
{
    /* A path that would be truncated gives -1 before any file exists; with TMPDIR unset and stem
       "ppd-" the template is "/tmp/ppd-XXXXXX", whose X's mkstemp replaces. */
    if (snprintf(path, size, "%s/%sXXXXXX", tempFolder(), stem) >= (int)size)
        return -1;
    const int fd = mkstemp(path);
    /* Only files actually created are listed in the "files" record, so a test can remove each of
       them. */
    if (fd >= 0)
        recordAppend(&recFiles, "%s\n", path);
    return fd;
}

static ipp_t* newIpp(int request)
{
    ipp_t* ipp = calloc(1, sizeof(ipp_t));
    if (!ipp)
        abort();
    ipp->request = request;
    ++liveIpps;
    return ipp;
}

static void freeIpp(ipp_t* ipp)
{
    /* NULL leaves liveIpps unchanged, so ippDelete(NULL) does not unbalance the count. */
    if (!ipp)
        return;
    free(ipp);
    --liveIpps;
}

static void readWholeFile(const char* path, record_t* into)
{
    /* Cleared first, so a NULL or unreadable path leaves the record empty instead of keeping the
       previous file. */
    recordClear(into);
    FILE* f = path ? fopen(path, "rb") : NULL;
    if (!f)
        return;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        recordAppend(into, "%.*s", (int)n, chunk);
    fclose(f);
}

#ifndef LACK_cupsDoFileRequest
FAKE_EXPORT ipp_t* cupsDoFileRequest(http_t* http, ipp_t* request, const char* resource, const char* filename)
{
    COUNT();
    (void)http;
    /* A NULL request records nothing and returns no response. */
    if (!request) {
        lastStatus = IPP_STATUS_ERROR_INTERNAL;
        return NULL;
    }
    /* Follows the "op" line that ippNewRequest wrote, completing the request record. */
    recordAppend(&recRequest, "resource %s\n", resource ? resource : "(null)");
    readWholeFile(filename, &recPpd);
    /* The request is consumed here, so the caller must not delete it again; the returned response
       is a new object the caller frees with ippDelete. */
    freeIpp(request);
    /* Every request gets the fixture's status, 0 unless a "knob status" line set one. */
    lastStatus = knobStatus;
    return newIpp(0);
}
#endif

#ifndef LACK_cupsEncodeOptions
FAKE_EXPORT void cupsEncodeOptions(ipp_t* ipp, int num_options, cups_option_t* options)
{
    COUNT();
    /* Each call replaces the previous options; a NULL ipp or options still clears the record. */
    recordClear(&recOptions);
    for (int i = 0; ipp && options && i < num_options; ++i)
        recordAppend(&recOptions, "%s=%s\n", options[i].name, options[i].value);
}
#endif

#ifndef LACK_cupsFileClose
FAKE_EXPORT int cupsFileClose(cups_file_t* fp)
{
    COUNT();
    if (!fp)
        return -1;
    const int closed = fclose(fp->fp);
    /* The wrapper is freed and liveFiles falls even when the writefail knob forces -1, so a failed
       close still balances the count. */
    free(fp);
    --liveFiles;
    return closed == 0 && !knobWriteFail ? 0 : -1;
}
#endif

#ifndef LACK_cupsFilePrintf
FAKE_EXPORT int cupsFilePrintf(cups_file_t* fp, const char* format, ...)
{
    COUNT();
    /* With writefail set nothing is written and -1 comes back. */
    if (!fp || !format || knobWriteFail)
        return -1;
    va_list args;
    va_start(args, format);
    const int n = vfprintf(fp->fp, format, args);
    va_end(args);
    return n;
}
#endif

#ifndef LACK_cupsFreeDests
FAKE_EXPORT void cupsFreeDests(int num_dests, cups_dest_t* dests)
{
    COUNT();
    if (!dests)
        return;
    for (int i = 0; i < num_dests; ++i)
        freeDest(&dests[i]);
    free(dests);
    /* One decrement per array freed, matching the one increment made by cupsGetDests for a whole
       array or by cupsGetNamedDest for a single destination. */
    --liveDests;
}
#endif

#ifndef LACK_cupsFreeJobs
FAKE_EXPORT void cupsFreeJobs(int num_jobs, cups_job_t* jobs)
{
    COUNT();
    (void)num_jobs;
    (void)jobs;
}
#endif

#ifndef LACK_cupsGetDest
FAKE_EXPORT cups_dest_t* cupsGetDest(const char* name, const char* instance, int num_dests, cups_dest_t* dests)
{
    COUNT();
    (void)name;
    (void)instance;
    (void)num_dests;
    (void)dests;
    /* Never finds anything. */
    return NULL;
}
#endif

#ifndef LACK_cupsGetDests
FAKE_EXPORT int cupsGetDests(cups_dest_t** dests)
{
    COUNT();
    *dests = NULL;
    const fake_dest_t* all = NULL;
    /* Gone destinations are listed here too. */
    const int count = readFixture(&all);
    /* With no destinations *dests stays NULL and liveDests is untouched, so no cupsFreeDests call
       is needed to balance. */
    if (count == 0)
        return 0;
    cups_dest_t* array = calloc((size_t)count, sizeof(cups_dest_t));
    if (!array)
        abort();
    for (int i = 0; i < count; ++i)
        array[i] = copyDest(&all[i].dest);
    ++liveDests;
    *dests = array;
    return count;
}
#endif

#ifndef LACK_cupsGetOption
FAKE_EXPORT const char* cupsGetOption(const char* name, int num_options, cups_option_t* options)
{
    COUNT();
    if (!name || !options)
        return NULL;
    /* Names compare case-insensitively and the first match wins. */
    for (int i = 0; i < num_options; ++i)
        if (strcasecmp(options[i].name, name) == 0)
            return options[i].value;
    return NULL;
}
#endif

#ifndef LACK_cupsGetIntegerOption
FAKE_EXPORT int cupsGetIntegerOption(const char* name, int num_options, cups_option_t* options)
{
    COUNT();
    for (int i = 0; name && options && i < num_options; ++i) {
        if (strcasecmp(options[i].name, name) == 0) {
            char* end = NULL;
            const long value = strtol(options[i].value, &end, 10);
            /* Only a value that is entirely a decimal number counts: "12" gives 12, while "12x" or
               "" give INT_MIN, as does a missing option. */
            return end != options[i].value && *end == '\0' ? (int)value : INT_MIN;
        }
    }
    return INT_MIN;
}
#endif

#ifndef LACK_cupsGetJobs2
FAKE_EXPORT int cupsGetJobs2(http_t* http, cups_job_t** jobs, const char* name, int myjobs, int whichjobs)
{
    COUNT();
    (void)http;
    (void)name;
    (void)myjobs;
    (void)whichjobs;
    /* Reports no jobs, so there is nothing for cupsFreeJobs to free. */
    if (jobs)
        *jobs = NULL;
    return 0;
}
#endif

#ifndef LACK_cupsGetNamedDest
FAKE_EXPORT cups_dest_t* cupsGetNamedDest(http_t* http, const char* name, const char* instance)
{
    COUNT();
    (void)http;
    (void)instance;
    const fake_dest_t* all = NULL;
    const int count = readFixture(&all);
    /* Names compare exactly, case included, and the instance is ignored. */
    for (int i = 0; name && i < count; ++i) {
        if (!all[i].gone && strcmp(all[i].dest.name, name) == 0) {
            /* A single destination counted like an array; the caller frees it with
               cupsFreeDests(1, ...). */
            cups_dest_t* found = malloc(sizeof(cups_dest_t));
            if (!found)
                abort();
            *found = copyDest(&all[i].dest);
            ++liveDests;
            return found;
        }
    }
    return NULL;
}
#endif

#ifndef LACK_cupsGetPPD
/* A copy of the destination's fixture PPD in the temporary folder. */
FAKE_EXPORT const char* cupsGetPPD(const char* name)
{
    COUNT();
    /* Static, so the returned path is overwritten by the next call. */
    static char path[1024];
    const fake_dest_t* all = NULL;
    const int count = readFixture(&all);
    const char* source = NULL;
    /* No break: with duplicate names the last destination wins, and gone destinations are searched
       too. */
    for (int i = 0; name && i < count; ++i)
        if (strcmp(all[i].dest.name, name) == 0)
            source = all[i].ppd;
    FILE* in = source ? fopen(source, "rb") : NULL;
    /* NULL when no destination matches, it has no ppd line, or that file cannot be opened. */
    if (!in)
        return NULL;
    const int fd = makeTempFile(path, sizeof path, "ppd-");
    FILE* out = fd >= 0 ? fdopen(fd, "wb") : NULL;
    if (!out) {
        fclose(in);
        return NULL;
    }
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, in)) > 0)
        fwrite(chunk, 1, n, out);
    fclose(in);
    fclose(out);
    return path;
}
#endif

#ifndef LACK_cupsLastError
FAKE_EXPORT ipp_status_t cupsLastError(void)
{
    COUNT();
    return (ipp_status_t)lastStatus;
}
#endif

#ifndef LACK_cupsLastErrorString
FAKE_EXPORT const char* cupsLastErrorString(void)
{
    COUNT();
    /* "successful-ok" whenever the status is 0 or the fixture gave no status text. */
    return lastStatus != 0 && knobStatusText ? knobStatusText : "successful-ok";
}
#endif

#ifndef LACK_cupsRemoveOption
FAKE_EXPORT int cupsRemoveOption(const char* name, int num_options, cups_option_t** options)
{
    COUNT();
    /* Removes only the first case-insensitive match and shifts the later entries down one; the
       array is not shrunk. With three options, removing the first moves two entries and returns 2. */
    if (!name || !options || !*options || num_options < 1)
        return num_options;
    cups_option_t* list = *options;
    for (int i = 0; i < num_options; ++i) {
        if (strcasecmp(list[i].name, name) == 0) {
            free(list[i].name);
            free(list[i].value);
            memmove(&list[i], &list[i + 1], (size_t)(num_options - i - 1) * sizeof(cups_option_t));
            return num_options - 1;
        }
    }
    return num_options;
}
#endif

#ifndef LACK_cupsSetDests
FAKE_EXPORT void cupsSetDests(int num_dests, cups_dest_t* dests)
{
    COUNT();
    /* Records what would be saved, replacing the previous save. */
    recordClear(&recSaved);
    for (int i = 0; dests && i < num_dests; ++i) {
        recordAppend(&recSaved, "dest %s\n", dests[i].name);
        for (int j = 0; j < dests[i].num_options; ++j)
            recordAppend(&recSaved, "option %s=%s\n", dests[i].options[j].name, dests[i].options[j].value);
    }
}
#endif

#ifndef LACK_cupsTempFile2
FAKE_EXPORT cups_file_t* cupsTempFile2(char* filename, int len)
{
    COUNT();
    /* The notemp knob makes this fail before any file exists. */
    if (!filename || len < 1 || knobNoTemp)
        return NULL;
    /* A buffer of len bytes too short for the path makes makeTempFile fail, so NULL comes back. */
    const int fd = makeTempFile(filename, (size_t)len, "new-");
    FILE* fp = fd >= 0 ? fdopen(fd, "w") : NULL;
    if (!fp)
        return NULL;
    cups_file_t* file = malloc(sizeof(cups_file_t));
    if (!file)
        abort();
    file->fp = fp;
    ++liveFiles;
    return file;
}
#endif

#ifndef LACK_cupsUser
FAKE_EXPORT const char* cupsUser(void)
{
    COUNT();
    return "root";
}
#endif

#ifndef LACK_httpAssembleURIf
FAKE_EXPORT http_uri_status_t httpAssembleURIf(http_uri_coding_t encoding, char* uri, int urilen, const char* scheme,
                                               const char* username, const char* host, int port,
                                               const char* resourcef, ...)
{
    COUNT();
    (void)encoding;
    (void)username;
    if (!uri || urilen < 1 || !scheme || !host || !resourcef)
        return HTTP_URI_STATUS_BAD_ARGUMENTS;
    char resource[1024];
    va_list args;
    va_start(args, resourcef);
    /* The formatted resource is cut at 1023 characters. */
    vsnprintf(resource, sizeof resource, resourcef, args);
    va_end(args);
    if (snprintf(uri, (size_t)urilen, "%s://%s:%d%s", scheme, host, port, resource) >= urilen)
        return HTTP_URI_STATUS_OVERFLOW;
    return HTTP_URI_STATUS_OK;
}
#endif

#ifndef LACK_ippAddString
FAKE_EXPORT ipp_attribute_t* ippAddString(ipp_t* ipp, ipp_tag_t group, ipp_tag_t value_tag, const char* name,
                                          const char* language, const char* value)
{
    COUNT();
    /* Group and value tag are recorded as numbers, and " lang=<language>" is appended only when a
       language is given. */
    if (ipp)
        recordAppend(&recAttributes, "%d 0x%02x %s=%s%s%s\n", (int)group, (int)value_tag, name ? name : "(null)",
                     value ? value : "(null)", language ? " lang=" : "", language ? language : "");
    /* No attribute object exists, so the caller gets NULL. */
    return NULL;
}
#endif

#ifndef LACK_ippDelete
FAKE_EXPORT void ippDelete(ipp_t* ipp)
{
    COUNT();
    freeIpp(ipp);
}
#endif

#ifndef LACK_ippNewRequest
FAKE_EXPORT ipp_t* ippNewRequest(ipp_op_t op)
{
    COUNT();
    /* A new request clears the four per-request records, so they always describe the latest
       request; the "saved" and "files" records are kept. */
    recordClear(&recRequest);
    recordClear(&recAttributes);
    recordClear(&recOptions);
    recordClear(&recPpd);
    recordAppend(&recRequest, "op 0x%04x\n", (unsigned)op);
    return newIpp(1);
}
#endif

#ifndef LACK_ippPort
FAKE_EXPORT int ippPort(void)
{
    COUNT();
    /* IPP's registered port. */
    return 631;
}
#endif

#ifndef LACK_ppdOpenFile
/* Knows every "*Default<keyword>: <choice>" line of the file. */
FAKE_EXPORT ppd_file_t* ppdOpenFile(const char* filename)
{
    COUNT();
    FILE* in = filename ? fopen(filename, "r") : NULL;
    if (!in)
        return NULL;
    fake_ppd_t* ppd = calloc(1, sizeof(fake_ppd_t));
    if (!ppd)
        abort();
    char* line = NULL;
    size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&line, &capacity, in)) >= 0) {
        if (length > 0 && line[length - 1] == '\n')
            line[--length] = '\0';
        const char* colon = strchr(line, ':');
        /* Only lines starting with "*Default" and holding a colon are kept, as options. */
        if (strncmp(line, "*Default", 8) != 0 || !colon)
            continue;
        ppd_option_t* grown = realloc(ppd->options, (size_t)(ppd->count + 1) * sizeof(ppd_option_t));
        if (!grown)
            abort();
        ppd->options = grown;
        ppd_option_t* option = &ppd->options[ppd->count++];
        memset(option, 0, sizeof *option);
        /* The keyword is the text between "*Default" and the first colon, the choice what follows
           it minus leading blanks: "*DefaultPageSize: A4" gives "PageSize" and "A4"; both are cut
           to their field sizes. */
        snprintf(option->keyword, sizeof option->keyword, "%.*s", (int)(colon - line - 8), line + 8);
        const char* choice = colon + 1;
        while (*choice == ' ')
            ++choice;
        snprintf(option->defchoice, sizeof option->defchoice, "%s", choice);
    }
    free(line);
    fclose(in);
    ++livePpds;
    /* A file with no default lines still opens, with no options; this address is also the
       fake_ppd_t's, which ppdFindOption and ppdClose rely on. */
    return &ppd->file;
}
#endif

#ifndef LACK_ppdFindOption
FAKE_EXPORT ppd_option_t* ppdFindOption(ppd_file_t* ppd, const char* keyword)
{
    COUNT();
    fake_ppd_t* fake = (fake_ppd_t*)ppd;
    /* Case-insensitive; with a repeated keyword the first line wins. */
    for (int i = 0; fake && keyword && i < fake->count; ++i)
        if (strcasecmp(fake->options[i].keyword, keyword) == 0)
            return &fake->options[i];
    return NULL;
}
#endif

#ifndef LACK_ppdClose
FAKE_EXPORT void ppdClose(ppd_file_t* ppd)
{
    COUNT();
    fake_ppd_t* fake = (fake_ppd_t*)ppd;
    if (!fake)
        return;
    free(fake->options);
    free(fake);
    --livePpds;
}
#endif
