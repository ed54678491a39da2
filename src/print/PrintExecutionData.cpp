/*
 * Turns a print session into one print job: the constructor copies the session's settings (forced
 * ones win) and images, `build` picks the family's subclass and runs the resource rules, and `prn`
 * turns the result into a PRN once, on first demand. The rules fill in and correct settings in a
 * set order: duplex, monochrome faces, the twelve special panels, colour profiles, blank colour
 * images, driver type. Generation encodes the options text, panel bitmaps and colour profiles into
 * bundles for the raster processor, then checks the PRN it wrote. Settings live in `_settings`
 * (value plus forced flag), images in `_images` per face and panel, profiles in `_colorProfiles`,
 * and the PRN, processor and its result in `_cache`.
 */
#include "src/print/PrintExecutionData.h"

#include "logging/Base64Utils.h"
#include "logging/LogSite.h"
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/bundle/BufferBundleEncoder.h"
#include "rasterprocessor/bundle/ByteOrder.h"
#include "rasterprocessor/option/TrackData.h"
#include "src/com/Connection.h"
#include "src/com/Device.h"
#include "src/com/io/ConnectionIo.h"
#include "src/com/io/TavRedact.h"
#include "src/print/BmpParser.h"
#include "src/print/EmbeddedProfiles.h"
#include "src/ribbons/Ribbons.h"
#include "src/settings/SettingIo/ValueFormattor.h"
#include "src/settings/SettingsManager.h"
#include "src/settings/SettingsUtils.h"
#include "src/tavrel_p.h"
#include "src/utils/FileUtils.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

TAVREL_LOG_SOURCE("../../src/print/PrintExecutionData")

