#include "src/utils/FileUtils.h"

#include "logging/LogSite.h"
#include "src/utils/RandomUtils.h"
#include "src/utils/Timeout.h"

#include <cerrno>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

TAVREL_LOG_SOURCE("../../src/utils/FileUtils")

namespace tavrel {

namespace {

void closeKeepingErrno(int fd)
{
    const int err = errno;
    if (fd >= 0)
        ::close(fd);
    errno = err;
}

// ---- Descriptors that hold a file's lock ----
//
// A file's lock (flock) belongs to the open file, which a fork shares with
// the child: a child forked while a thread of its parent reads or writes
// would keep the file locked for as long as it lives, with no thread of its
// own to finish the read or write. So a descriptor that takes such a lock is
// listed from its open to its close, and a forked child closes those it
// inherited (the parent's thread keeps its lock); the list's own lock is held
// only to list and across a fork. The lock is also given up explicitly
// before the descriptor is closed: a child forked just before the listing or
// just after the unlisting, or holding the copy a write makes to hear its
// flush, holds an open file that nobody keeps locked once the parent's
// thread is done.

struct LockingFiles {
    std::mutex mutex;
    class LockingFile* first = nullptr;
};

LockingFiles& lockingFiles();

/// An open file that may take its lock, listed while it is open.
class LockingFile {
public:
    LockingFile() = default;
    ~LockingFile() { close(); }
    LockingFile(const LockingFile&) = delete;
    LockingFile& operator=(const LockingFile&) = delete;

    /// open(2) in place of what was open here; false with errno set.
    bool open(const std::string& path, int flags, mode_t mode = 0)
    {
        close();
        LockingFiles& files = lockingFiles();
        const int fd = ::open(path.c_str(), flags, mode);
        if (fd < 0)
            return false;
        const std::lock_guard<std::mutex> lock(files.mutex);
        _fd = fd;
        _next = files.first;
        if (_next != nullptr)
            _next->_prev = this;
        files.first = this;
        return true;
    }

    int fd() const { return _fd; }

    /// Gives the lock up and closes the file (errno kept).
    void close()
    {
        if (_fd < 0)
            return;
        const int err = errno;
        ::flock(_fd, LOCK_UN);
        int fd = -1;
        {
            const std::lock_guard<std::mutex> lock(lockingFiles().mutex);
            unlist(lockingFiles());
            std::swap(fd, _fd);
        }
        ::close(fd);
        errno = err;
    }

    /// In a forked child: closes every listed file, whose thread is not there.
    static void closeInChild(LockingFiles& files)
    {
        while (LockingFile* file = files.first) {
            ::close(file->_fd);
            file->_fd = -1;
            file->unlist(files);
        }
    }

    static std::size_t count(LockingFiles& files)
    {
        const std::lock_guard<std::mutex> lock(files.mutex);
        std::size_t n = 0;
        for (const LockingFile* file = files.first; file != nullptr; file = file->_next)
            ++n;
        return n;
    }

private:
    void unlist(LockingFiles& files)
    {
        (_prev != nullptr ? _prev->_next : files.first) = _next;
        if (_next != nullptr)
            _next->_prev = _prev;
        _prev = _next = nullptr;
    }

