// Whole-file reads and writes, and the guarded opens of files in folders
// other users may write to.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

struct stat;

namespace tavrel {

class FileUtils {
public:
    FileUtils() = delete;

    /// Writes the bytes as the whole file at `path`, a path a caller gave,
    /// wherever opening that file for writing would work: a regular file
    /// there is rewritten in place, so it keeps its owner, group,
    /// mode and hard links, and is refused (EACCES, left as it is) when the
    /// caller may not write it; a missing one is made (0666 less the umask).
    /// Nothing else is ever made in the folder. A symbolic link at the path
    /// is never followed (ELOOP) and anything but a regular file never opened
    /// (EINVAL): a FIFO never blocks, a device is never touched.
    /// An existing file is opened with O_CREAT as well, so the kernel's
    /// protection of sticky world-writable folders (fs.protected_regular)
    /// refuses one another user planted there (EACCES).
    /// Callers hand the whole content at once, so a failed job never reaches
    /// the file; the file size limit is checked (EFBIG) and room for the
    /// bytes reserved before the file changes where the file system can, so a
    /// full disk or quota leaves it as it was. A write that fails once the
    /// file changed (an I/O error) leaves an existing file empty and removes
    /// one made here. A crash or a kill in the middle of the write leaves a
    /// partial file. The file's exclusive lock (flock) is held from before it
    /// changes until its bytes are written, so writers of one path, threads
    /// or processes, leave it holding one writer's bytes whole, and readers
    /// (readRegularFile) see them whole; a lock held past kLockWaitMs fails
    /// the write (EWOULDBLOCK, an error line) and leaves the file as it was.
    /// A child forked meanwhile does not keep the file locked. True when the
    /// file holds the bytes; false with errno set otherwise.
    static bool writeFile(const std::string& path, const char* data, unsigned long size);
    /// The longest `writeFile` and `readRegularFile` wait for another holder
    /// of the file's lock.
    static constexpr int kLockWaitMs = 2000;
    /// Files that reads and writes of this process hold open to lock, now.
    static std::size_t lockingFiles();
    static bool writeFile(const std::string& path, const std::string& text);
    /// Writes all of `data` to an open descriptor (retrying short and
    /// interrupted writes); false on the first failure.
    static bool writeAll(int fd, const std::string& data);
    static bool writeAll(int fd, const void* data, std::size_t size);

    /// No limit for `readRegularFile`.
    static constexpr std::size_t kNoSizeCap = std::numeric_limits<std::size_t>::max();

    /// Replaces `out` with the whole content of the regular file at `path`.
    /// The open never blocks (a FIFO planted at the path answers at once) and,
    /// unless `followLinks`, a symbolic link at the path is not followed.
    /// The file's shared lock (flock) is held while it is read, so a file
    /// that `writeFile` rewrites meanwhile is read with one writer's bytes,
    /// whole; a lock held past kLockWaitMs fails the read (EWOULDBLOCK, an
    /// error line). A child forked meanwhile does not keep the file locked.
    /// False, with errno set and `out` unchanged, when the file cannot be
    /// opened or read, is no regular file (EINVAL), or holds more than
    /// `maxBytes` bytes (EFBIG).
    /// When `info` is given, it receives the status of the file read.
    static bool readRegularFile(const std::string& path, std::string& out, std::size_t maxBytes,
                                bool followLinks = false, struct ::stat* info = nullptr);

    /// Where `replaceFile` (or a `ReplacingFile`) stopped.
    enum class ReplaceStep {
        Done,    ///< the file holds the new content
        Folder,  ///< the folder's attributes could not be read
        Create,  ///< no new file could be made in the folder
        Group,   ///< the new file could not take the folder's group
        Mode,    ///< the new file could not take its mode
        Write,   ///< a write (or the close) failed: full disk, quota...
        Replace, ///< the new file could not be renamed over the old one
    };
    struct ReplaceResult {
        ReplaceStep step = ReplaceStep::Done;
        int error = 0; ///< errno of the failed step

        explicit operator bool() const { return step == ReplaceStep::Done; }
        /// The start of a log line for a failed step, to be followed by the
        /// path, ": " and the error text ("Failed to set GID of file ").
        const char* what() const;
    };

    /// A file of the library's own folders written whole or not at all: the
    /// bytes go into a new file of the same folder (made with O_EXCL, never
    /// through a link, never blocking, mode 0660 and the folder's group),
    /// every write checked, which `commit` renames over the path, whatever is
    /// there (a link or a FIFO planted there is replaced, never followed).
    /// Until the commit the path keeps its content, and a new file left
    /// uncommitted is removed with the object. The first failure ends it:
    /// later calls answer false.
    class ReplacingFile {
    public:
        explicit ReplacingFile(std::string path);
        ~ReplacingFile();
        ReplacingFile(const ReplacingFile&) = delete;
        ReplacingFile& operator=(const ReplacingFile&) = delete;