namespace tavrel {

namespace {

using tavprn::bundle::Bundle;
using tavprn::bundle::BufferBundleEncoder;

// Value texts the rules compare and store.
constexpr const char* kNone = "NONE";
constexpr const char* kHorizontal = "HORIZONTAL";
// Under this printing mode the overlay, second overlay and UV panels are turned off, the rewrite
// panel keeps its own management value, and the first family's ribbon check passes with no ribbon
// set.
constexpr const char* kRewrite2in1 = "RW_2IN1";
constexpr const char* kDuplexMm = "DUPLEX_MM";
constexpr const char* kDeprecated = "DEPRECATED";
constexpr const char* kDriverProfile = "DRIVERPROFILE";
constexpr const char* kCustom = "CUSTOM";
constexpr const char* kNoProfile = "NOPROFILE";
constexpr const char* kStdProfile = "STDPROFILE";
constexpr const char* kAdobeProfile = "ADOBEPROFILE";

/// A custom image read from a file named by a setting is at most this large.
constexpr std::size_t kMaxCustomImageFile = std::size_t{64} << 20;

/// A setting's value for the log: card data as its length only.
std::string loggable(const std::string& name, const std::string& value)
{
    // Names that `redact::isSecretSetting` picks out are logged as their length only; every other
    // value is logged as it is.
    return redact::isSecretSetting(name) ? redact::hidden(value.size()) : value;
}

/// The texts of a special panel: printed from its image, or not printed.
struct PanelTexts {
    // The management value meaning that the panel is printed from its image; `_handleCustomPanel`
    // compares against it and sets it.
    const char* bitmap;
    // The management value meaning that the panel is not printed.
    const char* noPanel;
};
// Indexed through `panelIndex`, so row i belongs to the Panel whose integer value is i. The rows
// must follow the enumerator values, not `kBundlePanels`: row 4 is silver and row 5 rewrite.
constexpr std::array<PanelTexts, 7> kPanelTexts = {{
    {"", ""}, // the colour image has none
    {"BMPBLACK", "NOBLACKPOINT"},
    {"BMPVARNISH", "NOVARNISH"},
    {"BMPVARNISH", "NOVARNISH"},
    {"BMPSILVER", "NOSILVER"},
    {"BMPREWRITE", "WRITEONLY"},
    {"BMPUV", "NOUV"},
}};

/// The twelve special panels in the order the rules visit them.
struct CustomPanel {
    // The face whose images `_handleCustomPanel` checks for this row.
    Face face;
    Panel panel;
    // The setting holding the panel's print mode, such as its bitmap or no-panel text.
    tavsettings_key_e management;
    // The setting naming where a missing image comes from; once the rules have run, it holds a
    // copy of the management value.
    tavsettings_key_e custom;
};
// `_applyResourceRules` runs `_handleCustomPanel` once for each row, in this order, front before
// back for each panel.
constexpr std::array<CustomPanel, 12> kCustomPanels = {{
    {Face::Front, Panel::Black, TAVSETTINGS_KEY_FBlackManagement, TAVSETTINGS_KEY_IFBlackCustom},
    {Face::Back, Panel::Black, TAVSETTINGS_KEY_BBlackManagement, TAVSETTINGS_KEY_IBBlackCustom},
    {Face::Front, Panel::Overlay, TAVSETTINGS_KEY_FOverlayManagement, TAVSETTINGS_KEY_IFOverlayCustom},
    {Face::Back, Panel::Overlay, TAVSETTINGS_KEY_BOverlayManagement, TAVSETTINGS_KEY_IBOverlayCustom},
    {Face::Front, Panel::SecondOverlay, TAVSETTINGS_KEY_FOverlaySecondManagement, TAVSETTINGS_KEY_IFOverlaySecondCustom},
    {Face::Back, Panel::SecondOverlay, TAVSETTINGS_KEY_BOverlaySecondManagement, TAVSETTINGS_KEY_IBOverlaySecondCustom},
    {Face::Front, Panel::RewriteAreas, TAVSETTINGS_KEY_FRwManagement, TAVSETTINGS_KEY_IFRwCustom},
    {Face::Back, Panel::RewriteAreas, TAVSETTINGS_KEY_BRwManagement, TAVSETTINGS_KEY_IBRwCustom},
    {Face::Front, Panel::Silver, TAVSETTINGS_KEY_FSilverManagement, TAVSETTINGS_KEY_IFSilverCustom},
    {Face::Back, Panel::Silver, TAVSETTINGS_KEY_BSilverManagement, TAVSETTINGS_KEY_IBSilverCustom},
    {Face::Front, Panel::Uv, TAVSETTINGS_KEY_FUvManagement, TAVSETTINGS_KEY_IFUvCustom},
    {Face::Back, Panel::Uv, TAVSETTINGS_KEY_BUvManagement, TAVSETTINGS_KEY_IBUvCustom},
}};

/// The global colour keys, in the order they are folded and copied.
constexpr std::array<tavsettings_key_e, 3> kGlobalColorKeys = {
    TAVSETTINGS_KEY_GColorProfile, TAVSETTINGS_KEY_GColorProfileMode, TAVSETTINGS_KEY_GColorProfileRendering};

/// Colour keys and their front and back variants.
struct ColorVariants {
    tavsettings_key_e global;
    tavsettings_key_e front;
    tavsettings_key_e back;
};
// `convertColorSetting` looks rows up by `global`. The custom-profile row's global key is not in
// `kGlobalColorKeys`, so it is converted only when asked for by name, as `_handleColorProfile`
// does.
constexpr std::array<ColorVariants, 3> kColorVariants = {{
    {TAVSETTINGS_KEY_GColorProfileMode, TAVSETTINGS_KEY_IFColorProfileMode, TAVSETTINGS_KEY_IBColorProfileMode},
    {TAVSETTINGS_KEY_GColorProfile, TAVSETTINGS_KEY_IFColorProfile, TAVSETTINGS_KEY_IBColorProfile},
    {TAVSETTINGS_KEY_IGColorProfileCustom, TAVSETTINGS_KEY_IFColorProfileCustom, TAVSETTINGS_KEY_IBColorProfileCustom},
}};

// Relies on Panel's integer values being 0 to 6. These index `kPanelTexts` and the per-face bitmap
// arrays of `_process`.
std::size_t panelIndex(Panel panel)
{
    return static_cast<std::size_t>(static_cast<int>(panel));
}

// A single static empty string, so `getSetting` can return a reference for a missing name without
// pointing at a temporary.
const std::string& emptyText()
{
    static const std::string empty;
    return empty;
}

/// The images bundle order: colour of both faces, then each special panel
/// front and back.
constexpr std::array<Panel, 7> kBundlePanels = {Panel::MainImage,    Panel::Black,  Panel::Overlay, Panel::SecondOverlay,
                                                Panel::RewriteAreas, Panel::Silver, Panel::Uv};

/// The panels handed to the processor per face, after the colour image.
constexpr std::array<Panel, 6> kHandOverPanels = {Panel::Black,  Panel::Overlay,      Panel::SecondOverlay,
                                                  Panel::Silver, Panel::RewriteAreas, Panel::Uv};

/// Whether two profiles hold the same bytes.
bool sameBytes(const PrintExecutionData::ColorProfile& a, const PrintExecutionData::ColorProfile& b)
{
    // Equal only when the sizes match and the pointers are the same or both non-null with equal
    // bytes. Two null profiles of equal size match. A null and a non-null one never do, even at
    // size 0.
    return a.size == b.size && (a.data == b.data || (a.data != nullptr && b.data != nullptr &&
                                                     std::memcmp(a.data, b.data, a.size) == 0));
}

/// The bundle of what the encoder was given: null when it was given nothing;
/// `std::bad_alloc` (after an error line) when memory ran out, since a job
/// must fail rather than print without it.
std::unique_ptr<Bundle> takeBundle(BufferBundleEncoder& encoder, bool digested, const char* what)
{
    // When `digest` reports failure, the encoder could not get memory. The throw reaches
    // `_generate`, which turns it into TAVREL_RC_EUNDEFINED.
    if (!digested) {
        TAV_LOG_ERROR << "Not enough memory for the " << what << " bundle";
        throw std::bad_alloc();
    }
    // Digested yet no buffer means there was nothing to encode; callers treat the null as a
    // missing bundle.
    if (encoder.getBuffer() == nullptr)
        return nullptr;
    // If building the Bundle throws, the buffer it was to own goes back to the allocator before
    // the exception goes on, so it is not lost.
    try {
        return std::make_unique<Bundle>(encoder.getBuffer(), encoder.getLength(), Bundle::Owned);
    } catch (...) {
        tavprn::alloc::Allocator::dealloc(encoder.getBuffer());
        throw;
    }
}

} // namespace

// Only Front and Back pick a variant, and only for a key that is some row's `global`. Card targets
// and other keys come back unchanged. Example: (GColorProfileMode, Back) gives IBColorProfileMode;
// (GColorProfileMode, Card) gives GColorProfileMode.
tavsettings_key_e convertColorSetting(tavsettings_key_e key, ColorProfileTarget target)
{
    for (const ColorVariants& row : kColorVariants) {
        if (row.global != key)
            continue;
        if (target == ColorProfileTarget::Front)
            return row.front;
        if (target == ColorProfileTarget::Back)
            return row.back;
    }
    return key;
}

// ---- Cache and profiles ----

PrintExecutionData::PrnCache::~PrnCache()
{
    prn.reset();
    processor.reset();
}

PrintExecutionData::ColorProfile::~ColorProfile()
{
    // Only bytes marked owned are freed. The built-in profiles that `_handleColorProfile` points
    // at are set with owned false and are left alone.
    if (owned)
        delete[] data;
}

// ---- Building ----

PrintExecutionData* PrintExecutionData::build(const PrintSession& session, Connection& connection)
{
    // Connection type 2 gives the second family's job; any other type gives the first family's.
    std::unique_ptr<PrintExecutionData> job;
    if (connection.type() == 2)
        job = std::make_unique<KelPrintExecutionData>(session, connection);
    else
        job = std::make_unique<TavPrintExecutionData>(session, connection);
    SettingsManager manager;
    // If the manager fails to initialise, the rules get a null manager. A custom panel whose image
    // would come from the stored settings is then left without one and turned off.
    const bool initialised = manager.Initialize(connection);
    // The rules run here rather than in the constructor, once the subclass object exists. Their
    // virtual steps (`_checkRibbonType`, `_validateDuplexType`, `_handleSpoolerSession`,
    // `_allocCache`) therefore reach the family's overrides.
    job->_rulesResult = job->_applyResourceRules(initialised ? &manager : nullptr, connection.io()->model());
    if (session.jobSettings().forcedSettingLost()) {
        TAV_LOG_ERROR << "A forced setting of the job could not be stored or removed (out of memory): the job is "
                         "refused until its settings are set again";
        // This overrides any rules result, including success, so both `lastError` and `prn` report
        // the refusal.
        job->_rulesResult = TAVREL_RC_EUNDEFINED;
    }
    // The caller takes ownership of the returned job.
    return job.release();
}

PrintExecutionData::PrintExecutionData(const PrintSession& session, Connection& connection)
{
    const int features = connection.io()->ioSupportedFeatures();
    // Transports never apply the standard profiles themselves; a transport
    // either takes face-specific profiles or not.
    _ioFeatures = {false, (features & kFaceColorProfilesFeature) != 0};
    // The job takes ownership of the processor the session hands out. `_process` later moves it
    // out of the cache for its one use.
    _cache.processor.reset(session.getJobProcessor());
    // Copies the session's map of shared image handles. Later rule changes to `_images` do not
    // reach the session's map.
    _images = session.jobImages();

    const PrintSettings& settings = session.jobSettings();
    TAV_LOG_TRACE << "Initialize configuration with " << settings.count() << " settings";
    // Walks the keys by index until `hasKeyAt` fails.
    for (int i = 0; settings.hasKeyAt(i); ++i) {
        const tavsettings_key_e key = settings.keyAt(i);
        // ReadSetting only looks the job's entry up.
        const Setting* entry = const_cast<PrintSettings&>(settings).ReadSetting(key);
        // A key without a readable entry is still stored, with an empty value, so `_settingExists`
        // reports it.
        _setSetting(key, entry != nullptr ? entry->GetPrnOption() : std::string(), false);
    }
    // Silent sessions turn the debug file settings off. A forced value for them still wins,
    // because forced settings are applied last.
    if (session.isSilent()) {
        _setSetting("IGDebugPrnFile", "OFF", false);
        _setSetting("IGDebugImgFile", "OFF", false);
    }
    // Kept until the rules run, where `_validateDuplexType` receives it once through
    // `std::exchange`.
    _duplexTypeDefault = settings.getDefaultValue(TAVSETTINGS_KEY_GDuplexType);
    // Applied after all plain values. Since `_setSetting` with forced=false never replaces a
    // forced entry, these values survive every later rule.
    for (const auto& [name, value] : settings.forcedSettings())
        _forceSetting(name, value);
}

PrintExecutionData::~PrintExecutionData() = default;

// ---- Settings ----

const std::string& PrintExecutionData::getSetting(const std::string& name) const
{
    // A missing name returns the shared empty string, the same as an empty value. Only
    // `_settingExists` tells the two apart.
    const auto it = _settings.find(name);
    return it != _settings.end() ? it->second.value : emptyText();
}

const std::string& PrintExecutionData::getSetting(tavsettings_key_e key) const
{
    return getSetting(SettingsUtils::keyToString(key));
}

bool PrintExecutionData::_settingExists(const std::string& name) const
{
    return _settings.count(name) != 0;
}

bool PrintExecutionData::_settingExists(tavsettings_key_e key) const
{
    return _settingExists(SettingsUtils::keyToString(key));
}

bool PrintExecutionData::_isSettingForced(const std::string& name) const
{
    const auto it = _settings.find(name);
    return it != _settings.end() && it->second.forced;
}

bool PrintExecutionData::_isSettingForced(tavsettings_key_e key) const
{
    return _isSettingForced(SettingsUtils::keyToString(key));
}

// Sets or creates an entry. A forced write always replaces the value. A plain write is dropped
// when the entry is forced, so the rules can only fill in around forced values. Example: forced
// Duplex=NONE, then a plain write of HORIZONTAL: the value stays NONE.
void PrintExecutionData::_setSetting(const std::string& name, const std::string& value, bool forced)
{
    TAV_LOG_TRACE << "_setSetting(" << name << ", " << loggable(name, value) << ", " << forced << ")";
    SettingValue& entry = _settings[name];
    if (!forced && entry.forced)
        return;
    entry.value = value;
    entry.forced = forced;
}

void PrintExecutionData::_setSetting(tavsettings_key_e key, const std::string& value, bool forced)
{
    _setSetting(SettingsUtils::keyToString(key), value, forced);
}

// Removes the entry whether or not it is forced, and returns its value. A missing name returns an
// empty string.
std::string PrintExecutionData::_takeSetting(const std::string& name)
{
    const auto it = _settings.find(name);
    if (it == _settings.end())
        return {};
    std::string value = std::move(it->second.value);
    _settings.erase(it);
    return value;
}

std::string PrintExecutionData::_takeSetting(tavsettings_key_e key)
{
    return _takeSetting(SettingsUtils::keyToString(key));
}

// Writes name, separator, value, line separator for each entry, in the map's key order, with no
// escaping. `_optionsBundle` calls it with NUL for both separators, giving NUL-separated names and
// values.
std::string PrintExecutionData::settingsToString(char separator, char lineSeparator) const
{
    std::string text;
    for (const auto& [name, entry] : _settings) {
        text.append(name).push_back(separator);
        text.append(entry.value).push_back(lineSeparator);
        TAV_LOG_DEBUG << "toString: " << name << "=" << loggable(name, entry.value);
    }
    return text;
}

namespace {

/// `text` with a backslash, CR, LF and the two given characters escaped.
void appendEscaped(std::string& out, const std::string& text, char also, char andAlso)
{
    // Each character is kept, written as a backslash escape, or, for the two given characters,
    // written as \x and two uppercase hex digits of its byte. Example: with ';' given, a byte 0x3B
    // becomes \x3B.
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == also || c == andAlso) {
            const auto u = static_cast<unsigned char>(c);
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 0x0F];
        } else {
            out += c;
        }
    }
}

} // namespace

