#include "src/settings/SettingIo/unix/FileKeyValueBuffer.h"

#include "logging/LogSite.h"
#include "src/utils/FileUtils.h"
#include "src/Utils.h"
#include "src/settings/SettingIo/unix/TavConfigurationFolder.h"

#include <sys/stat.h>

#include <chrono>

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
    const FileUtils::ReplaceResult saved = FileUtils::replaceFile(_path, buffer());
    if (!saved) {
        if (saved.step == FileUtils::ReplaceStep::Create)
            logError("Failed to open file %s for writing", _path);
        else
            TAV_LOG_ERROR << saved.what() << _path << ": " << Utils::stderror();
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
