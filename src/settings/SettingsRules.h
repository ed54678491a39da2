// The settings rules: one run keeps the settings of a handler consistent with
// the printer (card flipper, magnetic encoder, rewritable mode, detected
// ribbon) and with themselves (panels and duplex presets of the ribbon, UV
// premium, pipe definition). A run is one object: built on a handler with a
// level, Apply once, destroyed. Every change goes through the handler's
// WriteSetting and is listed in the handler's keys updated by rules.
#pragma once

#include "src/ribbons/Ribbon.h"
#include "src/settings/SettingValues.h"
#include "src/settings/SettingsHandler.h"
#include "tavrel/tavrel_settings.h"

#include <list>
#include <string>

namespace tavrel {

class Setting;

class SettingsRules {
public:
    SettingsRules(SettingsHandler& handler, int level);
    /// The level from the handler's settings: the printer facts always, the
    /// ribbon detection with "UIRibbonMode" on, the magnetic tracks with
    /// "UIMagTrackSettingMode" on, and with `automatic` the duplex presets
    /// (and the panels when the ribbon is detected).
    SettingsRules(SettingsHandler& handler, bool automatic);
    SettingsRules(const SettingsRules&) = delete;
    SettingsRules& operator=(const SettingsRules&) = delete;
    virtual ~SettingsRules();

    /// Runs every rule once; true when the handler's list of updated keys is
    /// not empty afterwards.
    bool Apply();

    /// The level bits as they stand.
    int level() const { return _level; }

    /// The keys whose connectors include DRV, DRVP or DEV, in key order: the
    /// list of updated keys after a run that lowered "UpdatedByDrv".
    static const std::list<tavsettings_key_e>& _getDrvSettings();

private:
    using Rule = bool (SettingsRules::*)();

    void _activateRules(int bits) { _level |= bits; }
    void _disableRules(int bits) { _level &= ~bits; }
    bool _isActive(int bits) const { return (_level & bits) == bits; }

    bool _IsNotAvailable(tavsettings_key_e key) const;
    Setting* _ReadValue(tavsettings_key_e key) const;
    /// Writes `text` unless the value already is `text`; a refused write to a
    /// key the handler does not offer counts as done.
    bool _SetValue(tavsettings_key_e key, const std::string& text);

    void _checkUpdatedByDrv();
    void _fetchPrinterInfo();
    void _fetchPrinterRibbon();

    bool _GPrintingModeHandler();
    bool _GRibbonTypeHandler();
    bool _DuplexHandler();
    bool _GDuplexTypeHandler();
    bool _IGDuplexPresetHandler();
    bool _GShortPanelManagementHandler();
    bool _FBlackManagementHandler();
    bool _BBlackManagementHandler();
    bool _FOverlayManagementHandler();
    bool _BOverlayManagementHandler();
    bool _FOverlaySecondManagementHandler();
    bool _BOverlaySecondManagementHandler();
    bool _FUvManagementHandler();
    bool _BUvManagementHandler();
    bool _GUvPremiumHandler();
    bool _GMagT1EncodingHandler();
    bool _GMagT2EncodingHandler();
    bool _GMagT3EncodingHandler();
    bool _IPipeDefinitionHandler();

    /// One panel key: its "off" text when the ribbon lacks the panel, its
    /// "on" text when it has it and the panel rules are active.
    template <SettingValueEnum E>
    bool _panelRule(tavsettings_key_e key, ribbon::Attribute panel, E on, E off);
    /// One track encoding from the encoder kind.
    bool _magTrackRule(tavsettings_key_e key, MagEncoding jis, MagEncoding iso);

    SettingsHandler& _handler;
    std::list<tavsettings_key_e>& _keysUpdated;
    bool _hasFlip = false;
    bool _hasJisMagEnc = false;
    bool _rw2in1Mode = false;
    Ribbon::Type _detectedRibbonType = Ribbon::UNKNOWN;
    bool _ribbonKnown = false; // the handler holds "GRibbonType", or the run set it
    Ribbon _ribbon;            // the ribbon the panel and preset rules work with
    bool _updatedByDrv = false;
    int _level;
};

} // namespace tavrel
