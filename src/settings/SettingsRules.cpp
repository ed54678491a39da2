/*
 * Runs the rules on one SettingsHandler: every read, write and availability check goes through
 * that handler, and each changed key is appended straight to the handler's own list of keys
 * updated by rules. The run's level is a set of bits, and a rule group counts as active only when
 * all of its bits are set. Apply first adds or removes bits from what it fetches: the UpdatedByDrv
 * flag, the printer facts and the detected ribbon. It then runs the nineteen rules in a fixed
 * order. _GRibbonTypeHandler fills _ribbon and _ribbonKnown, which the duplex, preset and panel
 * rules after it read.
 */
#include "src/settings/SettingsRules.h"

#include "logging/LogSite.h"
#include "src/ribbons/Ribbons.h"
#include "src/settings/AllSettings.h"
#include "src/settings/Setting.h"

#include <cstdio>

TAVREL_LOG_SOURCE("../../src/settings/SettingsRules")

namespace tavrel {

namespace {

constexpr int kPrinterInfo = TAVREL_RL_PRINTER_INFO;
constexpr int kDetectRibbon = TAVREL_RL_DETECT_RIBBON;
constexpr int kDuplexPresets = TAVREL_RL_DUPLEX_PRESETS;
constexpr int kPanels = TAVREL_RL_PANELS;
constexpr int kPresetsAndPanels = TAVREL_RL_DUPLEX_PRESETS | TAVREL_RL_PANELS;
// _isActive needs every bit of a mask, so clearing kPrinterInfo after a failed fetch also turns
// off the printing-mode and magnetic-track groups, even though their own bits stay set.
constexpr int kPrintingMode = TAVREL_RL_PRINTER_INFO | TAVREL_RL_PRINTING_MODE;
constexpr int kMagTracks = TAVREL_RL_PRINTER_INFO | TAVREL_RL_MAG_TRACKS;

// The connectors of the settings the driver keeps: DRV, DRVP and DEV.
constexpr int kDriverConnectors = TAVSETTINGS_CONNECTOR_DRV | TAVSETTINGS_CONNECTOR_DRVP | TAVSETTINGS_CONNECTOR_DEV;

// The one preset that goes with the UV premium setting switched off.
constexpr int kUvPremiumPreset = 79;

// The record's value as a member of E; false when it is no member's text.
template <SettingValueEnum E>
bool parseValue(const Setting& record, E* out)
{
    return AllSettings::fromString(record.GetValue(), out);
}

// A level as the log writes it: "0x", upper-case digits, no leading zeros.
std::string hexLevel(int level)
{
    char text[16];
    // For example, a level of 26 is logged as "0x1A".
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(level));
    return text;
}

} // namespace

// _keysUpdated is a reference into the handler, so the handler must outlive the run, and Apply
// rewrites the handler's list itself rather than a copy.
SettingsRules::SettingsRules(SettingsHandler& handler, int level)
    : _handler(handler), _keysUpdated(handler.GetKeysUpdatedByRules()), _level(level)
{
    TAV_LOG_DEBUG << "Initializing SettingsRules with level " << hexLevel(_level);
}

// The level worked out here is a starting point: Apply can still add presets and panels (driver
// update, new ribbon) or remove printer info and ribbon detection when the handler cannot provide
// them.
SettingsRules::SettingsRules(SettingsHandler& handler, bool automatic) : SettingsRules(handler, 0)
{
    _activateRules(kPrinterInfo);
    const Setting* ribbonMode = _ReadValue(TAVSETTINGS_KEY_UIRibbonMode);
    if (ribbonMode != nullptr && ribbonMode->GetBoolValue())
        _activateRules(kDetectRibbon);
    const Setting* magTrackMode = _ReadValue(TAVSETTINGS_KEY_UIMagTrackSettingMode);
    if (magTrackMode != nullptr && magTrackMode->GetBoolValue())
        _activateRules(kMagTracks);
    if (automatic)
        _activateRules(_isActive(kDetectRibbon) ? kPresetsAndPanels : kDuplexPresets);
    TAV_LOG_DEBUG << "Automatically computed rules level: " << hexLevel(_level);
}

SettingsRules::~SettingsRules() = default;

