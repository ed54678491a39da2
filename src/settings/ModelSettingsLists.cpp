// The entries of the 28 per-model settings tables, one row per construction,
// in the order in which each list builds them. A list that takes the entries
// of an earlier list gives only its replaced (changed) and new (added) rows and
// the keys it leaves out. Keys 163, 165 and 166 are in no list.
#include "src/settings/ModelSettings.h"

namespace tavrel::modelsettings {

namespace {

// Pastes the short name onto the enumerator prefix, so KEY(Duplex) names TAVSETTINGS_KEY_Duplex.
// The row macros below and the kWithout arrays all use it.
#define KEY(name) TAVSETTINGS_KEY_##name
// Each macro spells an EntryRow aggregate in field order: key, kind, text, allowed, number, low,
// high. COPY leaves every field after the kind empty or zero, so the entry is the master entry as
// it stands.
#define COPY(name) {KEY(name), EntryKind::Copied, nullptr, {}, 0, 0, 0}
// The allowed texts are passed through __VA_ARGS__ because the preprocessor splits macro arguments
// at commas even inside braces. LIST(BPageRotate180, "OFF", {"ON", "OFF"}) therefore rejoins
// {"ON", "OFF"} into one initialiser for allowed. The order of the allowed texts is kept as
// written.
#define LIST(name, defaultText, ...) {KEY(name), EntryKind::Enumerated, defaultText, __VA_ARGS__, 0, 0, 0}
// RANGE(BUvBrightness, 10, 1, 20) gives default 10 with bounds 1 and 20. A row such as
// RANGE(UIRibbonMode, 0, 0, 0) in list 5 leaves a single value, where lists 3 and 15 allow 0 to 1.
#define RANGE(name, defaultNumber, low, high) {KEY(name), EntryKind::Range, nullptr, {}, defaultNumber, low, high}
// Sets only the default number; text, allowed texts and bounds stay empty or zero, so the master's
// allowed values apply. NUMBER(FGammaFactor, 10) in list 9 is an example.
#define NUMBER(name, defaultNumber) {KEY(name), EntryKind::Number, nullptr, {}, defaultNumber, 0, 0}
// Stores the default text in the text field with no allowed texts, as in TEXT(IBUvCustom,
// "uvCustom") in list 12.
#define TEXT(name, defaultText) {KEY(name), EntryKind::Text, defaultText, {}, 0, 0, 0}
// Carries only the key; per EntryKind::Image, the default is the key's built-in overlay image.
// Lists 0, 13, 18, 22 and 25 build the three overlay content keys this way. Lists 2, 3, 7, 15, 16
// and 21 copy the master entries for those keys instead.
#define IMAGE(name) {KEY(name), EntryKind::Image, nullptr, {}, 0, 0, 0}

// Table 0: model 31.
constexpr EntryRow kList0[] = {
    COPY(BColorBrightness),
    COPY(BColorContrast),
    COPY(BMonochromeContrast),
    COPY(BOverlayContrast),
    COPY(FColorBrightness),
    COPY(FColorContrast),
    COPY(FMonochromeContrast),
    COPY(FOverlayContrast),
    COPY(IBBlackCustom),
    COPY(IBBlackLevelValue),
    COPY(IBDarkLevelValue),
    COPY(IBOverlayCustom),
    COPY(IBOverlayDefaultContent),
    COPY(IBTextRegion),
    COPY(IBThresholdValue),
    COPY(IFBlackCustom),
    COPY(IFBlackLevelValue),
    COPY(IFDarkLevelValue),
    COPY(IFOverlayCustom),
    COPY(IFOverlayDefaultContent),
    COPY(IFTextRegion),
    COPY(IFThresholdValue),
    COPY(IGBlackSub),
    COPY(IGDuplexPreset),
    COPY(IGIQLABC),
    COPY(IGIQLABM),
    COPY(IGIQLABY),
    COPY(IGIQLACC),
    COPY(IGIQLACM),
    COPY(IGIQLACY),
    COPY(IGMonochromeSpeed),
    COPY(IGDisableAutoEject),
    COPY(IGTextRectErr),
    COPY(IPipeDefinition),
    COPY(IShortPanelShift),
    COPY(RawData),
    COPY(Track1Data),
    COPY(Track2Data),
    COPY(Track3Data),
    COPY(UIMagTrackSettingMode),
    COPY(UIRibbonMode),
    COPY(passthrough),
    LIST(BBlackManagement, "ALLBLACKPOINT", {"NOBLACKPOINT", "ALLBLACKPOINT", "TEXTINBLACK", "BMPBLACK"}),
    LIST(BHalftoning, "THRESHOLD", {"THRESHOLD", "FLOYD", "DITHERING", "CLUSTERED_DITHERING"}),
    LIST(BOverlayManagement, "FULLVARNISH", {"NOVARNISH", "FULLVARNISH", "BMPVARNISH"}),
    LIST(BPageRotate180, "OFF", {"ON", "OFF"}),
    LIST(Duplex, "NONE", {"NONE", "HORIZONTAL"}),
    LIST(FBlackManagement, "ALLBLACKPOINT", {"NOBLACKPOINT", "ALLBLACKPOINT", "TEXTINBLACK", "BMPBLACK"}),
    LIST(FHalftoning, "THRESHOLD", {"THRESHOLD", "FLOYD", "DITHERING", "CLUSTERED_DITHERING"}),
    LIST(FOverlayManagement, "FULLVARNISH", {"NOVARNISH", "FULLVARNISH", "BMPVARNISH"}),
    LIST(FPageRotate180, "OFF", {"ON", "OFF"}),
    LIST(GDuplexType, "DUPLEX_CC", {"DUPLEX_CC", "DUPLEX_CM", "DUPLEX_MC", "DUPLEX_MM"}),
    LIST(GHighQualityMode, "ON", {"ON", "OFF"}),
    LIST(GInputTray, "PRINTER", {"PRINTER", "AUTO", "MANUAL", "BEZEL"}),
    LIST(GMagCoercivity, "HICO", {"OFF", "LOCO", "HICO"}),
    LIST(GMagT1Encoding, "NONE", {"ISO1", "ISO2", "ISO3", "SIPASS", "C2", "JIS2", "C4", "NONE"}),
    LIST(GMagT2Encoding, "NONE", {"ISO1", "ISO2", "ISO3", "SIPASS", "C2", "JIS2", "C4", "NONE"}),
    LIST(GMagT3Encoding, "NONE", {"ISO1", "ISO2", "ISO3", "SIPASS", "C2", "JIS2", "C4", "NONE"}),
    LIST(GOutputTray, "PRINTER", {"PRINTER", "REJECT", "MANUAL", "BEZEL"}),
    LIST(GPipeDetection, "OFF", {"OFF", "DEFAULT", "CUSTOM"}),
    LIST(GRejectBox, "PRINTER", {"PRINTER", "REJECT", "MANUAL", "BEZEL"}),
    LIST(GRibbonType, "RC_YMCKO", {
        "RC_YMCKO", "RC_YMCKOS", "RC_YMCKOK", "RC_YMCKOKOS", "RM_KO", "RM_KBLACK", "RM_KWHITE", "RM_KRED", "RM_KGREEN",
        "RM_KBLUE", "RM_KSCRATCH", "RM_KMETALSILVER", "RM_KMETALGOLD", "RM_KSIGNATURE", "RM_KWAX", "RM_KPREMIUM",
        "RM_HOLO", "RM_SO"
    }),
    LIST(GShortPanelManagement, "OFF", {"AUTO", "CUSTOM", "OFF"}),
    LIST(GSmoothing, "ADVSMOOTH", {"STDSMOOTH", "ADVSMOOTH", "NOSMOOTH"}),
    LIST(IGMonoReaderType, "REG", {"REG", "FILE"}),
    LIST(IGSendIQLA, "OFF", {"ON", "OFF"}),
    LIST(IGSendSpoolerSession, "ON", {"ON", "OFF"}),
    LIST(IGStrictPageSetup, "OFF", {"ON", "OFF"}),
    IMAGE(IOverlayCustomContentAfnor),
    IMAGE(IOverlayCustomContentIso),
    IMAGE(IOverlayCustomContentMag),
    LIST(IPostSmoothing, "NOSMOOTH", {"STDSMOOTH", "ADVSMOOTH", "NOSMOOTH"}),
    LIST(ISendBlankPanel, "OFF", {"ON", "OFF"}),
    LIST(Orientation, "PORTRAIT", {"LANDSCAPE_CC90", "PORTRAIT"}),
    LIST(Resolution, "DPI300", {"DPI300", "DPI600300", "DPI1200300"}),
    LIST(PaperSize, "CR80", {"CR80", "ISOCR80"}),
};

// Table 1: models 32 and 33; list 0, except:
constexpr EntryRow kList1[] = {
    LIST(GInputTray, "PRINTER", {"PRINTER", "FEEDER", "AUTO", "BEZEL"}), // changed
    LIST(GOutputTray, "PRINTER", {"PRINTER", "HOPPER", "BEZEL", "REJECT"}), // changed
    LIST(GRejectBox, "PRINTER", {"PRINTER", "DEFAULTREJECT", "BEZEL", "REJECT"}), // changed
};

// Table 2: model 34; list 0, except:
constexpr EntryRow kList2[] = {
    LIST(GFeederCfg, "PRINTER", {"PRINTER", "AUTO", "FEEDERA", "FEEDERB", "FEEDERC", "FEEDERD"}), // added
    LIST(GFeederPos, "PRINTER", {"PRINTER", "FEEDERA", "FEEDERB", "FEEDERC", "FEEDERD", "MIDDLE", "OFF"}), // added
    LIST(GInputTray, "PRINTER", {"PRINTER", "FEEDER", "AUTO", "BEZEL"}), // changed
    LIST(GOutputTray, "PRINTER", {"PRINTER", "BEZEL", "REJECT"}), // changed
    LIST(GRejectBox, "PRINTER", {"PRINTER", "BEZEL", "REJECT"}), // changed
    COPY(IOverlayCustomContentAfnor), // changed
    COPY(IOverlayCustomContentIso), // changed
    COPY(IOverlayCustomContentMag), // changed
};

// Table 3: models 1 and 2.
constexpr EntryRow kList3[] = {
    COPY(BColorBrightness),
    COPY(BColorContrast),
    COPY(BMonochromeContrast),
    COPY(BOverlayContrast),
    COPY(FColorBrightness),
    COPY(FColorContrast),
    COPY(FMonochromeContrast),
    COPY(FOverlayContrast),
    COPY(IBBlackCustom),
    COPY(IBBlackLevelValue),
    COPY(IBDarkLevelValue),
    COPY(IBOverlayCustom),
    COPY(IBOverlayDefaultContent),
    COPY(IBTextRegion),
    COPY(IBThresholdValue),
    COPY(IFBlackCustom),
    COPY(IFBlackLevelValue),
    COPY(IFDarkLevelValue),
    COPY(IFOverlayCustom),
    COPY(IFOverlayDefaultContent),
    COPY(IFTextRegion),
    COPY(IFThresholdValue),
    COPY(IGBlackSub),
    COPY(IGDuplexPreset),
    COPY(IGIQLABC),
    COPY(IGIQLABM),
    COPY(IGIQLABY),
    COPY(IGIQLACC),
    COPY(IGIQLACM),
    COPY(IGIQLACY),
    COPY(IGMonochromeSpeed),
    COPY(IGDisableAutoEject),
    COPY(IGTextRectErr),
    COPY(IOverlayCustomContentAfnor),
    COPY(IOverlayCustomContentIso),
    COPY(IOverlayCustomContentMag),
    COPY(IPipeDefinition),
    COPY(IShortPanelShift),
    COPY(RawData),
    COPY(Track1Data),
    COPY(Track2Data),
    COPY(Track3Data),
    COPY(passthrough),
    LIST(BBlackManagement, "ALLBLACKPOINT", {"NOBLACKPOINT", "ALLBLACKPOINT", "TEXTINBLACK", "BMPBLACK"}),
    LIST(BHalftoning, "THRESHOLD", {"THRESHOLD", "FLOYD", "DITHERING", "CLUSTERED_DITHERING"}),
    LIST(BOverlayManagement, "FULLVARNISH", {"NOVARNISH", "FULLVARNISH", "BMPVARNISH"}),
    LIST(BPageRotate180, "OFF", {"ON", "OFF"}),
    LIST(Duplex, "NONE", {"NONE", "HORIZONTAL"}),
    LIST(FBlackManagement, "ALLBLACKPOINT", {"NOBLACKPOINT", "ALLBLACKPOINT", "TEXTINBLACK", "BMPBLACK"}),
    LIST(FHalftoning, "THRESHOLD", {"THRESHOLD", "FLOYD", "DITHERING", "CLUSTERED_DITHERING"}),
    LIST(FOverlayManagement, "FULLVARNISH", {"NOVARNISH", "FULLVARNISH", "BMPVARNISH"}),
    LIST(FPageRotate180, "OFF", {"ON", "OFF"}),
    LIST(GDuplexType, "DUPLEX_MM", {"DUPLEX_CC", "DUPLEX_CM", "DUPLEX_MC", "DUPLEX_MM"}),
    LIST(GHighQualityMode, "ON", {"ON", "OFF"}),
    LIST(GInputTray, "PRINTER", {"PRINTER", "FEEDER", "AUTO", "BEZEL"}),
    LIST(GMagCoercivity, "HICO", {"OFF", "LOCO", "HICO"}),
    LIST(GMagT1Encoding, "NONE", {"ISO1", "ISO2", "ISO3", "SIPASS", "C2", "JIS2", "C4", "NONE"}),
    LIST(GMagT2Encoding, "NONE", {"ISO1", "ISO2", "ISO3", "SIPASS", "C2", "JIS2", "C4", "NONE"}),
    LIST(GMagT3Encoding, "NONE", {"ISO1", "ISO2", "ISO3", "SIPASS", "C2", "JIS2", "C4", "NONE"}),
    LIST(GOutputTray, "PRINTER", {"PRINTER", "HOPPER", "REAR", "BEZEL"}),
    LIST(GPipeDetection, "OFF", {"OFF", "DEFAULT", "CUSTOM"}),
    LIST(GRejectBox, "PRINTER", {"PRINTER", "DEFAULTREJECT", "HOPPER"}),
    LIST(GRibbonType, "RM_KBLACK", {
        "RC_YMCKO", "RC_YMCKOS", "RC_YMCKOK", "RC_YMCKOKOS", "RM_KO", "RM_KBLACK", "RM_KWHITE", "RM_KRED", "RM_KGREEN",
        "RM_KBLUE", "RM_KSCRATCH", "RM_KMETALSILVER", "RM_KMETALGOLD", "RM_KSIGNATURE", "RM_KWAX", "RM_KPREMIUM",
        "RM_HOLO"
    }),
    LIST(GShortPanelManagement, "OFF", {"AUTO", "CUSTOM", "OFF"}),
    LIST(GSmoothing, "ADVSMOOTH", {"STDSMOOTH", "ADVSMOOTH", "NOSMOOTH"}),
    LIST(IGMonoReaderType, "REG", {"REG", "FILE"}),
    LIST(IGSendIQLA, "OFF", {"ON", "OFF"}),
    LIST(IGSendSpoolerSession, "ON", {"ON", "OFF"}),
    LIST(IGStrictPageSetup, "OFF", {"ON", "OFF"}),
    LIST(IPostSmoothing, "NOSMOOTH", {"STDSMOOTH", "ADVSMOOTH", "NOSMOOTH"}),
    LIST(ISendBlankPanel, "OFF", {"ON", "OFF"}),
    LIST(Orientation, "PORTRAIT", {"LANDSCAPE_CC90", "PORTRAIT"}),
    LIST(Resolution, "DPI300", {"DPI300", "DPI600300", "DPI1200300"}),
    RANGE(UIMagTrackSettingMode, 1, 0, 1),
    RANGE(UIRibbonMode, 1, 0, 1),
    LIST(PaperSize, "CR80", {"CR80", "ISOCR80"}),
};

// Table 4: models 3 and 4; list 3, except:
constexpr EntryRow kList4[] = {
    LIST(GDuplexType, "DUPLEX_CC", {"DUPLEX_CC", "DUPLEX_CM", "DUPLEX_MC", "DUPLEX_MM"}), // changed
    LIST(GOutputTray, "PRINTER", {"PRINTER", "HOPPER", "REAR", "BEZEL", "REJECT"}), // changed
    LIST(GRejectBox, "PRINTER", {"PRINTER", "DEFAULTREJECT", "HOPPER", "REJECT"}), // changed
    LIST(GRibbonType, "RC_YMCKO", {
        "RC_YMCKO", "RC_YMCKOS", "RC_YMCKOK", "RC_YMCKOKOS", "RM_KO", "RM_KBLACK", "RM_KWHITE", "RM_KRED", "RM_KGREEN",
        "RM_KBLUE", "RM_KSCRATCH", "RM_KMETALSILVER", "RM_KMETALGOLD", "RM_KSIGNATURE", "RM_KWAX", "RM_KPREMIUM",
        "RM_HOLO"
    }), // changed
};

// Table 5: model 6; list 4, except:
constexpr EntryRow kList5[] = {
    LIST(GFeederCfg, "AUTO", {"AUTO", "ALTERNATE", "FEEDER1", "FEEDER2", "FEEDER3", "FEEDER4", "NONE"}), // added
    LIST(GHighQualityMode, "OFF", {"OFF"}), // changed
    LIST(GOutputTray, "PRINTER", {"PRINTER", "REAR", "BEZEL", "REJECT"}), // changed
    LIST(GRejectBox, "PRINTER", {"PRINTER", "DEFAULTREJECT", "BEZEL", "REJECT"}), // changed
    LIST(GRibbonType, "RC_YMCKO", {
        "RC_YMCKO", "RC_YMCKOS", "RC_YMCKOS13", "RC_YMCKOK", "RM_KO", "RM_KBLACK", "RM_KWHITE", "RM_KRED", "RM_KGREEN",
        "RM_KBLUE", "RM_KSCRATCH", "RM_KMETALSILVER", "RM_KMETALGOLD", "RM_KSIGNATURE", "RM_KWAX", "RM_HOLO"
    }), // changed
    LIST(GSmoothing, "STDSMOOTH", {"STDSMOOTH", "NOSMOOTH"}), // changed
    LIST(IPostSmoothing, "NOSMOOTH", {"STDSMOOTH", "NOSMOOTH"}), // changed
    LIST(Resolution, "DPI300", {"DPI300"}), // changed
    RANGE(UIMagTrackSettingMode, 0, 0, 0), // changed
    RANGE(UIRibbonMode, 0, 0, 0), // changed
};
// List 5 starts from list 4, which is itself list 3 with four rows replaced. Model 6 therefore
// gets list 3's entries with both lists' replacements, GFeederCfg appended as the only new row,
// and these seven IQLA keys dropped.
constexpr tavsettings_key_e kWithout5[] = {
    KEY(IGIQLABC), KEY(IGIQLABM), KEY(IGIQLABY), KEY(IGIQLACC), KEY(IGIQLACM), KEY(IGIQLACY), KEY(IGSendIQLA),
};

// Table 6: model 5; list 5, except:
constexpr EntryRow kList6[] = {
    LIST(GOutputTray, "PRINTER", {"PRINTER", "REAR", "BEZEL"}), // changed
    LIST(GRejectBox, "PRINTER", {"PRINTER", "DEFAULTREJECT", "BEZEL"}), // changed
};
// List 6 is list 5 with its two tray rows replaced and GFeederCfg, the only row list 5 added, left
// out again. The seven IQLA keys stay dropped because list 5, the base, no longer has them.
constexpr tavsettings_key_e kWithout6[] = {
    KEY(GFeederCfg),
};

// Table 7: model 30.
constexpr EntryRow kList7[] = {
    COPY(BColorBrightness),
    COPY(BColorContrast),
    COPY(BMonochromeContrast),
    COPY(BOverlayContrast),
    COPY(FColorBrightness),
    COPY(FColorContrast),
    COPY(FMonochromeContrast),
    COPY(FOverlayContrast),
    COPY(IBBlackCustom),
    COPY(IBBlackLevelValue),
    COPY(IBDarkLevelValue),
    COPY(IBOverlayCustom),
    COPY(IBOverlayDefaultContent),
    COPY(IBTextRegion),
    COPY(IBThresholdValue),
    COPY(IFBlackCustom),
    COPY(IFBlackLevelValue),
    COPY(IFDarkLevelValue),
    COPY(IFOverlayCustom),
    COPY(IFOverlayDefaultContent),
    COPY(IFTextRegion),
    COPY(IFThresholdValue),
    COPY(IGBlackSub),
    COPY(IGDuplexPreset),
    COPY(IGIQLABC),
    COPY(IGIQLABM),
    COPY(IGIQLABY),
    COPY(IGIQLACC),
    COPY(IGIQLACM),
    COPY(IGIQLACY),
    COPY(IGMonochromeSpeed),
    COPY(IGDisableAutoEject),
    COPY(IGTextRectErr),
    COPY(IOverlayCustomContentAfnor),
    COPY(IOverlayCustomContentIso),
    COPY(IOverlayCustomContentMag),
    COPY(IPipeDefinition),
    COPY(IShortPanelShift),
    COPY(RawData),
    COPY(Track1Data),
    COPY(Track2Data),
    COPY(Track3Data),
    COPY(passthrough),
    LIST(BBlackManagement, "ALLBLACKPOINT", {"NOBLACKPOINT", "ALLBLACKPOINT", "TEXTINBLACK", "BMPBLACK"}),
    LIST(BHalftoning, "THRESHOLD", {"THRESHOLD", "FLOYD", "DITHERING", "CLUSTERED_DITHERING"}),
    LIST(BOverlayManagement, "FULLVARNISH", {"NOVARNISH", "FULLVARNISH", "BMPVARNISH"}),
    LIST(BPageRotate180, "OFF", {"ON", "OFF"}),
    LIST(Duplex, "NONE", {"NONE", "HORIZONTAL"}),
    LIST(FBlackManagement, "ALLBLACKPOINT", {"NOBLACKPOINT", "ALLBLACKPOINT", "TEXTINBLACK", "BMPBLACK"}),
    LIST(FHalftoning, "THRESHOLD", {"THRESHOLD", "FLOYD", "DITHERING", "CLUSTERED_DITHERING"}),
    LIST(FOverlayManagement, "FULLVARNISH", {"NOVARNISH", "FULLVARNISH", "BMPVARNISH"}),
    LIST(FPageRotate180, "OFF", {"ON", "OFF"}),
    LIST(GCardPreloading, "OFF", {"OFF", "ON"}),
    LIST(GDuplexType, "DUPLEX_CC", {"DUPLEX_CC", "DUPLEX_CM", "DUPLEX_MC", "DUPLEX_MM"}),
    LIST(GHighQualityMode, "ON", {"ON", "OFF"}),
    LIST(GInputTray, "PRINTER", {"PRINTER", "FEEDER", "AUTO", "MANUAL"}),
    LIST(GMagCoercivity, "HICO", {"OFF", "LOCO", "HICO"}),
    LIST(GMagT1Encoding, "NONE", {"ISO1", "ISO2", "ISO3", "SIPASS", "C2", "JIS2", "C4", "NONE"}),
    LIST(GMagT2Encoding, "NONE", {"ISO1", "ISO2", "ISO3", "SIPASS", "C2", "JIS2", "C4", "NONE"}),
    LIST(GMagT3Encoding, "NONE", {"ISO1", "ISO2", "ISO3", "SIPASS", "C2", "JIS2", "C4", "NONE"}),
    LIST(GOutputTray, "PRINTER", {"PRINTER", "HOPPER", "REAR"}),
    LIST(GPipeDetection, "OFF", {"OFF", "DEFAULT", "CUSTOM"}),
    LIST(GRejectBox, "PRINTER", {"PRINTER", "DEFAULTREJECT", "HOPPER"}),
    LIST(GRibbonType, "RC_YMCKO", {
        "RC_YMCKO", "RC_YMCKOS", "RC_YMCKOK", "RC_YMCKOKOS", "RM_KO", "RM_KBLACK", "RM_KWHITE", "RM_KRED", "RM_KGREEN",
        "RM_KBLUE", "RM_KSCRATCH", "RM_KMETALSILVER", "RM_KMETALGOLD", "RM_KSIGNATURE", "RM_KWAX", "RM_KPREMIUM",
        "RM_HOLO"
    }),
    LIST(GShortPanelManagement, "OFF", {"AUTO", "CUSTOM", "OFF"}),
    LIST(GSmoothing, "ADVSMOOTH", {"STDSMOOTH", "ADVSMOOTH", "NOSMOOTH"}),
    LIST(IGMonoReaderType, "REG", {"REG", "FILE"}),
    LIST(IGSendIQLA, "OFF", {"ON", "OFF"}),
    LIST(IGSendSpoolerSession, "ON", {"ON", "OFF"}),
    LIST(IGStrictPageSetup, "OFF", {"ON", "OFF"}),
    LIST(IPostSmoothing, "NOSMOOTH", {"STDSMOOTH", "ADVSMOOTH", "NOSMOOTH"}),
    LIST(ISendBlankPanel, "OFF", {"ON", "OFF"}),
    LIST(Orientation, "PORTRAIT", {"LANDSCAPE_CC90", "PORTRAIT"}),
    LIST(Resolution, "DPI300", {"DPI300", "DPI600300", "DPI1200300"}),
    RANGE(UIMagTrackSettingMode, 1, 0, 1),
    RANGE(UIRibbonMode, 1, 0, 1),
    LIST(PaperSize, "CR80", {"CR80", "ISOCR80"}),
};

// Table 8: model 48; list 7, except:
constexpr EntryRow kList8[] = {
    LIST(GHighQualityMode, "OFF", {"ON", "OFF"}), // changed
    LIST(GRibbonType, "RC_YMCKO", {
        "RC_YMCKO", "RC_YMCKOS", "RC_YMCKOS13", "RC_YMCKOK", "RM_KO", "RM_KBLACK", "RM_KWHITE", "RM_KRED", "RM_KGREEN",
        "RM_KBLUE", "RM_KSCRATCH", "RM_KMETALSILVER", "RM_KMETALGOLD", "RM_KSIGNATURE", "RM_HOLO"
    }), // changed
    LIST(GSmoothing, "STDSMOOTH", {"STDSMOOTH", "ADVSMOOTH", "NOSMOOTH"}), // changed
    LIST(IGSendSpoolerSession, "OFF", {"OFF"}), // changed
    LIST(Resolution, "DPI300", {"DPI300"}), // changed
};
// Table 8 (model 48) keeps list 7's order minus these 23 keys. They cover the tray, magnetic, pipe
// and card-preloading settings, raw and track data, paper size and several front and general image
// keys. Only the front text region is dropped here; IBTextRegion stays from list 7.
constexpr tavsettings_key_e kWithout8[] = {
    KEY(GCardPreloading), KEY(GInputTray), KEY(GMagCoercivity), KEY(GMagT1Encoding), KEY(GMagT2Encoding),
    KEY(GMagT3Encoding), KEY(GOutputTray), KEY(GPipeDetection), KEY(GRejectBox), KEY(IFTextRegion), KEY(IGBlackSub),
    KEY(IGMonoReaderType), KEY(IGMonochromeSpeed), KEY(IGStrictPageSetup), KEY(IGTextRectErr), KEY(RawData),
    KEY(Track1Data), KEY(Track2Data), KEY(Track3Data), KEY(UIMagTrackSettingMode), KEY(UIRibbonMode), KEY(passthrough),
    KEY(PaperSize),
};

// Table 9: model 44.
constexpr EntryRow kList9[] = {
    COPY(IGDisableAutoEject),
    LIST(BBlackManagement, "ALLBLACKPOINT", {"NOBLACKPOINT", "ALLBLACKPOINT"}),
    NUMBER(BColorBrightness, 10),
    NUMBER(BColorContrast, 10),
    LIST(BHalftoning, "THRESHOLD", {"THRESHOLD"}),
    LIST(BPageRotate180, "OFF", {"ON", "OFF"}),
    LIST(BUvManagement, "NOUV", {"NOUV"}),
    LIST(Duplex, "NONE", {"NONE", "HORIZONTAL"}),
    LIST(FBlackManagement, "ALLBLACKPOINT", {"NOBLACKPOINT", "ALLBLACKPOINT"}),
    NUMBER(FColorBrightness, 10),
    NUMBER(FColorContrast, 10),
    LIST(FHalftoning, "THRESHOLD", {"THRESHOLD"}),
    LIST(FPageRotate180, "OFF", {"ON", "OFF"}),
    LIST(FUvManagement, "NOUV", {"NOUV"}),
    LIST(GDuplexType, "DUPLEX_CC", {"DUPLEX_CC", "DUPLEX_CM", "DUPLEX_MC", "DUPLEX_MM"}),
    LIST(GMagT1Encoding, "NONE", {"NONE"}),
    LIST(GMagT2Encoding, "NONE", {"NONE"}),
    LIST(GMagT3Encoding, "NONE", {"NONE"}),
    LIST(GPipeDetection, "OFF", {"OFF"}),
    LIST(GRibbonType, "RC_YMCK_A", {
        "RC_YMCK_A", "RC_YMCKK_A", "RC_YMCKI_A", "RC_YMCKH_A", "RC_YMCFK_A", "RC_YMCKSI_A"
    }),
    LIST(GSmoothing, "ADVSMOOTH", {"ADVSMOOTH"}),
    LIST(Orientation, "LANDSCAPE_CC90", {"LANDSCAPE_CC90", "PORTRAIT"}),
    LIST(Resolution, "DPI600", {"DPI600"}),
    LIST(PaperSize, "KELVORACR80", {"KELVORACR80"}),
    LIST(FGamma, "OFF", {"ON", "OFF"}),
    NUMBER(FGammaFactor, 10),
    LIST(BGamma, "OFF", {"ON", "OFF"}),
    NUMBER(BGammaFactor, 10),
    LIST(FBlackPrinting, "OFF", {"ON", "OFF"}),
    LIST(BBlackPrinting, "OFF", {"ON", "OFF"}),
    LIST(FSilverManagement, "NOSILVER", {"NOSILVER"}),
    LIST(BSilverManagement, "NOSILVER", {"NOSILVER"}),
};

// Table 10: no model; a part of tables 12, 22, 23 and 24.
constexpr EntryRow kList10[] = {
    COPY(BColorBrightness),
    COPY(BColorContrast),
    COPY(BMonochromeContrast),
    COPY(FColorBrightness),
    COPY(FColorContrast),
    COPY(FMonochromeContrast),
    COPY(IBBlackCustom),
    COPY(IBBlackLevelValue),
    COPY(IBDarkLevelValue),
    COPY(IBRegionPrintingMode),
    COPY(IBTextRegion),
    COPY(IBThresholdValue),
    COPY(IFBlackCustom),
    COPY(IFBlackLevelValue),
    COPY(IFDarkLevelValue),
    COPY(IFRegionPrintingMode),
    COPY(IFTextRegion),
    COPY(IFThresholdValue),
    COPY(IGBlackSub),
    COPY(IGDuplexPreset),
    COPY(IGRegionOrientation),
    COPY(IGTextRectErr),
    COPY(RawData),
    COPY(PrinterIsManaged),
    COPY(srvAddress),
    COPY(UIRibbonMode),
    COPY(UpdatedByDrv),
    COPY(UpdatedBySrv),
    LIST(BBlackManagement, "ALLBLACKPOINT", {"NOBLACKPOINT", "ALLBLACKPOINT", "TEXTINBLACK", "BMPBLACK"}),
    LIST(BHalftoning, "THRESHOLD", {"THRESHOLD", "FLOYD", "DITHERING", "CLUSTERED_DITHERING"}),
    LIST(BPageRotate180, "OFF", {"ON", "OFF"}),
    LIST(Duplex, "NONE", {"NONE", "HORIZONTAL"}),
    LIST(FBlackManagement, "ALLBLACKPOINT", {"NOBLACKPOINT", "ALLBLACKPOINT", "TEXTINBLACK", "BMPBLACK"}),
    LIST(FHalftoning, "THRESHOLD", {"THRESHOLD", "FLOYD", "DITHERING", "CLUSTERED_DITHERING"}),
    LIST(FPageRotate180, "OFF", {"ON", "OFF"}),
    LIST(GDuplexType, "DUPLEX_CC", {"DUPLEX_CC", "DUPLEX_CM", "DUPLEX_MC", "DUPLEX_MM"}),
    LIST(GHighQualityMode, "ON", {"ON", "OFF"}),
    LIST(GInputTray, "PRINTER", {"PRINTER", "FEEDER", "AUTO", "MANUAL"}),
    LIST(GOutputTray, "PRINTER", {"PRINTER", "HOPPER", "REAR"}),
    LIST(GRejectBox, "PRINTER", {"PRINTER", "DEFAULTREJECT", "HOPPER"}),
    LIST(GRibbonType, "RC_YMCKO", {
        "RC_YMCKO", "RC_YMCKOS", "RC_YMCKOS13", "RC_YMCKOK", "RC_YMCKOKOS", "RC_YMCKOO", "RM_KO", "RM_KBLACK",
        "RM_KWHITE", "RM_KRED", "RM_KGREEN", "RM_KBLUE", "RM_KSCRATCH", "RM_KMETALSILVER", "RM_KMETALGOLD",
        "RM_KSIGNATURE", "RM_KWAX", "RM_HOLO", "RM_SOKO", "RM_SO"
    }),
    LIST(GSmoothing, "ADVSMOOTH", {"STDSMOOTH", "ADVSMOOTH", "NOSMOOTH"}),
    LIST(IGMonoReaderType, "REG", {"REG", "FILE"}),
    LIST(IGSendSpoolerSession, "ON", {"ON", "OFF"}),
    LIST(IGStrictPageSetup, "OFF", {"ON", "OFF"}),
    LIST(IPostSmoothing, "NOSMOOTH", {"STDSMOOTH", "ADVSMOOTH", "NOSMOOTH"}),
    LIST(ISendBlankPanel, "OFF", {"ON", "OFF"}),
    LIST(Orientation, "PORTRAIT", {"LANDSCAPE_CC90", "PORTRAIT"}),
    LIST(Resolution, "DPI300", {"DPI300", "DPI600300", "DPI1200300"}),
    LIST(PaperSize, "CR80", {"CR80", "ISOCR80"}),
};

// Table 11: no model; a part of tables 12, 22 and 26.
constexpr EntryRow kList11[] = {
    COPY(IPipeDefinition),
    COPY(Track1Data),
    COPY(Track2Data),
    COPY(Track3Data),
    COPY(UIMagTrackSettingMode),
    LIST(GMagCoercivity, "HICO", {"OFF", "LOCO", "HICO"}),
    LIST(GMagT1Encoding, "NONE", {"ISO1", "ISO2", "ISO3", "SIPASS", "C2", "JIS2", "C4", "NONE"}),
    LIST(GMagT2Encoding, "NONE", {"ISO1", "ISO2", "ISO3", "SIPASS", "C2", "JIS2", "C4", "NONE"}),
    LIST(GMagT3Encoding, "NONE", {"ISO1", "ISO2", "ISO3", "SIPASS", "C2", "JIS2", "C4", "NONE"}),
    LIST(GPipeDetection, "OFF", {"OFF", "DEFAULT", "CUSTOM"}),
};

// Table 12: models 45, 46 and 47; tables 10 and 11 with list 12 on top.
constexpr EntryRow kList12[] = {
    COPY(IBColorProfile),
    COPY(IBColorProfileCustom),
    COPY(IBColorProfileContent),
    COPY(IBColorProfileMode),
    COPY(IBImageDensity),
    COPY(IBIqla),
    COPY(IBHeatLevel),
    COPY(IBUvContent),
    COPY(IFColorProfile),
    COPY(IFColorProfileCustom),
    COPY(IFColorProfileContent),
    COPY(IFColorProfileMode),
    COPY(IFImageDensity),
    COPY(IFIqla),
    COPY(IFHeatLevel),
    COPY(IFUvContent),
    COPY(IGIQLABC),
    COPY(IGIQLABM),
    COPY(IGIQLABY),
    COPY(IGIQLACC),
    COPY(IGIQLACM),
    COPY(IGIQLACY),
    COPY(IGDisableAutoEject),
    COPY(GColorProfileMode),
    COPY(GColorProfile),
    COPY(GColorProfileRendering),
    COPY(IGColorProfileCustom),
    COPY(IGColorProfileContent),
    COPY(UIColorProfileName),
    COPY(UIBColorProfileName),
    COPY(UIFColorProfileName),
    LIST(BDualDeposite, "OFF", {"ON", "OFF"}),
    RANGE(BUvBrightness, 10, 1, 20),
    RANGE(BUvContrast, 10, 1, 20),
    LIST(BUvManagement, "NOUV", {"NOUV", "BMPUV"}),
    LIST(FDualDeposite, "OFF", {"ON", "OFF"}),
    RANGE(FUvBrightness, 10, 1, 20),
    RANGE(FUvContrast, 10, 1, 20),
    LIST(FUvManagement, "NOUV", {"NOUV", "BMPUV"}),
    LIST(GDigitalScrambling, "OFF", {"ON", "OFF"}),
    LIST(GInputTray, "PRINTER", {"PRINTER", "FEEDER", "MANUAL", "AUTO"}),
    LIST(GOutputTray, "PRINTER", {"PRINTER", "HOPPER", "REAR", "MANUAL"}),
    LIST(GRejectBox, "PRINTER", {"PRINTER", "DEFAULTREJECT", "HOPPER", "MANUAL"}),
    LIST(GRibbonType, "RC_YMCK", {"RC_YMCK", "RC_YMCKK", "RC_YMCKI", "RC_YMCKKI", "RC_YMCFK", "RM_KBLACK_R"}),
    LIST(GUvPremium, "ON", {"ON", "OFF"}),
    TEXT(IBNoTransferAreas, "NONE"),
    LIST(IBSendIQLA, "OFF", {"ON", "OFF"}),
    TEXT(IBUvCustom, "uvCustom"),
    TEXT(IFNoTransferAreas, "NONE"),
    LIST(IFSendIQLA, "OFF", {"ON", "OFF"}),
    TEXT(IFUvCustom, "uvCustom"),
    LIST(IGSendIQLA, "OFF", {"ON", "OFF"}),
    LIST(Resolution, "DPI600", {"DPI600"}),
};

// Table 13: models 20, 21 and 22.
constexpr EntryRow kList13[] = {
    COPY(FColorBrightness),
    COPY(FColorContrast),
    COPY(FMonochromeContrast),
    COPY(FOverlayContrast),
    COPY(IFBlackCustom),
    COPY(IFBlackLevelValue),
    COPY(IFDarkLevelValue),
    COPY(IFOverlayCustom),
    COPY(IFOverlayDefaultContent),
    COPY(IFTextRegion),
    COPY(IFThresholdValue),
    COPY(IGBlackSub),
    COPY(IGDuplexPreset),
    COPY(IGIQLABC),
    COPY(IGIQLABM),
    COPY(IGIQLABY),
    COPY(IGIQLACC),
    COPY(IGIQLACM),
    COPY(IGIQLACY),
    COPY(IGMonochromeSpeed),
    COPY(IGDisableAutoEject),
    COPY(IGTextRectErr),
    COPY(IShortPanelShift),
    COPY(RawData),
    COPY(PrinterIsManaged),
    COPY(srvAddress),
    COPY(UpdatedByDrv),
    COPY(UpdatedBySrv),
    COPY(passthrough),
    LIST(Duplex, "NONE", {"NONE"}),
    LIST(FBlackManagement, "ALLBLACKPOINT", {"NOBLACKPOINT", "ALLBLACKPOINT", "TEXTINBLACK", "BMPBLACK"}),
    LIST(FHalftoning, "THRESHOLD", {"THRESHOLD", "FLOYD", "DITHERING", "CLUSTERED_DITHERING"}),
    LIST(FOverlayManagement, "FULLVARNISH", {"NOVARNISH", "FULLVARNISH", "BMPVARNISH"}),
    LIST(FPageRotate180, "OFF", {"ON", "OFF"}),
    LIST(GDigitalScrambling, "OFF", {"ON", "OFF"}),
    LIST(GDuplexType, "DUPLEX_MM", {"DUPLEX_CC", "DUPLEX_CM", "DUPLEX_MC", "DUPLEX_MM"}),
    LIST(GInputTray, "FEEDER", {"FEEDER"}),
    LIST(GOutputTray, "HOPPER", {"HOPPER"}),
    LIST(GRibbonType, "RC_YMCKO", {"RC_YMCKO", "RC_YMCKOS", "RC_YMCKOS13", "RM_KBLACK", "RM_KWAX"}),
    LIST(GShortPanelManagement, "OFF", {"AUTO", "CUSTOM", "OFF"}),
    LIST(GSmoothing, "STDSMOOTH", {"STDSMOOTH", "NOSMOOTH"}),
    LIST(IGMonoReaderType, "REG", {"REG", "FILE"}),
    LIST(IGSendIQLA, "OFF", {"ON", "OFF"}),
    LIST(IGSendSpoolerSession, "ON", {"ON", "OFF"}),
    LIST(IGStrictPageSetup, "OFF", {"ON", "OFF"}),
    IMAGE(IOverlayCustomContentAfnor),
    IMAGE(IOverlayCustomContentIso),
    IMAGE(IOverlayCustomContentMag),
    LIST(IPostSmoothing, "NOSMOOTH", {"STDSMOOTH", "NOSMOOTH"}),
    LIST(ISendBlankPanel, "OFF", {"ON", "OFF"}),
    LIST(Orientation, "PORTRAIT", {"LANDSCAPE_CC90", "PORTRAIT"}),
    LIST(Resolution, "DPI300260", {"DPI300260"}),
    RANGE(UIRibbonMode, 1, 0, 1),
    LIST(PaperSize, "CR80", {"CR80", "ISOCR80"}),
};

// Table 14: models 26 to 29; list 13, except:
constexpr EntryRow kList14[] = {
    LIST(GRibbonType, "RC_YMCKO", {"RC_YMCKO", "RM_KBLACK", "RM_KWAX"}), // changed
    RANGE(IFBlackLevelValue, 254, 1, 255), // changed
    LIST(IFColorProfile, "STDPROFILE", {"STDPROFILE"}), // added
    COPY(IFColorProfileCustom), // added
    COPY(IFColorProfileContent), // added
    COPY(IFColorProfileMode), // added
    COPY(IFIqla), // added
    COPY(IFRegionPrintingMode), // added
    LIST(IFSendIQLA, "OFF", {"ON", "OFF"}), // added
    COPY(IGRegionOrientation), // added
    COPY(GColorProfileMode), // added
    COPY(GColorProfile), // added
    COPY(GColorProfileRendering), // added
    COPY(IGColorProfileCustom), // added
    COPY(IGColorProfileContent), // added
    COPY(UIColorProfileName), // added
    COPY(UIFColorProfileName), // added
};

// Table 15: models 7 and 11 to 14.
constexpr EntryRow kList15[] = {
    COPY(BColorBrightness),
    COPY(BColorContrast),
    COPY(BMonochromeContrast),
    COPY(BOverlayContrast),
    COPY(FColorBrightness),
    COPY(FColorContrast),
    COPY(FMonochromeContrast),
    COPY(FOverlayContrast),
    COPY(IBBlackCustom),
    COPY(IBBlackLevelValue),
    COPY(IBDarkLevelValue),
    COPY(IBOverlayCustom),
    COPY(IBOverlayDefaultContent),
    COPY(IBTextRegion),
    COPY(IBThresholdValue),
    COPY(IFBlackCustom),
    COPY(IFBlackLevelValue),
    COPY(IFDarkLevelValue),
    COPY(IFOverlayCustom),
    COPY(IFOverlayDefaultContent),
    COPY(IFTextRegion),
    COPY(IFThresholdValue),
    COPY(IGBlackSub),
    COPY(IGDuplexPreset),
    COPY(IGIQLABC),
    COPY(IGIQLABM),
    COPY(IGIQLABY),
    COPY(IGIQLACC),
    COPY(IGIQLACM),
    COPY(IGIQLACY),
    COPY(IGMonochromeSpeed),
    COPY(IGDisableAutoEject),
    COPY(IGTextRectErr),
    COPY(IOverlayCustomContentAfnor),
    COPY(IOverlayCustomContentIso),
    COPY(IOverlayCustomContentMag),
    COPY(IPipeDefinition),
    COPY(IShortPanelShift),
    COPY(RawData),
    COPY(Track1Data),
    COPY(Track2Data),
    COPY(Track3Data),
    COPY(passthrough),
    LIST(BBlackManagement, "ALLBLACKPOINT", {"NOBLACKPOINT", "ALLBLACKPOINT", "TEXTINBLACK", "BMPBLACK"}),
    LIST(BHalftoning, "THRESHOLD", {"THRESHOLD", "FLOYD", "DITHERING", "CLUSTERED_DITHERING"}),
    LIST(BOverlayManagement, "FULLVARNISH", {"NOVARNISH", "FULLVARNISH", "BMPVARNISH"}),
    LIST(BPageRotate180, "OFF", {"ON", "OFF"}),
    LIST(Duplex, "NONE", {"NONE", "HORIZONTAL"}),
    LIST(FBlackManagement, "ALLBLACKPOINT", {"NOBLACKPOINT", "ALLBLACKPOINT", "TEXTINBLACK", "BMPBLACK"}),
    LIST(FHalftoning, "THRESHOLD", {"THRESHOLD", "FLOYD", "DITHERING", "CLUSTERED_DITHERING"}),
    LIST(FOverlayManagement, "FULLVARNISH", {"NOVARNISH", "FULLVARNISH", "BMPVARNISH"}),
    LIST(FPageRotate180, "OFF", {"ON", "OFF"}),
    LIST(GCardPreloading, "OFF", {"OFF", "ON"}),
    LIST(GDuplexType, "DUPLEX_CC", {"DUPLEX_CC", "DUPLEX_CM", "DUPLEX_MC", "DUPLEX_MM"}),
    LIST(GHighQualityMode, "ON", {"ON", "OFF"}),
    LIST(GInputTray, "PRINTER", {"PRINTER", "FEEDER", "AUTO", "MANUAL"}),
    LIST(GMagCoercivity, "HICO", {"OFF", "LOCO", "HICO"}),
    LIST(GMagT1Encoding, "NONE", {"ISO1", "ISO2", "ISO3", "SIPASS", "C2", "JIS2", "C4", "NONE"}),
    LIST(GMagT2Encoding, "NONE", {"ISO1", "ISO2", "ISO3", "SIPASS", "C2", "JIS2", "C4", "NONE"}),
    LIST(GMagT3Encoding, "NONE", {"ISO1", "ISO2", "ISO3", "SIPASS", "C2", "JIS2", "C4", "NONE"}),
    LIST(GOutputTray, "PRINTER", {"PRINTER", "HOPPER", "REAR"}),
    LIST(GPipeDetection, "OFF", {"OFF", "DEFAULT", "CUSTOM"}),
    LIST(GRejectBox, "PRINTER", {"PRINTER", "DEFAULTREJECT", "HOPPER"}),
    LIST(GRibbonType, "RC_YMCKO", {
        "RC_YMCKO", "RC_YMCKOS", "RC_YMCKOK", "RC_YMCKOKOS", "RM_KO", "RM_KBLACK", "RM_KWHITE", "RM_KRED", "RM_KGREEN",
        "RM_KBLUE", "RM_KSCRATCH", "RM_KMETALSILVER", "RM_KMETALGOLD", "RM_KSIGNATURE", "RM_KWAX", "RM_KPREMIUM",
        "RM_HOLO", "RM_SO"
    }),
    LIST(GShortPanelManagement, "OFF", {"AUTO", "CUSTOM", "OFF"}),
    LIST(GSmoothing, "ADVSMOOTH", {"STDSMOOTH", "ADVSMOOTH", "NOSMOOTH"}),
    LIST(IGMonoReaderType, "REG", {"REG", "FILE"}),
    LIST(IGSendIQLA, "OFF", {"ON", "OFF"}),
    LIST(IGSendSpoolerSession, "ON", {"ON", "OFF"}),
    LIST(IGStrictPageSetup, "OFF", {"ON", "OFF"}),
    LIST(IPostSmoothing, "NOSMOOTH", {"STDSMOOTH", "ADVSMOOTH", "NOSMOOTH"}),
    LIST(ISendBlankPanel, "OFF", {"ON", "OFF"}),
    LIST(Orientation, "PORTRAIT", {"LANDSCAPE_CC90", "PORTRAIT"}),
    LIST(Resolution, "DPI300", {"DPI300", "DPI600300", "DPI1200300"}),
    RANGE(UIMagTrackSettingMode, 1, 0, 1),
    RANGE(UIRibbonMode, 1, 0, 1),
    LIST(PaperSize, "CR80", {"CR80", "ISOCR80"}),
};

// Table 16: models 17, 18 and 19.
constexpr EntryRow kList16[] = {
    COPY(FColorBrightness),
    COPY(FColorContrast),
    COPY(FMonochromeContrast),
    COPY(FOverlayContrast),
    COPY(IFBlackCustom),
    COPY(IFBlackLevelValue),
    COPY(IFDarkLevelValue),
    COPY(IFOverlayCustom),
    COPY(IFOverlayDefaultContent),
    COPY(IFTextRegion),
    COPY(IFThresholdValue),
    COPY(IGBlackSub),
    COPY(IGDuplexPreset),
    COPY(IGIQLABC),
    COPY(IGIQLABM),
    COPY(IGIQLABY),
    COPY(IGIQLACC),
    COPY(IGIQLACM),
    COPY(IGIQLACY),
    COPY(IGMonochromeSpeed),
    COPY(IGDisableAutoEject),
    COPY(IGTextRectErr),
    COPY(IOverlayCustomContentAfnor),
    COPY(IOverlayCustomContentIso),
    COPY(IOverlayCustomContentMag),
    COPY(IPipeDefinition),
    COPY(IShortPanelShift),
    COPY(RawData),
    COPY(Track1Data),
    COPY(Track2Data),
    COPY(Track3Data),
    COPY(passthrough),
    LIST(Duplex, "NONE", {"NONE"}),
    LIST(FBlackManagement, "ALLBLACKPOINT", {"NOBLACKPOINT", "ALLBLACKPOINT", "TEXTINBLACK", "BMPBLACK"}),
    LIST(FHalftoning, "THRESHOLD", {"THRESHOLD", "FLOYD", "DITHERING", "CLUSTERED_DITHERING"}),
    LIST(FOverlayManagement, "FULLVARNISH", {"NOVARNISH", "FULLVARNISH", "BMPVARNISH"}),
    LIST(FPageRotate180, "OFF", {"ON", "OFF"}),
    LIST(GDuplexType, "DUPLEX_CC", {"DUPLEX_CC", "DUPLEX_CM", "DUPLEX_MC", "DUPLEX_MM"}),
    LIST(GHighQualityMode, "OFF", {"ON", "OFF"}),
    LIST(GInputTray, "PRINTER", {"PRINTER", "FEEDER", "AUTO", "MANUAL"}),
    LIST(GMagCoercivity, "HICO", {"OFF", "LOCO", "HICO"}),
    LIST(GMagT1Encoding, "NONE", {"ISO1", "ISO2", "ISO3", "SIPASS", "C2", "JIS2", "C4", "NONE"}),
    LIST(GMagT2Encoding, "NONE", {"ISO1", "ISO2", "ISO3", "SIPASS", "C2", "JIS2", "C4", "NONE"}),
    LIST(GMagT3Encoding, "NONE", {"ISO1", "ISO2", "ISO3", "SIPASS", "C2", "JIS2", "C4", "NONE"}),
    LIST(GOutputTray, "PRINTER", {"PRINTER", "HOPPER", "MANUAL"}),
    LIST(GPipeDetection, "OFF", {"OFF", "DEFAULT", "CUSTOM"}),
    LIST(GRejectBox, "PRINTER", {"PRINTER", "DEFAULTREJECT", "MANUAL"}),
    LIST(GRibbonType, "RC_YMCKO", {
        "RC_YMCKO", "RC_YMCKOS", "RC_YMCKOKOS", "RM_KO", "RM_KBLACK", "RM_KWHITE", "RM_KRED", "RM_KGREEN", "RM_KBLUE",
        "RM_KSCRATCH", "RM_KMETALSILVER", "RM_KMETALGOLD", "RM_KSIGNATURE", "RM_KWAX", "RM_KPREMIUM", "RM_HOLO", "RM_SO"
    }),
    LIST(GShortPanelManagement, "OFF", {"AUTO", "CUSTOM", "OFF"}),
    LIST(GSmoothing, "STDSMOOTH", {"STDSMOOTH", "NOSMOOTH"}),
    LIST(IGMonoReaderType, "REG", {"REG", "FILE"}),
    LIST(IGSendIQLA, "OFF", {"ON", "OFF"}),
    LIST(IGSendSpoolerSession, "ON", {"ON", "OFF"}),
    LIST(IGStrictPageSetup, "OFF", {"ON", "OFF"}),
    LIST(IPostSmoothing, "NOSMOOTH", {"STDSMOOTH", "NOSMOOTH"}),
    LIST(ISendBlankPanel, "OFF", {"ON", "OFF"}),
    LIST(Orientation, "PORTRAIT", {"LANDSCAPE_CC90", "PORTRAIT"}),
    LIST(Resolution, "DPI300", {"DPI300"}),
    RANGE(UIMagTrackSettingMode, 1, 0, 1),
    RANGE(UIRibbonMode, 1, 0, 1),
    LIST(PaperSize, "CR80", {"CR80", "ISOCR80"}),
};

// Table 17: models 15 and 16; list 16, except:
constexpr EntryRow kList17[] = {
    LIST(BBlackManagement, "ALLBLACKPOINT", {"NOBLACKPOINT", "ALLBLACKPOINT", "TEXTINBLACK", "BMPBLACK"}), // added
    COPY(BColorBrightness), // added
    COPY(BColorContrast), // added
    LIST(BHalftoning, "THRESHOLD", {"THRESHOLD", "FLOYD", "DITHERING", "CLUSTERED_DITHERING"}), // added
    COPY(BMonochromeContrast), // added
    COPY(BOverlayContrast), // added
    LIST(BOverlayManagement, "FULLVARNISH", {"NOVARNISH", "FULLVARNISH", "BMPVARNISH"}), // added
    LIST(BPageRotate180, "OFF", {"ON", "OFF"}), // added
    LIST(Duplex, "NONE", {"NONE", "HORIZONTAL"}), // changed
    LIST(GHighQualityMode, "ON", {"ON", "OFF"}), // changed
    LIST(GInputTray, "PRINTER", {"PRINTER", "MANUAL"}), // changed
    LIST(GOutputTray, "PRINTER", {"PRINTER", "MANUAL", "REAR"}), // changed
    LIST(GRibbonType, "RC_YMCKO", {
        "RC_YMCKO", "RC_YMCKOS", "RC_YMCKOS13", "RC_YMCKOK", "RC_YMCKOKS13", "RC_YMCKOKOS", "RM_KO", "RM_KBLACK",
        "RM_KWHITE", "RM_KRED", "RM_KGREEN", "RM_KBLUE", "RM_KSCRATCH", "RM_KMETALSILVER", "RM_KMETALGOLD",
        "RM_KSIGNATURE", "RM_KWAX", "RM_KPREMIUM", "RM_HOLO", "RM_SOKO", "RM_SO"
    }), // changed
    LIST(GSmoothing, "ADVSMOOTH", {"STDSMOOTH", "ADVSMOOTH", "NOSMOOTH"}), // changed
    COPY(IBBlackCustom), // added
    COPY(IBBlackLevelValue), // added
    COPY(IBDarkLevelValue), // added
    COPY(IBOverlayCustom), // added
    COPY(IBOverlayDefaultContent), // added
    COPY(IBTextRegion), // added
    COPY(IBThresholdValue), // added
    LIST(IPostSmoothing, "NOSMOOTH", {"STDSMOOTH", "ADVSMOOTH", "NOSMOOTH"}), // changed
    LIST(Resolution, "DPI300", {"DPI300", "DPI600300", "DPI1200300"}), // changed
};

// Table 18: model 23.
constexpr EntryRow kList18[] = {
    COPY(FColorBrightness),
    COPY(FColorContrast),
    COPY(FMonochromeContrast),
    COPY(FOverlayContrast),
    COPY(IFBlackCustom),
    COPY(IFBlackLevelValue),
    COPY(IFColorProfileCustom),
    COPY(IFColorProfileContent),
    COPY(IFColorProfileMode),
    COPY(IFDarkLevelValue),
    COPY(IFIqla),
    COPY(IFOverlayCustom),
    COPY(IFOverlayDefaultContent),
    COPY(IFRegionPrintingMode),
    COPY(IFTextRegion),
    COPY(IFThresholdValue),
    COPY(IGBlackSub),
    COPY(IGDuplexPreset),
    COPY(IGIQLABC),
    COPY(IGIQLABM),
    COPY(IGIQLABY),
    COPY(IGIQLACC),
    COPY(IGIQLACM),
    COPY(IGIQLACY),
    COPY(IGMonochromeSpeed),
    COPY(IGRegionOrientation),
    COPY(IGDisableAutoEject),
    COPY(IGTextRectErr),
    COPY(RawData),
    COPY(PrinterIsManaged),
    COPY(srvAddress),
    COPY(UpdatedByDrv),
    COPY(UpdatedBySrv),
    COPY(GColorProfileMode),
    COPY(GColorProfile),
    COPY(GColorProfileRendering),
    COPY(IGColorProfileCustom),
    COPY(IGColorProfileContent),
    COPY(UIColorProfileName),
    COPY(UIFColorProfileName),
    COPY(passthrough),
    LIST(Duplex, "NONE", {"NONE"}),
    LIST(FBlackManagement, "ALLBLACKPOINT", {"NOBLACKPOINT", "ALLBLACKPOINT", "TEXTINBLACK", "BMPBLACK"}),
    LIST(FHalftoning, "THRESHOLD", {"THRESHOLD", "FLOYD", "DITHERING", "CLUSTERED_DITHERING"}),
    LIST(FOverlayManagement, "FULLVARNISH", {"NOVARNISH", "FULLVARNISH", "BMPVARNISH"}),
    LIST(FPageRotate180, "OFF", {"ON", "OFF"}),
    LIST(GDigitalScrambling, "OFF", {"ON", "OFF"}),
    LIST(GDuplexType, "DUPLEX_MM", {"DUPLEX_CC", "DUPLEX_CM", "DUPLEX_MC", "DUPLEX_MM"}),
    LIST(GInputTray, "FEEDER", {"FEEDER"}),
    LIST(GOutputTray, "HOPPER", {"HOPPER"}),
    LIST(GRibbonType, "RM_KWHITE", {"RC_YMCKO", "RM_KBLACK", "RM_KWHITE", "RM_KWAX", "RM_KRMS"}),
    LIST(GSmoothing, "STDSMOOTH", {"STDSMOOTH", "NOSMOOTH"}),
    LIST(IFColorProfile, "STDPROFILE", {"STDPROFILE"}),
    LIST(IFSendIQLA, "OFF", {"ON", "OFF"}),
    LIST(IGMonoReaderType, "REG", {"REG", "FILE"}),
    LIST(IGSendIQLA, "OFF", {"ON", "OFF"}),
    LIST(IGSendSpoolerSession, "ON", {"ON", "OFF"}),
    LIST(IGStrictPageSetup, "OFF", {"ON", "OFF"}),
    IMAGE(IOverlayCustomContentAfnor),
    IMAGE(IOverlayCustomContentIso),
    IMAGE(IOverlayCustomContentMag),
    LIST(IPostSmoothing, "NOSMOOTH", {"STDSMOOTH", "NOSMOOTH"}),
    LIST(ISendBlankPanel, "OFF", {"ON", "OFF"}),
    LIST(Orientation, "PORTRAIT", {"LANDSCAPE_CC90", "PORTRAIT"}),
    LIST(Resolution, "DPI300260", {"DPI300260"}),
    RANGE(UIRibbonMode, 1, 0, 1),
    LIST(PaperSize, "CR80", {"CR80", "ISOCR80"}),
};

// Table 19: model 25; list 18, except:
constexpr EntryRow kList19[] = {
    LIST(BBlackManagement, "ALLBLACKPOINT", {"NOBLACKPOINT", "ALLBLACKPOINT", "TEXTINBLACK", "BMPBLACK"}), // added
    COPY(BColorBrightness), // added
    COPY(BColorContrast), // added
    LIST(BHalftoning, "THRESHOLD", {"THRESHOLD", "FLOYD", "DITHERING", "CLUSTERED_DITHERING"}), // added
    COPY(BMonochromeContrast), // added
    COPY(BOverlayContrast), // added
    LIST(BOverlayManagement, "FULLVARNISH", {"NOVARNISH", "FULLVARNISH", "BMPVARNISH"}), // added
    LIST(BPageRotate180, "OFF", {"ON", "OFF"}), // added
    LIST(Duplex, "HORIZONTAL", {"NONE", "HORIZONTAL"}), // changed
    LIST(GHighQualityMode, "ON", {"ON", "OFF"}), // added
    LIST(GInputTray, "PRINTER", {"PRINTER", "FEEDER"}), // changed
    LIST(GOutputTray, "PRINTER", {"PRINTER", "HOPPER", "REAR"}), // changed
    LIST(GRejectBox, "PRINTER", {"PRINTER", "DEFAULTREJECT", "HOPPER"}), // added
    LIST(GRibbonType, "RM_KWHITE", {
        "RC_YMCKO", "RC_YMCKOS", "RC_YMCKOK", "RC_YMCKOKOS", "RM_KO", "RM_KBLACK", "RM_KWHITE", "RM_KRED", "RM_KGREEN",
        "RM_KBLUE", "RM_KSCRATCH", "RM_KMETALSILVER", "RM_KMETALGOLD", "RM_KSIGNATURE", "RM_KWAX", "RM_KPREMIUM",
        "RM_HOLO"
    }), // changed
    LIST(GShortPanelManagement, "OFF", {"AUTO", "CUSTOM", "OFF"}), // added
    LIST(GSmoothing, "ADVSMOOTH", {"STDSMOOTH", "ADVSMOOTH", "NOSMOOTH"}), // changed
    COPY(IBBlackCustom), // added
    COPY(IBBlackLevelValue), // added
    LIST(IBColorProfile, "STDPROFILE", {"STDPROFILE"}), // added
    COPY(IBColorProfileCustom), // added
    COPY(IBColorProfileContent), // added
    COPY(IBColorProfileMode), // added
    COPY(IBDarkLevelValue), // added
    COPY(IBIqla), // added
    COPY(IBOverlayCustom), // added
    COPY(IBOverlayDefaultContent), // added
    COPY(IBRegionPrintingMode), // added
    LIST(IBSendIQLA, "OFF", {"ON", "OFF"}), // added
    COPY(IBTextRegion), // added
    COPY(IBThresholdValue), // added
    LIST(IPostSmoothing, "NOSMOOTH", {"STDSMOOTH", "ADVSMOOTH", "NOSMOOTH"}), // changed
    COPY(IShortPanelShift), // added
    LIST(Resolution, "DPI300", {"DPI300", "DPI600300", "DPI1200300"}), // changed
    COPY(UIBColorProfileName), // added
};

// Table 20: model 24; list 18, except:
constexpr EntryRow kList20[] = {
    LIST(GHighQualityMode, "ON", {"ON", "OFF"}), // added
    LIST(GInputTray, "PRINTER", {"PRINTER", "FEEDER"}), // changed
    LIST(GOutputTray, "PRINTER", {"PRINTER", "HOPPER"}), // changed
    LIST(GRejectBox, "PRINTER", {"PRINTER", "HOPPER"}), // added
    LIST(GRibbonType, "RM_KWHITE", {
        "RC_YMCKO", "RC_YMCKOS", "RM_KO", "RM_KBLACK", "RM_KWHITE", "RM_KRED", "RM_KGREEN", "RM_KBLUE",
        "RM_KMETALSILVER", "RM_KMETALGOLD", "RM_KWAX", "RM_KPREMIUM", "RM_KRMS"
    }), // changed
    LIST(GShortPanelManagement, "OFF", {"AUTO", "CUSTOM", "OFF"}), // added
    LIST(GSmoothing, "ADVSMOOTH", {"STDSMOOTH", "ADVSMOOTH", "NOSMOOTH"}), // changed
    LIST(IPostSmoothing, "NOSMOOTH", {"STDSMOOTH", "ADVSMOOTH", "NOSMOOTH"}), // changed
    COPY(IShortPanelShift), // added
    LIST(Resolution, "DPI300", {"DPI300", "DPI600300", "DPI1200300"}), // changed
    LIST(PaperSize, "CR80", {"CR80", "ISOCR80", "CR120X50", "CR150X50"}), // changed
};

// Table 21: models 8, 9 and 10.
constexpr EntryRow kList21[] = {
    COPY(BColorBrightness),
    COPY(BColorContrast),
    COPY(BMonochromeContrast),
    COPY(BOverlayContrast),
    COPY(FColorBrightness),
    COPY(FColorContrast),
    COPY(FMonochromeContrast),
    COPY(FOverlayContrast),
    COPY(IBBlackCustom),
    COPY(IBBlackLevelValue),
    COPY(IBDarkLevelValue),
    COPY(IBOverlayCustom),
    COPY(IBOverlayDefaultContent),
    COPY(IBTextRegion),
    COPY(IBThresholdValue),
    COPY(IFBlackCustom),
    COPY(IFBlackLevelValue),
    COPY(IFDarkLevelValue),
    COPY(IFOverlayCustom),
    COPY(IFOverlayDefaultContent),
    COPY(IFTextRegion),
    COPY(IFThresholdValue),
    COPY(IGBlackSub),
    COPY(IGDuplexPreset),
    COPY(IGIQLABC),
    COPY(IGIQLABM),
    COPY(IGIQLABY),
    COPY(IGIQLACC),
    COPY(IGIQLACM),
    COPY(IGIQLACY),
    COPY(IGMonochromeSpeed),
    COPY(IGDisableAutoEject),
    COPY(IGTextRectErr),
    COPY(IOverlayCustomContentAfnor),
    COPY(IOverlayCustomContentIso),
    COPY(IOverlayCustomContentMag),
    COPY(IPipeDefinition),
    COPY(IShortPanelShift),
    COPY(RawData),
    COPY(Track1Data),
    COPY(Track2Data),
    COPY(Track3Data),
    COPY(passthrough),
    LIST(BBlackManagement, "ALLBLACKPOINT", {"NOBLACKPOINT", "ALLBLACKPOINT", "TEXTINBLACK", "BMPBLACK"}),
    LIST(BHalftoning, "THRESHOLD", {"THRESHOLD", "FLOYD", "DITHERING", "CLUSTERED_DITHERING"}),
    LIST(BOverlayManagement, "FULLVARNISH", {"NOVARNISH", "FULLVARNISH", "BMPVARNISH"}),
    LIST(BPageRotate180, "OFF", {"ON", "OFF"}),
    LIST(Duplex, "NONE", {"NONE", "HORIZONTAL"}),
    LIST(FBlackManagement, "ALLBLACKPOINT", {"NOBLACKPOINT", "ALLBLACKPOINT", "TEXTINBLACK", "BMPBLACK"}),
    LIST(FHalftoning, "THRESHOLD", {"THRESHOLD", "FLOYD", "DITHERING", "CLUSTERED_DITHERING"}),
    LIST(FOverlayManagement, "FULLVARNISH", {"NOVARNISH", "FULLVARNISH", "BMPVARNISH"}),
    LIST(FPageRotate180, "OFF", {"ON", "OFF"}),
    LIST(GCardPreloading, "OFF", {"OFF", "ON"}),
    LIST(GDuplexType, "DUPLEX_CC", {"DUPLEX_CC", "DUPLEX_CM", "DUPLEX_MC", "DUPLEX_MM"}),
    LIST(GHighQualityMode, "ON", {"ON", "OFF"}),
    LIST(GInputTray, "PRINTER", {"PRINTER", "FEEDER", "AUTO", "MANUAL"}),
    LIST(GMagCoercivity, "HICO", {"OFF", "LOCO", "HICO"}),
    LIST(GMagT1Encoding, "NONE", {"ISO1", "ISO2", "ISO3", "SIPASS", "C2", "JIS2", "C4", "NONE"}),
    LIST(GMagT2Encoding, "NONE", {"ISO1", "ISO2", "ISO3", "SIPASS", "C2", "JIS2", "C4", "NONE"}),
    LIST(GMagT3Encoding, "NONE", {"ISO1", "ISO2", "ISO3", "SIPASS", "C2", "JIS2", "C4", "NONE"}),
    LIST(GOutputTray, "PRINTER", {"PRINTER", "HOPPER", "REAR"}),
    LIST(GPipeDetection, "OFF", {"OFF", "DEFAULT", "CUSTOM"}),
    LIST(GRejectBox, "PRINTER", {"PRINTER", "DEFAULTREJECT", "HOPPER"}),
    LIST(GRibbonType, "RC_YMCKO", {
        "RC_YMCKO", "RC_YMCKOS", "RC_YMCKOK", "RC_YMCKOKOS", "RM_KO", "RM_KBLACK", "RM_KWHITE", "RM_KRED", "RM_KGREEN",
        "RM_KBLUE", "RM_KSCRATCH", "RM_KMETALSILVER", "RM_KMETALGOLD", "RM_KSIGNATURE", "RM_KWAX", "RM_KPREMIUM",
        "RM_HOLO", "RM_SO"
    }),
    LIST(GShortPanelManagement, "OFF", {"AUTO", "CUSTOM", "OFF"}),
    LIST(GSmoothing, "ADVSMOOTH", {"STDSMOOTH", "ADVSMOOTH", "NOSMOOTH"}),
    LIST(IGMonoReaderType, "REG", {"REG", "FILE"}),
    LIST(IGSendIQLA, "OFF", {"ON", "OFF"}),
    LIST(IGSendSpoolerSession, "ON", {"ON", "OFF"}),
    LIST(IGStrictPageSetup, "OFF", {"ON", "OFF"}),
    LIST(IPostSmoothing, "NOSMOOTH", {"STDSMOOTH", "ADVSMOOTH", "NOSMOOTH"}),
    LIST(ISendBlankPanel, "OFF", {"ON", "OFF"}),
    LIST(Orientation, "PORTRAIT", {"LANDSCAPE_CC90", "PORTRAIT"}),
    LIST(Resolution, "DPI300", {"DPI300", "DPI600300", "DPI1200300"}),
    RANGE(UIMagTrackSettingMode, 1, 0, 1),
    RANGE(UIRibbonMode, 1, 0, 1),
    LIST(PaperSize, "CR80", {"CR80", "ISOCR80"}),
};

// Table 22: models 35 and 37 to 42; tables 10 and 11 with list 22 on top.
constexpr EntryRow kList22[] = {
    COPY(BOverlayContrast),
    COPY(BRwErasingSpeed),
    COPY(BRwErasingTemperature),
    COPY(BRwPrintingSpeed),
    COPY(BRwPrintingTemperature),
    COPY(FOverlayContrast),
    COPY(FRwErasingSpeed),
    COPY(FRwErasingTemperature),
    COPY(FRwPrintingSpeed),
    COPY(FRwPrintingTemperature),
    COPY(IBColorProfileCustom),
    COPY(IBColorProfileContent),
    COPY(IBColorProfileMode),
    COPY(IBIqla),
    COPY(IBOverlayCustom),
    COPY(IBOverlayDefaultContent),
    COPY(IBOverlaySecondCustom),
    COPY(IBOverlaySecondDefaultContent),
    COPY(IBRwCustom),
    COPY(IBRwCustomBitmap),
    COPY(IFColorProfileCustom),
    COPY(IFColorProfileContent),
    COPY(IFColorProfileMode),
    COPY(IFIqla),
    COPY(IFOverlayCustom),
    COPY(IFOverlayDefaultContent),
    COPY(IFOverlaySecondCustom),
    COPY(IFOverlaySecondDefaultContent),
    COPY(IFRwCustom),
    COPY(IFRwCustomBitmap),
    COPY(IGIQLABC),
    COPY(IGIQLABM),
    COPY(IGIQLABY),
    COPY(IGIQLACC),
    COPY(IGIQLACM),
    COPY(IGIQLACY),
    COPY(IGMonochromeSpeed),
    COPY(IGDisableAutoEject),
    COPY(IShortPanelShift),
    COPY(GColorProfileMode),
    COPY(GColorProfile),
    COPY(GColorProfileRendering),
    COPY(IGColorProfileCustom),
    COPY(IGColorProfileContent),
    COPY(UIColorProfileName),
    COPY(UIBColorProfileName),
    COPY(UIFColorProfileName),
    COPY(QIScanSpeed),
    COPY(QIScanOffset),
    LIST(BOverlayManagement, "FULLVARNISH", {"NOVARNISH", "FULLVARNISH", "BMPVARNISH"}),
    LIST(BOverlaySecondManagement, "NOVARNISH", {"NOVARNISH", "FULLVARNISH", "BMPVARNISH"}),
    LIST(BRwManagement, "FULLREWRITE", {"WRITEONLY", "FULLREWRITE", "BMPREWRITE"}),
    LIST(FOverlayManagement, "FULLVARNISH", {"NOVARNISH", "FULLVARNISH", "BMPVARNISH"}),
    LIST(FOverlaySecondManagement, "NOVARNISH", {"NOVARNISH", "FULLVARNISH", "BMPVARNISH"}),
    LIST(FRwManagement, "FULLREWRITE", {"WRITEONLY", "FULLREWRITE", "BMPREWRITE"}),
    LIST(GCardPreloading, "OFF", {"ON", "OFF"}),
    LIST(GDigitalScrambling, "OFF", {"ON", "OFF"}),
    LIST(GInputTray, "PRINTER", {"PRINTER", "FEEDER"}),
    LIST(GRwCard, "MBLACK", {"MBLACK", "MBLUE", "CUSTOM_FRONT", "CUSTOM_DUPLEX"}),
    LIST(GPrintingMode, "D2T2", {"D2T2", "RW_2IN1"}),
    LIST(GShortPanelManagement, "OFF", {"AUTO", "CUSTOM", "OFF"}),
    LIST(IBColorProfile, "STDPROFILE", {"STDPROFILE"}),
    LIST(IBSendIQLA, "OFF", {"ON", "OFF"}),
    LIST(IFColorProfile, "STDPROFILE", {"STDPROFILE"}),
    LIST(IFSendIQLA, "OFF", {"ON", "OFF"}),
    LIST(IGSendIQLA, "OFF", {"ON", "OFF"}),
    IMAGE(IOverlayCustomContentAfnor),
    IMAGE(IOverlayCustomContentIso),
    IMAGE(IOverlayCustomContentMag),
    LIST(QIScanImageDepth, "BPP32", {"BPP8", "BPP32"}),
    LIST(QIScanImageResolution, "DPI300", {"DPI300", "DPI600"}),
    LIST(QIScanImageFileFormat, "JPG", {"JPG", "BMP", "PNG"}),
    LIST(QIScanCardSides, "FRONT_BACK", {"FRONT_BACK", "FRONT_ONLY", "BACK_ONLY"}),
};

// Table 23: model 36; table 10 with list 23 on top. List 23: list 22, except:
constexpr EntryRow kList23[] = {
    LIST(GOutputTray, "PRINTER", {"PRINTER", "HOPPER"}), // added
    LIST(GRejectBox, "PRINTER", {"PRINTER", "HOPPER"}), // added
    LIST(GRibbonType, "RC_YMCKO", {"RC_YMCKO", "RC_YMCKOKOS"}), // added
    LIST(Resolution, "DPI300", {"DPI300"}), // added
};
// List 23 starts from list 22 alone, not from table 22. Table 10 therefore arrives only as table
// 23's first part, and table 11's magnetic, track and pipe entries are not in model 36's table at
// all. These 32 keys remove list 22's rewrite, second-overlay, card-preloading, scan and some
// general colour-profile entries. The four rows of list 23 are new to list 22, and as the list on
// top they replace table 10's versions of the same keys; GOutputTray, for example, narrows to
// PRINTER and HOPPER.
constexpr tavsettings_key_e kWithout23[] = {
    KEY(BOverlaySecondManagement), KEY(BRwErasingSpeed), KEY(BRwErasingTemperature), KEY(BRwManagement),
    KEY(BRwPrintingSpeed), KEY(BRwPrintingTemperature), KEY(FOverlaySecondManagement), KEY(FRwErasingSpeed),
    KEY(FRwErasingTemperature), KEY(FRwManagement), KEY(FRwPrintingSpeed), KEY(FRwPrintingTemperature),
    KEY(GCardPreloading), KEY(GRwCard), KEY(GPrintingMode), KEY(IBOverlaySecondCustom),
    KEY(IBOverlaySecondDefaultContent), KEY(IBRwCustom), KEY(IBRwCustomBitmap), KEY(IFOverlaySecondCustom),
    KEY(IFOverlaySecondDefaultContent), KEY(IFRwCustom), KEY(IFRwCustomBitmap), KEY(IGColorProfileCustom),
    KEY(IGColorProfileContent), KEY(UIColorProfileName), KEY(QIScanImageDepth), KEY(QIScanImageResolution),
    KEY(QIScanImageFileFormat), KEY(QIScanSpeed), KEY(QIScanOffset), KEY(QIScanCardSides),
};

// Table 24: model 43; table 10 with list 24 on top. List 24: list 22, except:
constexpr EntryRow kList24[] = {
    COPY(IBColorProfile), // changed
    COPY(IFColorProfile), // changed
};
// Model 43's list drops only the rewrite and scan keys of list 22. It keeps the second overlay,
// card preloading and general colour-profile keys that list 23 removes. Its two rows replace list
// 22's single-value STDPROFILE lists for the front and back profile with the master entries as
// they are.
constexpr tavsettings_key_e kWithout24[] = {
    KEY(BRwErasingSpeed), KEY(BRwErasingTemperature), KEY(BRwManagement), KEY(BRwPrintingSpeed),
    KEY(BRwPrintingTemperature), KEY(FRwErasingSpeed), KEY(FRwErasingTemperature), KEY(FRwManagement),
    KEY(FRwPrintingSpeed), KEY(FRwPrintingTemperature), KEY(GRwCard), KEY(GPrintingMode), KEY(IBRwCustom),
    KEY(IBRwCustomBitmap), KEY(IFRwCustom), KEY(IFRwCustomBitmap), KEY(QIScanImageDepth), KEY(QIScanImageResolution),
    KEY(QIScanImageFileFormat), KEY(QIScanSpeed), KEY(QIScanOffset), KEY(QIScanCardSides),
};

// Table 25: model 49.
constexpr EntryRow kList25[] = {
    COPY(FColorBrightness),
    COPY(FColorContrast),
    COPY(FMonochromeContrast),
    COPY(FOverlayContrast),
    COPY(FRwErasingSpeed),
    COPY(FRwErasingTemperature),
    COPY(FRwPrintingSpeed),
    COPY(FRwPrintingTemperature),
    COPY(IFBlackCustom),
    COPY(IFBlackLevelValue),
    COPY(IFColorProfileContent),
    COPY(IFColorProfileMode),
    COPY(IFDarkLevelValue),
    COPY(IFIqla),
    COPY(IFOverlayCustom),
    COPY(IFOverlayDefaultContent),
    COPY(IFRegionPrintingMode),
    COPY(IFRwCustom),
    COPY(IFRwCustomBitmap),
    COPY(IFTextRegion),
    COPY(IFThresholdValue),
    COPY(IGBlackSub),
    COPY(IGIQLABC),
    COPY(IGIQLABM),
    COPY(IGIQLABY),
    COPY(IGIQLACC),
    COPY(IGIQLACM),
    COPY(IGIQLACY),
    COPY(IGMonochromeSpeed),
    COPY(IGRegionOrientation),
    COPY(IGDisableAutoEject),
    COPY(IGTextRectErr),
    COPY(IShortPanelShift),
    COPY(RawData),
    COPY(PrinterIsManaged),
    COPY(srvAddress),
    COPY(UIRibbonMode),
    COPY(UpdatedByDrv),
    COPY(UpdatedBySrv),
    COPY(GColorProfileMode),
    COPY(GColorProfile),
    COPY(GColorProfileRendering),
    COPY(IGColorProfileCustom),
    COPY(IGColorProfileContent),
    COPY(UIColorProfileName),
    COPY(UIFColorProfileName),
    LIST(Duplex, "NONE", {"NONE"}),
    LIST(FBlackManagement, "ALLBLACKPOINT", {"NOBLACKPOINT", "ALLBLACKPOINT", "TEXTINBLACK", "BMPBLACK"}),
    LIST(FHalftoning, "THRESHOLD", {"THRESHOLD", "FLOYD", "DITHERING", "CLUSTERED_DITHERING"}),
    LIST(FOverlayManagement, "FULLVARNISH", {"NOVARNISH", "FULLVARNISH", "BMPVARNISH"}),
    LIST(FPageRotate180, "OFF", {"ON", "OFF"}),
    LIST(FRwManagement, "FULLREWRITE", {"WRITEONLY", "FULLREWRITE", "BMPREWRITE"}),
    LIST(GCardPreloading, "OFF", {"ON", "OFF"}),
    LIST(GDigitalScrambling, "OFF", {"ON", "OFF"}),
    LIST(GHighQualityMode, "ON", {"ON", "OFF"}),
    LIST(GInputTray, "PRINTER", {"PRINTER", "FEEDER", "AUTO", "MANUAL"}),
    LIST(GOutputTray, "PRINTER", {"PRINTER", "HOPPER", "MANUAL", "REAR"}),
    LIST(GRejectBox, "PRINTER", {"PRINTER", "DEFAULTREJECT", "HOPPER", "MANUAL"}),
    LIST(GRibbonType, "RC_YMCKO", {
        "RC_YMCKO", "RC_YMCKOS", "RM_KO", "RM_KBLACK", "RM_KWHITE", "RM_KRED", "RM_KGREEN", "RM_KBLUE", "RM_KSCRATCH",
        "RM_KMETALSILVER", "RM_KMETALGOLD", "RM_KSIGNATURE", "RM_KWAX", "RM_HOLO"
    }),
    LIST(GRwCard, "MBLACK", {"MBLACK", "MBLUE", "CUSTOM_FRONT", "CUSTOM_DUPLEX"}),
    LIST(GPrintingMode, "D2T2", {"D2T2", "RW_2IN1"}),
    LIST(GShortPanelManagement, "OFF", {"AUTO", "CUSTOM", "OFF"}),
    LIST(GSmoothing, "ADVSMOOTH", {"STDSMOOTH", "ADVSMOOTH", "NOSMOOTH"}),
    LIST(IFColorProfile, "STDPROFILE", {"STDPROFILE"}),
    LIST(IFSendIQLA, "OFF", {"ON", "OFF"}),
    LIST(IG10milCardThickness, "OFF", {"ON", "OFF"}),
    LIST(IGMonoReaderType, "REG", {"REG", "FILE"}),
    LIST(IGSendIQLA, "OFF", {"ON", "OFF"}),
    LIST(IGSendSpoolerSession, "ON", {"ON", "OFF"}),
    LIST(IGStrictPageSetup, "OFF", {"ON", "OFF"}),
    IMAGE(IOverlayCustomContentAfnor),
    IMAGE(IOverlayCustomContentIso),
    IMAGE(IOverlayCustomContentMag),
    LIST(IPostSmoothing, "NOSMOOTH", {"STDSMOOTH", "ADVSMOOTH", "NOSMOOTH"}),
    LIST(ISendBlankPanel, "OFF", {"ON", "OFF"}),
    LIST(Orientation, "PORTRAIT", {"LANDSCAPE_CC90", "PORTRAIT"}),
    LIST(Resolution, "DPI300", {"DPI300", "DPI600300", "DPI1200300"}),
    LIST(PaperSize, "CR80", {"CR80", "ISOCR80"}),
};

// Table 26: model 50; tables 25 and 11 with list 26 on top.
constexpr EntryRow kList26[] = {
    COPY(IFOverlaySecondCustom),
    COPY(IFOverlaySecondDefaultContent),
    LIST(FOverlaySecondManagement, "NOVARNISH", {"NOVARNISH", "FULLVARNISH", "BMPVARNISH"}),
    LIST(GRibbonType, "RC_YMCKO", {
        "RC_YMCKO", "RC_YMCKOS", "RC_YMCKOO", "RM_KO", "RM_KBLACK", "RM_KWHITE", "RM_KRED", "RM_KGREEN", "RM_KBLUE",
        "RM_KSCRATCH", "RM_KMETALSILVER", "RM_KMETALGOLD", "RM_KSIGNATURE", "RM_KWAX", "RM_HOLO"
    }),
};

// Table 27: model 51; list 25, except:
constexpr EntryRow kList27[] = {
    LIST(GRibbonType, "RC_YMCKO", {
        "RC_YMCKO", "RC_YMCKOS", "RM_KO", "RM_KBLACK", "RM_KWHITE", "RM_KRED", "RM_KGREEN", "RM_KBLUE",
        "RM_KMETALSILVER", "RM_KMETALGOLD", "RM_KSIGNATURE", "RM_KWAX", "RM_HOLO"
    }), // changed
    COPY(IFColorProfile), // changed
    COPY(IFColorProfileCustom), // added
};
// List 27 is list 25 without the front rewrite keys and without the rewrite card and printing-mode
// choices. Its IFColorProfile row swaps list 25's STDPROFILE-only list for the master entry, and
// IFColorProfileCustom, absent from list 25, is appended after the base entries. Table 27 has no
// parts, so unlike table 26 it gets no magnetic entries from table 11.
constexpr tavsettings_key_e kWithout27[] = {
    KEY(FRwErasingSpeed), KEY(FRwErasingTemperature), KEY(FRwManagement), KEY(FRwPrintingSpeed),
    KEY(FRwPrintingTemperature), KEY(GRwCard), KEY(GPrintingMode), KEY(IFRwCustom), KEY(IFRwCustomBitmap),
};

#undef KEY
#undef COPY
#undef LIST
#undef RANGE
#undef NUMBER
#undef TEXT
#undef IMAGE

// Short local names for the two sentinel values, used only to keep the rows of kTables on one line
// each.
constexpr int kWhole = ListRows::kWhole;
constexpr int kNone = kNoTable;

// Row i is table i, and the builder makes the tables in index order. So every base and part a row
// names has a smaller index than the row itself, as in all 28 rows here; a forward index would ask
// for a table not yet built. The first field is the list (base, rows, and the keys left out, {}
// for none), and the last two are the parts merged under it. Row 12, for example, merges finished
// tables 10 and 11 with list 12 on top. A base reuses a list, not a table: row 27's base 25 gives
// list 25's entries but none of table 26's parts.
constexpr TableRows kTables[] = {
    {{kWhole, kList0, {}}, kNone, kNone},
    {{0, kList1, {}}, kNone, kNone},
    {{0, kList2, {}}, kNone, kNone},
    {{kWhole, kList3, {}}, kNone, kNone},
    {{3, kList4, {}}, kNone, kNone},
    {{4, kList5, kWithout5}, kNone, kNone},
    {{5, kList6, kWithout6}, kNone, kNone},
    {{kWhole, kList7, {}}, kNone, kNone},
    {{7, kList8, kWithout8}, kNone, kNone},
    {{kWhole, kList9, {}}, kNone, kNone},
    {{kWhole, kList10, {}}, kNone, kNone},
    {{kWhole, kList11, {}}, kNone, kNone},
    {{kWhole, kList12, {}}, 10, 11},
    {{kWhole, kList13, {}}, kNone, kNone},
    {{13, kList14, {}}, kNone, kNone},
    {{kWhole, kList15, {}}, kNone, kNone},
    {{kWhole, kList16, {}}, kNone, kNone},
    {{16, kList17, {}}, kNone, kNone},
    {{kWhole, kList18, {}}, kNone, kNone},
    {{18, kList19, {}}, kNone, kNone},
    {{18, kList20, {}}, kNone, kNone},
    {{kWhole, kList21, {}}, kNone, kNone},
    {{kWhole, kList22, {}}, 10, 11},
    {{22, kList23, kWithout23}, 10, kNone},
    {{22, kList24, kWithout24}, 10, kNone},
    {{kWhole, kList25, {}}, kNone, kNone},
    {{kWhole, kList26, {}}, 25, 11},
    {{25, kList27, kWithout27}, kNone, kNone},
};
// Adding or removing a row needs kTableCount in ModelSettings.h changed too, or this fails to
// compile. It checks only the count, not that each row's indices point backwards.
static_assert(std::size(kTables) == kTableCount);

// Row i is for model i, so a model's table is found by position, and row 0 is a placeholder with
// no table. Several models share one table; models 35 and 37 to 42 all use table 22. Table numbers
// do not follow model numbers: model 5 uses table 6 and model 6 uses table 5. Tables 10 and 11
// appear in no row; they reach models only as parts of tables 12, 22, 23, 24 and 26.
constexpr ModelRow kModels[] = {
    {0, kNone}, {1, 3},   {2, 3},   {3, 4},   {4, 4},   {5, 6},   {6, 5},   {7, 15},  {8, 21},  {9, 21},  {10, 21},
    {11, 15},   {12, 15}, {13, 15}, {14, 15}, {15, 17}, {16, 17}, {17, 16}, {18, 16}, {19, 16}, {20, 13}, {21, 13},
    {22, 13},   {23, 18}, {24, 20}, {25, 19}, {26, 14}, {27, 14}, {28, 14}, {29, 14}, {30, 7},  {31, 0},  {32, 1},
    {33, 1},    {34, 2},  {35, 22}, {36, 23}, {37, 22}, {38, 22}, {39, 22}, {40, 22}, {41, 22}, {42, 22}, {43, 24},
    {44, 9},    {45, 12}, {46, 12}, {47, 12}, {48, 8},  {49, 25}, {50, 26}, {51, 27},
};
// Requires 52 rows, for models 0 to 51. Keeping each row's model number equal to its position is
// left to the rows themselves, since only the count is checked.
static_assert(std::size(kModels) == kLastModel + 1);

} // namespace

// Returns a view of the constant array. It stays valid for the whole run because kTables has
// static storage, so callers may keep the span.
std::span<const TableRows> catalogueRows()
{
    return kTables;
}

// A view of kModels with the same static lifetime; index it by model number to get that model's
// row.
std::span<const ModelRow> modelRows()
{
    return kModels;
}

} // namespace tavrel::modelsettings
