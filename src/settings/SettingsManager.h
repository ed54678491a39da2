// The driver settings of one printer, or of one model without a printer, and
// their moves between memory and the stores: the printer itself (PRN), its
// CUPS queue (CUPS) and its configuration folder (CONF, SOLO).
//
// A manager holds exactly the settings its model offers, a copy of the
// model's table made at initialisation; no operation adds or removes a key
// later. Every read and write goes through one composite reader and one
// composite writer, which own the stores; the manager only decides which
// stores exist (all four for a printer, the no-op pair for a model) and which
// are selected (DRIVER unless the caller says otherwise, so the printer is
// asked only when selected explicitly). Ribbon and printer facts come from
// the printer-information cache, never from the printer.
//
// A manager has no lock: one thread at a time. Its connection is borrowed and
// must stay open for the manager's lifetime.
#pragma once

#include "src/com/DeviceBrand.h"
#include "src/settings/AllSettings.h"
#include "src/settings/SettingIo/Readers.h"
#include "src/settings/SettingIo/Writers.h"
#include "src/settings/SettingsHandler.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace tavrel {

class Connection;
class TavConnection;

class SettingsManager : public SettingsHandler {
public:
    SettingsManager();
    ~SettingsManager() override;
    SettingsManager(const SettingsManager&) = delete;
    SettingsManager& operator=(const SettingsManager&) = delete;

    // ---- Initialisation: exactly one, right after construction ----

    /// For the printer behind an open main-family connection (false at once,
    /// without a log line, for any other family).
    bool Initialize(Connection& connection);
    /// For a printer name or URI; `context` is a tavrel::Context* or null. A
    /// context without a main-family connection (closed, or of the second
    /// family) counts as no context.
    bool Initialize(const std::string& name, void* context);
    /// For a model without a printer: no-op stores (unless the manager has
    /// stores already), every value at its default, and the rules run.
    void Initialize(tavrel_model_e model);
    /// The common part of the two initialisations by name: the model from the
    /// CUPS queue of that name (or the connection), its table, the four stores.
    bool _InternalInitialize(const std::string& name, TavConnection* connection);

    // ---- Stores and transfers ----

    /// Forward a connector mask (aliases allowed) to the composite reader / writer.
    void SelectReaders(int mask);
    void SelectWriters(int mask);
    /// Reads every setting a selected reader carries; a BLOB that cannot be
    /// read takes its default. False when any other read failed (all are tried).
    bool Pull();
    /// Writes every setting a selected writer carries, stopping at the first failure.
    bool Push();
    /// Reads and writes back every setting; the printing mode decides whether
    /// the ribbon type or the rewritable card type takes part. All are tried.
    bool Sync();
    /// Every value back to its default, then Push().
    bool ResetToDefault();

    // ---- Single settings and queries ----

    unsigned long GetCollectionSize() const;
    /// The key of the index-th setting in ascending key order; 0 past the end.
    tavsettings_key_e GetKey(unsigned long index) const;
    bool ContainsKey(tavsettings_key_e key) const;
    /// The manager's record, or null; no store is touched.
    Setting* GetSetting(tavsettings_key_e key);
    /// The key is held and a selected reader / writer carries it.
    bool IsReadable(tavsettings_key_e key) const;
    bool IsWritable(tavsettings_key_e key) const;

    bool IsSettingAvailable(tavsettings_key_e key) const override;
    /// Validates and sets the value, then writes it through the selected
    /// writers. False when the key is not held or carried, or the value is
    /// refused (not one the setting takes, one it may not hold, see
    /// kMaxValueBytes, or one that would take the settings past
    /// kMaxSettingsExportBytes): the old value stays. False too when the
    /// write fails: the new value stays in memory.
    bool WriteSetting(tavsettings_key_e key, const std::string& value) override;
    /// The same with the value made by the record from a truth value ("ON"
    /// or "OFF" for a LIST, "1" or "0" for an INT) or a number.
    bool WriteBoolSetting(tavsettings_key_e key, bool value);
    bool WriteIntSetting(tavsettings_key_e key, int value);
    /// Reads the setting from the selected readers; its record, or null when
    /// the key is not held or carried or the read fails (a value read that
    /// the setting may not hold counts as a failed read and changes nothing).
    Setting* ReadSetting(tavsettings_key_e key) override;
    /// Reads UpdatedByDrv; when it is on, runs the rules (not automatic) and
    /// answers whether they changed something.
    bool CheckIfUpdatedByDrv();
    /// From the printer-information cache; -1 when nothing is cached.
    int GetRibbonType() const override;
    /// From the printer-information cache; the third fact is never cached and
    /// reads false. False, outputs untouched, when nothing is cached.
    bool GetPrinterOptions(bool& hasFlip, bool& hasJisMagEnc, bool& rw2in1Mode) const override;
    tavrel_model_e GetModel() const override;
    const std::string& GetPrinterName() const { return _printerName; }
    TavConnection* GetTavConnection() const { return _connection; }

    // ---- Values a setting may hold ----