    int _fd = -1;
    LockingFile* _prev = nullptr;
    LockingFile* _next = nullptr;
};

LockingFiles& lockingFiles()
{
    // Never destroyed: other threads may still read or write while the
    // process exits.
    static LockingFiles& files = []() -> LockingFiles& {
        auto* made = new LockingFiles;
        ::pthread_atfork([] { lockingFiles().mutex.lock(); }, [] { lockingFiles().mutex.unlock(); },
                         [] {
                             LockingFile::closeInChild(lockingFiles());
                             lockingFiles().mutex.unlock();
                         });
        return *made;
    }();
    return files;
}

/// Takes the open file's lock (flock: LOCK_EX or LOCK_SH), waiting at most
/// FileUtils::kLockWaitMs for whoever holds it: true once taken, or where
/// the file system keeps no locks; false with errno EWOULDBLOCK when the wait
/// ran out. It is tried again every millisecond: a writer that rewrites the
/// file over and over leaves it free for a few microseconds between two
/// writes, which a longer pause would seldom meet.
bool lockFile(int fd, int operation)
{
    const Timeout deadline(FileUtils::kLockWaitMs);
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return true; // no locks there (ENOLCK...): read or written as before
        if (deadline.remainingMs() <= 0) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

/// Opens `file` for writing the regular file at `path` as a caller would
/// open it, holding the file's exclusive lock; false with errno set. `made`
/// tells whether it was created here. What is at the path is looked at
/// first and opened only when it is a regular file (never through a link),
/// and only that same file, still at the path once locked, is kept.
/// Planting anything but a FIFO or a regular file in between needs the
/// right to make device nodes; a FIFO never blocks the open (O_NONBLOCK).
/// An existing file is opened with O_CREAT (never O_EXCL) too, so that the
/// kernel's protection of sticky world-writable folders (fs.protected_regular)
/// refuses a file another user planted there.
bool openCallerFile(const std::string& path, bool& made, LockingFile& file)
{
    const int common = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // A file removed, made or swapped under us is looked at again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat seen {};
        if (::lstat(path.c_str(), &seen) != 0) {
            if (errno != ENOENT)
                return false;
            made = true;
            if (!file.open(path, common | O_EXCL, 0666)) { // the umask applies
                if (errno == EEXIST)
                    continue;
                return false;
            }
            if (::fstat(file.fd(), &seen) != 0) {
                file.close();
                return false;
            }
        } else {
            if (S_ISLNK(seen.st_mode) || !S_ISREG(seen.st_mode)) {
                errno = S_ISLNK(seen.st_mode) ? ELOOP : EINVAL;
                return false;
            }
            made = false;
            // Removed in between, the file is made again here: an empty file
            // that the next look finds.
            if (!file.open(path, common, 0666)) {
                if (errno == ENOENT || errno == ELOOP || errno == ENXIO)
                    continue;
                return false;
            }
            struct stat opened {};
            if (::fstat(file.fd(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != seen.st_dev ||
                opened.st_ino != seen.st_ino) {
                file.close();
                continue;
            }
        }
        // Another writer of the path goes first; the file it leaves, or
        // the one it removed, is looked at again.
        const bool locked = lockFile(file.fd(), LOCK_EX);
        const int error = errno;
        struct stat there {};
        const bool same =
            ::lstat(path.c_str(), &there) == 0 && there.st_dev == seen.st_dev && there.st_ino == seen.st_ino;
        if (locked && same)
            return true;
        file.close();
        if (!locked) {
            if (made && same)
                ::unlink(path.c_str()); // made here and never written
            errno = error;
            return false;
        }
    }
    errno = EAGAIN;
    return false;
}

/// Writes the bytes as the whole content of the open regular file: the
/// process's file size limit checked and room reserved (where the file
/// system can) before a byte of it changes, then written from the start and
/// cut to their length. 0, or the first error's errno with `touched` telling
/// whether the file had changed by then. A close reports what some file
/// systems (NFS) only tell then: a second descriptor is closed to hear it
/// while the file can still be emptied.
int rewriteFile(int fd, const char* data, std::size_t size, bool& touched)
{
    touched = false;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur)
        return EFBIG;
    if (size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
        return errno;
    touched = true;
    if (!FileUtils::writeAll(fd, data, size) || ::ftruncate(fd, static_cast<off_t>(size)) != 0)
        return errno;
    const int flushed = ::dup(fd);
    if (flushed < 0 || ::close(flushed) != 0)
        return errno;
    return 0;
}

} // namespace

bool FileUtils::writeFile(const std::string& path, const char* data, unsigned long size)
{
    if (data == nullptr && size != 0) {
        errno = EINVAL;
        return false;
    }
    bool made = false;
    LockingFile file;
    if (!openCallerFile(path, made, file)) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            TAV_LOG_ERROR << "Failed to write file " << path << ": another writer has held it locked for "
                          << kLockWaitMs << " ms";
        errno = error;
        return false;
    }
    const int fd = file.fd();
    bool touched = false;
    const int error = rewriteFile(fd, data, size, touched);
    if (error == EFBIG && !touched)
        TAV_LOG_ERROR << "Failed to write file " << path << ": its " << size
                      << " bytes are past the file size limit";
    // What could not be kept is not left half written: a file made here goes
    // (when it is still the one at the path), an old one is emptied.
    struct stat opened {};
    struct stat there {};
    if (error != 0 && made && ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &there) == 0 &&
        opened.st_dev == there.st_dev && opened.st_ino == there.st_ino) {
        ::unlink(path.c_str());
    } else if (error != 0 && !made && touched && ::ftruncate(fd, 0) != 0) {
        // nothing more can be done about it
    }
    file.close();
    errno = error;
    return error == 0;
}

std::size_t FileUtils::lockingFiles()
{
    return LockingFile::count(tavrel::lockingFiles());
}

bool FileUtils::writeFile(const std::string& path, const std::string& text)
{
    return writeFile(path, text.data(), text.size());
}

bool FileUtils::readFile(const std::string& path, std::vector<char>* out)
{
    if (out == nullptr)
        return false;
    std::string bytes;
    if (!readRegularFile(path, bytes, kMaxWholeFileBytes, true))
        return false;
    out->assign(bytes.begin(), bytes.end());
    return true;
}

bool FileUtils::readFile(const std::string& path, char** out, unsigned long* size)
{
    if (out == nullptr || size == nullptr)
        return false;
    std::string bytes;
    if (!readRegularFile(path, bytes, kMaxWholeFileBytes, true))
        return false;
    auto copy = std::make_unique<char[]>(bytes.size());
    if (!bytes.empty())
        std::memcpy(copy.get(), bytes.data(), bytes.size());
    *size = bytes.size();
    *out = copy.release();
    return true;
}

bool FileUtils::writeAll(int fd, const std::string& data)
{
    return writeAll(fd, data.data(), data.size());
}

bool FileUtils::writeAll(int fd, const void* data, std::size_t size)
{
    if (data == nullptr && size != 0)
        return false;
    const char* p = static_cast<const char*>(data);
    std::size_t left = size;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool FileUtils::readRegularFile(const std::string& path, std::string& out, std::size_t maxBytes, bool followLinks,
                                struct ::stat* info)
{
    // O_NONBLOCK: a FIFO planted at the path must not hang the open.
    LockingFile file;
    if (!file.open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW)))
        return false;
    const int fd = file.fd();
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        ok = false;
    }
    // A writer holds the file's exclusive lock while it rewrites it: the
    // bytes are read once it is done, and the size looked at again.
    if (ok && !lockFile(fd, LOCK_SH)) {
        TAV_LOG_ERROR << "Failed to read file " << path << ": a writer has held it locked for " << kLockWaitMs
                      << " ms";
        errno = EWOULDBLOCK;
        ok = false;
    }
    ok = ok && ::fstat(fd, &st) == 0;
    if (ok && static_cast<unsigned long long>(st.st_size) > maxBytes) {
        errno = EFBIG;
        ok = false;
    }
    std::string text;
    if (ok) {
        // The size is a hint: a writer that takes no lock may change the
        // file while it is read, so the cap is checked on what arrives (one
        // byte past it is enough to know).
        const std::size_t limit = maxBytes == kNoSizeCap ? maxBytes : maxBytes + 1;
        text.resize(std::min<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, limit));
        std::size_t used = 0;
        for (;;) {
            if (used == text.size()) {
                if (used >= limit)
                    break;
                text.resize(std::min(limit, text.size() > limit / 2 ? limit : text.size() * 2));
            }
            const ssize_t n = ::read(fd, text.data() + used, text.size() - used);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            used += static_cast<std::size_t>(n);
        }
        if (ok && used > maxBytes) {
            errno = EFBIG;
            ok = false;
        }
        text.resize(used);
    }
    file.close();
    if (ok) {
        out.swap(text);
        if (info != nullptr)
            *info = st;
    }
    return ok;
}