std::string PrintExecutionData::settingsToLines(char separator, char lineSeparator) const
{
    std::string text;
    for (const auto& [name, entry] : _settings) {
        // A name escapes both separators. A value escapes only the line separator, passed twice,
        // because the first plain separator of a line already ends the name.
        appendEscaped(text, name, separator, lineSeparator);
        text.push_back(separator);
        appendEscaped(text, entry.value, lineSeparator, lineSeparator);
        text.push_back(lineSeparator);
    }
    return text;
}

std::string PrintExecutionData::settingsToVorn() const
{
    // Example: settings {A: 1, B: 2} give "A=1;B=2;", and the trailing ';' is dropped to leave
    // "A=1;B=2". No settings give an empty string.
    std::string text = settingsToString('=', ';');
    if (!text.empty())
        text.pop_back();
    return text;
}

// ---- Images ----

SharedImage PrintExecutionData::image(Face face, Panel panel) const
{
    // Null when the face or the panel has no entry, and also when the entry exists but was emptied
    // by `_takeImage`.
    const auto f = _images.find(face);
    if (f == _images.end())
        return nullptr;
    const auto p = f->second.find(panel);
    return p != f->second.end() ? p->second : nullptr;
}

bool PrintExecutionData::_faceHasAnyImage(Face face) const
{
    const auto f = _images.find(face);
    if (f == _images.end())
        return false;
    // Counts only panels whose integer value is 0 to 6 and whose handle is non-null. A face whose
    // entries were all taken counts as having no image.
    return std::any_of(f->second.begin(), f->second.end(), [](const auto& entry) {
        const int panel = static_cast<int>(entry.first);
        return panel >= 0 && panel <= 6 && entry.second != nullptr;
    });
}

void PrintExecutionData::_setImage(Face face, Panel panel, ImageBytes&& bytes)
{
    // Moves the bytes into a shared handle and stores it through the overload below.
    _setImage(face, panel, intoShared(std::move(bytes)));
}

void PrintExecutionData::_setImage(Face face, Panel panel, SharedImage bytes)
{
    _images[face][panel] = std::move(bytes);
}

void PrintExecutionData::_setBlankImage(Face face, Panel panel)
{
    // Stores the blank image that `getBlankImage` returns. `_imageBundle(Face, ...)` recognises it
    // and copies it instead of lending its bytes.
    _setImage(face, panel, getBlankImage());
}

SharedImage PrintExecutionData::_takeImage(Face face, Panel panel)
{
    // Swapping leaves a null handle in place, creating the entry if it was missing, and hands the
    // old image to the caller.
    SharedImage taken;
    _images[face][panel].swap(taken);
    return taken;
}

// ---- Resource rules ----

