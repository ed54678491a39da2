// One prepared print job, built from a print session when the job is about to
// be printed, written out or measured. From then on it no longer depends on
// the session: it holds its own copy of the job's settings (name and value
// texts, each marked forced or not), its own map of images per face and panel
// (sharing the session's image bytes, never changing them), the colour
// profiles chosen for the job, and a cache for the PRN it generates once, on
// first request.
//
// Building runs the job's resource rules: something to print, a usable
// ribbon, simplex or duplex, the family's own adjustments, black images of
// monochrome faces, which special panels print from the images present, the colour
// profiles, blank colour images and the driver type. Their outcome is the
// preparation result; a job whose preparation failed never runs the raster
// processor and reports that code instead.
//
// Every store made by the rules is not forced: a value the application forced
// is never changed. Card data (magnetic tracks, raw data, passthrough
// commands) is never written to the log, only its length.
#pragma once

#include "rasterprocessor/bundle/Bundle.h"
#include "rasterprocessor/processor/IJobProcessor.h"
#include "rasterprocessor/processor/PrinterFamily.h"
#include "src/print/PrintSession.h"
#include "src/print/PrnFile.h"
#include "tavrel/tavrel_device.h"
#include "tavrel/tavrel_rc.h"
#include "tavrel/tavrel_settings.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace tavrel {

class BmpParser;
class Connection;
class SettingsManager;

/// Whose colour profile: the whole card, or one face.
enum class ColorProfileTarget : int {
    Card = 0,
    Front = 1,
    Back = 2,
};

/// The face variant of a colour key (mode, profile, custom profile) for a
/// face target; any other key, or the card target, unchanged.
tavsettings_key_e convertColorSetting(tavsettings_key_e key, ColorProfileTarget target);

class PrintExecutionData {
public:
    struct SettingValue {
        std::string value;
        bool forced = false;
    };

    /// The generated PRN and the processor that makes it.
    struct PrnCache {
        PrnCache() = default;
        PrnCache(const PrnCache&) = delete;
        PrnCache& operator=(const PrnCache&) = delete;
        /// The container goes first, then the processor if still held.
        ~PrnCache();

        int result = -1; ///< -1: not generated yet; then 0 or the failure's code
        std::unique_ptr<tavprn::processor::IJobProcessor> processor;
        std::unique_ptr<PrnFile> prn;
    };

    /// Profile bytes of the job; the embedded profiles are never owned.
    struct ColorProfile {
        ColorProfile() = default;
        ColorProfile(const ColorProfile&) = delete;
        ColorProfile& operator=(const ColorProfile&) = delete;
        ~ColorProfile();

        const unsigned char* data = nullptr;
        uint64_t size = 0;
        bool owned = false; ///< data is freed (delete[]) with the profile
    };

    enum ResultType : int {
        JobResult = 0,         ///< generates the PRN when that has not happened yet
        PreparationResult = 1, ///< the resource rules' result only
    };

    /// The largest options text the raster processor reads.
    static constexpr std::size_t kMaxOptionsText = 16255;

    /// The prepared job of the session, owned by the caller; never null.
    static PrintExecutionData* build(const PrintSession& session, Connection& connection);

    PrintExecutionData(const PrintExecutionData&) = delete;
    PrintExecutionData& operator=(const PrintExecutionData&) = delete;
    virtual ~PrintExecutionData();

