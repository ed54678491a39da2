/* A stand-in for the CUPS client library, loaded by the library's run-time
 * binding in tests. Its destinations come from a fixture file named by the
 * environment variable TAVTEST_FAKE_CUPS_FIXTURE, read again whenever it changed:
 *
 *     dest <name>            starts a destination (the rest of the line, blanks included)
 *     option <key>=<value>   one option of the current destination
 *     gone                   listed by cupsGetDests, unknown to cupsGetNamedDest
 *
 * Built in several variants: LACK_<function> leaves that function out. Every
 * other function the binding looks up exists and does nothing. */
#include <cups/cups.h>
#include <cups/file.h>
#include <cups/ppd.h>

#include <stdio.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <string.h>

#define FAKE_EXPORT __attribute__((visibility("default")))

static int liveDests = 0;
static int getDestsCalls = 0;
static int getNamedDestCalls = 0;

/* Destinations still allocated (array or single), for leak checks. */
FAKE_EXPORT int fakeCupsLiveDests(void);
FAKE_EXPORT int fakeCupsLiveDests(void)
{
    return liveDests;
}

FAKE_EXPORT int fakeCupsCalls(const char* function);
FAKE_EXPORT int fakeCupsCalls(const char* function)
{
    if (function && strcmp(function, "cupsGetDests") == 0)
        return getDestsCalls;
    if (function && strcmp(function, "cupsGetNamedDest") == 0)
        return getNamedDestCalls;
    return -1;
}

typedef struct {
    cups_dest_t dest;
    int gone;
} fake_dest_t;

static char* copyText(const char* text, size_t size)
{
    char* copy = malloc(size + 1);
    if (!copy)
        abort();
    memcpy(copy, text, size);
    copy[size] = '\0';
    return copy;
}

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

static int sameFile(const struct stat* a, const struct stat* b)
{
    return a->st_dev == b->st_dev && a->st_ino == b->st_ino && a->st_size == b->st_size &&
           a->st_mtim.tv_sec == b->st_mtim.tv_sec && a->st_mtim.tv_nsec == b->st_mtim.tv_nsec;
}

static void dropCache(void)
{
    for (int i = 0; i < cachedCount; ++i)
        freeDest(&cached[i].dest);
    free(cached);
    free(cachedPath);
    cached = NULL;
    cachedCount = 0;
    cachedPath = NULL;
}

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
            cached[cachedCount].dest.name = copyText(line + 5, strlen(line + 5));
            ++cachedCount;
        } else if (cachedCount > 0 && strncmp(line, "option ", 7) == 0) {
            addOption(&cached[cachedCount - 1].dest, line + 7);
        } else if (cachedCount > 0 && strcmp(line, "gone") == 0) {
            cached[cachedCount - 1].gone = 1;
        }
    }
    free(line);
}

/* The fixture's destinations (owned by the cache); their number. */
static int readFixture(const fake_dest_t** out)
{
    *out = NULL;
    const char* path = getenv("TAVTEST_FAKE_CUPS_FIXTURE");
    struct stat now;
    if (!path || stat(path, &now) != 0) {
        dropCache();
        return 0;
    }
    if (!cachedPath || strcmp(cachedPath, path) != 0 || !sameFile(&now, &cachedStat)) {
        dropCache();
        FILE* file = fopen(path, "r");
        if (!file)
            return 0;
        parseFixture(file);
        fclose(file);
        cachedPath = copyText(path, strlen(path));
        cachedStat = now;
    }
    *out = cached;
    return cachedCount;
}