int PrintExecutionData::_applyResourceRules(SettingsManager* manager, tavrel_model_e model)
{
    // The refusals come first and in this order: no image on either face, an unusable ribbon, then
    // a track value the printer cannot take. Each returns before any setting is changed.
    if (!_faceHasAnyImage(Face::Front) && !_faceHasAnyImage(Face::Back))
        return TAVREL_RC_PRINT_ENOIMAGE;
    if (!_checkRibbonType())
        return TAVREL_RC_PRINT_EUNKNOWNRIBBON;
    if (const int result = _checkTrackData(); result != TAVREL_RC_OK)
        return result;

    // With no back image, Duplex becomes NONE. With a back image, a missing or NONE Duplex becomes
    // HORIZONTAL. Any other value, and any forced one, stays as it is.
    if (!_faceHasAnyImage(Face::Back))
        _setSetting(TAVSETTINGS_KEY_Duplex, kNone, false);
    else if (!_settingExists(TAVSETTINGS_KEY_Duplex) || getSetting(TAVSETTINGS_KEY_Duplex) == kNone)
        _setSetting(TAVSETTINGS_KEY_Duplex, kHorizontal, false);

    // Read before the custom panels, so every panel row sees the same printing mode.
    const bool rewrite2in1 = getSetting(TAVSETTINGS_KEY_GPrintingMode) == kRewrite2in1;
    _handleSpoolerSession();
    // `std::exchange` empties the saved default, so it is used once, here.
    _validateDuplexType(std::exchange(_duplexTypeDefault, std::string()), false);
    // The base images go before the custom panels. A monochrome face's black image moves into the
    // colour slot here, so its black panel is then handled as having no image.
    _handleFaceBaseImage(Face::Front);
    _handleFaceBaseImage(Face::Back);
    for (const CustomPanel& row : kCustomPanels)
        _handleCustomPanel(row.face, row.panel, row.management, row.custom, manager, rewrite2in1);

    // Read after the rules above, which may have set Duplex.
    const bool duplex = getSetting(TAVSETTINGS_KEY_Duplex) != kNone;
    // Only the legacy step can refuse from here on, with TAVREL_RC_EUNSUPPORTED.
    if (const int result = _handleColorProfileLegacy(duplex); result != 0)
        return result;
    // The card-wide profile is always handled. Face profiles are handled only when the transport
    // takes them, and the back only for duplex.
    _handleColorProfile(model, ColorProfileTarget::Card);
    if (takesFaceProfiles()) {
        _handleColorProfile(model, ColorProfileTarget::Front);
        if (duplex)
            _handleColorProfile(model, ColorProfileTarget::Back);
    }

    // Blank colour images go in after the profiles. A face with no colour image has therefore had
    // its face profile mode set to NOPROFILE before it gets the blank.
    if (image(Face::Front, Panel::MainImage) == nullptr)
        _setBlankImage(Face::Front, Panel::MainImage);
    if (duplex && image(Face::Back, Panel::MainImage) == nullptr)
        _setBlankImage(Face::Back, Panel::MainImage);
    _validateDriverType(model);
    return TAVREL_RC_OK;
}

int PrintExecutionData::_checkTrackData() const
{
    // Only track settings that are present are checked. The first refused value ends the check.
    for (const tavsettings_key_e key :
         {TAVSETTINGS_KEY_Track1Data, TAVSETTINGS_KEY_Track2Data, TAVSETTINGS_KEY_Track3Data}) {
        if (!_settingExists(key))
            continue;
        if (const char* why = tavprn::processor::raw::option::trackRefusal(_family(), getSetting(key))) {
            // A card must not go out with a blank stripe the caller never asked for.
            TAV_LOG_ERROR << "The " << SettingsUtils::keyToString(key) << " value cannot reach the printer (" << why
                          << "): the job is refused";
            return TAVREL_RC_PRINT_EDATA;
        }
    }
    return TAVREL_RC_OK;
}

void PrintExecutionData::_validateDriverType(tavrel_model_e model)
{
    std::string driverType;
    // If a model had both attributes, PELMAR wins because it is set last. With neither, DriverType
    // is not touched.
    if (Device::isModelAttributeOn(model, device::ATTR_OBRISA))
        driverType = "OBRISA";
    if (Device::isModelAttributeOn(model, device::ATTR_PELMAR))
        driverType = "PELMAR";
    if (!driverType.empty())
        _setSetting("DriverType", driverType, false);
}

// Makes a monochrome face print its black image. Unless Duplex is HORIZONTAL, only the front is
// handled and the ribbon decides. Under HORIZONTAL, GDuplexType decides per face: CM gives a mono
// back, MC a mono front, MM both mono, and any other value neither. Example: HORIZONTAL with
// DUPLEX_CM on the back face makes it monochrome, so its black image becomes its colour image.
void PrintExecutionData::_handleFaceBaseImage(Face face)
{
    int duplexKind = Ribbon::NoDuplex;
    if (getSetting(TAVSETTINGS_KEY_Duplex) != kHorizontal) {
        if (face == Face::Back)
            return;
    } else {
        duplexKind = Ribbon::duplexFromString(getSetting(TAVSETTINGS_KEY_GDuplexType));
    }
    const bool hasColour = image(face, Panel::MainImage) != nullptr;
    const bool hasBlack = image(face, Panel::Black) != nullptr;
    if (!hasColour && !hasBlack)
        return;

    const bool front = face == Face::Front;
    bool monochrome = false;
    switch (duplexKind) {
    case Ribbon::NoDuplex:
        monochrome = Ribbons::findByGpdCode(getSetting(TAVSETTINGS_KEY_GRibbonType)).has(ribbon::MONO);
        break;
    case Ribbon::DUPLEX_CM:
        monochrome = !front;
        break;
    case Ribbon::DUPLEX_MC:
        monochrome = front;
        break;
    case Ribbon::DUPLEX_MM:
        monochrome = true;
        break;
    default:
        break;
    }
    // A colour face, or a mono face with only a colour image, is left as it is.
    if (!monochrome)
        return;
    if (hasColour && hasBlack)
        TAV_LOG_WARN << "A color image and black image were defined for the " << (front ? "front face" : "back face")
                     << ", although it is set for monochrome printing. The color image will be overwritten.";
    // The black image replaces the colour one, and the black slot is left empty.
    if (hasBlack)
        _setImage(face, Panel::MainImage, _takeImage(face, Panel::Black));
}

// Settles a special panel's management value and, when needed, its image. A face with no image at
// all gets the no-panel text. Otherwise the printing mode first turns off or resets some panels.
// An existing image then makes the management value the bitmap text. A bitmap value with no image
// loads one from the source named by the custom key, and falls back to the no-panel text if
// nothing loads.
void PrintExecutionData::_handleCustomPanel(Face face, Panel panel, tavsettings_key_e management,
                                            tavsettings_key_e custom, SettingsManager* manager, bool rewrite2in1)
{
    const PanelTexts& texts = kPanelTexts[panelIndex(panel)];
    if (!_faceHasAnyImage(face)) {
        _setSetting(management, texts.noPanel, false);
    } else {
        // Under RW_2IN1 the overlay, second overlay and UV panels are turned off. Outside it, the
        // rewrite panel becomes WRITEONLY. Forced values survive both.
        switch (management) {
        case TAVSETTINGS_KEY_BOverlayManagement:
        case TAVSETTINGS_KEY_BOverlaySecondManagement:
        case TAVSETTINGS_KEY_BUvManagement:
        case TAVSETTINGS_KEY_FOverlayManagement:
        case TAVSETTINGS_KEY_FOverlaySecondManagement:
        case TAVSETTINGS_KEY_FUvManagement:
            if (rewrite2in1)
                _setSetting(management, texts.noPanel, false);
            break;
        case TAVSETTINGS_KEY_BRwManagement:
        case TAVSETTINGS_KEY_FRwManagement:
            if (!rewrite2in1)
                _setSetting(management, "WRITEONLY", false);
            break;
        default:
            break;
        }
        // The image counts first: any image present turns a different management value into the
        // bitmap text.
        if (getSetting(management) != texts.bitmap) {
            if (image(face, panel) != nullptr)
                _setSetting(management, texts.bitmap, false);
        } else if (!_isSettingForced(custom) && image(face, panel) == nullptr) {
            const std::string& named = getSetting(custom);
            tavsettings_key_e source = TAVSETTINGS_KEY_Unknown;
            // The custom value is compared with the file names of the conversion map. The first
            // matching entry gives the setting whose stored value holds the image.
            for (const auto& [settingName, fileName] : SoloFileFormattor::GetConversionMap()) {
                if (fileName == named) {
                    source = SettingsUtils::keyFromString(settingName);
                    break;
                }
            }
            if (source != TAVSETTINGS_KEY_Unknown) {
                // Without a manager nothing is loaded, and the panel falls back to the no-panel
                // text below.
                if (manager != nullptr) {
                    if (const Setting* stored = manager->ReadSetting(source)) {
                        // The stored value is Base64 text, and its decoded bytes become the
                        // panel's image.
                        const std::string bytes = tavcore::Base64Utils::decode(stored->GetValueOrDefault());
                        _setImage(face, panel, ImageBytes(bytes.begin(), bytes.end()));
                    } else {
                        TAV_LOG_WARN << "It looks like a buffer was expected in the settings but could not be found. "
                                        "The layer will be disabled";
                    }
                }
            } else if (!named.empty()) {
                // The value names any file: only a regular file of bounded
                // size is read, without following a link or blocking.
                std::string bytes;
                if (FileUtils::readRegularFile(named, bytes, kMaxCustomImageFile))
                    _setImage(face, panel, ImageBytes(bytes.begin(), bytes.end()));
                else
                    TAV_LOG_WARN << "The custom image file " << named << " for " << SettingsUtils::keyToString(custom)
                                 << " is no readable regular file of at most " << kMaxCustomImageFile
                                 << " bytes. The layer will be disabled";
            }
            // Whatever the source, a panel left without an image is turned off rather than printed
            // from nothing.
            if (image(face, panel) == nullptr)
                _setSetting(management, texts.noPanel, false);
        }
    }
    // The custom key ends up holding the final management value, not the source it named, unless
    // it is forced.
    _setSetting(custom, getSetting(management), false);
}