    // ---- Settings, by name (a key stands for its name) ----
    /// The entry's value; the shared empty text when there is none.
    const std::string& getSetting(const std::string& name) const;
    const std::string& getSetting(tavsettings_key_e key) const;
    bool _settingExists(const std::string& name) const;
    bool _settingExists(tavsettings_key_e key) const;
    bool _isSettingForced(const std::string& name) const;
    bool _isSettingForced(tavsettings_key_e key) const;
    /// A non-forced store never changes a forced entry; a forced one always wins.
    void _setSetting(const std::string& name, const std::string& value, bool forced);
    void _setSetting(tavsettings_key_e key, const std::string& value, bool forced);
    void _forceSetting(const std::string& name, const std::string& value) { _setSetting(name, value, true); }
    void _forceSetting(tavsettings_key_e key, const std::string& value) { _setSetting(key, value, true); }
    /// The entry's value (empty when none); the entry is removed.
    std::string _takeSetting(const std::string& name);
    std::string _takeSetting(tavsettings_key_e key);
    /// name, separator, value, line separator for every entry in name order.
    std::string settingsToString(char separator, char lineSeparator) const;
    /// "name=value" pairs separated by ';'.
    std::string settingsToVorn() const;
    /// The exported job configuration: one line per entry in name order
    /// (name, separator, value, line separator), whatever the texts hold. In
    /// names and values a backslash is written "\\", a CR "\r", an LF "\n";
    /// the separator in a name and another line separator anywhere as "\xHH"
    /// (two upper-case hex digits). Undoing these gives every text back.
    std::string settingsToLines(char separator, char lineSeparator) const;
    const std::map<std::string, SettingValue>& settings() const { return _settings; }

    // ---- Images ----
    const JobImages& images() const { return _images; }
    /// The bytes stored for the face and panel; null when none.
    SharedImage image(Face face, Panel panel) const;
    bool _faceHasAnyImage(Face face) const;
    void _setImage(Face face, Panel panel, ImageBytes&& bytes);
    void _setImage(Face face, Panel panel, SharedImage bytes);
    void _setBlankImage(Face face, Panel panel);
    /// The pointer stored there, leaving null in its place.
    SharedImage _takeImage(Face face, Panel panel);

    // ---- Colour profiles ----
    /// The profile to send for the target: the card's when it has one, else
    /// the target's own; an empty profile unless the target's mode is
    /// "DRIVERPROFILE" or "CUSTOM".
    const ColorProfile& colorProfile(ColorProfileTarget target) const;

    // ---- Results and PRN ----
    int lastError(ResultType type) const;
    /// The job's PRN, generated on the first call; never null.
    PrnFile* prn() const;
    /// The job's PRN, generated on the first call, when it was made whole;
    /// else null with the job's error in `error` (a failed job may have made
    /// part of a PRN; memory running out is -1), or null with 0 for an empty
    /// PRN of a caller that fills it on its own.
    PrnFile* wholePrn(int& error) const;
    /// Whether the PRN was generated and the job failed: such a job is not
    /// kept, so that the next request makes it again.
    bool failed() const;
    bool hasPrn() const;
    /// The cache, for a caller that fills the PRN on its own: an empty
    /// container is made when none exists, without running the processor.
    PrnCache& unsafePrnMut() const;

    /// Whether the transport applies the standard profiles itself, and
    /// whether it takes separate profiles for the faces.
    bool appliesStdProfiles() const { return _ioFeatures[0]; }
    bool takesFaceProfiles() const { return _ioFeatures[1]; }

    /// The feature bit of transports that take face-specific profiles.
    static constexpr int kFaceColorProfilesFeature = 256;

protected:
    PrintExecutionData(const PrintSession& session, Connection& connection);

    virtual PrnFile* _allocCache() const = 0;
    virtual void _validateDuplexType(const std::string& defaultDuplexType, bool force) = 0;
    virtual bool _checkRibbonType() = 0;
    virtual void _handleSpoolerSession() = 0;
    /// The printer family the job is written for.
    virtual tavprn::processor::raw::PrinterFamily::PrinterFamilyName _family() const = 0;

    int _applyResourceRules(SettingsManager* manager, tavrel_model_e model);
    /// -20, with an error line naming the setting (never its value), when a
    /// magnetic track holds text the family's printers cannot be sent
    /// (rasterprocessor/option/TrackData.h); else 0.
    int _checkTrackData() const;
    void _validateDriverType(tavrel_model_e model);

    void _handleFaceBaseImage(Face face);
    void _handleCustomPanel(Face face, Panel panel, tavsettings_key_e management, tavsettings_key_e custom,
                            SettingsManager* manager, bool rewrite2in1);
    int _handleColorProfileLegacy(bool duplex);
    void _handleColorProfile(tavrel_model_e model, ColorProfileTarget target);

