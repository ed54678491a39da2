#include "rasterprocessor/log/PrnLog.h"

#include "rasterprocessor/log/InternalLog.h"
#include "src/utils/FileUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace tavprn::log {

std::atomic<bool> PrnLog::isPrnFile{false};
std::atomic<bool> PrnLog::isBmpFile{false};
// Never destroyed: a job may still write its copy while the process exits.
std::string& PrnLog::directory = *new std::string;
std::string& PrnLog::filePath = *new std::string;

void PrnLog::setParamters(bool prn, bool bmp, const char* folder)
{
    const char separator = InternalLog::systemPathSeparator;
    try {
        directory = folder != nullptr ? folder : InternalLog::logOutputDir;
        if (directory.empty() || directory == std::string(1, separator)) {
            isPrnFile = false;
            isBmpFile = false;
            return;
        }
        if (directory.back() == separator)
            directory.pop_back();
        isPrnFile = prn;
        isBmpFile = bmp;
        if (!prn)
            return;
        // A named folder is the caller's choice; the spool folder, shared by
        // every user, holds a copy only when one was asked for by leaving a
        // file of that name there.
        struct stat st {};
        const std::string marker = std::string(InternalLog::logOutputDir) + separator + PRN_FILE_NAME;
        if (folder != nullptr || ::lstat(marker.c_str(), &st) == 0)
            filePath = directory + separator + PRN_FILE_NAME;
    } catch (...) {
        InternalLog::print(Warning, L"[RAWPROCESSOR] [PrnLog::setParamters] [WARNING - Unable to set Prn Log parameters]");
        isPrnFile = false;
        isBmpFile = false;
        directory.clear();
    }
}

// The copies are a debugging aid: running out of memory for a path skips them.
bool PrnLog::pushPrn(unsigned char* data, std::size_t length)
try {
    if (!isPrnFile || filePath.empty() || (data == nullptr && length != 0))
        return false;
    const int fd = tavrel::FileUtils::openDebugFile(filePath, tavrel::FileUtils::DebugOpen::Append);
    if (fd < 0)
        return false;
    const bool written = tavrel::FileUtils::writeAll(fd, data, length);
    return ::close(fd) == 0 && written;
} catch (...) {
    return false;
}

void PrnLog::removePrnFile()
try {
    if (!filePath.empty())
        tavrel::FileUtils::removeDebugFile(filePath);
} catch (...) {
}

bool PrnLog::isPrnFileRequired()
{
    return isPrnFile;
}

bool PrnLog::isBmpFileRequired()
{
    return isBmpFile;
}

std::string PrnLog::getBmpPath(int page, bool resized)
try {
    char name[260];
    std::snprintf(name, sizeof name, resized ? RESIZED_BMP_FILE_NAME : BMP_FILE_NAME, page);
    return directory + InternalLog::systemPathSeparator + name;
} catch (...) {
    return std::string();
}

std::string PrnLog::prnDirectory()
{
    return directory;
}

std::string PrnLog::prnFilePath()
{
    return filePath;
}

} // namespace tavprn::log