// The first call walks AllSettings::Get in its iteration order; the language makes this static
// initialisation run once, even when threads race on the first call.
const std::list<tavsettings_key_e>& SettingsRules::_getDrvSettings()
{
    // Never destroyed: threads may still use it while the process exits.
    static const auto& keys = *new const std::list<tavsettings_key_e>([] {
        std::list<tavsettings_key_e> out;
        for (const auto& [key, setting] : AllSettings::Get())
            if ((setting.GetConnectors() & kDriverConnectors) != 0)
                out.push_back(key);
        return out;
    }());
    return keys;
}

bool SettingsRules::Apply()
{
    // The order matters: a later rule reads what earlier rules wrote.
    static constexpr Rule kRules[] = {
        &SettingsRules::_GPrintingModeHandler,
        &SettingsRules::_GRibbonTypeHandler,
        &SettingsRules::_DuplexHandler,
        &SettingsRules::_GDuplexTypeHandler,
        &SettingsRules::_IGDuplexPresetHandler,
        &SettingsRules::_GShortPanelManagementHandler,
        &SettingsRules::_FBlackManagementHandler,
        &SettingsRules::_BBlackManagementHandler,
        &SettingsRules::_FOverlayManagementHandler,
        &SettingsRules::_BOverlayManagementHandler,
        &SettingsRules::_FOverlaySecondManagementHandler,
        &SettingsRules::_BOverlaySecondManagementHandler,
        &SettingsRules::_FUvManagementHandler,
        &SettingsRules::_BUvManagementHandler,
        &SettingsRules::_GUvPremiumHandler,
        &SettingsRules::_GMagT1EncodingHandler,
        &SettingsRules::_GMagT2EncodingHandler,
        &SettingsRules::_GMagT3EncodingHandler,
        &SettingsRules::_IPipeDefinitionHandler,
    };
    // Adding or removing a rule in the table means updating this count as well.
    static_assert(std::size(kRules) == 19);

    // This runs before the ribbon fetch. If it turns on presets and panels and the fetch then
    // fails, only ribbon detection is cleared, so the preset and panel rules still run against the
    // stored ribbon.
    _checkUpdatedByDrv();
    if (_isActive(kPrinterInfo))
        _fetchPrinterInfo();
    if (_isActive(kDetectRibbon))
        _fetchPrinterRibbon();

    // The list is cleared before the rules run, so afterwards it names only the keys this run
    // changed.
    _keysUpdated.clear();
    bool all = true;
    for (const Rule rule : kRules)
        all = (this->*rule)() && all;

    // The flag is lowered only when it was raised, every rule succeeded and the write of "0" went
    // through. The list of this run's changes, including UpdatedByDrv itself, is then replaced by
    // every driver key.
    if (_updatedByDrv && all && _SetValue(TAVSETTINGS_KEY_UpdatedByDrv, "0")) {
        TAV_LOG_DEBUG << "The rules were succesfully applied, the UpdatedByDrv flag has been lowered";
        const std::list<tavsettings_key_e>& driverKeys = _getDrvSettings();
        _keysUpdated.assign(driverKeys.begin(), driverKeys.end());
    }
    return !_keysUpdated.empty();
}

// ---- handler access ---------------------------------------------------------

bool SettingsRules::_IsNotAvailable(tavsettings_key_e key) const
{
    return !_handler.IsSettingAvailable(key);
}

Setting* SettingsRules::_ReadValue(tavsettings_key_e key) const
{
    return _handler.ReadSetting(key);
}

bool SettingsRules::_SetValue(tavsettings_key_e key, const std::string& text)
{
    // A value that already matches costs no write and is not listed. A null record (key not held,
    // or the read failed) still leads to a write attempt.
    if (const Setting* record = _ReadValue(key)) {
        if (record->GetValue() == text)
            return true;
        TAV_LOG_DEBUG << "SettingsRules: Changing value " << record->GetValue() << " to " << text;
    }
    if (_handler.WriteSetting(key, text)) {
        _keysUpdated.push_back(key);
        return true;
    }
    TAV_LOG_WARN << "Couldn't write value " << text << " for setting " << static_cast<int>(key);
    // A failed write to a key the handler does not offer counts as done, so a model without that
    // setting does not fail the whole run.
    return _IsNotAvailable(key);
}