/* A deep copy of one destination. */
static cups_dest_t copyDest(const cups_dest_t* from)
{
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

#ifndef LACK_cupsDoFileRequest
FAKE_EXPORT ipp_t* cupsDoFileRequest(http_t* http, ipp_t* request, const char* resource, const char* filename)
{
    (void)http;
    (void)request;
    (void)resource;
    (void)filename;
    return NULL;
}
#endif

#ifndef LACK_cupsEncodeOptions
FAKE_EXPORT void cupsEncodeOptions(ipp_t* ipp, int num_options, cups_option_t* options)
{
    (void)ipp;
    (void)num_options;
    (void)options;
}
#endif

#ifndef LACK_cupsFileClose
FAKE_EXPORT int cupsFileClose(cups_file_t* fp)
{
    (void)fp;
    return -1;
}
#endif

#ifndef LACK_cupsFilePrintf
FAKE_EXPORT int cupsFilePrintf(cups_file_t* fp, const char* format, ...)
{
    (void)fp;
    (void)format;
    return -1;
}
#endif

#ifndef LACK_cupsFreeDests
FAKE_EXPORT void cupsFreeDests(int num_dests, cups_dest_t* dests)
{
    if (!dests)
        return;
    for (int i = 0; i < num_dests; ++i)
        freeDest(&dests[i]);
    free(dests);
    --liveDests;
}
#endif

#ifndef LACK_cupsFreeJobs
FAKE_EXPORT void cupsFreeJobs(int num_jobs, cups_job_t* jobs)
{
    (void)num_jobs;
    (void)jobs;
}
#endif

#ifndef LACK_cupsGetDest
FAKE_EXPORT cups_dest_t* cupsGetDest(const char* name, const char* instance, int num_dests, cups_dest_t* dests)
{
    (void)name;
    (void)instance;
    (void)num_dests;
    (void)dests;
    return NULL;
}
#endif

#ifndef LACK_cupsGetDests
FAKE_EXPORT int cupsGetDests(cups_dest_t** dests)
{
    ++getDestsCalls;
    *dests = NULL;
    const fake_dest_t* all = NULL;
    const int count = readFixture(&all);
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

#ifndef LACK_cupsGetIntegerOption
FAKE_EXPORT int cupsGetIntegerOption(const char* name, int num_options, cups_option_t* options)
{
    (void)name;
    (void)num_options;
    (void)options;
    return -2147483647 - 1;
}
#endif

#ifndef LACK_cupsGetJobs2
FAKE_EXPORT int cupsGetJobs2(http_t* http, cups_job_t** jobs, const char* name, int myjobs, int whichjobs)
{
    (void)http;
    (void)name;
    (void)myjobs;
    (void)whichjobs;
    if (jobs)
        *jobs = NULL;
    return 0;
}
#endif

#ifndef LACK_cupsGetNamedDest
FAKE_EXPORT cups_dest_t* cupsGetNamedDest(http_t* http, const char* name, const char* instance)
{
    (void)http;
    (void)instance;
    ++getNamedDestCalls;
    const fake_dest_t* all = NULL;
    const int count = readFixture(&all);
    for (int i = 0; name && i < count; ++i) {
        if (!all[i].gone && strcmp(all[i].dest.name, name) == 0) {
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

#ifndef LACK_cupsGetOption
FAKE_EXPORT const char* cupsGetOption(const char* name, int num_options, cups_option_t* options)
{
    if (!name || !options)
        return NULL;
    for (int i = 0; i < num_options; ++i)
        if (strcmp(options[i].name, name) == 0)
            return options[i].value;
    return NULL;
}
#endif

#ifndef LACK_cupsGetPPD
FAKE_EXPORT const char* cupsGetPPD(const char* name)
{
    (void)name;
    return NULL;
}
#endif

#ifndef LACK_cupsLastError
FAKE_EXPORT ipp_status_t cupsLastError(void)
{
    return IPP_STATUS_OK;
}
#endif

#ifndef LACK_cupsLastErrorString
FAKE_EXPORT const char* cupsLastErrorString(void)
{
    return "";
}
#endif

#ifndef LACK_cupsRemoveOption
FAKE_EXPORT int cupsRemoveOption(const char* name, int num_options, cups_option_t** options)
{
    (void)name;
    (void)options;
    return num_options;
}
#endif

#ifndef LACK_cupsSetDests
FAKE_EXPORT void cupsSetDests(int num_dests, cups_dest_t* dests)
{
    (void)num_dests;
    (void)dests;
}
#endif

#ifndef LACK_cupsTempFile2
FAKE_EXPORT cups_file_t* cupsTempFile2(char* filename, int len)
{
    (void)filename;
    (void)len;
    return NULL;
}
#endif

#ifndef LACK_cupsUser
FAKE_EXPORT const char* cupsUser(void)
{
    return "root";
}
#endif

#ifndef LACK_httpAssembleURIf
FAKE_EXPORT http_uri_status_t httpAssembleURIf(http_uri_coding_t encoding, char* uri, int urilen, const char* scheme,
                                               const char* username, const char* host, int port,
                                               const char* resourcef, ...)
{
    (void)encoding;
    (void)scheme;
    (void)username;
    (void)host;
    (void)port;
    (void)resourcef;
    if (uri && urilen > 0)
        uri[0] = '\0';
    return HTTP_URI_STATUS_BAD_ARGUMENTS;
}
#endif

#ifndef LACK_ippAddString
FAKE_EXPORT ipp_attribute_t* ippAddString(ipp_t* ipp, ipp_tag_t group, ipp_tag_t value_tag, const char* name,
                                          const char* language, const char* value)
{
    (void)ipp;
    (void)group;
    (void)value_tag;
    (void)name;
    (void)language;
    (void)value;
    return NULL;
}
#endif

#ifndef LACK_ippDelete
FAKE_EXPORT void ippDelete(ipp_t* ipp)
{
    (void)ipp;
}
#endif

#ifndef LACK_ippNewRequest
FAKE_EXPORT ipp_t* ippNewRequest(ipp_op_t op)
{
    (void)op;
    return NULL;
}
#endif

#ifndef LACK_ippPort
FAKE_EXPORT int ippPort(void)
{
    return 631;
}
#endif

#ifndef LACK_ppdOpenFile
FAKE_EXPORT ppd_file_t* ppdOpenFile(const char* filename)
{
    (void)filename;
    return NULL;
}
#endif

#ifndef LACK_ppdFindOption
FAKE_EXPORT ppd_option_t* ppdFindOption(ppd_file_t* ppd, const char* keyword)
{
    (void)ppd;
    (void)keyword;
    return NULL;
}
#endif

#ifndef LACK_ppdClose
FAKE_EXPORT void ppdClose(ppd_file_t* ppd)
{
    (void)ppd;
}
#endif
