// The last good information read from a printer, kept in key-value files of
// its configuration folder, so that a printer that is off, busy or out of
// reach can still be described. One file per record kind ("section"); the
// files are the process-wide key-value buffers that the settings stores use
// too. A printer opened by URI has no folder, so nothing is cached for it.
#pragma once

#include "src/com/DeviceBrand.h"
#include "src/com/PrinterInfo.h"

#include <string>

namespace tavrel {

class FileKeyValueBuffer;

class Cache {
public:
    // Section file names.
    static const char PRINTER_INFO[];      ///< "PrinterInfos"
    static const char CLEANING_INFO[];     ///< "CleaningInfos"
    static const char COLOR_RIBBON_INFO[]; ///< "RibbonInfos"
    static const char CLEAR_RIBBON_INFO[]; ///< "ClearRibbonInfos"

    /// No printer: every operation fails.
    Cache();
    Cache(const std::string& printer, Brand brand);

    /// The buffer of a section file (made empty when missing), or null when
    /// the printer has no configuration folder or the file cannot be made.
    static FileKeyValueBuffer* _getBuffer(const std::string& printer, Brand brand, const std::string& section);

    // Read a section into the record: false (record untouched) when there is
    // no file, it cannot be read or it holds no key; otherwise every field the
    // section keeps is overwritten (missing keys read as 0, false, "", and the
    // ribbon type as -1).
    bool get(PrinterInfo* info) const;
    bool get(CleaningInfo* info) const;
    bool get(ColorRibbonInfo* info) const;
    bool get(RetransferFilmInfo* info) const;

    // Write the record into its section and save the file; false when the
    // file cannot be made or written. Line breaks and NUL bytes in texts are
    // stored as blanks (the file keeps one value per line).
    bool set(const PrinterInfo& info);
    bool set(const CleaningInfo& info);
    bool set(const ColorRibbonInfo& info);
    bool set(const RetransferFilmInfo& info);

    /// Empties the section of a ribbon kind (ColorRibbonInfo or
    /// RetransferFilmInfo) and saves it.
    template <typename T>
    bool clear();
    /// Empties one section and saves it.
    bool _clear(const std::string& section);

    /// The ribbon keys of a record into a section buffer; false for null.
    static bool writeRibbonRecord(FileKeyValueBuffer* buffer, const RibbonInfo& record);
    /// The ribbon keys of a section buffer into a record; false for null.
    static bool readRibbonRecord(FileKeyValueBuffer* buffer, RibbonInfo* record);

    const std::string& printer() const { return _printer; }
    Brand brand() const { return _brand; }

private:
    FileKeyValueBuffer* loadedSection(const char* section) const;

    std::string _printer;
    Brand _brand;
};

template <>
bool Cache::clear<ColorRibbonInfo>();
template <>
bool Cache::clear<RetransferFilmInfo>();

} // namespace tavrel