    /// `_process`, memory running out included: -1 then.
    int _generate() const noexcept;
    int _process() const;
    std::unique_ptr<tavprn::bundle::Bundle> _optionsBundle() const;
    /// Locates the pixels of a face's and panel's image in its bytes: false
    /// without an image or for bytes the parser refuses. A BMP file refused
    /// for a header field also logs the field and sets `refused`.
    bool _locateImage(Face face, Panel panel, BmpParser& parser, bool& refused) const;
    /// The bitmap bundle of a face and panel (a copy of its pixels); null
    /// where `_locateImage` fails or memory runs out.
    std::unique_ptr<tavprn::bundle::Bundle> _imageBundle(Face face, Panel panel, bool& refused) const;
    /// A face's colour bitmap bundle, most often lent from its image's own
    /// bytes: then the bytes before the pixels that hold the bundle's header
    /// are given back when it goes, after the bundle, and on every path of
    /// its making (the owner exists before the header is written).
    class FaceBundle {
    public:
        FaceBundle() = default;
        explicit FaceBundle(std::unique_ptr<tavprn::bundle::Bundle> copied) : _bundle(std::move(copied)) {}
        FaceBundle(FaceBundle&& other) noexcept;
        FaceBundle& operator=(FaceBundle&& other) noexcept;
        ~FaceBundle() { reset(); }

        tavprn::bundle::Bundle* get() const { return _bundle.get(); }
        explicit operator bool() const { return _bundle != nullptr; }
        /// Drops the bundle, then gives the lent bytes back.
        void reset() noexcept;

    private:
        friend class PrintExecutionData;
        std::unique_ptr<tavprn::bundle::Bundle> _bundle;
        unsigned char* _lentAt = nullptr; ///< where the bundle begins in the image; null when not lent
        std::array<unsigned char, 20> _bytes{};
    };
    /// The colour bitmap bundle of a face whose image is located.
    FaceBundle _imageBundle(Face face, const BmpParser& parser) const;
    std::unique_ptr<tavprn::bundle::Bundle> _bitmapBundle(Face face, Panel panel,
                                                          tavprn::bundle::BufferBundleEncoder::DeclarationType type,
                                                          const BmpParser& parser) const;
    std::unique_ptr<tavprn::bundle::Bundle> _colorProfileBundle(ColorProfileTarget target) const;

private:
    /// The model's default duplex kind, from construction to the rules; kept
    /// out of the settings so a job failing early never exports it.
    std::string _duplexTypeDefault;
    std::array<bool, 2> _ioFeatures{};
    int _rulesResult = -1;
    mutable PrnCache _cache;
    JobImages _images;
    std::map<std::string, SettingValue> _settings;
    std::array<ColorProfile, 3> _colorProfiles;
};

/// The main family's job.
class TavPrintExecutionData : public PrintExecutionData {
public:
    TavPrintExecutionData(const PrintSession& session, Connection& connection);

protected:
    PrnFile* _allocCache() const override;
    void _validateDuplexType(const std::string& defaultDuplexType, bool force) override;
    bool _checkRibbonType() override;
    void _handleSpoolerSession() override;
    tavprn::processor::raw::PrinterFamily::PrinterFamilyName _family() const override
    {
        return tavprn::processor::raw::PrinterFamily::Tav;
    }
};

/// The second family's job: a ribbon type must be set, nothing more.
class KelPrintExecutionData : public PrintExecutionData {
public:
    KelPrintExecutionData(const PrintSession& session, Connection& connection);

protected:
    PrnFile* _allocCache() const override;
    void _validateDuplexType(const std::string&, bool) override {}
    bool _checkRibbonType() override;
    void _handleSpoolerSession() override {}
    tavprn::processor::raw::PrinterFamily::PrinterFamilyName _family() const override
    {
        return tavprn::processor::raw::PrinterFamily::Kel;
    }
};

} // namespace tavrel