    /// The longest value a setting holds: the content of the largest single
    /// file (SoloFileSettingReader::kMaxFileBytes) in Base64, with a margin.
    /// Setters, imports and stores being pulled refuse a longer value, and a
    /// value an XML document cannot carry (SettingsUtils::isXmlText), so
    /// that whatever a manager holds exports into a document that imports
    /// back to the same values.
    static constexpr std::size_t kMaxValueBytes = std::size_t{3} << 20;
    /// Whether a setting may hold `value` (see kMaxValueBytes).
    static bool MayHold(std::string_view value);

    // ---- XML (in memory only: no store is read or written) ----

    /// What an import reads at most.
    struct ImportLimits {
        std::size_t bytes;      ///< the whole text
        std::size_t depth;      ///< element nesting, the top-level element at 1
        std::size_t valueBytes; ///< one attribute value, as parsed
        std::size_t elements;   ///< elements in the whole text
        std::size_t attributes; ///< attributes (namespace declarations too) in the whole text
    };
    /// The largest document an import (and a file import) takes: the export
    /// of a manager holding the largest values its stores give back (every
    /// single-file content at its largest, and the text of the single files
    /// and configuration files with every byte written as a reference), with
    /// a margin; an export of every setting of a model with their usual
    /// values is about 340 KiB.
    static constexpr std::size_t kMaxImportBytes = std::size_t{64} << 20;
    /// A settings document nests two or three elements deep.
    static constexpr std::size_t kMaxImportDepth = 16;
    /// An export holds one element per setting (at most 167) and per option,
    /// and two or three attributes each: far more options than any caller
    /// hands an export fit.
    static constexpr std::size_t kMaxImportElements = 16384;
    static constexpr std::size_t kMaxImportAttributes = 4 * kMaxImportElements;
    static constexpr ImportLimits kImportLimits{kMaxImportBytes, kMaxImportDepth, kMaxValueBytes, kMaxImportElements,
                                                kMaxImportAttributes};
    /// The most the settings of a manager may take in an export: the
    /// document cap less room for the values set from numbers and truth
    /// values (never checked against it) and for a few options. Setters and
    /// imports refuse a value that would take the settings past it, so that
    /// whatever a manager holds exports.
    static constexpr std::size_t kMaxSettingsExportBytes = kMaxImportBytes - (std::size_t{64} << 10);

    /// Every setting (its value or effective default) in key order, then the
    /// options in byte order of their names, as one document; `xml` receives
    /// it. False, with an error line and `xml` unchanged, when the document
    /// would not import back: a value or option (name or text) a setting may
    /// not hold (MayHold), or a text past kImportLimits (its size, its
    /// elements or attributes). A DOM failure is thrown to the caller.
    bool Export(const std::map<std::string, std::string>& options, std::string& xml) const;
    /// The same, the refusal thrown as a std::runtime_error.
    std::string Export(const std::map<std::string, std::string>& options) const;
    /// The bytes the document of Export without options takes (a few more
    /// for a manager without settings).
    std::size_t ExportBytes() const { return _ExportBytes({}); }
    /// Takes the values of the known settings of a document; every other
    /// element goes to `options` (may be null). The document may be written
    /// in any encoding the parser or Poco's text encodings know (an 8-bit one
    /// the parser does not know is read through Poco). False for a text that
    /// is no document, has a document type declaration (one that stands in
    /// the prolog: "<!DOCTYPE" in a comment, a section or a value is text),
    /// passes one of kImportLimits or has no top-level "settings" element,
    /// or whose values would take the settings past kMaxSettingsExportBytes:
    /// nothing is then set. The whole text is parsed in one piece, without
    /// building a tree: work and memory grow with its size only, and with
    /// its elements and attributes, which are counted before the parse. A
    /// value a setting may not hold is skipped with an error line. Never
    /// throws.
    bool Import(const std::string& xml, std::map<std::string, std::string>* options);
    /// The same within other limits.
    bool Import(const std::string& xml, std::map<std::string, std::string>* options, const ImportLimits& limits);

private:
    template <typename V>
    bool _WriteValue(tavsettings_key_e key, const V& value);
    /// MayHold, with an error line naming the setting when it may not.
    static bool _Holds(const Setting& setting, std::string_view value);
    /// The bytes the settings take in an export, with the values of
    /// `instead` (by key) in place of their own.
    std::size_t _ExportBytes(const std::map<tavsettings_key_e, const std::string*>& instead) const;
    /// Whether the settings, with `value` as `key`'s, stay within
    /// kMaxSettingsExportBytes; an error line when they would not.
    bool _Fits(tavsettings_key_e key, const std::string& value) const;
    /// Reads the setting through the composite reader; a value it may not
    /// hold is refused and the setting put back as it was.
    bool _Read(Setting& setting);
    bool _SyncSingle(Setting& setting);
    /// Every setting through _SyncSingle except `skipped` keys; the AND of the results.
    bool _SyncAllBut(std::initializer_list<tavsettings_key_e> skipped);

    std::string _storeName;
    std::string _printerName;
    tavrel_model_e _model = TAVREL_MODEL_INVALID;
    Brand _brand;
    TavConnection* _connection = nullptr;
    SettingsTable _settings;
    CompositeSettingReader _reader;
    CompositeSettingWriter _writer;
};

} // namespace tavrel
