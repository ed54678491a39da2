// The settings rules on an in-memory handler: one table of runs (model,
// level, start values, printer facts, detected ribbon) with what each run
// logs as its level, warns, writes, lists as updated and answers; then the
// handler's side of a run.
#include "src/settings/SettingsRules.h"

#include "support/LogCapture.h"
#include "support/SettingsHandlerDouble.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The rest of this file in a namespace of its own: the test files of a folder
// are compiled as one unit, and their helpers must not meet.
namespace SettingsRules_test {

using tavtest::SettingsHandlerDouble;
using Facts = SettingsHandlerDouble::Facts;
using Write = SettingsHandlerDouble::Write;

namespace {

constexpr tavrel_model_e kNorvane2 = TAVREL_MODEL_TAVREL_NORVANE_2; // the largest table (132 keys)
constexpr tavrel_model_e kObrisa = TAVREL_MODEL_TAVREL_OBRISA;      // UV panels, UV premium, colour presets

#define K(name) TAVSETTINGS_KEY_##name

// Ribbon types as printers report them.
constexpr int kYmcko = 0;
constexpr int kKo = 1;
constexpr int kNotCatalogued = 999;
constexpr int kNoRibbon = -1;

using Keys = std::vector<tavsettings_key_e>;

// One run of the rules. The fields before "Expected" prepare a fresh handler double and choose the
// constructor; the fields after it are compared with what the run logs, writes, lists and returns.
// The cases use designated initializers, which must follow this declaration order, so a new field
// goes into each case at its declared place.
struct RulesCase {
    const char* name{};
    // The model used by every case that names none; only the two UV premium cases switch to
    // kObrisa.
    tavrel_model_e model = kNorvane2;
    // Each case must set either level or automatic: the test dereferences level whenever automatic
    // is empty.
    std::optional<int> level{};      // the constructor from a level ...
    std::optional<bool> automatic{}; // ... or the one from the handler's settings
    // Applied with set after the added, removed and cleared keys, so a key added by the case can
    // still take a start value.
    std::vector<std::pair<tavsettings_key_e, std::string>> start{};
    Keys cleared{}; // never set
    Keys added{};   // offered with their master entry
    Keys removed{}; // not offered
    // The double refuses writes to these keys. Such a write still shows in writes, with taken
    // false, and logs a warning that names the key by its number.
    Keys refused{};
    std::optional<Facts> facts{}; // none: cannot be learned
    // Left at kNoRibbon, a case has the printer report no ribbon. That only matters for cases
    // whose level asks for TAVREL_RL_DETECT_RIBBON.
    int ribbon = kNoRibbon;
    // Expected:
    std::vector<std::string> levelLines{}; // the construction's debug lines
    // The level as read after Apply, with the rule bits whose facts or ribbon could not be fetched
    // dropped. For example, 0xFFFF without facts becomes 0x7FFF, and 0x4000 with kNoRibbon becomes
    // 0x0.
    int levelAfter = 0;
    std::vector<std::string> warnings{};
    // Every write the double records, in order, refused ones included (their taken flag is false).
    std::vector<Write> writes{};
    std::optional<Keys> updated{}; // none: the keys of the taken writes
    // What Apply returns: false in the cases that write nothing and in the UV premium case with
    // another preset, even though that case records a write.
    bool result = false;
};

// An engaged empty list, unlike an empty optional. It makes a case expect the rules list to be
// empty instead of deriving the list from its writes, as in the UV premium case whose only write
// was refused.
const std::optional<Keys> kNothingListed = Keys{};

// Copies the rules' driver key list into a vector so it can serve as a case's expected updated
// keys. The source is one list returned by reference, as the driver key test checks.
Keys driverKeys()
{
    const std::list<tavsettings_key_e>& keys = tavrel::SettingsRules::_getDrvSettings();
    return Keys(keys.begin(), keys.end());
}

// Black, overlay, second overlay and UV of both faces, and the short panels,
// all the other way round from what the rules set for a KO ribbon.
const std::vector<std::pair<tavsettings_key_e, std::string>> kPanelsUpsideDown = {
    {K(GShortPanelManagement), "AUTO"},   {K(FBlackManagement), "NOBLACKPOINT"},
    {K(BBlackManagement), "NOBLACKPOINT"}, {K(FOverlayManagement), "NOVARNISH"},
    {K(BOverlayManagement), "NOVARNISH"}, {K(FOverlaySecondManagement), "FULLVARNISH"},
    {K(BOverlaySecondManagement), "FULLVARNISH"}, {K(FUvManagement), "BMPUV"},
    {K(BUvManagement), "BMPUV"},
};

// The writes expected when the ribbon setting is empty or names no catalogued ribbon. The short
// panels go from AUTO to OFF, and black and overlay of both faces are written off.
const std::vector<Write> kAllPanelsOff = {
    {K(GShortPanelManagement), "OFF"},   {K(FBlackManagement), "NOBLACKPOINT"},
    {K(BBlackManagement), "NOBLACKPOINT"}, {K(FOverlayManagement), "NOVARNISH"},
    {K(BOverlayManagement), "NOVARNISH"},
};

// The default expectation for the updated keys: the keys of the taken writes, in their order. In
// the refused-write case only BOverlayManagement is expected, because the FOverlayManagement write
// has taken false.
Keys keysOf(const std::vector<Write>& writes)
{
    Keys keys;
    for (const Write& w : writes)
        if (w.taken)
            keys.push_back(w.key);
    return keys;
}

// Each log line carries its level number before a bar. The constructor's debug line ends with the
// level in upper-case hex, e.g. levelLine("0x4000") for TAVREL_RL_DETECT_RIBBON.
std::string levelLine(const char* hex)
{
    return std::string("7|Initializing SettingsRules with level ") + hex;
}

// Warning lines are matched whole against the log lines that start with 4|. This one appears when
// GPipeDetection is removed from the handler.
const std::string kNoPipeDetection = "4|Invalid or unknown GPipeDetection";
const std::string kNoPreset = "4|Invalid or unknown IGDuplexPreset";

// The table is built on each call, and driverKeys() fills the two flag cases from the rules' own
// list.
std::vector<RulesCase> rulesCases()
{
    // The three track encodings written when the facts are left at Facts{}. A JIS case writes only
    // GMagT1Encoding instead.
    const std::vector<Write> isoTracks = {
        {K(GMagT1Encoding), "ISO1"}, {K(GMagT2Encoding), "ISO2"}, {K(GMagT3Encoding), "ISO3"}};
    // The preset write comes before the tracks because writes are compared in order, and a full
    // run writes IGDuplexPreset first.
    std::vector<Write> presetThenIso = {{K(IGDuplexPreset), "1"}};
    presetThenIso.insert(presetThenIso.end(), isoTracks.begin(), isoTracks.end());

    // Fields a case leaves out keep their defaults: model kNorvane2, no printer facts and no
    // ribbon. A case whose level includes TAVREL_RL_PRINTER_INFO without facts therefore loses
    // that bit and warns.
    return {
        // Nothing to change: the list stays empty and the run answers false.
        {.name = "defaults at level 0", .level = 0, .facts = Facts{}, .ribbon = kYmcko,
         .levelLines = {levelLine("0x0")}, .levelAfter = 0x0, .updated = kNothingListed},
        // Everything: the preset follows the ribbon's default, the tracks the encoder.
        {.name = "all rules, ISO encoder", .level = 0xFFFF, .facts = Facts{}, .ribbon = kYmcko,
         .levelLines = {levelLine("0xFFFF")}, .levelAfter = 0xFFFF, .writes = presetThenIso, .result = true},
        {.name = "all rules, JIS encoder", .level = 0xFFFF, .facts = Facts{false, true, false}, .ribbon = kYmcko,
         .levelLines = {levelLine("0xFFFF")}, .levelAfter = 0xFFFF,
         .writes = {{K(IGDuplexPreset), "1"}, {K(GMagT1Encoding), "JIS2"}}, .result = true},
        {.name = "automatic level, both modes on", .automatic = true, .facts = Facts{}, .ribbon = kYmcko,
         .levelLines = {levelLine("0x0"), "7|Automatically computed rules level: 0xC013"}, .levelAfter = 0xC013,
         .writes = presetThenIso, .result = true},
        {.name = "automatic level, both modes off", .automatic = false,
         .start = {{K(UIRibbonMode), "0"}, {K(UIMagTrackSettingMode), "0"}}, .facts = Facts{true, false, false},
         .ribbon = kYmcko, .levelLines = {levelLine("0x0"), "7|Automatically computed rules level: 0x8000"},
         .levelAfter = 0x8000, .updated = kNothingListed},
        // The detected ribbon.
        {.name = "detected ribbon already set", .level = TAVREL_RL_DETECT_RIBBON, .ribbon = kYmcko,
         .levelLines = {levelLine("0x4000")}, .levelAfter = 0x4000, .updated = kNothingListed},
        {.name = "new ribbon derives presets and panels", .level = TAVREL_RL_DETECT_RIBBON,
         .start = kPanelsUpsideDown, .added = {K(FUvManagement), K(BUvManagement)}, .ribbon = kKo,
         .levelLines = {levelLine("0x4000")}, .levelAfter = 0x4003,
         .writes = {{K(GRibbonType), "RM_KO"},
                    {K(GDuplexType), "DUPLEX_MM"},
                    {K(IGDuplexPreset), "42"},
                    {K(GShortPanelManagement), "OFF"},
                    {K(FBlackManagement), "ALLBLACKPOINT"},
                    {K(BBlackManagement), "ALLBLACKPOINT"},
                    {K(FOverlayManagement), "FULLVARNISH"},
                    {K(BOverlayManagement), "FULLVARNISH"},
                    {K(FOverlaySecondManagement), "NOVARNISH"},
                    {K(BOverlaySecondManagement), "NOVARNISH"},
                    {K(FUvManagement), "NOUV"},
                    {K(BUvManagement), "NOUV"}},
         .result = true},
        {.name = "uncatalogued ribbon is the black one", .level = TAVREL_RL_DETECT_RIBBON, .ribbon = kNotCatalogued,
         .levelLines = {levelLine("0x4000")}, .levelAfter = 0x4003,
         .writes = {{K(GRibbonType), "RM_KBLACK"},
                    {K(GDuplexType), "DUPLEX_MM"},
                    {K(IGDuplexPreset), "43"},
                    {K(FOverlayManagement), "NOVARNISH"},
                    {K(BOverlayManagement), "NOVARNISH"}},
         .result = true},
        {.name = "no ribbon reported", .level = TAVREL_RL_DETECT_RIBBON, .ribbon = kNoRibbon,
         .levelLines = {levelLine("0x4000")}, .levelAfter = 0x0,
         .warnings = {"4|Couldn't fetch ribbon info from printer, TAVREL_RL_DETECT_RIBBON rules will be disabled"},
         .updated = kNothingListed},
        {.name = "no printer facts", .level = 0xFFFF, .ribbon = kYmcko, .levelLines = {levelLine("0xFFFF")},
         .levelAfter = 0x7FFF,
         .warnings = {"4|Couldn't fetch printer info, TAVREL_RL_PRINTER_INFO rules will be disabled"},
         .writes = {{K(IGDuplexPreset), "1"}}, .result = true},
        // Panels: "off" whatever the level, "on" only with the panel rules.
        {.name = "missing overlay switched off at level 0", .level = 0, .start = {{K(GRibbonType), "RM_KBLACK"}},
         .levelLines = {levelLine("0x0")}, .levelAfter = 0x0,
         .writes = {{K(FOverlayManagement), "NOVARNISH"}, {K(BOverlayManagement), "NOVARNISH"}}, .result = true},
        {.name = "overlay switched on by the panel rules", .level = TAVREL_RL_PANELS,
         .start = {{K(FOverlayManagement), "NOVARNISH"}, {K(BOverlayManagement), "NOVARNISH"}},
         .levelLines = {levelLine("0x2")}, .levelAfter = 0x2,
         .writes = {{K(FOverlayManagement), "FULLVARNISH"}, {K(BOverlayManagement), "FULLVARNISH"}},
         .result = true},
        {.name = "overlay left off without the panel rules", .level = 0,
         .start = {{K(FOverlayManagement), "NOVARNISH"}, {K(BOverlayManagement), "NOVARNISH"}},
         .levelLines = {levelLine("0x0")}, .levelAfter = 0x0, .updated = kNothingListed},
        {.name = "short panels on with the panel rules", .level = TAVREL_RL_PANELS,
         .start = {{K(GRibbonType), "RC_YMCKOS"}}, .levelLines = {levelLine("0x2")}, .levelAfter = 0x2,
         .writes = {{K(GShortPanelManagement), "AUTO"}}, .result = true},
        {.name = "empty ribbon setting: every panel off", .level = 0, .start = {{K(GShortPanelManagement), "AUTO"}},
         .cleared = {K(GRibbonType)}, .levelLines = {levelLine("0x0")}, .levelAfter = 0x0,
         .writes = kAllPanelsOff, .result = true},
        {.name = "uncatalogued ribbon setting: every panel off", .level = 0,
         .start = {{K(GShortPanelManagement), "AUTO"}, {K(GRibbonType), "RC_YMCK_A"}}, .added = {K(GRibbonType)},
         .levelLines = {levelLine("0x0")}, .levelAfter = 0x0, .writes = kAllPanelsOff, .result = true},
        // Duplex from the flipper and the rewritable card.
        {.name = "no flipper: no duplex", .level = TAVREL_RL_PRINTER_INFO,
         .start = {{K(Duplex), "HORIZONTAL"}, {K(GPrintingMode), "RW_2IN1"}, {K(GRwCard), "CUSTOM_DUPLEX"}},
         .facts = Facts{false, false, false}, .levelLines = {levelLine("0x8000")}, .levelAfter = 0x8000,
         .writes = {{K(Duplex), "NONE"}}, .result = true},
        {.name = "rewritable duplex card", .level = TAVREL_RL_PRINTER_INFO,
         .start = {{K(GPrintingMode), "RW_2IN1"}, {K(GRwCard), "CUSTOM_DUPLEX"}}, .facts = Facts{true, false, false},
         .levelLines = {levelLine("0x8000")}, .levelAfter = 0x8000, .writes = {{K(Duplex), "HORIZONTAL"}},
         .result = true},
        {.name = "printing mode read by the duplex rule", .level = TAVREL_RL_PRINTER_INFO | TAVREL_RL_PRINTING_MODE,
         .start = {{K(GRwCard), "CUSTOM_DUPLEX"}}, .facts = Facts{true, false, true},
         .levelLines = {levelLine("0x8020")}, .levelAfter = 0x8020,
         .writes = {{K(GPrintingMode), "RW_2IN1"}, {K(Duplex), "HORIZONTAL"}}, .result = true},
        // A card kind never set leaves the duplex setting alone; the later rules still run.
        {.name = "rewritable card never set", .level = TAVREL_RL_PRINTER_INFO,
         .start = {{K(GPrintingMode), "RW_2IN1"}, {K(Duplex), "HORIZONTAL"}, {K(GRibbonType), "RM_KBLACK"}},
         .cleared = {K(GRwCard)}, .facts = Facts{true, false, false}, .levelLines = {levelLine("0x8000")},
         .levelAfter = 0x8000,
         .writes = {{K(FOverlayManagement), "NOVARNISH"}, {K(BOverlayManagement), "NOVARNISH"}}, .result = true},
        // The "UpdatedByDrv" flag.
        {.name = "flag lowered: the driver's keys listed", .level = 0, .start = {{K(UpdatedByDrv), "1"}},
         .levelLines = {levelLine("0x0")}, .levelAfter = 0x0, .writes = {{K(UpdatedByDrv), "0"}},
         .updated = driverKeys(), .result = true},
        {.name = "flag with the duplex kind checked", .level = 0,
         .start = {{K(UpdatedByDrv), "1"}, {K(GRibbonType), "RM_KO"}, {K(GDuplexType), "DUPLEX_CC"}},
         .levelLines = {levelLine("0x0")}, .levelAfter = 0x0,
         .writes = {{K(GDuplexType), "DUPLEX_MM"}, {K(UpdatedByDrv), "0"}}, .updated = driverKeys(),
         .result = true},
        {.name = "flag kept: no pipe detection", .level = 0, .start = {{K(UpdatedByDrv), "1"}},
         .removed = {K(GPipeDetection)}, .levelLines = {levelLine("0x0")}, .levelAfter = 0x0,
         .warnings = {kNoPipeDetection}, .updated = kNothingListed},
        {.name = "flag kept: a refused write", .level = 0,
         .start = {{K(UpdatedByDrv), "1"}, {K(GRibbonType), "RM_KBLACK"}, {K(GDuplexType), "DUPLEX_MM"}},
         .refused = {K(FOverlayManagement)}, .levelLines = {levelLine("0x0")}, .levelAfter = 0x0,
         .warnings = {"4|Couldn't write value NOVARNISH for setting 27"},
         .writes = {{K(FOverlayManagement), "NOVARNISH", false}, {K(BOverlayManagement), "NOVARNISH"}},
         .result = true},
        // Pipe definition, UV premium.
        {.name = "pipe definition by default", .level = 0,
         .start = {{K(GPipeDetection), "DEFAULT"}, {K(IPipeDefinition), "|1|"}}, .levelLines = {levelLine("0x0")},
         .levelAfter = 0x0, .writes = {{K(IPipeDefinition), "||"}}, .result = true},
        // A refused write to a key not offered is no failure; the UV premium
        // rule fails for every preset but 79.
        {.name = "UV premium with another preset", .model = kObrisa, .level = 0, .levelLines = {levelLine("0x0")},
         .levelAfter = 0x0, .warnings = {"4|Couldn't write value OFF for setting 55", kNoPreset},
         .writes = {{K(GShortPanelManagement), "OFF", false}}, .updated = kNothingListed},
        {.name = "UV premium with preset 79", .model = kObrisa, .level = 0,
         .start = {{K(GRibbonType), "RC_YMCFK"}, {K(IGDuplexPreset), "79"}}, .levelLines = {levelLine("0x0")},
         .levelAfter = 0x0, .warnings = {"4|Couldn't write value OFF for setting 55"},
         .writes = {{K(GShortPanelManagement), "OFF", false}, {K(GUvPremium), "OFF"}}, .result = true},
    };
}

} // namespace

// Each row gets its own handler double and log capture, so no state passes between rows.
// SCOPED_TRACE adds the row's name to every failure inside the loop.
TEST(SettingsRules, RunsOverATable)
{
    for (const RulesCase& c : rulesCases()) {
        SCOPED_TRACE(c.name);
        SettingsHandlerDouble handler(c.model);
        // Keys are added before they are removed, cleared or set. The uncatalogued ribbon case
        // adds GRibbonType and only then sets it to RC_YMCK_A.
        for (tavsettings_key_e key : c.added)
            handler.add(key);
        for (tavsettings_key_e key : c.removed)
            handler.remove(key);
        for (tavsettings_key_e key : c.cleared)
            handler.clear(key);
        for (const auto& [key, value] : c.start)
            handler.set(key, value);
        // The double answers false for writes to these keys.
        handler.refused.insert(c.refused.begin(), c.refused.end());
        // An empty optional leaves the double unable to report printer facts.
        handler.facts = c.facts;
        handler.ribbonType = c.ribbon;

        // The capture starts just before construction, so its first lines belong to the
        // constructor alone.
        tavtest::LogCapture log;
        std::optional<tavrel::SettingsRules> rules;
        // The bool overload computes the level from the handler's settings; the int overload takes
        // it as given.
        if (c.automatic)
            rules.emplace(handler, *c.automatic);
        else
            rules.emplace(handler, *c.level);
        // Read before Apply so only construction lines are compared. Apply's own debug lines are
        // checked only through the warnings below.
        std::vector<std::string> lines = log.lines();
        EXPECT_EQ(lines, c.levelLines);

        // Apply runs once, and level(), the writes and the listed keys are all read after it.
        EXPECT_EQ(rules->Apply(), c.result);
        EXPECT_EQ(rules->level(), c.levelAfter);
        EXPECT_EQ(handler.writes, c.writes);
        const std::list<tavsettings_key_e>& listed = handler.GetKeysUpdatedByRules();
        // Without an explicit list, the keys of the taken writes are expected.
        EXPECT_EQ(Keys(listed.begin(), listed.end()), c.updated ? *c.updated : keysOf(c.writes));

        std::vector<std::string> warnings;
        // rfind at position 0 matches only at the start, so this is a prefix test. It collects
        // warnings from construction and Apply together, such as the ribbon warning.
        for (const std::string& line : log.lines())
            if (line.rfind("4|", 0) == 0)
                warnings.push_back(line);
        EXPECT_EQ(warnings, c.warnings);
    }
}

TEST(SettingsRules, DriverKeysAreThoseTheDriverKeeps)
{
    const std::list<tavsettings_key_e>& keys = tavrel::SettingsRules::_getDrvSettings();
    // The list is also sorted with no repeats: on a sorted list adjacent_find finds any duplicate,
    // and returns end only when there is none.
    EXPECT_EQ(keys.size(), 142u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
    for (tavsettings_key_e key : keys)
        EXPECT_NE(tavrel::AllSettings::GetGlobalSetting(key).GetConnectors() & 0x70, 0) << key;
    // The same address on a second call shows the list is built once and returned by reference.
    EXPECT_EQ(&keys, &tavrel::SettingsRules::_getDrvSettings()) << "built once";
}

// The double counts its queries. The counts accumulate, so the second pair of expectations shows
// that 0xFFFF asks for facts and ribbon once each while level 0 asked nothing.
TEST(SettingsRules, LevelZeroAsksThePrinterNothing)
{
    SettingsHandlerDouble handler(kNorvane2);
    handler.facts = Facts{};
    handler.ribbonType = kKo;
    // The literal 0 selects the int overload, an explicit level.
    handler.ApplyRules(0);
    EXPECT_EQ(handler.factQueries, 0);
    EXPECT_EQ(handler.ribbonQueries, 0);
    handler.ApplyRules(0xFFFF);
    EXPECT_EQ(handler.factQueries, 1);
    EXPECT_EQ(handler.ribbonQueries, 1);
}

TEST(SettingsRules, FlagLoweredLogsAndListsTheDriverKeys)
{
    SettingsHandlerDouble handler(kNorvane2);
    handler.set(K(UpdatedByDrv), "1");
    tavtest::LogCapture log;
    EXPECT_TRUE(handler.ApplyRules(0));
    // Whole lines are compared, so each message must match byte for byte, spelling included.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               levelLine("0x0"),
                               "7|The UpdatedByDrv flag is true",
                               "7|SettingsRules: Changing value 1 to 0",
                               "7|The rules were succesfully applied, the UpdatedByDrv flag has been lowered",
                           }));
    EXPECT_EQ(handler.value(K(UpdatedByDrv)), "0");
    // 142 is the length of the driver key list checked above.
    EXPECT_EQ(handler.GetKeysUpdatedByRules().size(), 142u);
}