// ---- what the printer reports -----------------------------------------------

void SettingsRules::_checkUpdatedByDrv()
{
    const Setting* flag = _ReadValue(TAVSETTINGS_KEY_UpdatedByDrv);
    // A flag that cannot be read counts as lowered.
    _updatedByDrv = flag != nullptr && flag->GetBoolValue();
    TAV_LOG_DEBUG << "The UpdatedByDrv flag is " << _updatedByDrv;
    if (_updatedByDrv && _isActive(kDetectRibbon))
        _activateRules(kPresetsAndPanels);
}

void SettingsRules::_fetchPrinterInfo()
{
    // On failure _hasFlip, _hasJisMagEnc and _rw2in1Mode keep whatever they held before, false in
    // a fresh run; all rules that rely on them are switched off by the cleared bit.
    if (!_handler.GetPrinterOptions(_hasFlip, _hasJisMagEnc, _rw2in1Mode)) {
        TAV_LOG_WARN << "Couldn't fetch printer info, TAVREL_RL_PRINTER_INFO rules will be disabled";
        _disableRules(kPrinterInfo);
    }
}

void SettingsRules::_fetchPrinterRibbon()
{
    _detectedRibbonType = static_cast<Ribbon::Type>(_handler.GetRibbonType());
    // With detection switched off, the ribbon rule only loads the stored ribbon and never replaces
    // it.
    if (_detectedRibbonType == Ribbon::UNKNOWN) {
        TAV_LOG_WARN << "Couldn't fetch ribbon info from printer, TAVREL_RL_DETECT_RIBBON rules will be disabled";
        _disableRules(kDetectRibbon);
    }
}

// ---- the rules --------------------------------------------------------------

bool SettingsRules::_GPrintingModeHandler()
{
    if (!_isActive(kPrintingMode))
        return true;
    return _SetValue(TAVSETTINGS_KEY_GPrintingMode,
                     AllSettings::toString(_rw2in1Mode ? GPrintingMode_RW_2IN1 : GPrintingMode_D2T2));
}

bool SettingsRules::_GRibbonTypeHandler()
{
    // The stored ribbon is loaded even when detection is off, because the panel and preset rules
    // that come later work from _ribbon.
    const Setting* record = _ReadValue(TAVSETTINGS_KEY_GRibbonType);
    _ribbonKnown = record != nullptr;
    if (record != nullptr)
        _ribbon = Ribbons::findByGpdCode(record->GetValue());
    if (!_isActive(kDetectRibbon))
        return true;
    // When the stored ribbon matches the detected one, nothing is written and the presets and
    // panels are not derived again.
    if (_ribbonKnown && _ribbon.type == _detectedRibbonType)
        return true;

    // A new ribbon derives its presets and panels again.
    _activateRules(kPresetsAndPanels);
    _ribbon = Ribbons::findByType(_detectedRibbonType);
    // A detected type that Ribbons has no entry for falls back to the KBLACK ribbon.
    if (!_ribbon.isValid())
        _ribbon = Ribbons::findByType(Ribbon::KBLACK);
    _ribbonKnown = true;
    return _SetValue(TAVSETTINGS_KEY_GRibbonType, _ribbon.gpdCode);
}

bool SettingsRules::_DuplexHandler()
{
    // Without a card flipper, duplex is forced to NONE, but only when the printer facts were
    // actually fetched.
    if (_isActive(kPrinterInfo) && !_hasFlip)
        return _SetValue(TAVSETTINGS_KEY_Duplex, AllSettings::toString(Duplex_NONE));
    const Setting* modeRecord = _ReadValue(TAVSETTINGS_KEY_GPrintingMode);
    const Setting* cardRecord = _ReadValue(TAVSETTINGS_KEY_GRwCard);
    if (modeRecord == nullptr || cardRecord == nullptr)
        return true;

    // A text that is none of the values leaves the duplex setting as it is,
    // for the card kind (an empty, never-set value) as for the printing mode.
    GPrintingMode mode{};
    // Only the rewritable 2-in-1 mode derives duplex from the card kind; every other mode leaves
    // duplex as it is.
    if (!parseValue(*modeRecord, &mode) || mode != GPrintingMode_RW_2IN1)
        return true;
    GRwCard card{};
    if (!parseValue(*cardRecord, &card))
        return true;
    // Card kinds not listed in the switch fall through and leave duplex unchanged.
    switch (card) {
    case GRwCard_CUSTOM_DUPLEX:
        return _SetValue(TAVSETTINGS_KEY_Duplex, AllSettings::toString(Duplex_HORIZONTAL));
    case GRwCard_MBLACK:
    case GRwCard_MBLUE:
    case GRwCard_CUSTOM_FRONT:
        return _SetValue(TAVSETTINGS_KEY_Duplex, AllSettings::toString(Duplex_NONE));
    }
    return true;
}