// Runs only when the global mode is DEPRECATED and the transport takes no face profiles. For
// duplex, the front and back variants of the three global keys must match: IFColorProfile "X"
// against IBColorProfile "Y" refuses the job. Then each global key takes its front variant's
// value.
int PrintExecutionData::_handleColorProfileLegacy(bool duplex)
{
    if (getSetting(TAVSETTINGS_KEY_GColorProfileMode) != kDeprecated || takesFaceProfiles())
        return TAVREL_RC_OK;
    if (duplex) {
        for (const tavsettings_key_e key : kGlobalColorKeys) {
            const tavsettings_key_e front = convertColorSetting(key, ColorProfileTarget::Front);
            const tavsettings_key_e back = convertColorSetting(key, ColorProfileTarget::Back);
            if (getSetting(front) != getSetting(back)) {
                TAV_LOG_ERROR << SettingsUtils::keyToString(front) << " and " << SettingsUtils::keyToString(back)
                              << " do not match, but face specific profiles are not supported.";
                return TAVREL_RC_EUNSUPPORTED;
            }
        }
    }
    for (const tavsettings_key_e key : kGlobalColorKeys)
        _setSetting(key, getSetting(convertColorSetting(key, ColorProfileTarget::Front)), false);
    return TAVREL_RC_OK;
}

// For a face target whose mode is not forced: no colour image sets NOPROFILE, and a global mode
// other than DEPRECATED just copies the three global values to the face keys. Otherwise, as for
// the card: DRIVERPROFILE points the target's slot at a built-in profile, and CUSTOM with no bytes
// and no name becomes NOPROFILE.
void PrintExecutionData::_handleColorProfile(tavrel_model_e model, ColorProfileTarget target)
{
    const tavsettings_key_e modeKey = convertColorSetting(TAVSETTINGS_KEY_GColorProfileMode, target);
    if (target != ColorProfileTarget::Card && !_isSettingForced(modeKey)) {
        const Face face = target == ColorProfileTarget::Front ? Face::Front : Face::Back;
        if (image(face, Panel::MainImage) == nullptr) {
            TAV_LOG_INFO << "Disabling the color profile for face " << static_cast<int>(face)
                         << " because there is no image to apply it on";
            _setSetting(modeKey, kNoProfile, false);
            return;
        }
        if (getSetting(TAVSETTINGS_KEY_GColorProfileMode) != kDeprecated) {
            for (const tavsettings_key_e key : kGlobalColorKeys)
                _setSetting(convertColorSetting(key, target), getSetting(key), false);
            return;
        }
    }
    const std::string& mode = getSetting(modeKey);
    const std::string& name = getSetting(convertColorSetting(TAVSETTINGS_KEY_GColorProfile, target));
    // The slot is indexed by the target's integer value, the same index `colorProfile` uses.
    ColorProfile& profile = _colorProfiles[static_cast<std::size_t>(target)];
    if (mode == kDriverProfile) {
        // When the transport applies standard profiles itself, no bytes are set.
        if (appliesStdProfiles()) {
            TAV_LOG_INFO << "Using remote std color profiles";
            return;
        }
        std::span<const unsigned char> bytes;
        // STDPROFILE selects the model's printer profile and ADOBEPROFILE the Adobe RGB one. Any
        // other name selects nothing and leaves the slot as it was.
        if (name == kStdProfile)
            bytes = profiles::printerProfile(model);
        else if (name == kAdobeProfile)
            bytes = profiles::adobeRgb();
        if (!bytes.empty()) {
            // The previous bytes are freed only if the slot owned them. The built-in bytes are
            // then recorded as not owned.
            if (profile.owned)
                delete[] profile.data;
            profile.data = bytes.data();
            profile.size = bytes.size();
            profile.owned = false;
        }
    } else if (mode == kCustom && profile.size == 0 &&
               getSetting(convertColorSetting(TAVSETTINGS_KEY_IGColorProfileCustom, target)).empty()) {
        _setSetting(modeKey, kNoProfile, false);
    }
}

// Returns a shared empty profile unless the target's mode is DRIVERPROFILE or CUSTOM and the
// target has a slot. A non-empty card profile takes precedence over the face's own. Example: card
// slot of 3000 bytes and Back mode CUSTOM: the card's 3000 bytes are returned for Back.
const PrintExecutionData::ColorProfile& PrintExecutionData::colorProfile(ColorProfileTarget target) const
{
    static const ColorProfile none;
    const std::string& mode = getSetting(convertColorSetting(TAVSETTINGS_KEY_GColorProfileMode, target));
    const auto index = static_cast<std::size_t>(target);
    if ((mode != kDriverProfile && mode != kCustom) || index >= _colorProfiles.size())
        return none;
    const ColorProfile& card = _colorProfiles[static_cast<std::size_t>(ColorProfileTarget::Card)];
    return card.size != 0 ? card : _colorProfiles[index];
}

// ---- Results ----

int PrintExecutionData::lastError(ResultType type) const
{
    // A rules failure is reported for every result type. PreparationResult otherwise reports the
    // rules' success without generating. Any other type generates the PRN if needed and reports
    // that result.
    if (_rulesResult != 0 || type == PreparationResult)
        return _rulesResult;
    prn();
    return _cache.result;
}

// ---- PRN ----

PrnFile* PrintExecutionData::prn() const
{
    // Generates only once. Later calls return the cached PRN whatever the result. After a rules
    // failure the container is allocated but left ungenerated, and the result is the rules' code.
    if (_cache.prn)
        return _cache.prn.get();
    TAV_LOG_TRACE << "No PRN in cache for this configuration, starting generation";
    _cache.prn.reset(_allocCache());
    // `_generate` does not throw, so the result is always recorded once the container exists.
    _cache.result = _rulesResult != 0 ? _rulesResult : _generate();
    return _cache.prn.get();
}

