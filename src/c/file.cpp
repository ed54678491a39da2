// Exported whole-file helpers (no handle, no printer).
#include "tavrel/tavrel_io.h"

#include "logging/LogSite.h"
#include "src/tavrel_p.h"
#include "src/utils/FileUtils.h"

TAVREL_LOG_SOURCE("../../src/c/file")

extern "C" int tavrel_file_read(const char* filename, char** data, size_t* size)
{
    return tavrel::guarded(-1, [&] {
        TAV_LOG_DEBUG << "tavrel_file_read(filename=" << filename << ", data=" << static_cast<const void*>(data)
                      << ", size=" << static_cast<const void*>(size) << ")";
        if (!filename || !data || !size)
            return -1;
        // Only a regular file of bounded size is read (a folder, FIFO or
        // device is refused). Read aside, so that a failed read leaves the caller's values as they were.
        char* buffer = nullptr;
        unsigned long length = 0;
        if (!tavrel::FileUtils::readFile(filename, &buffer, &length)) {
            delete[] buffer;
            return -1;
        }
        *data = buffer;
        *size = length;
        return 0;
    });
}

extern "C" int tavrel_file_write(const char* filename, const char* data, size_t size)
{
    return tavrel::guarded(-1, [&] {
        TAV_LOG_DEBUG << "tavrel_file_write(filename=" << static_cast<const void*>(filename)
                      << ", data=" << static_cast<const void*>(data) << ", size=" << size << ")";
        if (!filename || (!data && size > 0))
            return -1;
        return tavrel::FileUtils::writeFile(filename, data, size) ? 0 : -1;
    });
}

extern "C" void tavrel_file_free(char* p)
{
    tavrel::guarded([&] {
        TAV_LOG_DEBUG << "tavrel_file_free(p=" << static_cast<const void*>(p) << ")";
        delete[] p;
    });
}