namespace {

// The folder and the file name of `path`; false for a path naming no file.
bool splitPath(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    return !name.empty() && name != "." && name != "..";
}

int openFolderNoFollow(const std::string& folder)
{
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

const char* FileUtils::ReplaceResult::what() const
{
    switch (step) {
    case ReplaceStep::Done:
        return "";
    case ReplaceStep::Folder:
        return "Failed to get GID of parent folder for ";
    case ReplaceStep::Create:
        return "Failed to create ";
    case ReplaceStep::Group:
        return "Failed to set GID of file ";
    case ReplaceStep::Mode:
        return "Failed to set the rights for file ";
    case ReplaceStep::Write:
        return "Failed to write file ";
    case ReplaceStep::Replace:
        return "Failed to replace file ";
    }
    return "";
}

FileUtils::ReplacingFile::ReplacingFile(std::string path) : _path(std::move(path)) {}

FileUtils::ReplacingFile::~ReplacingFile()
{
    if (_fd >= 0)
        closeKeepingErrno(_fd);
    if (!_committed && !_temp.empty())
        ::unlink(_temp.c_str());
}

bool FileUtils::ReplacingFile::_fail(ReplaceStep step, int error)
{
    _result = {step, error};
    errno = error;
    return false;
}

bool FileUtils::ReplacingFile::_open()
{
    std::string folder;
    std::string name;
    if (!splitPath(_path, folder, name))
        return _fail(ReplaceStep::Create, EINVAL);
    struct stat folderStat {};
    if (::stat(folder.c_str(), &folderStat) != 0)
        return _fail(ReplaceStep::Folder, errno);

    // A new name in the folder, never an existing entry (nor a link there).
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; _fd < 0 && attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%06x", static_cast<unsigned>(RandomUtils::randomRange(0, 0xFFFFFF)));
        _temp = folder + "/." + name + suffix;
        _fd = ::open(_temp.c_str(), flags, 0600);
        if (_fd < 0 && errno != EEXIST) {
            const int error = errno;
            _temp.clear();
            return _fail(ReplaceStep::Create, error);
        }
    }
    if (_fd < 0) {
        _temp.clear();
        return _fail(ReplaceStep::Create, EEXIST);
    }

    // Group and mode are set through the descriptor.
    struct stat fileStat {};
    if (::fstat(_fd, &fileStat) != 0)
        return _fail(ReplaceStep::Group, errno);
    if (fileStat.st_gid != folderStat.st_gid && ::fchown(_fd, static_cast<uid_t>(-1), folderStat.st_gid) != 0)
        return _fail(ReplaceStep::Group, errno);
    if (::fchmod(_fd, 0660) != 0)
        return _fail(ReplaceStep::Mode, errno);
    return true;
}

bool FileUtils::ReplacingFile::write(const void* data, std::size_t size)
{
    if (!_result)
        return _fail(_result.step, _result.error);
    if (_committed)
        return _fail(ReplaceStep::Write, EBADF);
    if (_fd < 0 && !_open())
        return false;
    if (!writeAll(_fd, data, size))
        return _fail(ReplaceStep::Write, errno);
    return true;
}

bool FileUtils::ReplacingFile::commit()
{
    if (_committed)
        return true;
    if (!_result || (_fd < 0 && !_open()))
        return _fail(_result.step, _result.error);
    // A failed close (a write the file system reports late) is a failed write.
    const int closed = ::close(_fd);
    _fd = -1;
    if (closed != 0)
        return _fail(ReplaceStep::Write, errno);
    if (::rename(_temp.c_str(), _path.c_str()) != 0)
        return _fail(ReplaceStep::Replace, errno);
    _committed = true;
    return true;
}

FileUtils::ReplaceResult FileUtils::replaceFile(const std::string& path, const void* data, std::size_t size)
{
    ReplacingFile file(path);
    if (file.write(data, size))
        file.commit();
    return file.result();
}

int FileUtils::openDebugFile(const std::string& path, DebugOpen how)
{
    std::string folder;
    std::string name;
    if (!splitPath(path, folder, name)) {
        errno = EINVAL;
        return -1;
    }
    const int dir = openFolderNoFollow(folder);
    if (dir < 0)
        return -1;
    const int common = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (how == DebugOpen::Truncate ? 0 : O_APPEND);
    bool created = false;
    int fd = -1;
    if (how != DebugOpen::AppendExisting) {
        fd = ::openat(dir, name.c_str(), common | O_CREAT | O_EXCL, 0600);
        created = fd >= 0;
    }
    if (fd < 0 && (how == DebugOpen::AppendExisting || errno == EEXIST))
        fd = ::openat(dir, name.c_str(), common);
    closeKeepingErrno(dir);
    if (fd < 0)
        return -1;

    struct stat st {};
    const uid_t user = ::geteuid();
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && (!S_ISREG(st.st_mode) ||
               !(st.st_uid == user || (how == DebugOpen::AppendExisting && st.st_uid == 0)))) {
        errno = EPERM;
        ok = false;
    }
    // The mode is set on the file just made, never through its name.
    if (ok && created)
        ok = ::fchmod(fd, 0600) == 0;
    if (ok && how == DebugOpen::Truncate && !created)
        ok = ::ftruncate(fd, 0) == 0;
    if (!ok) {
        closeKeepingErrno(fd);
        return -1;
    }
    return fd;
}