// Returns the PRN only when generation succeeded and wrote something; otherwise null with the code
// in `error`. An exception thrown while allocating the container gives TAVREL_RC_EUNDEFINED.
PrnFile* PrintExecutionData::wholePrn(int& error) const
{
    try {
        PrnFile* made = prn();
        error = _cache.result;
        return error == TAVREL_RC_OK && !made->isEmpty() ? made : nullptr;
    } catch (...) {
        guarded([] { TAV_LOG_ERROR << "Not enough memory to generate the PRN"; });
    }
    error = TAVREL_RC_EUNDEFINED;
    return nullptr;
}

bool PrintExecutionData::failed() const
{
    // False before any PRN exists, so it reports only a generation that has been tried.
    return _cache.prn != nullptr && _cache.result != TAVREL_RC_OK;
}

bool PrintExecutionData::hasPrn() const
{
    return _cache.prn && !_cache.prn->isEmpty();
}

// Allocates an empty container with result 0 without generating, so the caller can fill the cache
// directly. An existing PRN is returned untouched.
PrintExecutionData::PrnCache& PrintExecutionData::unsafePrnMut() const
{
    if (!_cache.prn) {
        TAV_LOG_TRACE << "No PRN in cache. A buffer will be allocated";
        _cache.prn.reset(_allocCache());
        _cache.result = 0;
    }
    return _cache;
}

// Any exception from `_process`, such as the `std::bad_alloc` from `takeBundle`, becomes
// TAVREL_RC_EUNDEFINED.
int PrintExecutionData::_generate() const noexcept
{
    try {
        return _process();
    } catch (...) {
        // Memory ran out: no card is better than one without what was asked.
        guarded([] { TAV_LOG_ERROR << "Not enough memory to generate the PRN"; });
    }
    return TAVREL_RC_EUNDEFINED;
}

int PrintExecutionData::_process() const
{
    TAV_LOG_DEBUG << "Start processing print configuration";
    // The processor may keep pointers into the bundles until it is destroyed:
    // it is declared after them, so that it goes first on every path. A
    // face's colour image is the exception: its bundle (most often lent from
    // the image's own bytes, see `_imageBundle`) is made just before the
    // face, and the front's is given back before the back's is made.
    std::unique_ptr<Bundle> options;
    // Indexed by face (front 0, back 1), then by `panelIndex`. The colour slot stays empty because
    // colour images are handed over as FaceBundles.
    std::array<std::array<std::unique_ptr<Bundle>, 7>, 2> bitmaps;
    std::unique_ptr<Bundle> frontProfile;
    std::unique_ptr<Bundle> backProfile;
    FaceBundle front;
    FaceBundle back;
    // Moved out of the cache, so the processor serves this one generation and is destroyed by the
    // end of this function.
    std::unique_ptr<tavprn::processor::IJobProcessor> processor = std::move(_cache.processor);
    if (processor == nullptr || processor->initialize(_cache.prn.get()) != 0) {
        TAV_LOG_ERROR << "Fail to initialize processor";
        return TAVREL_RC_EUNDEFINED;
    }

    options = _optionsBundle();
    // The colour images are only parsed here. The parsers keep their pixel positions until the
    // face bundles are made below.
    std::array<BmpParser, 2> faces;
    std::array<bool, 2> hasFace{};
    bool refusedImage = false;
    // Every special panel of both faces is encoded now. Any refused header sets `refusedImage`,
    // which later refuses the whole job.
    for (const Panel panel : kBundlePanels)
        for (const Face face : {Face::Front, Face::Back}) {
            const auto f = static_cast<std::size_t>(face);
            if (panel == Panel::MainImage)
                hasFace[f] = _locateImage(face, panel, faces[f], refusedImage);
            else
                bitmaps[f][panelIndex(panel)] = _imageBundle(face, panel, refusedImage);
        }
    // A back bundle is built only when the back profile differs from the front's.
    frontProfile = _colorProfileBundle(ColorProfileTarget::Front);
    // Both faces mostly share one profile: then one bundle serves both.
    const bool oneProfile = frontProfile != nullptr && sameBytes(colorProfile(ColorProfileTarget::Front),
                                                                 colorProfile(ColorProfileTarget::Back));
    if (!oneProfile)
        backProfile = _colorProfileBundle(ColorProfileTarget::Back);

    // The processor refuses a bundle only when it cannot keep it (out of
    // memory): the job would print without it.
    int result = TAVREL_RC_OK;
    // Records only the first refusal: once `result` is set, later refusals are neither logged nor
    // change it.
    const auto handOver = [&result](int answer, const char* what) {
        if (answer == 0 || result != TAVREL_RC_OK)
            return;
        TAV_LOG_ERROR << "The raster processor did not take the " << what << " bundle";
        result = TAVREL_RC_PRINT_EDATA;
    };
    // Front panels go first, then back ones, each in `kHandOverPanels` order. Overlay, second
    // overlay and rewrite images all go through `setOverlay` under their own names.
    for (const auto& face : bitmaps) {
        for (const Panel panel : kHandOverPanels) {
            Bundle* bundle = face[panelIndex(panel)].get();
            if (bundle == nullptr)
                continue;
            switch (panel) {
            case Panel::Black:
                handOver(processor->setBlack(bundle), "black");
                break;
            case Panel::Silver:
                handOver(processor->setSilver(bundle), "silver");
                break;
            case Panel::Uv:
                handOver(processor->setUv(bundle), "UV");
                break;
            default:
                handOver(processor->setOverlay(bundle), getPanelName(panel));
                break;
            }
        }
    }
    // `setColorProfile` is called once for the front and once for the back. With one shared
    // profile the front bundle is given twice.
    if (frontProfile)
        handOver(processor->setColorProfile(frontProfile.get()), "front colour profile");
    if (oneProfile)
        handOver(processor->setColorProfile(frontProfile.get()), "back colour profile");
    else if (backProfile)
        handOver(processor->setColorProfile(backProfile.get()), "back colour profile");

    // The front bundle is made only when nothing has failed so far and options exist. The chain
    // below reports the first condition that fails.
    if (result == TAVREL_RC_OK && hasFace[0] && !refusedImage && options)
        front = _imageBundle(Face::Front, faces[0]);
    if (result != TAVREL_RC_OK) {
        // Reported above.
    } else if (refusedImage) {
        // Header or compressed bytes would be printed as pixels: no card.
        result = TAVREL_RC_PRINT_EDATA;
    } else if (!options) {
        TAV_LOG_ERROR << "Missing options bundle";
        if (!hasFace[0])
            TAV_LOG_ERROR << "Missing front bitmap bundle";
        result = TAVREL_RC_PRINT_EDATA;
    } else if (!front) {
        TAV_LOG_ERROR << "Missing front bitmap bundle";
        result = TAVREL_RC_PRINT_EDATA;
    } else if (options->getSize() > kMaxOptionsText) {
        // The processor would ignore the whole text and print on its defaults.
        TAV_LOG_ERROR << "The options text of " << options->getSize() << " bytes is longer than the "
                      << kMaxOptionsText << " bytes the raster processor reads";
        result = TAVREL_RC_PRINT_EDATA;
    } else if (processor->setOptions(options.get()) != 0) {
        TAV_LOG_ERROR << "The raster processor refused the options";
        result = TAVREL_RC_PRINT_EDATA;
    } else {
        // A front failure is recorded, but a horizontal duplex job still goes on to the back face.
        if (processor->setBitmap(front.get()) != 0 || processor->processNewFace() != 0) {
            TAV_LOG_ERROR << "An error was encountered while processing the front face";
            result = TAVREL_RC_PRINT_EDATA;
        }
        // Only HORIZONTAL has a back face processed. Any other Duplex value prints the front
        // alone.
        if (getSetting(TAVSETTINGS_KEY_Duplex) == kHorizontal) {
            // The front is done with: its bundle's memory may serve the back's
            // (the processor holds it only until the next face is set).
            front.reset();
            // Built only now, from the back parser kept above.
            back = hasFace[1] ? _imageBundle(Face::Back, faces[1]) : FaceBundle();
            if (back) {
                if (processor->setBitmap(back.get()) != 0 || processor->processNewFace() != 0) {
                    TAV_LOG_ERROR << "An error was encountered while processing the back face";
                    result = TAVREL_RC_PRINT_EDATA;
                }
            } else {
                // A duplex job must not quietly print simplex.
                TAV_LOG_ERROR << "Expecting duplex but only the front face is available";
                result = TAVREL_RC_PRINT_EDATA;
            }
        }
    }

    // Destroying the processor ends the document in the container.
    processor.reset();
    // These checks can still replace a success: an empty PRN, a write failure, or a size above
    // INT_MAX each give TAVREL_RC_PRINT_EDATA.
    if (_cache.prn->isEmpty()) {
        TAV_LOG_ERROR << "The generated PRN for the session is empty";
        result = TAVREL_RC_PRINT_EDATA;
    } else if (_cache.prn->failed()) {
        TAV_LOG_ERROR << "Part of the PRN could not be written";
        result = TAVREL_RC_PRINT_EDATA;
    } else if (_cache.prn->size() > static_cast<uint64_t>(INT_MAX)) {
        // Its size would answer as a negative code. The raster cap keeps every
        // card's PRN far below (CardSupervisor.cpp): never seen.
        TAV_LOG_ERROR << "The generated PRN of " << _cache.prn->size() << " bytes is 2 GiB or more";
        result = TAVREL_RC_PRINT_EDATA;
    } else {
        TAV_LOG_DEBUG << "The generated PRN is ready";
    }
    return result;
}

