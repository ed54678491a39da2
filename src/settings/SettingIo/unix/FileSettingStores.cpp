/*
 * Reads and writes a printer's settings in two file stores. The configuration-file store picks one
 * of two key-value files for each setting, by whether the setting is a print option. It asks
 * FileKeyValueBuffer::get for each file by printer, brand and file name. Its reader loads the file
 * before looking a key up; its writer loads for change, edits one entry and saves the whole file.
 * The single-file store keeps one raw file per setting in the printer folder, named by the
 * formatter's key. Its bytes pass through a formatter built for one direction, and both its read
 * and its write stop at kMaxFileBytes.
 */
#include "src/settings/SettingIo/unix/FileSettingStores.h"

#include "logging/LogSite.h"
#include "src/Utils.h"
#include "src/settings/Setting.h"
#include "src/settings/SettingIo/unix/FileKeyValueBuffer.h"
#include "src/settings/SettingIo/unix/TavConfigurationFolder.h"
#include "src/utils/FileUtils.h"

#include <cerrno>

TAVREL_LOG_SOURCE("../../src/settings/SettingIo/unix/FileSettingStores")

// Values are never logged: some are magnetic track data, kept in the clear in
// the files because that is their format.

namespace tavrel {

namespace {

// Holds the entries of every setting whose IsPrnOption() is false; the print options go to the
// file below.
constexpr const char* kSettingsFile = "Settings.tavopt";
constexpr const char* kPrintSettingsFile = "PrintSettings.tavopt";

} // namespace

// ---- configuration files ------------------------------------------------------

ConfFiles::ConfFiles(const std::string& printerName, Brand brand)
    : settings(FileKeyValueBuffer::get(printerName, brand, kSettingsFile)),
      printSettings(FileKeyValueBuffer::get(printerName, brand, kPrintSettingsFile))
{
}

FileKeyValueBuffer* ConfFiles::of(const Setting& setting) const
{
    return setting.IsPrnOption() ? printSettings : settings;
}

ConfFileSettingReader::ConfFileSettingReader(const std::string& printerName, Brand brand)
    : SettingReader(TAVSETTINGS_CONNECTOR_CONF), _files(printerName, brand)
{
}

ConfFileSettingReader::~ConfFileSettingReader() = default;

bool ConfFileSettingReader::Get(Setting* setting)
{
    // An incompatible setting or a file that could not be had yields null, so the call answers
    // false before anything is read.
    FileKeyValueBuffer* file = IsCompatible(setting) ? _files.of(*setting) : nullptr;
    // The null check on the setting also guards the dereferences below: with a null setting the
    // name is null and the function returns false.
    const char* name = setting != nullptr ? setting->GetKeyName() : nullptr;
    if (file == nullptr || name == nullptr || !file->load())
        return false;
    // A key missing from the file means the setting was never stored or was removed at its
    // default, so it takes its default and the read counts as a success.
    if (!file->contains(name)) {
        setting->ResetToDefault();
        return true;
    }
    // The setting may refuse the stored text; its answer becomes the reader's answer.
    return setting->SetValue(file->value(name));
}

ConfFileSettingWriter::ConfFileSettingWriter(const std::string& printerName, Brand brand)
    : SettingWriter(TAVSETTINGS_CONNECTOR_CONF), _files(printerName, brand)
{
}

ConfFileSettingWriter::~ConfFileSettingWriter() = default;

bool ConfFileSettingWriter::Set(Setting* setting)
{
    FileKeyValueBuffer* file = IsCompatible(setting) ? _files.of(*setting) : nullptr;
    const char* name = setting != nullptr ? setting->GetKeyName() : nullptr;
    // Reading first keeps what another process saved in the meantime.
    if (file == nullptr || name == nullptr || !file->loadForChange())
        return false;
    // RemoveWhenDefault keeps only non-default values in the file: saving the default deletes the
    // entry instead of writing it.
    if (setting->GetSaveBehavior() == RemoveWhenDefault && setting->IsDefaultValue()) {
        file->remove(name);
    } else {
        // The value is checked against the file after setValue, because the file drops a value it
        // cannot keep without telling the caller.
        const std::string& value = setting->GetValue();
        file->setValue(name, value);
        // The file refuses a value it could not keep (a line feed would shift
        // every later line); it has warned.
        if (!value.empty() && file->value(name) != value)
            return false;
    }
    // The whole file is written back, including entries other setters changed, so the save's
    // result is the whole outcome.
    return file->save();
}

// ---- single files -------------------------------------------------------------

SoloFiles::SoloFiles(const std::string& printerName, Brand brand, bool read)
    : formatter(ValueFormattor::Build(TAVSETTINGS_CONNECTOR_SOLO, read)),
      folder(TavConfigurationFolder::getPrinterFolder(printerName, brand))
{
}

std::string SoloFiles::pathOf(const Setting& setting) const
{
    const char* name = setting.GetKeyName();
    if (folder.empty() || name == nullptr)
        return {};
    // For example, folder "/opt/b/printers/Q" and a formatted key "K" give "/opt/b/printers/Q/K";
    // the key goes through the formatter, not straight into the path.
    return folder + "/" + formatter->FormatKey(name);
}

SoloFileSettingReader::SoloFileSettingReader(const std::string& printerName, Brand brand)
    : SettingReader(TAVSETTINGS_CONNECTOR_SOLO), _files(printerName, brand, true)
{
}

SoloFileSettingReader::~SoloFileSettingReader() = default;

bool SoloFileSettingReader::Get(Setting* setting)
{
    if (!IsCompatible(setting))
        return false;
    const std::string path = _files.pathOf(*setting);
    if (path.empty())
        return false;
    std::string bytes;
    // The read is capped at kMaxFileBytes. On failure, errno picks the log line: ENOENT for a
    // missing file, EFBIG for one over the cap, and anything else counts as a failed open.
    if (!FileUtils::readRegularFile(path, bytes, kMaxFileBytes)) {
        if (errno == ENOENT)
            TAV_LOG_WARN << path << " doesn't exist";
        else if (errno == EFBIG)
            TAV_LOG_ERROR << "The file " << path << " is larger than " << kMaxFileBytes
                          << " bytes: not read (writing a shorter value replaces it)";
        else
            TAV_LOG_ERROR << "Failed to open " << path << " for reading";
        return false;
    }
    // The formatter, built for reading, turns the raw bytes into the setting's value text.
    return setting->SetValue(_files.formatter->Format(*setting, bytes));
}

SoloFileSettingWriter::SoloFileSettingWriter(const std::string& printerName, Brand brand)
    : SettingWriter(TAVSETTINGS_CONNECTOR_SOLO), _files(printerName, brand, false)
{
}

SoloFileSettingWriter::~SoloFileSettingWriter() = default;

bool SoloFileSettingWriter::Set(Setting* setting)
{
    if (!IsCompatible(setting))
        return false;
    const std::string path = _files.pathOf(*setting);
    if (path.empty())
        return false;
    // The formatter, built for writing, turns the value into the bytes for the file. The size
    // check then keeps out anything the reader would refuse, so a written file can always be read
    // back.
    const std::string bytes = _files.formatter->Format(*setting, setting->GetValue());
    if (bytes.size() > SoloFileSettingReader::kMaxFileBytes) {
        TAV_LOG_ERROR << "The file " << path << " would be larger than " << SoloFileSettingReader::kMaxFileBytes
                      << " bytes: not written";
        return false;
    }
    // The result converts to true on success. On failure, its step tells whether creating the new
    // file failed or a later step did, and the error line depends on which.
    const FileUtils::ReplaceResult saved = FileUtils::replaceFile(path, bytes);
    if (saved)
        return true;
    if (saved.step == FileUtils::ReplaceStep::Create)
        TAV_LOG_ERROR << "Failed to open " << path << " for writing";
    else
        TAV_LOG_ERROR << saved.what() << path << ": " << Utils::stderror();
    return false;
}

} // namespace tavrel
