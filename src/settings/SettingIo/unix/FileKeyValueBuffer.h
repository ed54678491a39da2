// A key-value table bound to one file of a printer's configuration folder:
// one key line and one value line per entry. One buffer exists per file path
// in the process (see `get`).
#pragma once

#include "src/com/DeviceBrand.h"
#include "src/settings/SettingIo/unix/TavrelKeyValueBuffer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tavrel {

class FileKeyValueBuffer : public TavrelKeyValueBuffer {
public:
    /// A writable table over `path` with the separator line feed; reads the
    /// file at once (a failure leaves the table empty).
    explicit FileKeyValueBuffer(const std::string& path);
    ~FileKeyValueBuffer() override;

    FileKeyValueBuffer(const FileKeyValueBuffer&) = delete;
    FileKeyValueBuffer& operator=(const FileKeyValueBuffer&) = delete;

    /// `load(false)`.
    bool load() override;
    /// Largest file `load` reads and `save` writes, far above any real one.
    static constexpr std::size_t kMaxFileBytes = 1024 * 1024;

    /// Replaces the table with the file's content; unsaved changes are lost.
    /// Unless forced, answers true without reading when the last load or save
    /// is at most 1000 ms old. False when the file cannot be read (a link,
    /// anything but a regular file, or a file larger than kMaxFileBytes:
    /// one warning, with what mends it, until a load succeeds again).
    bool load(bool force);
    /// `load()` before a change that will be saved: a file larger than
    /// kMaxFileBytes (written by an older library, or by hand) is read too,
    /// up to FileUtils::kMaxWholeFileBytes, so that a change that brings it
    /// back under the cap can be saved. Such a table does not open the
    /// one-second window: the next `load()` reads the file again.
    bool loadForChange();
    /// Writes the table into a new file of the same folder (mode 0660, the
    /// folder's group) and renames it over the file, so that the file is
    /// either the old or the new content; false on any error. A table whose
    /// text is larger than kMaxFileBytes is not written (an error line; the
    /// next `load()` reads the file again): no reader could take it. The
    /// folder is opened once and every step works in it, so that a link
    /// swapped meanwhile cannot move a write elsewhere; a buffer of the
    /// registry writes into the printer's real folder, never through its
    /// link.
    bool save() override;

    const std::string& path() const { return _path; }

    /// Makes `folder`/`fileName` (empty, mode 0660, the folder's group) when
    /// it does not exist; true when a regular file is there at the end.
    static bool _ensureFileExists(const std::string& folder, const std::string& fileName);

    /// The process-wide buffer of the file `fileName` in the printer's
    /// configuration folder, made (with the folder and the file) when needed;
    /// null when the printer has no folder or the file cannot be made. The
    /// pointer stays valid until the library is unloaded. A process forked
    /// while another thread is in this call finds it free in the child.
    static FileKeyValueBuffer* get(const std::string& printerName, Brand brand, const std::string& fileName);

private:
    /// A buffer over `folder`/`name`, known as `path` (a link to the folder):
    /// reads and writes go to the folder, which must not be a link.
    FileKeyValueBuffer(const std::string& path, const std::string& folder, const std::string& name);
    /// Reads the file, at most `maxBytes` of it, into the table.
    bool _read(std::size_t maxBytes);
    /// Registers the registry's fork handlers, once.
    static void _forkSafely();

    std::string _path;
    std::string _folder;      // where the file really is
    std::string _name;        // its name in the folder
    bool _folderIsReal = false; // `_folder` is opened without following a link
    int64_t _lastLoadMs = 0; // steady clock; 0: never
    bool _toldTooLarge = false; // the file's size was reported since the last good read

    // The registry: one buffer per full path, never shrunk nor destroyed.
    static std::map<std::string, std::unique_ptr<FileKeyValueBuffer>>& _buffers;
    static std::mutex _buffersMutex;
};

} // namespace tavrel