// Encodes the whole settings map as NUL-separated text. Text too long for a 32-bit bundle length
// with its header returns null, and `_process` then reports "Missing options bundle".
std::unique_ptr<Bundle> PrintExecutionData::_optionsBundle() const
{
    TAV_LOG_DEBUG << "Creating options bundle";
    std::string text = settingsToString('\0', '\0');
    if (text.size() > UINT32_MAX - BufferBundleEncoder::kHeaderSize)
        return nullptr;
    BufferBundleEncoder encoder(false);
    const bool digested = encoder.digest(BufferBundleEncoder::Options, reinterpret_cast<unsigned char*>(text.data()),
                                         static_cast<unsigned>(text.size()));
    std::unique_ptr<Bundle> bundle = takeBundle(encoder, digested, "options");
    if (bundle)
        TAV_LOG_TRACE << "Option bundle has size: " << bundle->getSize();
    return bundle;
}

// False when the face has no such image or it does not parse. Only a bad header field also sets
// `refused` and logs. A parse failure without one just counts as no image.
bool PrintExecutionData::_locateImage(Face face, Panel panel, BmpParser& parser, bool& refused) const
{
    const SharedImage bytes = image(face, panel);
    if (bytes == nullptr)
        return false;
    const bool parsed = parser.parse(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
    if (parser.badField != nullptr) {
        TAV_LOG_ERROR << "The " << getPanelName(panel) << " image of the " << getFaceName(face)
                      << " face is refused: bad BMP header field " << parser.badField;
        refused = true;
        return false;
    }
    return parsed;
}

// Encodes one special panel. A missing image gives null, and a refused one also sets `refused`. A
// UV image is first made into 8-bit grey rows. The bundle type depends on the panel, and a depth
// other than expected (1 for black and overlays, 8 for UV) only warns.
std::unique_ptr<Bundle> PrintExecutionData::_imageBundle(Face face, Panel panel, bool& refused) const
{
    BmpParser parser;
    if (!_locateImage(face, panel, parser, refused))
        return nullptr;
    // A UV panel reads one byte a pixel: any other depth is made that grey
    // mask here rather than read as what it is not.
    std::vector<unsigned char> grey;
    if (panel == Panel::Uv) {
        if (!parser.greyRows(grey)) {
            TAV_LOG_ERROR << "The UV image of the " << getFaceName(face) << " face is refused: " << parser.width
                          << " x " << parser.height << " pixels of " << parser.bpp
                          << " bits make no UV mask (1, 4, 8 or 24 bits a pixel within the raster limits)";
            refused = true;
            return nullptr;
        }
        // The parser now points into the local `grey`, which lives until this function returns,
        // after `_bitmapBundle` has read it.
        parser.data = grey.data();
        parser.size = static_cast<uint32_t>(grey.size());
        parser.bpp = 8;
    }

    BufferBundleEncoder::DeclarationType type = BufferBundleEncoder::Undefined;
    unsigned expectedDepth = 0; // no check
    switch (panel) {
    case Panel::MainImage:
        type = BufferBundleEncoder::ColorBitmap;
        break;
    case Panel::Black:
        type = BufferBundleEncoder::BlackBitmap;
        expectedDepth = 1;
        break;
    case Panel::Overlay:
    case Panel::SecondOverlay:
    case Panel::RewriteAreas:
        type = BufferBundleEncoder::OverlayBitmap;
        expectedDepth = 1;
        break;
    case Panel::Silver:
        type = BufferBundleEncoder::SilverBitmap;
        break;
    case Panel::Uv:
        type = BufferBundleEncoder::UvBitmap;
        expectedDepth = 8;
        break;
    }
    if (expectedDepth != 0 && parser.bpp != expectedDepth) {
        const char* what = panel == Panel::Black ? "black" : panel == Panel::Uv ? "UV" : getPanelName(panel);
        TAV_LOG_WARN << "The depth provided for the " << what << " image is " << parser.bpp << " instead of "
                     << expectedDepth;
    }
    return _bitmapBundle(face, panel, type, parser);
}

// Builds the colour face's bundle in place: the kHeaders bytes just before the pixels are saved,
// then overwritten with the bundle's length, type, width, height and depth at offsets 0, 4, 8, 12
// and 16. `reset` writes the saved bytes back. A missing or blank image, too few bytes before the
// pixels, or a length over 32 bits is copied through `_bitmapBundle` instead.
PrintExecutionData::FaceBundle PrintExecutionData::_imageBundle(Face face, const BmpParser& parser) const
{
    // The image's bytes before its pixels (headers the parser has read) hold
    // the bundle's own for as long as the bundle lives, and get their bytes
    // back after: the pixels are not copied, the processor only reads them.
    // The blank image is the whole process's, shared by every handle: copied.
    const SharedImage bytes = image(face, Panel::MainImage);
    constexpr std::size_t kHeaders = BufferBundleEncoder::kHeaderSize + BufferBundleEncoder::kBitmapHeaderSize;
    const auto* first = reinterpret_cast<const unsigned char*>(bytes != nullptr ? bytes->data() : nullptr);
    if (bytes == nullptr || bytes == getBlankImage() || parser.data < first + kHeaders ||
        parser.size > UINT32_MAX - kHeaders)
        return FaceBundle(_bitmapBundle(face, Panel::MainImage, BufferBundleEncoder::ColorBitmap, parser));
    auto* at = const_cast<unsigned char*>(parser.data) - kHeaders;
    // The owner first: whatever fails from here on, the bytes go back.
    FaceBundle bundle;
    bundle._lentAt = at;
    std::memcpy(bundle._bytes.data(), at, kHeaders);
    // Cannot overflow: `parser.size` was checked against UINT32_MAX - kHeaders. Example: 1,000,000
    // pixel bytes give 1,000,000 + kHeaders.
    const auto length = static_cast<uint32_t>(parser.size + kHeaders);
    tavprn::bundle::putU32(at, length);
    tavprn::bundle::putU32(at + 4, BufferBundleEncoder::ColorBitmap);
    tavprn::bundle::putU32(at + 8, static_cast<uint32_t>(parser.width));
    tavprn::bundle::putU32(at + 12, static_cast<uint32_t>(parser.height));
    tavprn::bundle::putU32(at + 16, parser.bpp);
    // Borrowed: the bundle does not own these bytes. They stay the image's, and `reset` restores
    // them.
    bundle._bundle = std::make_unique<Bundle>(at, length, Bundle::Borrowed);
    TAV_LOG_TRACE << "Image bundle for face " << getFaceName(face) << " lent from its image, size "
                  << bundle.get()->getSize();
    return bundle;
}

// The source loses `_lentAt`, so only one object ever writes the saved bytes back.
PrintExecutionData::FaceBundle::FaceBundle(FaceBundle&& other) noexcept
    : _bundle(std::move(other._bundle)), _lentAt(std::exchange(other._lentAt, nullptr)), _bytes(other._bytes)
{
}

PrintExecutionData::FaceBundle& PrintExecutionData::FaceBundle::operator=(FaceBundle&& other) noexcept
{
    // Skipped for self-assignment. Otherwise this object's own lent bytes are restored before it
    // takes over the other's.
    if (this != &other) {
        reset();
        _bundle = std::move(other._bundle);
        _lentAt = std::exchange(other._lentAt, nullptr);
        _bytes = other._bytes;
    }
    return *this;
}

void PrintExecutionData::FaceBundle::reset() noexcept
{
    // The bundle goes first, then the saved header bytes are written back over the image, so the
    // image is whole again.
    _bundle.reset();
    if (_lentAt != nullptr)
        std::memcpy(_lentAt, _bytes.data(), _bytes.size());
    _lentAt = nullptr;
}

// Encodes the parsed pixels with their width, height and depth. Running out of memory throws
// through `takeBundle` instead of returning null.
std::unique_ptr<Bundle> PrintExecutionData::_bitmapBundle(Face face, Panel panel,
                                                          BufferBundleEncoder::DeclarationType type,
                                                          const BmpParser& parser) const
{
    BufferBundleEncoder encoder(false);
    const bool digested = encoder.digest(type, const_cast<unsigned char*>(parser.data), parser.size,
                                         static_cast<unsigned>(parser.width), static_cast<unsigned>(parser.height),
                                         parser.bpp);
    std::unique_ptr<Bundle> bundle = takeBundle(encoder, digested, "image");
    if (bundle)
        TAV_LOG_TRACE << "Image bundle for face " << getFaceName(face) << " and panel " << getPanelName(panel)
                      << " has size " << bundle->getSize();
    return bundle;
}

std::unique_ptr<Bundle> PrintExecutionData::_colorProfileBundle(ColorProfileTarget target) const
{
    const ColorProfile& profile = colorProfile(target);
    // Null when the target has no profile bytes or they are too long for a 32-bit bundle length
    // with its header.
    if (profile.data == nullptr || profile.size > UINT32_MAX - BufferBundleEncoder::kHeaderSize)
        return nullptr;
    BufferBundleEncoder encoder(false);
    const bool digested = encoder.digest(BufferBundleEncoder::ColorProfile, const_cast<unsigned char*>(profile.data),
                                         static_cast<unsigned>(profile.size));
    std::unique_ptr<Bundle> bundle = takeBundle(encoder, digested, "colour profile");
    if (bundle)
        TAV_LOG_TRACE << "Color profile bundle has size " << bundle->getSize();
    return bundle;
}

// ---- Families ----

TavPrintExecutionData::TavPrintExecutionData(const PrintSession& session, Connection& connection)
    : PrintExecutionData(session, connection)
{
}

PrnFile* TavPrintExecutionData::_allocCache() const
{
    // The first family's PRN container, which `prn` and `unsafePrnMut` allocate.
    return new TavPrnFile();
}

// Does nothing for a simplex job. A forced call or a monochrome ribbon sets DUPLEX_MM. If the type
// is still missing, the ribbon's default configuration supplies it, and failing that, the saved
// default. A forced GDuplexType survives all three writes.
void TavPrintExecutionData::_validateDuplexType(const std::string& defaultDuplexType, bool force)
{
    if (getSetting(TAVSETTINGS_KEY_Duplex) == kNone)
        return;
    const Ribbon ribbon = Ribbons::findByGpdCode(getSetting(TAVSETTINGS_KEY_GRibbonType));
    const Ribbon::Config preset = ribbon.findDefaultConfig();
    if (force || ribbon.has(ribbon::MONO))
        _setSetting(TAVSETTINGS_KEY_GDuplexType, kDuplexMm, false);
    if (!_settingExists(TAVSETTINGS_KEY_GDuplexType) && preset.isValid())
        if (const char* text = Ribbon::duplexToString(preset.duplex))
            _setSetting(TAVSETTINGS_KEY_GDuplexType, text, false);
    if (!_settingExists(TAVSETTINGS_KEY_GDuplexType))
        _setSetting(TAVSETTINGS_KEY_GDuplexType, defaultDuplexType, false);
}

// Under RW_2IN1 no ribbon is needed. Otherwise GRibbonType must be set and name a known ribbon.
bool TavPrintExecutionData::_checkRibbonType()
{
    if (getSetting(TAVSETTINGS_KEY_GPrintingMode) == kRewrite2in1)
        return true;
    if (!_settingExists(TAVSETTINGS_KEY_GRibbonType))
        return false;
    return Ribbons::findByGpdCode(getSetting(TAVSETTINGS_KEY_GRibbonType)).isValid();
}

void TavPrintExecutionData::_handleSpoolerSession()
{
    // Defaults to OFF only when absent; any value the job set is kept.
    if (!_settingExists("IGSendSpoolerSession"))
        _setSetting("IGSendSpoolerSession", "OFF", false);
}

KelPrintExecutionData::KelPrintExecutionData(const PrintSession& session, Connection& connection)
    : PrintExecutionData(session, connection)
{
}

PrnFile* KelPrintExecutionData::_allocCache() const
{
    // The second family's PRN container.
    return new KelPrnFile();
}

// The second family requires only that GRibbonType is set, whatever its value.
bool KelPrintExecutionData::_checkRibbonType()
{
    return _settingExists(TAVSETTINGS_KEY_GRibbonType);
}

} // namespace tavrel