bool SettingsRules::_GDuplexTypeHandler()
{
    const Ribbon::Config config = _ribbon.findDefaultConfig();
    // configKind stays null when the ribbon has no valid default configuration.
    const char* configKind = config.isValid() ? Ribbon::duplexToString(config.duplex) : nullptr;
    if (_isActive(kDuplexPresets))
        return configKind != nullptr ? _SetValue(TAVSETTINGS_KEY_GDuplexType, configKind) : true;
    // With presets inactive, the stored duplex kind is checked only after a driver update.
    if (!_updatedByDrv)
        return true;

    if (const Setting* record = _ReadValue(TAVSETTINGS_KEY_GDuplexType)) {
        const Ribbon::Duplex kind = Ribbon::duplexFromString(record->GetValue());
        // The stored kind is kept when any configuration of the ribbon uses it, and is replaced by
        // the default configuration's kind otherwise.
        for (const auto& [number, preset] : _ribbon.configs)
            if (preset.duplex == kind)
                return true;
        if (configKind != nullptr)
            return _SetValue(TAVSETTINGS_KEY_GDuplexType, configKind);
    }
    // This is reached when the key cannot be read or when the ribbon has no default configuration
    // to fall back on.
    TAV_LOG_WARN << "Invalid or unknown GDuplexType";
    return false;
}

bool SettingsRules::_IGDuplexPresetHandler()
{
    if (!_isActive(kDuplexPresets))
        return true;
    if (const Setting* record = _ReadValue(TAVSETTINGS_KEY_IGDuplexPreset)) {
        // Example: a stored preset number that the current ribbon has no configuration for is
        // replaced by the number of the ribbon's default configuration.
        if (_ribbon.configs.count(static_cast<Ribbon::Config::Type>(record->GetIntValue())) != 0)
            return true;
        const Ribbon::Config config = _ribbon.findDefaultConfig();
        if (config.isValid())
            return _SetValue(TAVSETTINGS_KEY_IGDuplexPreset, std::to_string(config.type));
    }
    TAV_LOG_WARN << "Invalid or unknown IGDuplexPreset";
    return false;
}

bool SettingsRules::_GShortPanelManagementHandler()
{
    // Without a ribbon there is no panel information, so the stored value stays.
    if (!_ribbonKnown)
        return true;
    // A ribbon without a short panel forces OFF whatever the level; AUTO is written only when the
    // panel rules are active.
    if (!_ribbon.has(ribbon::SHORT_PANEL))
        return _SetValue(TAVSETTINGS_KEY_GShortPanelManagement, AllSettings::toString(GShortPanelManagement_OFF));
    if (!_isActive(kPanels))
        return true;
    return _SetValue(TAVSETTINGS_KEY_GShortPanelManagement, AllSettings::toString(GShortPanelManagement_AUTO));
}

template <SettingValueEnum E>
bool SettingsRules::_panelRule(tavsettings_key_e key, ribbon::Attribute panel, E on, E off)
{
    if (_IsNotAvailable(key) || !_ribbonKnown)
        return true;
    // A missing panel is always forced to its "off" value; a panel that is present is switched on
    // only by the panel rules, and otherwise the stored choice stays.
    if (!_ribbon.has(panel))
        return _SetValue(key, AllSettings::toString(off));
    return _isActive(kPanels) ? _SetValue(key, AllSettings::toString(on)) : true;
}

bool SettingsRules::_FBlackManagementHandler()
{
    return _panelRule(TAVSETTINGS_KEY_FBlackManagement, ribbon::BLACK, BlackManagement_ALLBLACKPOINT,
                      BlackManagement_NOBLACKPOINT);
}

