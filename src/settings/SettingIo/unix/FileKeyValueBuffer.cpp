#include "src/settings/SettingIo/unix/FileKeyValueBuffer.h"

#include "logging/LogSite.h"
#include "src/utils/FileUtils.h"
#include "src/utils/RandomUtils.h"
#include "src/Utils.h"
#include "src/settings/SettingIo/unix/TavConfigurationFolder.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <new>

TAVREL_LOG_SOURCE("../../src/settings/SettingIo/unix/FileKeyValueBuffer")

namespace tavrel {

// Never destroyed: other threads may still read or save settings while the
// process exits.
std::map<std::string, std::unique_ptr<FileKeyValueBuffer>>& FileKeyValueBuffer::_buffers =
    *new std::map<std::string, std::unique_ptr<FileKeyValueBuffer>>;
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

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new file (read-write, closed on exec) named after `name` in the folder
// `dir`, never through a link; its name goes into `temp`. -1 on failure.
int createTemporary(int dir, const std::string& name, std::string& temp)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        temp = "." + name + ".";
        for (int i = 0; i < 6; ++i)
            temp += kLetters[RandomUtils::randomRange(0, static_cast<int>(sizeof kLetters) - 2)];
        const int fd = ::openat(dir, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

FileKeyValueBuffer::FileKeyValueBuffer(const std::string& path)
    : TavrelKeyValueBuffer(false), _path(path), _folder(folderOf(path)), _name(nameOf(path))
{
    setSeparator('\n');
    load(true);
}

FileKeyValueBuffer::FileKeyValueBuffer(const std::string& path, const std::string& folder, const std::string& name)
    : TavrelKeyValueBuffer(false), _path(path), _folder(folder), _name(name), _folderIsReal(true)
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
    if (!force && _lastLoadMs != 0 && nowMs() - _lastLoadMs <= kReloadIntervalMs)
        return true;
    if (!_read(kMaxFileBytes)) {
        const int error = errno;
        // Every setting of the file reads through here: said once.
        if (error == EFBIG && !_toldTooLarge)
            TAV_LOG_WARN << "The file " << _path << " is larger than " << kMaxFileBytes
                         << " bytes: not read until a shorter value of its largest setting is written, or the file is removed";
        _toldTooLarge = _toldTooLarge || error == EFBIG;
        errno = error;
        return false;
    }
    _toldTooLarge = false;
    // The window starts once the file is read, however long that took.
    _lastLoadMs = nowMs();
    return true;
}

bool FileKeyValueBuffer::loadForChange()
{
    if (load())
        return true;
    if (errno != EFBIG)
        return false;
    if (!_read(FileUtils::kMaxWholeFileBytes)) {
        if (errno == EFBIG)
            TAV_LOG_ERROR << "The file " << _path << " is larger than " << FileUtils::kMaxWholeFileBytes
                          << " bytes: remove it to write its settings again";
        return false;
    }
    _lastLoadMs = 0; // a reader must not take this table within the window
    return true;
}

bool FileKeyValueBuffer::_read(std::size_t maxBytes)
{
    std::string text;
    if (!FileUtils::readRegularFile(_folder + "/" + _name, text, maxBytes)) {
        const int error = errno;
        if (error != EFBIG)
            logError("Failed to open file %s for reading", _path);
        errno = error;
        return false;
    }
    setBuffer(text);
    return true;
}

bool FileKeyValueBuffer::save()
{
    const std::string text = buffer();
    if (text.size() > kMaxFileBytes) {
        TAV_LOG_ERROR << "The file " << _path << " would be larger than " << kMaxFileBytes << " bytes: not saved";
        _lastLoadMs = 0;
        return false;
    }
    // The folder is opened once; the temporary file, its group, the rename
    // and the clean-up all work relative to it.
    const int dir = ::open(_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (_folderIsReal ? O_NOFOLLOW : 0));
    std::string temp;
    const int fd = dir < 0 ? -1 : createTemporary(dir, _name, temp);
    if (fd < 0) {
        logError("Failed to open file %s for writing", _path);
        if (dir >= 0)
            ::close(dir);
        _lastLoadMs = 0;
        return false;
    }

    // The new file takes the folder's group and mode 0660, as a file made by
    // _ensureFileExists would.
    std::string failure;
    struct stat folderStat {};
    struct stat fileStat {};
    if (::fstat(dir, &folderStat) != 0 || ::fstat(fd, &fileStat) != 0)
        failure = "Failed to get GID of parent folder for ";
    else if (fileStat.st_gid != folderStat.st_gid && ::fchown(fd, static_cast<uid_t>(-1), folderStat.st_gid) != 0)
        failure = "Failed to set GID of file ";
    else if (::fchmod(fd, 0660) != 0)
        failure = "Failed to set the rights for file ";
    else if (!FileUtils::writeAll(fd, text))
        failure = "Failed to write file ";
    const std::string reason = failure.empty() ? std::string() : Utils::stderror();
    if (::close(fd) != 0 && failure.empty())
        failure = "Failed to write file ";
    if (failure.empty() && ::renameat(dir, temp.c_str(), dir, _name.c_str()) != 0)
        failure = "Failed to replace file ";
    if (!failure.empty()) {
        TAV_LOG_ERROR << failure << _path << ": " << (reason.empty() ? Utils::stderror() : reason);
        ::unlinkat(dir, temp.c_str(), 0);
        ::close(dir);
        _lastLoadMs = 0;
        return false;
    }
    ::close(dir);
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

namespace {

// One call of `get` at a time: two threads of the process never race to make
// the same folder, file or link (a lost race would fail), nor the same
// buffer. It is held across file-system calls and log lines, so a fork does
// not wait for it: the child gets a fresh one (what a thread of the parent
// was making there is the parent's). The registry's own lock is held only to
// look a buffer up or add one, and across a fork, so that the child finds
// the registry whole and free.
std::mutex makingMutex;

} // namespace

void FileKeyValueBuffer::_forkSafely()
{
    static const bool registered =
        ::pthread_atfork([] { _buffersMutex.lock(); }, [] { _buffersMutex.unlock(); },
                         [] {
                             _buffersMutex.unlock();
                             new (&makingMutex) std::mutex;
                         }) == 0;
    (void)registered;
}

FileKeyValueBuffer* FileKeyValueBuffer::get(const std::string& printerName, Brand brand, const std::string& fileName)
{
    try {
        _forkSafely();
        std::lock_guard<std::mutex> making(makingMutex);
        const std::string folder = TavConfigurationFolder::getPrinterFolder(printerName, brand);
        // The file is made, read and written in the real folder: the link
        // lies in a folder the brand's group may change.
        const std::string realFolder = TavConfigurationFolder::targetFolder(printerName);
        if (folder.empty() || !_ensureFileExists(realFolder, fileName))
            return nullptr;
        const std::string path = folder + "/" + fileName;
        {
            std::lock_guard<std::mutex> lock(_buffersMutex);
            const auto found = _buffers.find(path);
            if (found != _buffers.end() && found->second)
                return found->second.get();
        }
        // Read outside the registry's lock; no other call makes it meanwhile.
        std::unique_ptr<FileKeyValueBuffer> made(new FileKeyValueBuffer(path, realFolder, fileName));
        std::lock_guard<std::mutex> lock(_buffersMutex);
        std::unique_ptr<FileKeyValueBuffer>& slot = _buffers[path];
        slot = std::move(made);
        return slot.get();
    } catch (const std::exception& e) {
        TAV_LOG_ERROR << "No settings file " << fileName << " for " << printerName << ": " << e.what();
    }
    return nullptr;
}

} // namespace tavrel
