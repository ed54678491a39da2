/*
 * Per-printer info records (printer, cleaning, color ribbon and retransfer film) are stored as
 * named key/value sections obtained from FileKeyValueBuffer::get for the cache's printer name and
 * brand. Each set writes every field as text through the value-form helpers and then saves the
 * section, and each get loads the section and parses the same keys back into the caller's record.
 * Numbers are stored in decimal, booleans as "1" or "0", and strings with line breaks and NULs
 * turned into spaces. With an empty printer name no section is opened, so every get, set and clear
 * returns false.
 */
#include "src/com/Cache.h"

#include "src/settings/SettingIo/unix/FileKeyValueBuffer.h"

#include <string_view>

namespace tavrel {

// These names select the stored sections, so changing one leaves records saved under the old name
// unread.
const char Cache::PRINTER_INFO[] = "PrinterInfos";
const char Cache::CLEANING_INFO[] = "CleaningInfos";
const char Cache::COLOR_RIBBON_INFO[] = "RibbonInfos";
const char Cache::CLEAR_RIBBON_INFO[] = "ClearRibbonInfos";

namespace {

// ---- Value forms ----

std::string text(const std::string& value)
{
    // This returns a copy with '\n', '\r' and NUL replaced by spaces, so "A\nB" is stored as "A
    // B", and reading does not restore the original characters.
    std::string out = value;
    for (char& c : out)
        if (c == '\n' || c == '\r' || c == '\0')
            c = ' ';
    return out;
}

std::string signedNumber(int32_t value)
{
    return std::to_string(value);
}

std::string unsignedNumber(uint32_t value)
{
    return std::to_string(value);
}

std::string boolean(bool value)
{
    // Values are written as "1" or "0", and readBool treats only an exact "1" as true, so a
    // missing or other value reads as false.
    return value ? "1" : "0";
}

int32_t readSigned(const FileKeyValueBuffer& b, const char* key)
{
    // Signed fields use the same leadingNumber parse as unsigned ones and are then cast to
    // int32_t.
    return static_cast<int32_t>(info::leadingNumber(b.value(key)));
}

uint32_t readUnsigned(const FileKeyValueBuffer& b, const char* key)
{
    return info::leadingNumber(b.value(key));
}

bool readBool(const FileKeyValueBuffer& b, const char* key)
{
    return b.value(key) == "1";
}

// ---- Sections ----

void writePrinter(FileKeyValueBuffer& b, const PrinterInfo& i)
{
    // The model enumeration is stored as its signed number, and readPrinter casts it back without
    // a range check.
    b.setValue("model", signedNumber(static_cast<int32_t>(i.model)));
    b.setValue("modelId", unsignedNumber(i.modelId));
    b.setValue("firmwareVersion", text(i.firmwareVersion));
    b.setValue("serialNumber", text(i.serialNumber));
    b.setValue("printHeadKitNumber", text(i.printHeadKitNumber));
    b.setValue("zone", text(i.zone));
    b.setValue("hasFlip", boolean(i.hasFlip));
    b.setValue("hasEthernet", boolean(i.hasEthernet));
    b.setValue("hasWifi", boolean(i.hasWifi));
    b.setValue("hasLaminator", boolean(i.hasLaminator));
    b.setValue("hasLaminator2", boolean(i.hasLaminator2));
    b.setValue("hasMagEnc", boolean(i.hasMagEnc));
    b.setValue("hasJisMagEnc", boolean(i.hasJisMagEnc));
    b.setValue("hasContactEnc", boolean(i.hasContactEnc));
    b.setValue("hasContactLessEnc", boolean(i.hasContactLessEnc));
    b.setValue("hasLcd", boolean(i.hasLcd));
    b.setValue("hasDravinet", boolean(i.hasDravinet));
    b.setValue("hasLock", boolean(i.hasLock));
    b.setValue("hasScanner", boolean(i.hasScanner));
    // The insertion, ejection and rejection caps are stored unsigned.
    b.setValue("insertionCaps", unsignedNumber(i.insertionCaps));
    b.setValue("ejectionCaps", unsignedNumber(i.ejectionCaps));
    b.setValue("rejectionCaps", unsignedNumber(i.rejectionCaps));
    b.setValue("lcdFwVersion", text(i.lcdFwVersion));
    b.setValue("lcdGraphVersion", text(i.lcdGraphVersion));
    b.setValue("scannerFwVersion", text(i.scannerFwVersion));
}

void readPrinter(const FileKeyValueBuffer& b, PrinterInfo* i)
{
    // This reads the keys writePrinter writes; a key missing from the section gets whatever
    // value() returns by default, and every field of *i is overwritten.
    i->model = static_cast<tavrel_model_e>(readSigned(b, "model"));
    i->modelId = readUnsigned(b, "modelId");
    i->firmwareVersion = b.value("firmwareVersion");
    i->serialNumber = b.value("serialNumber");
    i->printHeadKitNumber = b.value("printHeadKitNumber");
    i->zone = b.value("zone");
    i->hasFlip = readBool(b, "hasFlip");
    i->hasEthernet = readBool(b, "hasEthernet");
    i->hasWifi = readBool(b, "hasWifi");
    i->hasLaminator = readBool(b, "hasLaminator");
    i->hasLaminator2 = readBool(b, "hasLaminator2");
    i->hasMagEnc = readBool(b, "hasMagEnc");
    i->hasJisMagEnc = readBool(b, "hasJisMagEnc");
    i->hasContactEnc = readBool(b, "hasContactEnc");
    i->hasContactLessEnc = readBool(b, "hasContactLessEnc");
    i->hasLcd = readBool(b, "hasLcd");
    i->hasDravinet = readBool(b, "hasDravinet");
    i->hasLock = readBool(b, "hasLock");
    i->hasScanner = readBool(b, "hasScanner");
    i->insertionCaps = readUnsigned(b, "insertionCaps");
    i->ejectionCaps = readUnsigned(b, "ejectionCaps");
    i->rejectionCaps = readUnsigned(b, "rejectionCaps");
    i->lcdFwVersion = b.value("lcdFwVersion");
    i->lcdGraphVersion = b.value("lcdGraphVersion");
    i->scannerFwVersion = b.value("scannerFwVersion");
}

void writeCleaning(FileKeyValueBuffer& b, const CleaningInfo& i)
{
    // All cleaning counters and thresholds are stored signed, and only printHeadUnderWarranty is a
    // boolean.
    b.setValue("totalCardCount", signedNumber(i.totalCardCount));
    b.setValue("cardCount", signedNumber(i.cardCount));
    b.setValue("cardCountBeforeWarning", signedNumber(i.cardCountBeforeWarning));
    b.setValue("cardCountBeforeWarrantyLost", signedNumber(i.cardCountBeforeWarrantyLost));
    b.setValue("cardCountAtLastCleaning", signedNumber(i.cardCountAtLastCleaning));
    b.setValue("regularCleaningCount", signedNumber(i.regularCleaningCount));
    b.setValue("advancedCleaningCount", signedNumber(i.advancedCleaningCount));
    b.setValue("printHeadUnderWarranty", boolean(i.printHeadUnderWarranty));
    b.setValue("warningThreshold", signedNumber(i.warningThreshold));
    b.setValue("warrantyLostThreshold", signedNumber(i.warrantyLostThreshold));
}

void readCleaning(const FileKeyValueBuffer& b, CleaningInfo* i)
{
    i->totalCardCount = readSigned(b, "totalCardCount");
    i->cardCount = readSigned(b, "cardCount");
    i->cardCountBeforeWarning = readSigned(b, "cardCountBeforeWarning");
    i->cardCountBeforeWarrantyLost = readSigned(b, "cardCountBeforeWarrantyLost");
    i->cardCountAtLastCleaning = readSigned(b, "cardCountAtLastCleaning");
    i->regularCleaningCount = readSigned(b, "regularCleaningCount");
    i->advancedCleaningCount = readSigned(b, "advancedCleaningCount");
    i->printHeadUnderWarranty = readBool(b, "printHeadUnderWarranty");
    i->warningThreshold = readSigned(b, "warningThreshold");
    i->warrantyLostThreshold = readSigned(b, "warrantyLostThreshold");
}

} // namespace

Cache::Cache() = default;

// The printer name and brand chosen here key every section this cache opens.
Cache::Cache(const std::string& printer, Brand brand) : _printer(printer), _brand(brand) {}

// An empty printer name opens nothing, and every caller treats the nullptr as failure.
FileKeyValueBuffer* Cache::_getBuffer(const std::string& printer, Brand brand, const std::string& section)
{
    if (printer.empty())
        return nullptr;
    return FileKeyValueBuffer::get(printer, brand, section);
}

FileKeyValueBuffer* Cache::loadedSection(const char* section) const
{
    FileKeyValueBuffer* buffer = _getBuffer(_printer, _brand, section);
    // A failed load and an empty section both count as no cache, so a section cleared by _clear
    // reads as absent.
    if (buffer == nullptr || !buffer->load() || buffer->size() == 0)
        return nullptr;
    return buffer;
}

bool Cache::get(PrinterInfo* info) const
{
    if (info == nullptr)
        return false;
    // On failure *info is left unchanged, and on success readPrinter overwrites it.
    FileKeyValueBuffer* buffer = loadedSection(PRINTER_INFO);
    if (buffer == nullptr)
        return false;
    readPrinter(*buffer, info);
    return true;
}

bool Cache::get(CleaningInfo* info) const
{
    if (info == nullptr)
        return false;
    FileKeyValueBuffer* buffer = loadedSection(CLEANING_INFO);
    if (buffer == nullptr)
        return false;
    // This follows the same pattern as the printer record, for the CleaningInfos section.
    readCleaning(*buffer, info);
    return true;
}

bool Cache::get(ColorRibbonInfo* info) const
{
    if (info == nullptr)
        return false;
    // No buffer check is needed here, because readRibbonRecord returns false for a null buffer.
    return readRibbonRecord(loadedSection(COLOR_RIBBON_INFO), info);
}

bool Cache::get(RetransferFilmInfo* info) const
{
    if (info == nullptr)
        return false;
    return readRibbonRecord(loadedSection(CLEAR_RIBBON_INFO), info);
}

bool Cache::set(const PrinterInfo& info)
{
    FileKeyValueBuffer* buffer = _getBuffer(_printer, _brand, PRINTER_INFO);
    if (buffer == nullptr)
        return false;
    writePrinter(*buffer, info);
    // The fields are only set in the buffer until save() stores them, and the result of save() is
    // the result of set.
    return buffer->save();
}

bool Cache::set(const CleaningInfo& info)
{
    FileKeyValueBuffer* buffer = _getBuffer(_printer, _brand, CLEANING_INFO);
    if (buffer == nullptr)
        return false;
    writeCleaning(*buffer, info);
    return buffer->save();
}

bool Cache::set(const ColorRibbonInfo& info)
{
    FileKeyValueBuffer* buffer = _getBuffer(_printer, _brand, COLOR_RIBBON_INFO);
    // writeRibbonRecord returns false on a null buffer, and the && keeps save() from being called
    // on it.
    return writeRibbonRecord(buffer, info) && buffer->save();
}

bool Cache::set(const RetransferFilmInfo& info)
{
    FileKeyValueBuffer* buffer = _getBuffer(_printer, _brand, CLEAR_RIBBON_INFO);
    return writeRibbonRecord(buffer, info) && buffer->save();
}

bool Cache::_clear(const std::string& section)
{
    FileKeyValueBuffer* buffer = _getBuffer(_printer, _brand, section);
    if (buffer == nullptr)
        return false;
    // Clearing empties the section text and saves it, after which loadedSection finds size 0 and
    // get returns false.
    buffer->setBuffer(std::string());
    return buffer->save();
}

// clear is defined only for the two ribbon record types, and both go through _clear.
template <>
bool Cache::clear<ColorRibbonInfo>()
{
    return _clear(COLOR_RIBBON_INFO);
}

template <>
bool Cache::clear<RetransferFilmInfo>()
{
    return _clear(CLEAR_RIBBON_INFO);
}

// This is shared by ColorRibbonInfo and RetransferFilmInfo, which reach it through their
// RibbonInfo part, so its keys must match readRibbonRecord.
bool Cache::writeRibbonRecord(FileKeyValueBuffer* buffer, const RibbonInfo& record)
{
    if (buffer == nullptr)
        return false;
    FileKeyValueBuffer& b = *buffer;
    b.setValue("description", text(record.description));
    b.setValue("zone", text(record.zone));
    // type is stored signed, so the -1 that readRibbonRecord uses for a missing key can also be
    // saved and read back.
    b.setValue("type", signedNumber(record.type));
    b.setValue("capacity", signedNumber(record.capacity));
    b.setValue("remaining", signedNumber(record.remaining));
    b.setValue("progress", signedNumber(record.progress));
    b.setValue("productCode", text(record.productCode));
    // batchNumber is the only unsigned ribbon field, and it is read back with readUnsigned.
    b.setValue("batchNumber", unsignedNumber(record.batchNumber));
    b.setValue("buildAt", text(record.buildAt));
    b.setValue("serialNumber", text(record.serialNumber));
    b.setValue("internalCode", text(record.internalCode));
    return true;
}

bool Cache::readRibbonRecord(FileKeyValueBuffer* buffer, RibbonInfo* record)
{
    if (buffer == nullptr || record == nullptr)
        return false;
    const FileKeyValueBuffer& b = *buffer;
    record->description = b.value("description");
    record->zone = b.value("zone");
    // Unlike the other fields, a missing type key reads as -1 through the explicit default rather
    // than through value()'s own default.
    record->type = static_cast<int32_t>(info::leadingNumber(b.value("type", "-1")));
    record->capacity = readSigned(b, "capacity");
    record->remaining = readSigned(b, "remaining");
    record->progress = readSigned(b, "progress");
    record->productCode = b.value("productCode");
    record->batchNumber = readUnsigned(b, "batchNumber");
    record->buildAt = b.value("buildAt");
    record->serialNumber = b.value("serialNumber");
    record->internalCode = b.value("internalCode");
    return true;
}

} // namespace tavrel