        /// Appends the bytes (making the new file at the first call); false,
        /// with errno set, once a step failed or after the commit.
        bool write(const void* data, std::size_t size);
        /// Closes the new file (made now when nothing was written) and puts
        /// it in place of what is at the path; true once it is there.
        bool commit();
        /// Where it stopped (`Done` while nothing failed).
        ReplaceResult result() const { return _result; }

    private:
        bool _open();
        bool _fail(ReplaceStep step, int error);

        std::string _path;
        std::string _temp;
        int _fd = -1;
        bool _committed = false;
        ReplaceResult _result;
    };

    /// Replaces the file at `path` by `data` (a `ReplacingFile`: mode 0660,
    /// the folder's group). The file thus holds either its
    /// old or its new content, never a part, and something planted at `path`
    /// (a link, a FIFO) is replaced, never followed. On failure the new file
    /// is removed and `path` is left as it was.
    static ReplaceResult replaceFile(const std::string& path, const void* data, std::size_t size);
    static ReplaceResult replaceFile(const std::string& path, const std::string& data)
    {
        return replaceFile(path, data.data(), data.size());
    }

    /// How `openDebugFile` opens its file.
    enum class DebugOpen {
        Append,         ///< created when missing, written at its end
        Truncate,       ///< created when missing, emptied
        AppendExisting, ///< never created; also a file of root is taken
    };

    /// A descriptor (close it) for writing the file at `path` in a folder
    /// other users may share, or -1 (errno set). Neither the folder (opened
    /// O_DIRECTORY|O_NOFOLLOW) nor the file (opened relative to it with
    /// O_NOFOLLOW, never blocking) may be a symbolic link; a created file is
    /// made 0600 through its descriptor, whatever the umask. The file is
    /// taken only when it is a regular file of the process's effective user
    /// (or, for `AppendExisting`, of root); it is emptied only once that
    /// holds. A path without a folder names a file of the current folder.
    static int openDebugFile(const std::string& path, DebugOpen how);
    /// Removes the file at `path` when it is a regular file of the process's
    /// effective user, reached as `openDebugFile` reaches it; true when it was
    /// removed.
    static bool removeDebugFile(const std::string& path);

    /// Largest file `readFile` takes: far above any printer's firmware image
    /// or file an application hands a printer.
    static constexpr std::size_t kMaxWholeFileBytes = std::size_t{64} * 1024 * 1024;

    /// Replaces `*out` with every byte of the file; the answer is whether the
    /// file was read (false for a null `out`, which is then left unchanged).
    /// Only a regular file of at most kMaxWholeFileBytes is read (links are
    /// followed, the open never blocks): a folder, a FIFO or a device is
    /// refused (errno EINVAL), a larger file too (EFBIG). It is read as
    /// `readRegularFile` reads, under the file's shared lock.
    static bool readFile(const std::string& path, std::vector<char>* out);
    static bool readFile(const std::string& path, std::vector<char>& out) { return readFile(path, &out); }
    /// As above into a new array (release with delete[]) and its size; an empty
    /// file gives size 0 and a new empty array.
    static bool readFile(const std::string& path, char** out, unsigned long* size);

    /// How `createFile` treats a file that already exists.
    enum class Creation {
        New,      ///< it is an error (EEXIST): only a new file is taken
        Append,   ///< it is opened for appending, mode and group unchanged
        Truncate, ///< it is opened and emptied, mode and group unchanged
    };

    /// A descriptor (close it) for writing the file at `path`, or -1 with
    /// errno set. A link at the path is never followed (ELOOP) and the open
    /// never blocks; only a regular file is taken (EINVAL otherwise). A file
    /// made here gets exactly `mode`, whatever the umask, and the group `gid`
    /// unless it is -1, both set through the descriptor before the file is
    /// opened up to `mode`. On failure `failedStep`, when given, names the
    /// step: "create", "group", "mode" or "type".
    static int createFile(const std::string& path, unsigned int mode, Creation how, long gid = -1,
                          const char** failedStep = nullptr);
    /// Makes the folder `path` (its last component only) with exactly `mode`
    /// and, unless -1, the group `gid`, both set through a descriptor of the
    /// folder just made (never through a link swapped in for it); what exists
    /// at `path` (links followed) is left as it is. True when the folder was
    /// made or exists; false with errno set and `failedStep` ("create",
    /// "group", "mode").
    static bool createFolder(const std::string& path, unsigned int mode, long gid = -1,
                             const char** failedStep = nullptr);
    /// Makes every missing folder of `path` (as createFolder, no group);
    /// false with errno set when one cannot be made.
    static bool createFolders(const std::string& path, unsigned int mode);
};

} // namespace tavrel