// ---- the handler's side -------------------------------------------------------

TEST(SettingsHandler, KeepsTheKeysOfTheLastRun)
{
    SettingsHandlerDouble handler(kNorvane2);
    // The list starts empty on a new handler.
    EXPECT_TRUE(handler.GetKeysUpdatedByRules().empty()) << "before any run";

    handler.set(K(GRibbonType), "RM_KBLACK");
    // With RM_KBLACK, even level 0 switches both overlays off, and the run lists exactly those two
    // keys.
    EXPECT_TRUE(handler.ApplyRules(0));
    const std::list<tavsettings_key_e> changed = {K(FOverlayManagement), K(BOverlayManagement)};
    EXPECT_EQ(handler.GetKeysUpdatedByRules(), changed);

    // Writes outside a run and colour presets leave the list alone.
    EXPECT_TRUE(handler.WriteSetting(K(FColorBrightness), "12"));
    // kNorvane2 takes no colour preset here, so the call answers TAVREL_RC_EUNSUPPORTED.
    EXPECT_EQ(handler.ApplyColorConfig(TAVREL_COLOR_CONFIG_STANDARD, TAVREL_FACE_FRONT), TAVREL_RC_EUNSUPPORTED);
    EXPECT_EQ(handler.GetKeysUpdatedByRules(), changed);

    // A run that changes nothing empties it.
    EXPECT_FALSE(handler.ApplyRules(0));
    EXPECT_TRUE(handler.GetKeysUpdatedByRules().empty());
}

