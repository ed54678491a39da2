// The stores in a printer's configuration folder: the configuration-file
// store keeps its settings in two key-value files ("PrintSettings.tavopt" for
// print options, "Settings.tavopt" for the others); the single-file store keeps
// each of its (large) settings in a file of its own, raw.
#pragma once

#include "src/com/DeviceBrand.h"
#include "src/settings/SettingIo/SettingIo.h"
#include "src/settings/SettingIo/ValueFormattor.h"

#include <cstddef>
#include <memory>
#include <string>

namespace tavrel {

class FileKeyValueBuffer;

/// The two key-value files of the configuration-file store, shared with every
/// other user of the same files in the process; null when unavailable (a URI,
/// a missing brand root, a file that cannot be made).
struct ConfFiles {
    ConfFiles(const std::string& printerName, Brand brand);

    /// The file that holds `setting`: by whether it is a print option.
    FileKeyValueBuffer* of(const Setting& setting) const;

    FileKeyValueBuffer* settings;
    FileKeyValueBuffer* printSettings;
};

class ConfFileSettingReader : public SettingReader {
public:
    /// Makes the folder and both files when missing, and reads them.
    ConfFileSettingReader(const std::string& printerName, Brand brand);
    ~ConfFileSettingReader() override;

    /// The stored value (false, value unchanged, when the setting refuses
    /// it); a setting absent from its file takes its default and answers
    /// true. False when the file is unavailable or unreadable.
    bool Get(Setting* setting) override;

private:
    ConfFiles _files;
};

class ConfFileSettingWriter : public SettingWriter {
public:
    ConfFileSettingWriter(const std::string& printerName, Brand brand);
    ~ConfFileSettingWriter() override;

    /// Re-reads the file (unless it was read within the last second), puts
    /// the value in (a setting saved only when it differs from its default
    /// is removed at its default; an empty value removes it) and saves the
    /// whole file. False when the file is unavailable, unreadable, refuses
    /// the value (a line feed in it) or cannot be saved, also because it
    /// would grow larger than a reader takes (FileKeyValueBuffer::save). A
    /// file that has already grown past that is read all the same (see
    /// FileKeyValueBuffer::loadForChange), so that a shorter value mends it.
    bool Set(Setting* setting) override;

private:
    ConfFiles _files;
};

/// The folder of the single-file store and its formatter (one direction).
struct SoloFiles {
    SoloFiles(const std::string& printerName, Brand brand, bool read);

    /// The path of the setting's file; "" when the printer has no folder.
    std::string pathOf(const Setting& setting) const;

    std::unique_ptr<ValueFormattor> formatter;
    std::string folder; ///< "" when unavailable
};

class SoloFileSettingReader : public SettingReader {
public:
    /// Makes the configuration folder when missing.
    SoloFileSettingReader(const std::string& printerName, Brand brand);
    ~SoloFileSettingReader() override;

    /// The file's bytes as the setting's value (Base64 for the settings of
    /// the single-file name table). False, value unchanged, when the file is
    /// missing, is not a regular file (a link is not followed), cannot be
    /// read or is larger than kMaxFileBytes, and when the setting refuses
    /// the value.
    bool Get(Setting* setting) override;

    /// The largest single file read (and written): a colour profile, or a
    /// whole-card bitmap up to 24 bits per pixel at 300 dpi.
    static constexpr std::size_t kMaxFileBytes = std::size_t{2} << 20;

private:
    SoloFiles _files;
};

class SoloFileSettingWriter : public SettingWriter {
public:
    SoloFileSettingWriter(const std::string& printerName, Brand brand);
    ~SoloFileSettingWriter() override;

    /// Replaces the file with the value's bytes (decoded from Base64 for the
    /// settings of the name table) through a new file renamed over it: the
    /// file keeps its old content on any failure. An empty value leaves an
    /// empty file. Bytes the reader would refuse (more than
    /// SoloFileSettingReader::kMaxFileBytes) are not written: false, with an
    /// error line. A file over that size is thus mended by a shorter value.
    bool Set(Setting* setting) override;

private:
    SoloFiles _files;
};

} // namespace tavrel
