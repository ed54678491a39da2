#include "src/settings/SettingIo/unix/FileKeyValueBuffer.h"

#include "logging/LogSite.h"
#include "src/utils/FileUtils.h"
#include "src/Utils.h"
#include "src/settings/SettingIo/unix/TavConfigurationFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

TAVREL_LOG_SOURCE("../../src/settings/SettingIo/unix/FileKeyValueBuffer")

namespace tavrel {

std::map<std::string, std::unique_ptr<FileKeyValueBuffer>> FileKeyValueBuffer::_buffers;
std::mutex FileKeyValueBuffer::_buffersMutex;

namespace {

constexpr int64_t kReloadIntervalMs = 1000;

int64_t nowMs()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms > 0 ? ms : 1; // 0 stands for "never"
}

void logError(const char* format, const std::string& path)
{
    tavcore::LogMessage("LibTavrel", 3, kLogSource, __LINE__).log(format, path);
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

FileKeyValueBuffer::FileKeyValueBuffer(const std::string& path) : TavrelKeyValueBuffer(false), _path(path)
{
    setSeparator('\n');
    load(true);
}

FileKeyValueBuffer::~FileKeyValueBuffer() = default;

bool FileKeyValueBuffer::load()
{
    return load(false);
}

bool FileKeyValueBuffer::load(bool force)
{
    const int64_t now = nowMs();
    if (!force && _lastLoadMs != 0 && now - _lastLoadMs <= kReloadIntervalMs)
        return true;
    std::string text;
    if (!FileUtils::readRegularFile(_path, text, FileUtils::kNoSizeCap)) {
        logError("Failed to open file %s for reading", _path);
        return false;
    }
    _lastLoadMs = now;
    setBuffer(text);
    return true;
}

bool FileKeyValueBuffer::save()
{
    const std::string folder = folderOf(_path);
    const std::string name = _path.substr(_path.rfind('/') == std::string::npos ? 0 : _path.rfind('/') + 1);
    std::string temp = folder + "/." + name + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        logError("Failed to open file %s for writing", _path);
        _lastLoadMs = 0;
        return false;
    }

    // The new file takes the folder's group and mode 0660, as a file made by
    // _ensureFileExists would.
    std::string failure;
    struct stat folderStat {};
    struct stat fileStat {};
    if (::stat(folder.c_str(), &folderStat) != 0 || ::fstat(fd, &fileStat) != 0)
        failure = "Failed to get GID of parent folder for ";
    else if (fileStat.st_gid != folderStat.st_gid && ::fchown(fd, static_cast<uid_t>(-1), folderStat.st_gid) != 0)
        failure = "Failed to set GID of file ";
    else if (::fchmod(fd, 0660) != 0)
        failure = "Failed to set the rights for file ";
    else if (!FileUtils::writeAll(fd, buffer()))
        failure = "Failed to write file ";
    const std::string reason = failure.empty() ? std::string() : Utils::stderror();
    if (::close(fd) != 0 && failure.empty())
        failure = "Failed to write file ";
    if (failure.empty() && ::rename(temp.c_str(), _path.c_str()) != 0)
        failure = "Failed to replace file ";
    if (!failure.empty()) {
        TAV_LOG_ERROR << failure << _path << ": " << (reason.empty() ? Utils::stderror() : reason);
        ::unlink(temp.c_str());
        _lastLoadMs = 0;
        return false;
    }
    _lastLoadMs = nowMs();
    return true;
}

bool FileKeyValueBuffer::_ensureFileExists(const std::string& folder, const std::string& fileName)
{
    const std::string path = folder + "/" + fileName;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        TAV_LOG_ERROR << "Failed to get GID of parent folder for " << path << ": " << Utils::stderror();
        return false;
    }
    if (!Utils::createEmptyFile(path, st.st_gid))
        return false;
    // The folder is group-writable: whatever is there must be a plain file,
    // never a link planted to redirect reads and writes.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        TAV_LOG_ERROR << "The settings file " << path << " is not a regular file";
        return false;
    }
    return true;
}

FileKeyValueBuffer* FileKeyValueBuffer::get(const std::string& printerName, Brand brand, const std::string& fileName)
{
    try {
        // One lock over the whole call: two threads of the process never race
        // to make the same folder, file or link (a lost race would fail).
        std::lock_guard<std::mutex> lock(_buffersMutex);
        const std::string folder = TavConfigurationFolder::getPrinterFolder(printerName, brand);
        if (folder.empty() || !_ensureFileExists(folder, fileName))
            return nullptr;
        const std::string path = folder + "/" + fileName;
        std::unique_ptr<FileKeyValueBuffer>& slot = _buffers[path];
        if (!slot)
            slot = std::make_unique<FileKeyValueBuffer>(path);
        return slot.get();
    } catch (const std::exception& e) {
        TAV_LOG_ERROR << "No settings file " << fileName << " for " << printerName << ": " << e.what();
    }
    return nullptr;
}

} // namespace tavrel