TEST(SettingsHandler, ColourPresetLeavesTheRulesListAlone)
{
    SettingsHandlerDouble handler(kObrisa);
    // The reference that GetKeysUpdatedByRules returns is assignable, which seeds the list before
    // the preset.
    handler.GetKeysUpdatedByRules() = {K(Duplex)};
    // Unlike kNorvane2, kObrisa takes the standard preset.
    EXPECT_EQ(handler.ApplyColorConfig(TAVREL_COLOR_CONFIG_STANDARD, TAVREL_FACE_FRONT), TAVREL_RC_OK);
    EXPECT_EQ(handler.GetKeysUpdatedByRules(), std::list<tavsettings_key_e>{K(Duplex)});
}

TEST(SettingsHandler, AutomaticRunOfTheHandler)
{
    // The level from the handler's settings: both modes on, automatic.
    SettingsHandlerDouble handler(kNorvane2);
    handler.facts = Facts{};
    handler.ribbonType = kKo;
    tavtest::LogCapture log;
    // true selects the bool overload. With both modes on it computes 0xC013, the same level as the
    // table's automatic row.
    EXPECT_TRUE(handler.ApplyRules(true));
    // at(0) throws when no line mentions "rules level", which fails the test instead of reading
    // past the end.
    EXPECT_EQ(log.linesWith("rules level").at(0), "7|Automatically computed rules level: 0xC013");
    EXPECT_EQ(handler.value(K(GRibbonType)), "RM_KO");
    EXPECT_EQ(handler.value(K(GMagT1Encoding)), "ISO1");
}

} // namespace SettingsRules_test