bool SettingsRules::_BBlackManagementHandler()
{
    return _panelRule(TAVSETTINGS_KEY_BBlackManagement, ribbon::BLACK, BlackManagement_ALLBLACKPOINT,
                      BlackManagement_NOBLACKPOINT);
}

bool SettingsRules::_FOverlayManagementHandler()
{
    return _panelRule(TAVSETTINGS_KEY_FOverlayManagement, ribbon::OVERLAY, OverlayManagement_FULLVARNISH,
                      OverlayManagement_NOVARNISH);
}

bool SettingsRules::_BOverlayManagementHandler()
{
    return _panelRule(TAVSETTINGS_KEY_BOverlayManagement, ribbon::OVERLAY, OverlayManagement_FULLVARNISH,
                      OverlayManagement_NOVARNISH);
}

bool SettingsRules::_FOverlaySecondManagementHandler()
{
    return _panelRule(TAVSETTINGS_KEY_FOverlaySecondManagement, ribbon::OVERLAY_SECOND,
                      OverlayManagement_FULLVARNISH, OverlayManagement_NOVARNISH);
}

bool SettingsRules::_BOverlaySecondManagementHandler()
{
    return _panelRule(TAVSETTINGS_KEY_BOverlaySecondManagement, ribbon::OVERLAY_SECOND,
                      OverlayManagement_FULLVARNISH, OverlayManagement_NOVARNISH);
}

bool SettingsRules::_FUvManagementHandler()
{
    return _panelRule(TAVSETTINGS_KEY_FUvManagement, ribbon::UV, UvManagement_BMPUV, UvManagement_NOUV);
}

bool SettingsRules::_BUvManagementHandler()
{
    return _panelRule(TAVSETTINGS_KEY_BUvManagement, ribbon::UV, UvManagement_BMPUV, UvManagement_NOUV);
}

bool SettingsRules::_GUvPremiumHandler()
{
    if (_IsNotAvailable(TAVSETTINGS_KEY_GUvPremium))
        return true;
    const Setting* preset = _ReadValue(TAVSETTINGS_KEY_IGDuplexPreset);
    // Only the preset kUvPremiumPreset leads to a write here.
    if (preset != nullptr && preset->GetIntValue() == kUvPremiumPreset)
        return _SetValue(TAVSETTINGS_KEY_GUvPremium, AllSettings::toString(OnOff_OFF));
    TAV_LOG_WARN << "Invalid or unknown IGDuplexPreset";
    return false;
}

bool SettingsRules::_magTrackRule(tavsettings_key_e key, MagEncoding jis, MagEncoding iso)
{
    if (!_isActive(kMagTracks))
        return true;
    // A JIS encoder gets JIS2 on track 1 and NONE on tracks 2 and 3; any other encoder gets ISO1,
    // ISO2 and ISO3.
    return _SetValue(key, AllSettings::toString(_hasJisMagEnc ? jis : iso));
}

bool SettingsRules::_GMagT1EncodingHandler()
{
    return _magTrackRule(TAVSETTINGS_KEY_GMagT1Encoding, MagEncoding_JIS2, MagEncoding_ISO1);
}

bool SettingsRules::_GMagT2EncodingHandler()
{
    return _magTrackRule(TAVSETTINGS_KEY_GMagT2Encoding, MagEncoding_NONE, MagEncoding_ISO2);
}

bool SettingsRules::_GMagT3EncodingHandler()
{
    return _magTrackRule(TAVSETTINGS_KEY_GMagT3Encoding, MagEncoding_NONE, MagEncoding_ISO3);
}

bool SettingsRules::_IPipeDefinitionHandler()
{
    const Setting* record = _ReadValue(TAVSETTINGS_KEY_GPipeDetection);
    // An unreadable GPipeDetection is the only case that fails this rule.
    if (record == nullptr) {
        TAV_LOG_WARN << "Invalid or unknown GPipeDetection";
        return false;
    }
    GPipeDetection detection{};
    // A value that does not parse, or any mode other than DEFAULT, leaves IPipeDefinition as it
    // is.
    if (parseValue(*record, &detection) && detection == GPipeDetection_DEFAULT)
        return _SetValue(TAVSETTINGS_KEY_IPipeDefinition, "||");
    return true;
}

} // namespace tavrel
