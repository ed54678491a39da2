/*
 * Reads an input file whole into a string for the parsers, by path or from an open FILE*, capped
 * at kMaxInputFile bytes, and logs every failure at debug level under the caller's class name.
 */
#include "rasterprocessor/input/IGDataParser.h"

#include "rasterprocessor/log/InternalLog.h"
#include "src/utils/FileUtils.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace tavprn::processor::raw::input {

using tavprn::log::InternalLog;

bool IGDataParser::readInputFile(const char* path, std::string& out, const wchar_t* className)
{
    if (path == nullptr) {
        InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%ls::parse] [Unable to open file]", className);
        return false;
    }
    try {
        // The size cap and the regular-file check are left to this call; when it returns false,
        // the log below reports whatever errno then holds.
        if (tavrel::FileUtils::readRegularFile(path, out, kMaxInputFile, true))
            return true;
    } catch (const std::bad_alloc&) {
        // Lets the shared failure log name an out-of-memory cause through strerror.
        errno = ENOMEM;
    }
    InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%ls::parse] [Unable to read file %hs (%hs)]", className, path,
                       std::strerror(errno));
    return false;
}

bool IGDataParser::readInputFile(std::FILE* file, std::string& out, const wchar_t* className)
{
    if (file == nullptr) {
        InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%ls::parse] [Unable to open file]", className);
        return false;
    }
    try {
        // Collected locally and swapped in only at the end, so `out` is untouched on every
        // failure.
        std::string bytes;
        char chunk[65536];
        for (;;) {
            const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
            // Checked before appending, so the buffer never grows past the cap; a file of exactly
            // kMaxInputFile bytes passes because its final read returns 0.
            if (bytes.size() + got > kMaxInputFile) {
                InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%ls::parse] [File larger than %lu bytes]", className,
                                   static_cast<unsigned long>(kMaxInputFile));
                return false;
            }
            bytes.append(chunk, got);
            // A short read means end of file or an error; ferror below tells them apart.
            if (got < sizeof chunk)
                break;
        }
        if (std::ferror(file) != 0) {
            InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%ls::parse] [Unable to read file]", className);
            return false;
        }
        out.swap(bytes);
        return true;
    } catch (const std::bad_alloc&) {
        InternalLog::print(log::Debug, L"[RAWPROCESSOR] [%ls::parse] [Unable to read file]", className);
        return false;
    }
}

} // namespace tavprn::processor::raw::input