bool FileUtils::removeDebugFile(const std::string& path)
{
    std::string folder;
    std::string name;
    if (!splitPath(path, folder, name))
        return false;
    const int dir = openFolderNoFollow(folder);
    if (dir < 0)
        return false;
    struct stat st {};
    const bool ours = ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                      st.st_uid == ::geteuid();
    const bool removed = ours && ::unlinkat(dir, name.c_str(), 0) == 0;
    closeKeepingErrno(dir);
    return removed;
}

int FileUtils::createFile(const std::string& path, unsigned int mode, Creation how, long gid, const char** failedStep)
{
    const char* step = "create";
    const int common = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (how == Creation::Append ? O_APPEND : 0);
    // Made private first: group and mode open it up once they are set.
    int fd = ::open(path.c_str(), common | O_CREAT | O_EXCL, 0600);
    const bool created = fd >= 0;
    if (fd < 0 && errno == EEXIST && how != Creation::New)
        fd = ::open(path.c_str(), common);
    bool ok = fd >= 0;
    struct stat st {};
    if (ok && ::fstat(fd, &st) != 0) {
        step = "type";
        ok = false;
    } else if (ok && !S_ISREG(st.st_mode)) {
        step = "type";
        errno = EINVAL;
        ok = false;
    }
    if (ok && created && gid != -1 && ::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(gid)) != 0) {
        step = "group";
        ok = false;
    }
    if (ok && created && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        step = "mode";
        ok = false;
    }
    if (ok && how == Creation::Truncate && !created && ::ftruncate(fd, 0) != 0) {
        step = "create";
        ok = false;
    }
    if (ok)
        return fd;
    if (fd >= 0)
        closeKeepingErrno(fd);
    if (failedStep != nullptr)
        *failedStep = step;
    return -1;
}

bool FileUtils::createFolder(const std::string& path, unsigned int mode, long gid, const char** failedStep)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return true;
    const char* step = "create";
    bool ok = ::mkdir(path.c_str(), 0700) == 0;
    // Work on the folder just made, never on what a link swapped in for it points to.
    const int fd = ok ? ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (ok && fd < 0) {
        step = "group";
        ok = false;
    }
    if (ok && gid != -1 && ::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(gid)) != 0) {
        step = "group";
        ok = false;
    }
    if (ok && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        step = "mode";
        ok = false;
    }
    if (fd >= 0)
        closeKeepingErrno(fd);
    if (!ok && failedStep != nullptr)
        *failedStep = step;
    return ok;
}

bool FileUtils::createFolders(const std::string& path, unsigned int mode)
{
    std::size_t at = 0;
    while (at != std::string::npos) {
        at = path.find('/', at + 1);
        const std::string folder = path.substr(0, at);
        if (!folder.empty() && !createFolder(folder, mode))
            return false;
    }
    return true;
}

} // namespace tavrel
